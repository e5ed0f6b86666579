#pragma once
#include <vector>

#include <cal3d/quaternion.h>
#include <cal3d/vector.h>

class CalSkeleton;

// Blends the animations' bone states into a skeleton's pose exactly as
// Cal3D's `CalSkeleton::clearState`, `CalBone::blendState`,
// `CalSkeleton::lockState` and `CalSkeleton::calculateState` do, to the bit,
// but keeps the blend in a plain array of its own: Cal3D's bones take a call
// into the library for every track of every animation and for every bone at
// each of the clear and lock steps, which a battle of thousands of posed
// models pays for every frame.
//
// `apply` hands each bone its blended state relative to its parent (a bone
// no animation moved its rest state, as Cal3D's clearing leaves it) and
// leaves the absolute and bone-space states to `CalSkeleton::calculateState`.
class CPoseBlender {
public:
    explicit CPoseBlender(CalSkeleton& skeleton);

    // Every bone's blend starts afresh.
    void clear();
    // Blends one state into the bone's state of the running group; the bone
    // must be one of the skeleton's.
    void blend(int boneId, float weight, const CalVector& translation, const CalQuaternion& rotation);
    // Ends a group: the states blended since the last lock take what weight
    // the earlier groups left them.
    void lock();
    // Poses the skeleton as blended.
    void apply();

    int getBoneCount() const { return static_cast<int>(bones.size()); }

private:
    struct TBlend {
        // Of the locked groups, and of the running one.
        float weight = 0.0f;
        float groupWeight = 0.0f;
        CalVector translation;
        CalVector groupTranslation;
        CalQuaternion rotation;
        CalQuaternion groupRotation;
    };
    CalSkeleton& skeleton;
    std::vector<TBlend> bones;
};
