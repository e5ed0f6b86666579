/*
 * Builds animation poses and bakes them into Cal3D tracks. A pose starts at the rig's rest state;
 * a caller either moves the root and hands foot targets, such as those from the gait curve, to the
 * two-bone leg solver, or lets eased key poses fill in the root and joint angles. The root has to
 * be placed before the leg solver runs, because hip positions are measured from it. The sampler
 * then calls a pose function once per frame and writes one track per bone.
 */
#include "Motion.h"

#include <algorithm>
#include <cmath>

#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

TPose::TPose(const CRig& rig) : root(rig.getOffset(0)), rotations(size_t(rig.getBoneCount()), CalQuaternion(0, 0, 0, 1))
{
}

CalQuaternion turn(const CalVector& axis, float angle)
{
    // Cal3D turns a vector by the quaternion's conjugate.
    const float s = std::sin(angle * 0.5f);
    return CalQuaternion(-s * axis.x, -s * axis.y, -s * axis.z, std::cos(angle * 0.5f));
}

CalQuaternion compose(const CalQuaternion& first, const CalQuaternion& second)
{
    CalQuaternion both = first;
    both *= second;
    return both;
}

CalQuaternion turnXYZ(const CalVector& angles)
{
    return compose(compose(turn({1, 0, 0}, angles.x), turn({0, 1, 0}, angles.y)), turn({0, 0, 1}, angles.z));
}

CalVector TGait::footOffset(float phase, float time) const
{
    // Wraps to 0..1 since the landing, also for negative values: phase 0.25 at time 0 gives -0.25,
    // which becomes 0.75.
    float u = time / duration - phase;
    u -= std::floor(u);
    // Contact runs from half to -half. With a travel of -1.3 in y and a stance of 0.6, the foot
    // lands at -0.39 and lifts off at 0.39; the swing ends at -0.39 again, so the cycle closes
    // without a jump.
    const CalVector half = travel * (stance * 0.5f);
    if (u < stance)
        return half - travel * u;
    // In the air the foot eases from where it left the ground to a stride
    // further on, starting and stopping at rest in the world, while the
    // root goes on moving.
    const float s = (u - stance) / (1.0f - stance);
    const float eased = 0.5f * (1.0f - std::cos(kPi * s));
    const CalVector along = (CalVector(0, 0, 0) - half) + travel * eased - travel * ((1.0f - stance) * s);
    return along + CalVector(0, 0, lift * std::sin(kPi * s));
}

namespace {

CalVector hipPosition(const CRig& rig, const TPose& pose, int thigh)
{
    // pose.root stands in for the root's rest offset, so the loop stops before adding that one.
    CalVector position = pose.root;
    for (int b = thigh; rig.getParent(b) >= 0; b = rig.getParent(b))
        position += rig.getOffset(b);
    return position;
}

} // namespace

void reachWithLeg(const CRig& rig, TPose& pose, int thigh, const CalVector& ankle, bool kneeForward, float toe)
{
    // Relies on the rig adding calf and foot directly after their thigh.
    const int calf = thigh + 1, foot = thigh + 2;
    const float upper = rig.getOffset(calf).length(), lower = rig.getOffset(foot).length();
    const CalVector d = ankle - hipPosition(rig, pose, thigh);
    // Roll the leg's plane sideways towards the ankle, then bend in it.
    const float roll = -std::atan2(d.x, -d.z);
    const float down = std::sqrt(d.x * d.x + d.z * d.z);
    const float forward = -d.y;
    // Stops just short of a straight leg; a target further away leaves the ankle short of it.
    const float reach = std::clamp(std::sqrt(forward * forward + down * down), 0.05f, upper + lower - 1e-4f);
    const float toAnkle = std::atan2(forward, down);
    // Law of cosines: the angle between the thigh and the line from hip to ankle.
    const float atHip = std::acos(std::clamp((upper * upper + reach * reach - lower * lower) / (2 * upper * reach), -1.0f, 1.0f));
    const float atKnee = std::acos(std::clamp((upper * upper + lower * lower - reach * reach) / (2 * upper * lower), -1.0f, 1.0f));
    const float thighSwing = kneeForward ? toAnkle + atHip : toAnkle - atHip;
    const float calfSwing = kneeForward ? -(kPi - atKnee) : kPi - atKnee;
    pose.rotations[size_t(thigh)] = compose(turn({1, 0, 0}, -thighSwing), turn({0, 1, 0}, roll));
    pose.rotations[size_t(calf)] = turn({1, 0, 0}, -calfSwing);
    // Undoing calf and thigh together leaves the foot unrotated in the root's frame, so only toe
    // tilts it.
    CalQuaternion level = compose(pose.rotations[size_t(calf)], pose.rotations[size_t(thigh)]);
    level.conjugate();
    pose.rotations[size_t(foot)] = compose(turn({1, 0, 0}, toe), level);
}

