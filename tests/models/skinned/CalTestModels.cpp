/*
 * Assembles Cal3D core models in memory, without reading any file. A model is built in a fixed
 * order: bones with each parent before its children, then finishSkeleton once, then animations and
 * meshes, which refer to bones by the ids addBone returned. buildWalker runs that sequence for one
 * three-bone figure and relies on ids being handed out in call order, so that they match the enums
 * of TWalker. Objects made with `new` are handed to the model or to their container and aren't
 * deleted here.
 */
#include "models/skinned/CalTestModels.h"

#include <cmath>

#include <cal3d/coreanimation.h>
#include <cal3d/corebone.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coremesh.h>
#include <cal3d/coremodel.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/coretrack.h>

namespace caltest {

// The axis isn't normalised, so it must have unit length for the result to be a unit quaternion. A
// quarter turn about z gives (0, 0, -0.7071, 0.7071), which takes (1, 0, 0) to (0, 1, 0).
CalQuaternion turn(const CalVector& axis, float angle)
{
    // Cal3D turns by the conjugate of the quaternion, hence the minus.
    const float s = -std::sin(angle / 2.0f);
    return CalQuaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(angle / 2.0f));
}

// The parent must already be in the skeleton, since it is looked up by id to record the new child.
int addBone(CalCoreModel& model, const std::string& name, int parent, const CalVector& translation,
            const CalQuaternion& rotation)
{
    // The first bone brings the skeleton with it, so a caller can start from a bare model.
    if (!model.getCoreSkeleton())
        model.setCoreSkeleton(new CalCoreSkeleton());
    CalCoreSkeleton* skeleton = model.getCoreSkeleton();
    auto* bone = new CalCoreBone(name);
    // Set before addCoreBone, which enters a bone whose parent is -1 among the skeleton's roots.
    bone->setParentId(parent);
    bone->setTranslation(translation);
    bone->setRotation(rotation);
    bone->setCoreSkeleton(skeleton);
    const int id = skeleton->addCoreBone(bone);
    // The link is needed in both directions: the state is calculated from the roots down through
    // the child ids, so an unlisted bone would keep no valid absolute transform.
    if (parent >= 0)
        skeleton->getCoreBone(parent)->addChildId(id);
    skeleton->mapCoreBoneName(id, name);
    return id;
}

// The bone-space transform is the inverse of the absolute rest transform: it takes a vertex from
// model space into the bone's own space. It needs the whole hierarchy, so a bone added later would
// be left without it.
void finishSkeleton(CalCoreModel& model)
{
    CalCoreSkeleton* skeleton = model.getCoreSkeleton();
    skeleton->calculateState();
    for (CalCoreBone* bone : skeleton->getVectorCoreBone()) {
        const CalQuaternion& absolute = bone->getRotationAbsolute();
        // The conjugate is the inverse only for a unit quaternion, so rest rotations must have
        // unit length.
        CalQuaternion inverse(-absolute.x, -absolute.y, -absolute.z, absolute.w);
        CalVector translation = bone->getTranslationAbsolute();
        // Inverting "turn by R, then move by T" gives the offset -(T turned by the inverse of R).
        // The walker's arm rests unrotated at (0.5, 1.5, 0), so its offset is (-0.5, -1.5, 0) and
        // a vertex at the joint lands on the origin.
        translation *= inverse;
        translation *= -1.0f;
        bone->setRotationBoneSpace(inverse);
        bone->setTranslationBoneSpace(translation);
    }
}

// Key translations and rotations are relative to the parent bone and replace the rest values, so a
// key that only turns a bone must still repeat its rest translation.
int addAnimation(CalCoreModel& model, const std::string& name, float duration, const std::vector<TTrack>& tracks)
{
    auto* animation = new CalCoreAnimation();
    animation->setName(name);
    animation->setDuration(duration);
    for (const TTrack& source : tracks) {
        auto* track = new CalCoreTrack();
        track->create();
        track->setCoreBoneId(source.boneId);
        for (const TKey& key : source.keys) {
            auto* keyframe = new CalCoreKeyframe();
            keyframe->create();
            keyframe->setTime(key.time);
            keyframe->setTranslation(key.translation);
            keyframe->setRotation(key.rotation);
            track->addCoreKeyframe(keyframe);
        }
        animation->addCoreTrack(track);
    }
    const int id = model.addCoreAnimation(animation);
    model.addAnimationName(name, id);
    return id;
}

