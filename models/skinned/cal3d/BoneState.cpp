/*
 * Copies a bone's rotation and translation out of Cal3D, then applies them to points or lays them
 * out as matrices. A state does not follow its bone: after a new pose it has to be taken again.
 * Both matrix forms take their rotation from rotationRows, so they differ only in layout.
 */
#include "models/skinned/cal3d/BoneState.h"

#include <cal3d/bone.h>

TBoneState TBoneState::boneSpace(CalBone& bone)
{
    return {bone.getRotationBoneSpace(), bone.getTranslationBoneSpace()};
}

TBoneState TBoneState::absolute(CalBone& bone)
{
    return {bone.getRotationAbsolute(), bone.getTranslationAbsolute()};
}

CalVector TBoneState::transform(const CalVector& point) const
{
    // Works on a copy because turn changes its argument. The translation is added last, since it
    // must not be rotated.
    CalVector result = point;
    turn(result, rotation);
    result += translation;
    return result;
}

// Cal3D turns a vector v by q as the rotation q' v q' with q' = conjugate(q);
// these rows are the images of the unit axes under that rotation.
void TBoneState::rotationRows(float out[3][3]) const
{
    const float x = rotation.x, y = rotation.y, z = rotation.z, w = rotation.w;
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = x * y, xz = x * z, yz = y * z;
    const float wx = w * x, wy = w * y, wz = w * z;
    // Holds for unit quaternions. A quarter turn about z has z = w = 0.7071, so zz = wz = 0.5 and
    // the first row becomes (0, -1, 0).
    out[0][0] = 1.0f - 2.0f * (yy + zz);
    out[0][1] = 2.0f * (xy - wz);
    out[0][2] = 2.0f * (xz + wy);
    out[1][0] = 2.0f * (xy + wz);
    out[1][1] = 1.0f - 2.0f * (xx + zz);
    out[1][2] = 2.0f * (yz - wx);
    out[2][0] = 2.0f * (xz - wy);
    out[2][1] = 2.0f * (yz + wx);
    out[2][2] = 1.0f - 2.0f * (xx + yy);
}

void TBoneState::asMatrix(float* out, float scale) const
{
    float rows[3][3];
    rotationRows(rows);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            out[row * 4 + col] = rows[row][col] * scale;
        out[row * 4 + 3] = 0.0f;
    }
    // The translation is scaled like the rotation, while the corner element stays 1 so that points
    // keep their fourth coordinate.
    out[12] = translation.x * scale;
    out[13] = translation.y * scale;
    out[14] = translation.z * scale;
    out[15] = 1.0f;
}

void TBoneState::asMatrixTransposed(float* out, float scale) const
{
    float rows[3][3];
    rotationRows(rows);
    const float offset[3] = {translation.x, translation.y, translation.z};
    // rows[2][0] goes to out[2] here, where asMatrix puts it in out[8].
    for (int col = 0; col < 3; ++col) {
        for (int row = 0; row < 3; ++row)
            out[col * 4 + row] = rows[row][col] * scale;
        out[col * 4 + 3] = offset[col] * scale;
    }
}
