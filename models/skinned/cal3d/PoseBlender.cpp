#include "models/skinned/cal3d/PoseBlender.h"

#include <cal3d/bone.h>
#include <cal3d/corebone.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/skeleton.h>

CPoseBlender::CPoseBlender(CalSkeleton& skeleton) : skeleton(skeleton)
{
    CalCoreSkeleton& core = *skeleton.getCoreSkeleton();
    for (CalBone* bone : skeleton.getVectorBone()) {
        CalCoreBone& coreBone = *bone->getCoreBone();
        cores.push_back({coreBone.getParentId(),
                         {coreBone.getRotation(), coreBone.getTranslation()},
                         {coreBone.getRotationBoneSpace(), coreBone.getTranslationBoneSpace()}});
    }
    // Cal3D poses depth first from the roots; any order with parents first
    // gives the same states.
    // A damaged skeleton's loops and strays are left out.
    const int boneCount = static_cast<int>(cores.size());
    std::vector<bool> reached(cores.size(), false);
    const auto reach = [&](int boneId) {
        if (boneId < 0 || boneId >= boneCount || reached[boneId])
            return;
        reached[boneId] = true;
        order.push_back(boneId);
    };
    for (int root : core.getVectorRootCoreBoneId())
        reach(root);
    for (size_t next = 0; next < order.size(); ++next) {
        for (int child : core.getCoreBone(order[next])->getListChildId())
            reach(child);
    }
    blends.resize(cores.size());
    poses.resize(cores.size());
    clear();
    pose();
}

void CPoseBlender::clear()
{
    for (TBlend& bone : blends) {
        bone.weight = 0.0f;
        bone.groupWeight = 0.0f;
    }
}

// The first state of a group is taken whole, each later one blended in by
// its share of the group's weight so far.
void CPoseBlender::blend(int boneId, float weight, const CalVector& translation, const CalQuaternion& rotation)
{
    TBlend& bone = blends[boneId];
    if (bone.groupWeight == 0.0f) {
        bone.groupTranslation = translation;
        bone.groupRotation = rotation;
        bone.groupWeight = weight;
        return;
    }
    const float factor = weight / (bone.groupWeight + weight);
    bone.groupTranslation.blend(factor, translation);
    bone.groupRotation.blend(factor, rotation);
    bone.groupWeight += weight;
}

void CPoseBlender::lock()
{
    for (TBlend& bone : blends) {
        if (bone.groupWeight > 1.0f - bone.weight)
            bone.groupWeight = 1.0f - bone.weight;
        if (bone.groupWeight <= 0.0f)
            continue;
        if (bone.weight == 0.0f) {
            bone.translation = bone.groupTranslation;
            bone.rotation = bone.groupRotation;
            bone.weight = bone.groupWeight;
        } else {
            const float factor = bone.groupWeight / (bone.weight + bone.groupWeight);
            bone.translation.blend(factor, bone.groupTranslation);
            bone.rotation.blend(factor, bone.groupRotation);
            bone.weight += bone.groupWeight;
        }
        bone.groupWeight = 0.0f;
    }
}

void CPoseBlender::pose()
{
    for (int boneId : order)
        poseBone(boneId);
}

// Cal3D's `CalBone::calculateState`, operation for operation.
void CPoseBlender::poseBone(int boneId)
{
    const TBlend& blend = blends[boneId];
    const TCoreBone& core = cores[boneId];
    TPose& bone = poses[boneId];
    bone.relative = blend.weight != 0.0f ? TBoneState{blend.rotation, blend.translation} : core.rest;
    bone.absolute = bone.relative;
    if (core.parent != -1) {
        const TBoneState& parent = poses[core.parent].absolute;
        TBoneState::turn(bone.absolute.translation, parent.rotation);
        bone.absolute.translation += parent.translation;
        bone.absolute.rotation *= parent.rotation;
    }
    bone.boneSpace = core.restBoneSpace;
    TBoneState::turn(bone.boneSpace.translation, bone.absolute.rotation);
    bone.boneSpace.translation += bone.absolute.translation;
    bone.boneSpace.rotation *= bone.absolute.rotation;
}

void CPoseBlender::writeSkeleton()
{
    std::vector<CalBone*>& bones = skeleton.getVectorBone();
    for (int boneId : order) {
        bones[boneId]->setTranslation(poses[boneId].relative.translation);
        bones[boneId]->setRotation(poses[boneId].relative.rotation);
    }
    skeleton.calculateState();
}