TPose CKeyedMotion::evaluate(float time) const
{
    TPose pose(rig);
    if (keys.empty())
        return pose;
    size_t next = 0;
    // Ends on the first key later than time. Before the first key and from the last one on, a and
    // b are the same key, so s stays 0 and the pose holds.
    while (next < keys.size() && keys[next].time <= time)
        ++next;
    const TKeyPose& a = keys[next == 0 ? 0 : next - 1];
    const TKeyPose& b = keys[std::min(next, keys.size() - 1)];
    float s = b.time > a.time ? std::clamp((time - a.time) / (b.time - a.time), 0.0f, 1.0f) : 0.0f;
    // Smoothstep brings the motion to rest at each key: a quarter of the way there gives 0.156.
    s = s * s * (3 - 2 * s);
    pose.root += a.rootOffset + (b.rootOffset - a.rootOffset) * s;
    for (int bone = 0; bone < rig.getBoneCount(); ++bone) {
        const auto from = a.angles.find(bone), to = b.angles.find(bone);
        const CalVector start = from == a.angles.end() ? CalVector(0, 0, 0) : from->second;
        const CalVector end = to == b.angles.end() ? CalVector(0, 0, 0) : to->second;
        pose.rotations[size_t(bone)] = turnXYZ(start + (end - start) * s);
    }
    return pose;
}

CalCoreAnimationPtr sampleAnimation(const CRig& rig, float duration, float keysPerSecond, const TPoseFunction& pose)
{
    // Rounding can change the length: 1.02 s at 20 keys a second becomes 20 frames, stored as 1.0
    // s with 21 keys.
    const int frames = std::max(1, int(std::lround(duration * keysPerSecond)));
    std::vector<TPose> poses;
    for (int k = 0; k <= frames; ++k)
        poses.push_back(pose(float(k) / keysPerSecond));
    CalCoreAnimationPtr animation(new CalCoreAnimation);
    animation->setDuration(float(frames) / keysPerSecond);
    for (int bone = 0; bone < rig.getBoneCount(); ++bone) {
        auto* track = new CalCoreTrack;
        track->create();
        track->setCoreBoneId(bone);
        CalQuaternion previous(0, 0, 0, 1);
        for (int k = 0; k <= frames; ++k) {
            CalQuaternion rotation = poses[size_t(k)].rotations[size_t(bone)];
            // Neighbouring keys on the same side of the sphere blend the short way.
            if (rotation.x * previous.x + rotation.y * previous.y + rotation.z * previous.z + rotation.w * previous.w < 0)
                rotation = CalQuaternion(-rotation.x, -rotation.y, -rotation.z, -rotation.w);
            previous = rotation;
            auto* key = new CalCoreKeyframe;
            key->create();
            key->setTime(float(k) / keysPerSecond);
            key->setTranslation(bone == 0 ? poses[size_t(k)].root : rig.getOffset(bone));
            key->setRotation(rotation);
            track->addCoreKeyframe(key);
        }
        animation->addCoreTrack(track);
    }
    return animation;
}