int addMesh(CalCoreModel& model, const std::vector<TVertex>& vertices, const std::vector<int>& faces)
{
    auto* submesh = new CalCoreSubmesh();
    const int vertexCount = static_cast<int>(vertices.size());
    // Integer division drops an incomplete last triple.
    const int faceCount = static_cast<int>(faces.size() / 3);
    // Sizes the arrays before the setters below, which write by index into existing slots. There
    // is one set of texture coordinates and no springs.
    submesh->reserve(vertexCount, 1, faceCount, 0);
    submesh->setCoreMaterialThreadId(0);
    for (int i = 0; i < vertexCount; ++i) {
        CalCoreSubmesh::Vertex vertex;
        vertex.position = vertices[i].position;
        vertex.normal = CalVector(0.0f, 1.0f, 0.0f);
        // No collapse target and no collapsing faces: the mesh has no coarser levels of detail.
        vertex.collapseId = -1;
        vertex.faceCollapseCount = 0;
        for (const TInfluence& source : vertices[i].influences) {
            CalCoreSubmesh::Influence influence;
            influence.boneId = source.boneId;
            influence.weight = source.weight;
            vertex.vectorInfluence.push_back(influence);
        }
        submesh->setVertex(i, vertex);
        CalCoreSubmesh::TextureCoordinate coordinate;
        coordinate.u = vertices[i].u;
        coordinate.v = vertices[i].v;
        submesh->setTextureCoordinate(i, 0, coordinate);
    }
    for (int f = 0; f < faceCount; ++f) {
        CalCoreSubmesh::Face face;
        for (int corner = 0; corner < 3; ++corner)
            face.vertexId[corner] = static_cast<CalIndex>(faces[f * 3 + corner]);
        submesh->setFace(f, face);
    }
    auto* mesh = new CalCoreMesh();
    mesh->addCoreSubmesh(submesh);
    return model.addCoreMesh(mesh);
}

void buildWalker(CalCoreModel& model)
{
    // In model space the rest joints are at (0, 1, 0), (0, 1.5, 0) and (0.5, 1.5, 0).
    const CalVector up(0.0f, 1.0f, 0.0f), side(1.0f, 0.0f, 0.0f), front(0.0f, 0.0f, 1.0f);
    addBone(model, "Root", -1, CalVector(0.0f, 1.0f, 0.0f));
    addBone(model, "Spine", TWalker::root, CalVector(0.0f, 0.5f, 0.0f));
    addBone(model, "Arm", TWalker::spine, CalVector(0.5f, 0.0f, 0.0f));
    finishSkeleton(model);

    const CalQuaternion still;
    auto spineTurn = [&](float angle) { return turn(up, angle); };
    auto armTurn = [&](float angle) { return turn(front, angle); };
    const CalVector spineRest(0.0f, 0.5f, 0.0f), armRest(0.5f, 0.0f, 0.0f);

    // The order of these calls fixes the animation ids. Inserting one in the middle would shift
    // those after it away from the TWalker enum and from the name lists that are indexed by id.
    addAnimation(model, "walk", 1.0f,
                 {{TWalker::root,
                   {{0.0f, CalVector(0.0f, 1.0f, 0.0f), still},
                    {0.25f, CalVector(0.1f, 1.1f, 0.5f), still},
                    {0.5f, CalVector(0.0f, 1.0f, 1.0f), still},
                    {0.75f, CalVector(-0.1f, 1.1f, 1.5f), still},
                    {1.0f, CalVector(0.0f, 1.0f, 2.0f), still}}},
                  {TWalker::spine, {{0.0f, spineRest, spineTurn(0.2f)}, {1.0f, spineRest, spineTurn(-0.2f)}}}});
    addAnimation(model, "idle", 1.0f,
                 {{TWalker::root,
                   {{0.0f, CalVector(0.0f, 1.0f, 0.0f), still},
                    {0.5f, CalVector(0.0f, 0.9f, 0.0f), still},
                    {1.0f, CalVector(0.0f, 1.0f, 0.0f), still}}},
                  {TWalker::spine, {{0.0f, spineRest, spineTurn(0.0f)}, {1.0f, spineRest, spineTurn(0.6f)}}},
                  {TWalker::arm, {{0.0f, armRest, armTurn(0.1f)}, {1.0f, armRest, armTurn(0.9f)}}}});
    addAnimation(model, "sway", 1.0f,
                 {{TWalker::root, {{0.0f, CalVector(0.0f, 1.2f, 0.0f), still}, {1.0f, CalVector(0.0f, 0.8f, 0.0f), still}}},
                  {TWalker::spine, {{0.0f, spineRest, spineTurn(-0.5f)}, {1.0f, spineRest, spineTurn(0.3f)}}},
                  {TWalker::arm, {{0.0f, armRest, armTurn(-0.4f)}, {1.0f, armRest, armTurn(0.2f)}}}});
    // There is no root track here, nor in "swing", so these two leave the root unmoved.
    addAnimation(model, "slow", 2.0f,
                 {{TWalker::spine, {{0.0f, spineRest, spineTurn(1.0f)}, {2.0f, spineRest, spineTurn(-1.0f)}}}});
    addAnimation(model, "swing", 1.0f,
                 {{TWalker::arm, {{0.0f, armRest, armTurn(0.0f)}, {1.0f, armRest, armTurn(1.5f)}}}});
    addAnimation(model, "step_back", 0.5f,
                 {{TWalker::root, {{0.0f, CalVector(0.0f, 1.0f, 0.0f), still}, {0.5f, CalVector(0.0f, 1.0f, -1.0f), still}}}});
}

} // namespace caltest
