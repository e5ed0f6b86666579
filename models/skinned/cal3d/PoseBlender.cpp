/*
 * Blends weighted bone states in two levels and turns the result into model-space transforms. A
 * round runs `clear`, then `blend` for the states of a group and `lock` to end it, group after
 * group, then `pose`. The pose reads only locked weight, so states blended since the last lock do
 * not show in it. Locking caps a bone's total weight at 1, so earlier groups take precedence over
 * later ones.
 */
#include "models/skinned/cal3d/PoseBlender.h"

#include <cal3d/bone.h>
#include <cal3d/corebone.h>
#include <cal3d/coreskeleton.h>
#include <cal3d/skeleton.h>

CPoseBlender::CPoseBlender(CalSkeleton& skeleton) : skeleton(skeleton)
{
    CalCoreSkeleton& core = *skeleton.getCoreSkeleton();
    const int boneCount = static_cast<int>(skeleton.getVectorBone().size());
    const auto isBone = [boneCount](int boneId) { return boneId >= 0 && boneId < boneCount; };
    // A damaged skeleton's strays and loops are left out.
    for (CalBone* bone : skeleton.getVectorBone()) {
        CalCoreBone& coreBone = *bone->getCoreBone();
        const int parent = coreBone.getParentId();
        // A parent id outside the skeleton becomes -1, so `pose` treats the bone as a root instead
        // of indexing past the arrays.
        cores.push_back({isBone(parent) ? parent : -1, {coreBone.getRotation(), coreBone.getTranslation()}});
    }
    // Cal3D poses depth first from the roots; any order with parents first
    // gives the same states.
    std::vector<bool> reached(cores.size(), false);
    const auto reach = [&](int boneId) {
        if (!isBone(boneId) || reached[boneId])
            return;
        // Marked before its children are looked at, so a loop of children or a bone listed twice
        // enters `order` once and the walk ends.
        reached[boneId] = true;
        order.push_back(boneId);
    };
    for (int root : core.getVectorRootCoreBoneId())
        reach(root);
    // `order` is its own queue: its size is read again at every turn because `reach` appends to
    // it. Root 0 with children 1 and 2, and 3 under 1, gives 0, 1, 2, 3.
    for (size_t next = 0; next < order.size(); ++next) {
        for (int child : core.getCoreBone(order[next])->getListChildId())
            reach(child);
    }
    bones.resize(cores.size());
    pose();
}

void CPoseBlender::clear()
{
    // Zero weights are enough: the old translations and rotations are overwritten by the next
    // state taken whole.
    for (TBone& bone : bones) {
        bone.weight = 0.0f;
        bone.groupWeight = 0.0f;
    }
}

// The first state of a group is taken whole, each later one blended in by
// its share of the group's weight so far.
void CPoseBlender::blend(int boneId, float weight, const CalVector& translation, const CalQuaternion& rotation)
{
    TBone& bone = bones[boneId];
    if (bone.groupWeight == 0.0f) {
        bone.groupTranslation = translation;
        bone.groupRotation = rotation;
        bone.groupWeight = weight;
        return;
    }
    // A state of weight 0.25 after 0.75 gets the factor 0.25 / 1.0 = 0.25.
    const float factor = weight / (bone.groupWeight + weight);
    bone.groupTranslation.blend(factor, translation);
    bone.groupRotation.blend(factor, rotation);
    bone.groupWeight += weight;
}

void CPoseBlender::lock()
{
    for (TBone& bone : bones) {
        // With 0.75 locked, a group of 0.5 is cut to 0.25; it is then blended in by 0.25 / 1.0 and
        // the bone is full.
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

TBoneState CPoseBlender::relative(int boneId) const
{
    const TBone& bone = bones[boneId];
    return bone.weight != 0.0f ? TBoneState{bone.rotation, bone.translation} : cores[boneId].rest;
}

// The absolute state as Cal3D's `CalBone::calculateState` computes it,
// operation for operation.
void CPoseBlender::pose()
{
    for (int boneId : order) {
        TBoneState& absolute = bones[boneId].absolute;
        absolute = relative(boneId);
        const int parentId = cores[boneId].parent;
        if (parentId == -1)
            continue;
        const TBoneState& parent = bones[parentId].absolute;
        // The bone's offset is in its parent's frame, so it must be turned before the parent's
        // translation is added.
        TBoneState::turn(absolute.translation, parent.rotation);
        absolute.translation += parent.translation;
        absolute.rotation *= parent.rotation;
    }
}

void CPoseBlender::writeSkeleton()
{
    std::vector<CalBone*>& calBones = skeleton.getVectorBone();
    for (int boneId : order) {
        const TBoneState state = relative(boneId);
        calBones[boneId]->setTranslation(state.translation);
        calBones[boneId]->setRotation(state.rotation);
    }
    // Comes last, as it derives the absolute states from the relative ones just set.
    skeleton.calculateState();
}
