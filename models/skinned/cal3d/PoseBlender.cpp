#include "models/skinned/cal3d/PoseBlender.h"

#include <cal3d/bone.h>
#include <cal3d/corebone.h>
#include <cal3d/skeleton.h>

CPoseBlender::CPoseBlender(CalSkeleton& skeleton) : skeleton(skeleton), bones(skeleton.getVectorBone().size()) {}

void CPoseBlender::clear()
{
    for (TBlend& bone : bones) {
        bone.weight = 0.0f;
        bone.groupWeight = 0.0f;
    }
}

// The first state of a group is taken whole, each later one blended in by
// its share of the group's weight so far.
void CPoseBlender::blend(int boneId, float weight, const CalVector& translation, const CalQuaternion& rotation)
{
    TBlend& bone = bones[boneId];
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
    for (TBlend& bone : bones) {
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

void CPoseBlender::apply()
{
    std::vector<CalBone*>& calBones = skeleton.getVectorBone();
    for (size_t id = 0; id < bones.size(); ++id) {
        const TBlend& bone = bones[id];
        CalBone& calBone = *calBones[id];
        if (bone.weight != 0.0f) {
            calBone.setTranslation(bone.translation);
            calBone.setRotation(bone.rotation);
        } else {
            calBone.setTranslation(calBone.getCoreBone()->getTranslation());
            calBone.setRotation(calBone.getCoreBone()->getRotation());
        }
    }
    skeleton.calculateState();
}
