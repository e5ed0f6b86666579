#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <cal3d/cal3d.h>

#include "Rig.h"

// One moment of an animation: the root bone's translation (its rest offset
// plus the travel) and every bone's local rotation, in the file's frame.
struct TPose {
    CalVector root;
    std::vector<CalQuaternion> rotations;

    explicit TPose(const CRig& rig);
};

// Right-handed turn by `angle` radians about `axis`, in Cal3D's convention
// (a vector multiplied by the quaternion is turned).
CalQuaternion turn(const CalVector& axis, float angle);
// The turn `first` followed by `second` (Cal3D's free operator* multiplies
// the other way round, so it is not used here).
CalQuaternion compose(const CalQuaternion& first, const CalQuaternion& second);
// Turns about x, then y, then z of the bone's rest frame. For a limb that
// hangs down, a negative x angle swings it forward; for the spine, a positive
// x angle bends it forward; a positive z angle turns to the character's left.
CalQuaternion turnXYZ(const CalVector& angles);

// Where a foot goes in a walking gait: stance, when it stays on the ground
// while the body moves over it, then swing, when it lifts and goes forward.
// `travel` is the root's displacement over one cycle.
struct TGait {
    float duration;
    CalVector travel;
    float stance;
    float lift;

    // The ankle's offset from its place under the hip at `time` for a leg
    // that lands at `phase` of the cycle (the height is above the ground
    // contact). On the ground the offset moves back exactly as the root
    // moves forward, so the foot stays put.
    CalVector footOffset(float phase, float time) const;
    // The root's travel since the cycle began.
    CalVector rootTravel(float time) const { return travel * (time / duration); }
};

// Bends a thigh-calf-foot chain so that the ankle reaches `ankle` (absolute,
// file frame), the foot ending level but for `toe` (forward tilt, radians).
// The chain's parents up to the root must be unrotated in the pose; knees
// bend forward (human) or backward (a beast's hind legs).
void reachWithLeg(const CRig& rig, TPose& pose, int thigh, const CalVector& ankle, bool kneeForward, float toe);

// Key poses eased into each other: joint angles per bone (turnXYZ), the
// root's offset from its rest place and the root's own angles.
struct TKeyPose {
    float time = 0;
    CalVector rootOffset;
    std::map<int, CalVector> angles;
};

class CKeyedMotion {
public:
    explicit CKeyedMotion(const CRig& rig) : rig(rig) {}
    // Keys must come in time order.
    void add(const TKeyPose& key) { keys.push_back(key); }
    TPose evaluate(float time) const;

private:
    const CRig& rig;
    std::vector<TKeyPose> keys;
};

using TPoseFunction = std::function<TPose(float time)>;

// Keys every bone at a fixed rate from 0 to `duration` (a whole number of
// frames), so that a cycle's last key is its first one moved by its travel.
CalCoreAnimationPtr sampleAnimation(const CRig& rig, float duration, float keysPerSecond, const TPoseFunction& pose);

// Most animations are keyed at the slower rate; walking and running at the
// faster one, so that the feet keep to the ground between keys too.
constexpr float kKeysPerSecond = 20.0f;
constexpr float kGaitKeysPerSecond = 30.0f;
// A gallop swings long legs fast enough to need keys twice as dense.
constexpr float kFastGaitKeysPerSecond = 60.0f;
constexpr float kPi = 3.14159265f;
