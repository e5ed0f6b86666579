#pragma once
#include <vector>

#include <cal3d/quaternion.h>
#include <cal3d/vector.h>

#include "models/skinned/cal3d/BoneState.h"

class CalSkeleton;

// Blends the animations' bone states into a skeleton's pose and computes
// every bone's absolute state exactly as Cal3D's
// `CalSkeleton::clearState`, `CalBone::blendState`, `CalSkeleton::lockState`
// and `CalSkeleton::calculateState` do, to the bit, in arrays of its own:
// Cal3D's bones take a call into the library for every track of every
// animation, for every bone at each step and for every vector they turn, and
// are scattered over the heap, which a battle of thousands of posed models
// pays for every frame.
//
// Cal3D's bones (what the drawing, its physique and bone lines read) get the
// pose, and compute their bone-space states, only when `writeSkeleton` hands
// it to them: the game's bone reads and hit tests need the absolute states
// alone, and a battle poses far more models than it draws.
class CPoseBlender {
public:
    // Reads the skeleton's core bones, which must not change afterwards; the
    // pose starts as the rest pose.
    explicit CPoseBlender(CalSkeleton& skeleton);

    // Every bone's blend starts afresh.
    void clear();
    // Blends one state into the bone's state of the running group; the bone
    // must be one of the skeleton's.
    void blend(int boneId, float weight, const CalVector& translation, const CalQuaternion& rotation);
    // Ends a group: the states blended since the last lock take what weight
    // the earlier groups left them.
    void lock();
    // Poses the bones as blended (a bone no animation moved in its rest
    // state), each after its parent.
    void pose();
    // Hands Cal3D's bones the pose: they compute the same states again.
    void writeSkeleton();

    int getBoneCount() const { return static_cast<int>(bones.size()); }
    // The bone's transform from its own frame to model space (`TBoneState`).
    const TBoneState& getAbsolute(int boneId) const { return bones[boneId].absolute; }

private:
    // One bone's blend and pose, together: a pose runs through them once.
    struct TBone {
        // Of the locked groups (relative to the parent), and of the running one.
        float weight = 0.0f;
        float groupWeight = 0.0f;
        CalVector translation;
        CalVector groupTranslation;
        CalQuaternion rotation;
        CalQuaternion groupRotation;
        TBoneState absolute;
    };
    struct TCoreBone {
        int parent;
        TBoneState rest;
    };

    // The bone's state relative to its parent: as blended, or its rest state
    // when no animation moved it.
    TBoneState relative(int boneId) const;

    CalSkeleton& skeleton;
    std::vector<TBone> bones;
    std::vector<TCoreBone> cores;
    // The bones reached from the roots, each after its parent.
    std::vector<int> order;
};
