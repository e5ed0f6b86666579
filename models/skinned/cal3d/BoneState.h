#pragma once
#include <cal3d/quaternion.h>
#include <cal3d/vector.h>

class CalBone;

// One bone's transform as the renderers and hit tests take it: a rotation and
// a translation, applied as Cal3D applies them (rotate, then translate).
//
// Two transforms of a posed bone are useful, and they answer different
// questions: the bone-space one carries a rest-pose vertex of the mesh to
// where the current pose puts it (skinning, on the processor or the graphics
// card); the absolute one carries a point given in the bone's own frame to
// model space (hit volumes, debug boxes, held items, the bone's position).
struct TBoneState {
    CalQuaternion rotation;
    CalVector translation;

    static TBoneState boneSpace(CalBone& bone);
    static TBoneState absolute(CalBone& bone);

    CalVector transform(const CalVector& point) const;
    // Turns the vector by the quaternion exactly as Cal3D's
    // `CalVector::operator*=(const CalQuaternion&)` does, operation for
    // operation, but inline: posing a skeleton turns two vectors a bone.
    static void turn(CalVector& vector, const CalQuaternion& rotation)
    {
        CalQuaternion turned(-rotation.x, -rotation.y, -rotation.z, rotation.w);
        turned *= vector;
        turned *= rotation;
        vector.x = turned.x;
        vector.y = turned.y;
        vector.z = turned.z;
    }
    // 16 floats, row-major under the Direct3D conventions (points are row
    // vectors, translation in row 3), the whole transform times the scale.
    void asMatrix(float* out, float scale = 1.0f) const;
    // The first three rows of the transposed matrix (12 floats): the three
    // float4 registers a vertex shader dots with (x, y, z, 1).
    void asMatrixTransposed(float* out, float scale = 1.0f) const;
    // The 3 x 3 rotation alone, rows as in `asMatrix`.
    void rotationRows(float out[3][3]) const;
};
