// The human characters' animations: locomotion by gait (the feet placed on
// the ground and reached by the legs, so they never slide), the rest as key
// poses of the upper body over feet that the legs keep on the ground.
#include <cmath>

#include "Clip.h"

namespace {

// Index 0 is the left side (+x), 1 the right (-x).
struct THuman {
    // Bone numbers are looked up once and copied into every pose function, which then needs no
    // search by name for each sample.
    int pelvis, spine, chest, neck, head;
    // The calf and foot have no fields of their own: the clips below reach them as thigh + 1 and
    // thigh + 2, which relies on the rig numbering each leg in a row.
    int upperArm[2], forearm[2], hand[2], thigh[2];
    // Where the feet stand in the rest pose. Foot targets for reachWithLeg are this place plus an
    // offset.
    CalVector ankle[2];

    explicit THuman(const CRig& rig)
        : pelvis(0), spine(rig.getBoneId("Bip01 Spine")), chest(rig.getBoneId("Bip01 Spine1")),
          neck(rig.getBoneId("Bip01 Neck")), head(rig.getBoneId("Bip01 Head"))
    {
        // The order must agree with kLeft and kRight below, which index the same arrays.
        const char* sides[2] = {"L", "R"};
        for (int s = 0; s < 2; ++s) {
            const std::string prefix = std::string("Bip01 ") + sides[s] + " ";
            upperArm[s] = rig.getBoneId(prefix + "UpperArm");
            forearm[s] = rig.getBoneId(prefix + "Forearm");
            hand[s] = rig.getBoneId(prefix + "Hand");
            thigh[s] = rig.getBoneId(prefix + "Thigh");
            ankle[s] = rig.getRestPosition(rig.getBoneId(prefix + "Foot"));
        }
    }
};

constexpr int kLeft = 0, kRight = 1;

// Mirrors a value between the sides, with the left positive as on the x axis.
float sideSign(int side)
{
    return side == kLeft ? 1.0f : -1.0f;
}

// An upper arm raised forward, out to its side and twisted outwards.
CalVector arm(int side, float forward, float outward, float twist = 0)
{
    // A turn about x means the same for both arms, while the outward and twisting turns are
    // mirrored. arm(kLeft, 0.9f, 0.25f, 0.6f) gives {-0.9, -0.25, 0.6}, and for kRight {-0.9,
    // 0.25, -0.6}. A negative outward value brings the arm across the body. Angles are in radians.
    return {-forward, -sideSign(side) * outward, sideSign(side) * twist};
}

CalVector elbow(float bend)
{
    // Bends forward for positive values, the same on both sides, so no side is needed.
    return {-bend, 0, 0};
}

// The spine leaning forward, bending to the character's left and turning left.
CalVector trunk(float lean, float bend = 0, float turnLeft = 0)
{
    // Here a positive x leans forward, while arm() and elbow() negate theirs: a raised arm and a
    // forward lean have opposite signs about x.
    return {lean, bend, turnLeft};
}

// Starts and stops gently: 0.25 gives about 0.16, 0.5 gives 0.5. The clamp matters as much as the
// curve, because step() and lunge() pass values below 0 and above 1 and count on the foot waiting
// at its start or staying at its end.
float ease(float s)
{
    s = std::fmin(std::fmax(s, 0.0f), 1.0f);
    return s * s * (3 - 2 * s);
}

// Both feet on the ground at their rest places plus the offsets.
void stand(const CRig& rig, const THuman& h, TPose& pose, const CalVector& left, const CalVector& right)
{
    // Call this after the root and pelvis are set: the legs are fitted to the hips as they are in
    // the pose now, and moving the pelvis later would carry the feet along.
    reachWithLeg(rig, pose, h.thigh[kLeft], h.ankle[kLeft] + left, true, 0);
    reachWithLeg(rig, pose, h.thigh[kRight], h.ankle[kRight] + right, true, 0);
}

// The fighting stance the key poses start from: left foot forward.
const CalVector kLeadFoot(0, -0.14f, 0), kRearFoot(0, 0.12f, 0);

// Turns a keyed motion of the upper body into a pose function whose feet stay planted. The legs
// are solved after the keys are evaluated, so the keys need say nothing about thighs and knees;
// lowering the root is enough to bend them.
TPoseFunction keyedOnFeet(const CRig& rig, const THuman& h, const CKeyedMotion& motion, CalVector left = kLeadFoot,
                          CalVector right = kRearFoot)
{
    // The bones, the motion and the foot offsets are copied in, as the callers' objects are local
    // and gone by the time the function runs. The rig is held by reference and must outlive the
    // clip.
    return [&rig, h, motion, left, right](float t) {
        TPose pose = motion.evaluate(t);
        stand(rig, h, pose, left, right);
        return pose;
    };
}

// The base of all the clips: the time windows keep their -1 and the velocity stays zero unless the
// caller sets them.
TClip cycle(const std::string& name, const std::string& type, float duration, TPoseFunction pose)
{
    TClip clip;
    clip.name = name;
    clip.type = type;
    clip.duration = duration;
    clip.pose = std::move(pose);
    return clip;
}

// A clip with a time window, given in seconds from the clip's start.
TClip action(const std::string& name, const std::string& type, float duration, TPoseFunction pose, float start,
             float end)
{
    TClip clip = cycle(name, type, duration, std::move(pose));
    clip.startRange = start;
    clip.endRange = end;
    return clip;
}

// Walking, running, strafing and stepping back: the gait places the feet, the
// arms swing against the legs and the pelvis dips as each foot lands.
TClip locomotion(const CRig& rig, const THuman& h, const std::string& name, const std::string& type, const TGait& gait,
                 float height, float bob, float lean, float armSwing)
{
    // One turn of `phase` is one full gait cycle of two footfalls, left at 0 and right at half.
    // Everything is a sine of it, so the end of the cycle meets its beginning apart from the
    // distance travelled.
    TClip clip = cycle(name, type, gait.duration, [&rig, h, gait, height, bob, lean, armSwing](float t) {
        TPose pose(rig);
        const float phase = 2 * kPi * t / gait.duration;
        // The doubled phase makes the pelvis dip twice a cycle. For the walk (height -0.06, bob
        // 0.01) it is at -0.07 when either foot lands and at -0.05 halfway between. The travel is
        // part of the root here, and the foot targets below must include it too.
        pose.root = rig.getOffset(0) + gait.rootTravel(t) + CalVector(0, 0, height - bob * std::cos(2 * phase));
        pose.rotations[size_t(h.spine)] = turnXYZ(trunk(lean, 0, 0.08f * armSwing * std::sin(phase)));
        pose.rotations[size_t(h.chest)] = turnXYZ(trunk(lean * 0.5f, 0, 0.1f * armSwing * std::sin(phase)));
        for (int s = 0; s < 2; ++s) {
            // The same sine with opposite signs, so one arm goes forward as the other goes back.
            const float swing = armSwing * (s == kLeft ? std::sin(phase) : -std::sin(phase));
            pose.rotations[size_t(h.upperArm[s])] = turnXYZ(arm(s, swing, 0.12f));
            // Livelier gaits bend the elbows more: the run (0.8) moves between 0.54 and 1.02, the
            // slow walk (0.2) between 0.36 and 0.48.
            pose.rotations[size_t(h.forearm[s])] = turnXYZ(elbow(0.3f + 0.6f * armSwing + 0.3f * swing));
            const float landing = s == kLeft ? 0.0f : 0.5f;
            const CalVector foot = gait.footOffset(landing, t);
            const bool onGround = foot.z <= 0.0f;
            // footOffset is measured from the moving body, so the root's travel is added to bring
            // the target into the same space as the pelvis. A foot on the ground stays flat; in
            // the air it tilts with its height, to -0.5 when it is raised by gait.lift. The lower
            // limit of 0.01 prevents a division by zero for a gait without lift.
            reachWithLeg(rig, pose, h.thigh[s], h.ankle[s] + gait.rootTravel(t) + foot, true,
                         onGround ? 0.0f : -0.5f * foot.z / std::fmax(gait.lift, 0.01f));
        }
        return pose;
    });
    clip.keysPerSecond = kGaitKeysPerSecond;
    // Speed is the length of the travel over the time, so it is positive in every direction: 1.1
    // for the walk, about 3.3 for the run (2.3 in 0.7 s) and about 0.58 for stepping back.
    clip.velocity = CalVector(gait.travel.length() / gait.duration, 0, 0);
    return clip;
}

TClip idle(const CRig& rig, const THuman& h)
{
    return cycle("idle", "idle", 2.0f, [&rig, h](float t) {
        TPose pose(rig);
        // The breath's period equals the clip's duration, so the cycle closes without a jump;
        // change both 2.0 values together.
        const float breath = std::sin(2 * kPi * t / 2.0f);
        // Standing 0.02 below the rest height gives the legs the slack to reach feet that are set
        // slightly apart.
        pose.root += CalVector(0, 0, -0.02f + 0.004f * breath);
        pose.rotations[size_t(h.chest)] = turnXYZ(trunk(-0.02f * breath));
        pose.rotations[size_t(h.head)] = turnXYZ({0.03f * breath, 0, 0});
        for (int s = 0; s < 2; ++s) {
            pose.rotations[size_t(h.upperArm[s])] = turnXYZ(arm(s, 0.05f, 0.12f + 0.02f * breath));
            pose.rotations[size_t(h.forearm[s])] = turnXYZ(elbow(0.2f));
        }
        stand(rig, h, pose, CalVector(0.03f, 0, 0), CalVector(-0.03f, 0.05f, 0));
        return pose;
    });
}

// Begins and ends with the arms as idle holds them, and uses the same foot offsets, so the change
// from idle and back moves no foot.
TClip lookAround(const CRig& rig, const THuman& h)
{
    CKeyedMotion m(rig);
    const CalVector still(0, 0, -0.02f);
    m.add({0.0f, still, {{h.upperArm[0], arm(0, 0.05f, 0.12f)}, {h.upperArm[1], arm(1, 0.05f, 0.12f)}}});
    // The head turns much further than the chest, 0.9 against 0.25, and the opposite arm comes
    // forward a little with the turn.
    m.add({0.8f, still, {{h.head, {0, 0, 0.9f}}, {h.chest, trunk(0, 0, 0.25f)}, {h.upperArm[1], arm(1, 0.3f, 0.2f)}}});
    m.add({1.6f, still, {{h.head, {0.1f, 0, -0.9f}}, {h.chest, trunk(0, 0, -0.25f)}, {h.upperArm[0], arm(0, 0.3f, 0.2f)}}});
    m.add({2.4f, still, {{h.head, {-0.25f, 0, 0}}, {h.chest, trunk(-0.12f)}}});
    m.add({3.0f, still, {{h.upperArm[0], arm(0, 0.05f, 0.12f)}, {h.upperArm[1], arm(1, 0.05f, 0.12f)}}});
    return action("idle_look", "idle_action", 3.0f, keyedOnFeet(rig, h, m, CalVector(0.03f, 0, 0), CalVector(-0.03f, 0.05f, 0)),
                  0.0f, 3.0f);
}

// Turning on the spot: stepping in place while the body leads the turn.
TClip turning(const CRig& rig, const THuman& h, int towards)
{
    // A gait with no travel: the feet are lifted and set down in place.
    const TGait gait{1.0f, CalVector(0, 0, 0), 0.6f, 0.06f};
    TClip clip = cycle(towards == kLeft ? "turn_left" : "turn_right", towards == kLeft ? "turn_left" : "turn_right",
                       gait.duration, [&rig, h, gait, towards](float t) {
                           TPose pose(rig);
                           pose.root += CalVector(0, 0, -0.03f);
                           // Chest and head turn the same way, and as the head is carried by the
                           // chest its 0.3 comes on top of the chest's 0.25.
                           pose.rotations[size_t(h.chest)] = turnXYZ(trunk(0, 0, sideSign(towards) * 0.25f));
                           pose.rotations[size_t(h.head)] = turnXYZ({0, 0, sideSign(towards) * 0.3f});
                           for (int s = 0; s < 2; ++s) {
                               pose.rotations[size_t(h.upperArm[s])] = turnXYZ(arm(s, 0.1f, 0.15f));
                               reachWithLeg(rig, pose, h.thigh[s], h.ankle[s] + gait.footOffset(s == kLeft ? 0.0f : 0.5f, t),
                                            true, 0);
                           }
                           return pose;
                       });
    // The y part is the turning speed. It is positive for both directions; the clip's type tells
    // left from right.
    clip.velocity = CalVector(0, 3.0f, 0);
    return clip;
}

// One quick step that moves the whole body by `move`: the leading foot
// goes first, the other follows, and both end under the new place.
TClip step(const CRig& rig, const THuman& h, const std::string& name, const std::string& type, const CalVector& move,
           float duration, float crouch, float recoil)
{
    // A step to the right (negative x) starts with the right foot, so the feet do not cross. Steps
    // to the left, forward or back start with the left one.
    const int lead = move.x < 0 ? kRight : kLeft;
    return action(name, type, duration,
                  [&rig, h, move, duration, crouch, recoil, lead](float t) {
                      TPose pose(rig);
                      const float s = t / duration;
                      // Rises from 0 to 1 at mid-step and falls back to 0, so crouch and recoil
                      // have gone again at the end.
                      const float dip = std::sin(kPi * s);
                      pose.root += move * ease(s) + CalVector(0, 0, -0.03f - crouch * dip);
                      pose.rotations[size_t(h.chest)] = turnXYZ(trunk(-recoil * dip));
                      pose.rotations[size_t(h.head)] = turnXYZ({-recoil * dip, 0, 0});
                      for (int side = 0; side < 2; ++side) {
                          // In fractions of the clip the leading foot moves from 0.05 to 0.55 and
                          // the other from 0.4 to 0.9. Both are down for the last tenth, while the
                          // body eases over the whole time.
                          const float from = side == lead ? 0.05f : 0.4f, to = from + 0.5f;
                          const float f = ease((s - from) / (to - from));
                          // Taken from the eased progress, so the lift is zero before the foot
                          // starts and after it arrives.
                          const CalVector lift(0, 0, 0.08f * std::sin(kPi * f));
                          pose.rotations[size_t(h.upperArm[side])] = turnXYZ(arm(side, 0.2f * dip, 0.15f + 0.3f * recoil * dip));
                          pose.rotations[size_t(h.forearm[side])] = turnXYZ(elbow(0.4f));
                          reachWithLeg(rig, pose, h.thigh[side], h.ankle[side] + move * f + lift, true, 0);
                      }
                      return pose;
                  },
                  0.0f, duration);
}

// Falling down: the pelvis turns a quarter over (backwards or forwards) as it
// drops to the ground, the limbs going limp.
TClip death(const CRig& rig, const THuman& h, const std::string& name, float direction)
{
    // `direction` is 1 for falling on the back (+y) and -1 for falling on the face; it flips the
    // travel and the pelvis turn along with the lean of chest and head. The legs are keyed by
    // hand, as a falling body's feet leave the ground.
    CKeyedMotion m(rig);
    m.add({0.0f, {0, 0, -0.03f}, {}});
    m.add({0.35f, {0, 0.1f * direction, -0.25f},
           {{h.pelvis, {direction * -0.3f, 0, 0}},
            {h.chest, trunk(-direction * 0.4f)},
            {h.head, {-direction * 0.5f, 0, 0}},
            {h.upperArm[0], arm(0, 0.8f, 0.5f)},
            {h.upperArm[1], arm(1, 0.6f, 0.7f)},
            {h.thigh[0], {-0.6f, 0, 0}},
            {h.thigh[0] + 1, {0.9f, 0, 0}},
            {h.thigh[1], {-0.3f, 0, 0}},
            {h.thigh[1] + 1, {0.6f, 0, 0}}}});
    // The sum is -0.83: how far the pelvis drops from its rest height to lie on the ground.
    // getUp() works out the same value and must start from it.
    const float lying = -0.97f + 0.14f;
    m.add({0.9f, {0, 0.55f * direction, lying},
           {{h.pelvis, {direction * -kPi / 2, 0, 0}},
            {h.chest, trunk(direction * 0.1f)},
            {h.head, {direction * 0.2f, 0, 0.4f}},
            {h.upperArm[0], arm(0, 0.4f, 1.3f)},
            {h.upperArm[1], arm(1, 1.2f, 0.9f)},
            {h.forearm[1], elbow(0.5f)},
            {h.thigh[0], {-0.4f, 0.1f, 0}},
            {h.thigh[0] + 1, {0.5f, 0, 0}},
            {h.thigh[1], {0.05f, -0.15f, 0}},
            {h.thigh[1] + 1, {0.15f, 0, 0}}}});
    // The body settles: the pelvis keeps its quarter turn, sinks another 0.02 and slides 0.05
    // further, and the limbs slacken.
    m.add({1.4f, {0, 0.6f * direction, lying - 0.02f},
           {{h.pelvis, {direction * -kPi / 2, 0, 0}},
            {h.chest, trunk(direction * 0.15f)},
            {h.head, {direction * 0.25f, 0, 0.6f}},
            {h.upperArm[0], arm(0, 0.3f, 1.4f)},
            {h.upperArm[1], arm(1, 1.1f, 1.0f)},
            {h.forearm[1], elbow(0.6f)},
            {h.thigh[0], {-0.45f, 0.12f, 0}},
            {h.thigh[0] + 1, {0.6f, 0, 0}},
            {h.thigh[1], {0.05f, -0.2f, 0}},
            {h.thigh[1] + 1, {0.1f, 0, 0}}}});
    // Evaluates the keys directly instead of through keyedOnFeet, which would pull the feet back
    // to their standing places.
    TClip clip = action(name, "death", 1.4f, [m](float t) { return m.evaluate(t); }, 0.0f, 1.4f);
    // No key raises the body again, so the last pose is the one it is left in.
    clip.autoblock = true;
    return clip;
}

// Standing up again after being thrown on the back.
TClip getUp(const CRig& rig, const THuman& h)
{
    CKeyedMotion m(rig);
    const float lying = -0.97f + 0.14f;
    // Takes over where death_back's pose leaves the pelvis: 0.6 back, 0.83 down, a quarter turn
    // over.
    m.add({0.0f, {0, 0.6f, lying}, {{h.pelvis, {-kPi / 2, 0, 0}}, {h.upperArm[0], arm(0, 0.3f, 1.2f)}, {h.upperArm[1], arm(1, 0.3f, 1.2f)}}});
    // The feet are keyed too, as thigh + 2, because no leg solver levels them. Each leg's three
    // angles cancel out (-1.6 + 2.2 - 0.6 = 0), so the soles tilt only as far as the pelvis does.
    m.add({0.5f, {0, 0.45f, -0.62f},
           {{h.pelvis, {-0.5f, 0, 0}},
            {h.chest, trunk(0.9f)},
            {h.upperArm[0], arm(0, -0.4f, 0.3f)},
            {h.upperArm[1], arm(1, -0.4f, 0.3f)},
            {h.thigh[0], {-1.6f, 0, 0}},
            {h.thigh[0] + 1, {2.2f, 0, 0}},
            {h.thigh[0] + 2, {-0.6f, 0, 0}},
            {h.thigh[1], {-1.3f, 0, 0}},
            {h.thigh[1] + 1, {2.0f, 0, 0}},
            {h.thigh[1] + 2, {-0.7f, 0, 0}}}});
    // The pelvis is upright now and each leg adds up to zero again (-1.2 + 1.9 - 0.7), so the feet
    // lie flat in the squat. When changing a knee, change the thigh or foot to match.
    m.add({1.0f, {0, 0.1f, -0.35f},
           {{h.chest, trunk(0.6f)},
            {h.upperArm[0], arm(0, 0.4f, 0.2f)},
            {h.upperArm[1], arm(1, 0.4f, 0.2f)},
            {h.thigh[0], {-1.2f, 0, 0}},
            {h.thigh[0] + 1, {1.9f, 0, 0}},
            {h.thigh[0] + 2, {-0.7f, 0, 0}},
            {h.thigh[1], {-1.2f, 0, 0}},
            {h.thigh[1] + 1, {1.9f, 0, 0}},
            {h.thigh[1] + 2, {-0.7f, 0, 0}}}});
    m.add({1.5f, {0, 0, -0.03f}, {{h.upperArm[0], arm(0, 0.05f, 0.12f)}, {h.upperArm[1], arm(1, 0.05f, 0.12f)}}});
    TClip clip = action("get_up", "impact", 1.5f, [m](float t) { return m.evaluate(t); }, 0.0f, 1.2f);
    // Getting up shares the type "impact" with the hits. A negative value keeps it apart from
    // theirs, which run from 1 to 3.
    clip.velocity = CalVector(0, 0, -1.0f);
    return clip;
}

TClip flying(const CRig& rig, const THuman& h)
{
    // The body is in the air, so there are no foot targets: thighs and knees are turned directly.
    // The sine's period is the clip's length, 0.8, which closes the loop.
    return cycle("flying", "flying", 0.8f, [&rig, h](float t) {
        TPose pose(rig);
        const float phase = 2 * kPi * t / 0.8f;
        pose.rotations[size_t(h.pelvis)] = turnXYZ({-0.5f, 0, 0});
        // Cancels the pelvis's backward tilt, so the chest stays about upright while the hips
        // swing forward.
        pose.rotations[size_t(h.chest)] = turnXYZ(trunk(0.5f));
        pose.rotations[size_t(h.head)] = turnXYZ({0.4f, 0, 0});
        for (int s = 0; s < 2; ++s) {
            // Half a turn between the sides makes the left and right limbs flail in opposition.
            const float flail = std::sin(phase + float(s) * kPi);
            pose.rotations[size_t(h.upperArm[s])] = turnXYZ(arm(s, 1.2f + 0.5f * flail, 1.0f));
            pose.rotations[size_t(h.forearm[s])] = turnXYZ(elbow(0.6f + 0.4f * flail));
            pose.rotations[size_t(h.thigh[s])] = turnXYZ({-0.9f - 0.4f * flail, 0, 0});
            pose.rotations[size_t(h.thigh[s] + 1)] = turnXYZ({1.0f + 0.5f * flail, 0, 0});
        }
        return pose;
    });
}

// Reeling from a hit: the upper body is thrown back by `force`.
TClip recoil(const CRig& rig, const THuman& h, const std::string& name, float value, float force, float duration)
{
    // The blow arrives fast and wears off slowly: the peak is at a quarter of the duration and the
    // rest is recovery. For impact_light (force 0.6, 0.5 s) that is at 0.125 s, with the pelvis
    // 0.054 below its rest height.
    CKeyedMotion m(rig);
    const CalVector low(0, 0, -0.03f);
    m.add({0.0f, low, {{h.upperArm[0], arm(0, 0.3f, 0.2f)}, {h.upperArm[1], arm(1, 0.3f, 0.2f)}}});
    m.add({duration * 0.25f, low + CalVector(0, 0.03f * force, -0.04f * force),
           {{h.spine, trunk(-0.25f * force)},
            {h.chest, trunk(-0.2f * force, 0, 0.2f * force)},
            {h.head, {-0.5f * force, 0, 0}},
            {h.upperArm[0], arm(0, 0.6f, 0.5f * force)},
            {h.upperArm[1], arm(1, 0.6f, 0.6f * force)},
            {h.forearm[0], elbow(0.8f)},
            {h.forearm[1], elbow(0.8f)}}});
    m.add({duration, low, {{h.upperArm[0], arm(0, 0.3f, 0.2f)}, {h.upperArm[1], arm(1, 0.3f, 0.2f)}}});
    // The window closes at 70 percent, 0.35 s for the light hit, while the last of the recovery is
    // still playing.
    TClip clip = action(name, "impact", duration, keyedOnFeet(rig, h, m), 0.0f, duration * 0.7f);
    // `value` orders the hits by strength within the type: 1 here for the light one, 2 for
    // impact_medium, 3 for impact_heavy.
    clip.velocity = CalVector(0, 0, value);
    return clip;
}

// Knocked to one knee and back up: the pelvis sinks over planted feet.
TClip knockedToKnee(const CRig& rig, const THuman& h)
{
    // The knee is not keyed; it follows from the pelvis sinking 0.38 while the legs still have to
    // reach the feet.
    CKeyedMotion m(rig);
    m.add({0.0f, {0, 0, -0.03f}, {}});
    m.add({0.3f, {0, 0.15f, -0.38f},
           {{h.spine, trunk(0.4f)},
            {h.chest, trunk(0.3f, 0.1f)},
            {h.head, {-0.4f, 0, 0}},
            {h.upperArm[0], arm(0, 0.5f, 0.6f)},
            {h.upperArm[1], arm(1, 0.2f, 0.8f)}}});
    // Almost the same depth as at 0.3 s, so the character stays down for 0.7 s before rising.
    m.add({1.0f, {0, 0.15f, -0.36f}, {{h.spine, trunk(0.35f)}, {h.upperArm[0], arm(0, 0.6f, 0.4f)}, {h.upperArm[1], arm(1, 0.3f, 0.5f)}}});
    m.add({1.6f, {0, 0, -0.03f}, {}});
    // The feet stand 0.3 forward and 0.35 back, much wider than the usual stance, to leave room
    // for the kneeling leg. They keep these places through the whole clip.
    TClip clip = action("impact_heavy", "impact", 1.6f, keyedOnFeet(rig, h, m, CalVector(0, -0.3f, 0), CalVector(0, 0.35f, 0)),
                        0.0f, 1.3f);
    clip.velocity = CalVector(0, 0, 3.0f);
    return clip;
}

// The guard: crouched, weapon hand forward, the other arm (shield) raised.
TKeyPose guard(const THuman& h, float time, float breath = 0)
{
    // Every fighting clip built on this pose starts and ends with it, so defending, blocking and
    // striking join without a jump. The head turns back by the 0.2 that the spine turns, which
    // keeps the eyes ahead. `breath` is added to the height, so negative values sink the body.
    return {time,
            {0, 0, -0.07f + breath},
            {{h.spine, trunk(0.12f, 0, 0.2f)},
             {h.head, {-0.05f, 0, -0.2f}},
             {h.upperArm[kLeft], arm(kLeft, 0.9f, 0.25f, 0.6f)},
             {h.forearm[kLeft], elbow(1.4f)},
             {h.upperArm[kRight], arm(kRight, 0.5f, 0.35f)},
             {h.forearm[kRight], elbow(1.0f)}}};
}

TClip defend(const CRig& rig, const THuman& h)
{
    CKeyedMotion m(rig);
    m.add(guard(h, 0.0f));
    // Sinks by 0.012 halfway and returns to the first key, so the cycle closes.
    m.add(guard(h, 0.75f, -0.012f));
    m.add(guard(h, 1.5f));
    return cycle("guard", "defend", 1.5f, keyedOnFeet(rig, h, m));
}

TClip block(const CRig& rig, const THuman& h)
{
    CKeyedMotion m(rig);
    m.add(guard(h, 0.0f));
    // Starts from a copy of the guard and replaces only the shield arm and the spine, so the
    // weapon arm keeps its place.
    TKeyPose up = guard(h, 0.2f, -0.04f);
    up.angles[h.upperArm[kLeft]] = arm(kLeft, 1.5f, 0.1f, 0.9f);
    up.angles[h.forearm[kLeft]] = elbow(1.2f);
    up.angles[h.spine] = trunk(-0.1f, 0, 0.3f);
    m.add(up);
    // The same pose added again at a later time makes a hold: the shield stays up from 0.2 to 0.4
    // s.
    up.time = 0.4f;
    m.add(up);
    m.add(guard(h, 0.7f));
    return action("block", "defend_action", 0.7f, keyedOnFeet(rig, h, m), 0.1f, 0.45f);
}

// An attack: wind-up, the blow at `hit`, recovery to the guard.
TClip blow(const CRig& rig, const THuman& h, const std::string& name, const std::string& type, float duration, float hit,
           const TKeyPose& windUp, const TKeyPose& strike)
{
    // For cut_right (duration 1.0, hit 0.45) the keys fall at 0 for the guard, 0.27 for the
    // wind-up, 0.45 for the strike, 0.57 for the strike held, and 1.0 for the guard. The duration
    // must therefore exceed hit + 0.12, or the keys would be out of order.
    CKeyedMotion m(rig);
    m.add(guard(h, 0.0f));
    // Copied because the times in the poses passed in are ignored and set here.
    TKeyPose a = windUp, b = strike;
    a.time = hit * 0.6f;
    b.time = hit;
    m.add(a);
    m.add(b);
    b.time = hit + 0.12f;
    m.add(b);
    m.add(guard(h, duration));
    // The window opens 0.1 s before the blow lands and closes 0.1 s after it.
    TClip clip = action(name, type, duration, keyedOnFeet(rig, h, m), hit - 0.1f, hit + 0.1f);
    // Turning is allowed during the wind-up alone; from then on the blow keeps its direction.
    clip.rotationAllowedStart = 0.0f;
    clip.rotationAllowedEnd = hit * 0.6f;
    return clip;
}

// Builds a key without naming the type. The callers that hand it to blow() or spell() give 0 as
// the time, which those functions replace.
TKeyPose pose(float time, const CalVector& root, std::map<int, CalVector> angles)
{
    return {time, root, std::move(angles)};
}

std::vector<TClip> swordAttacks(const CRig& rig, const THuman& h)
{
    // The pelvis sinks from the first to the second between wind-up and strike, which puts the
    // body's weight into the cut.
    const CalVector low(0, 0, -0.08f), lower(0, 0, -0.14f);
    const int r = kRight, l = kLeft;
    std::vector<TClip> clips;
    // The spine turns from -0.6 to 0.6 and the arm goes from 1.3 outwards to 0.4 across the body,
    // so the blade sweeps from right to left. The elbow opens at the same time, from 1.2 to 0.2,
    // for reach.
    clips.push_back(blow(rig, h, "cut_right", "attack", 1.0f, 0.45f,
                         pose(0, low, {{h.spine, trunk(0, 0, -0.6f)}, {h.upperArm[r], arm(r, 0.3f, 1.3f, 0.5f)}, {h.forearm[r], elbow(1.2f)},
                                       {h.upperArm[l], arm(l, 0.9f, 0.2f, 0.6f)}, {h.forearm[l], elbow(1.3f)}}),
                         pose(0, lower, {{h.spine, trunk(0.15f, 0, 0.6f)}, {h.upperArm[r], arm(r, 1.4f, -0.4f)}, {h.forearm[r], elbow(0.2f)},
                                         {h.upperArm[l], arm(l, 0.6f, 0.4f, 0.6f)}, {h.forearm[l], elbow(1.3f)}})));
    // The mirror of cut_right in its path: wound up across the body and swung outwards to the
    // right.
    clips.push_back(blow(rig, h, "cut_left", "attack", 1.0f, 0.45f,
                         pose(0, low, {{h.spine, trunk(0, 0, 0.6f)}, {h.upperArm[r], arm(r, 1.3f, -0.5f, -0.4f)}, {h.forearm[r], elbow(1.5f)},
                                       {h.upperArm[l], arm(l, 0.7f, 0.4f, 0.6f)}, {h.forearm[l], elbow(1.3f)}}),
                         pose(0, lower, {{h.spine, trunk(0.15f, 0, -0.5f)}, {h.upperArm[r], arm(r, 1.2f, 1.0f)}, {h.forearm[r], elbow(0.2f)},
                                         {h.upperArm[l], arm(l, 0.9f, 0.2f, 0.6f)}, {h.forearm[l], elbow(1.3f)}})));
    // Slower than the cuts, with the blow at 0.65 s and a deep drop from -0.03 to -0.2. The extra
    // damage level goes with this longer wind-up.
    TClip overhead = blow(rig, h, "overhead", "attack", 1.3f, 0.65f,
                          pose(0, CalVector(0, 0, -0.03f), {{h.spine, trunk(-0.25f)}, {h.upperArm[r], arm(r, 2.9f, 0.2f)}, {h.forearm[r], elbow(1.3f)},
                                                         {h.upperArm[l], arm(l, 0.9f, 0.2f, 0.6f)}, {h.forearm[l], elbow(1.3f)}}),
                          pose(0, CalVector(0, 0, -0.2f), {{h.spine, trunk(0.5f)}, {h.upperArm[r], arm(r, 1.3f, 0.1f)}, {h.forearm[r], elbow(0.1f)},
                                                          {h.upperArm[l], arm(l, 0.5f, 0.5f, 0.6f)}, {h.forearm[l], elbow(1.3f)}}));
    overhead.extraDamageLevels = 1;
    clips.push_back(overhead);
    // Its own type, "bash", keeps it out of the ordinary attacks; the militia's shield table asks
    // for it as the defensive action.
    clips.push_back(blow(rig, h, "shield_bash", "bash", 0.8f, 0.35f,
                         pose(0, low, {{h.spine, trunk(-0.1f, 0, 0.5f)}, {h.upperArm[l], arm(l, 0.6f, 0.6f, 0.9f)}, {h.forearm[l], elbow(1.6f)}}),
                         pose(0, low + CalVector(0, -0.1f, 0), {{h.spine, trunk(0.3f, 0, -0.4f)}, {h.upperArm[l], arm(l, 1.5f, -0.2f, 0.9f)},
                                                               {h.forearm[l], elbow(0.6f)}, {h.upperArm[r], arm(r, 0.2f, 0.5f)}})));
    return clips;
}

// A lunge: the body travels forward `reach` with a thrust at the end; it is
// how the character opens a fight from a distance.
TClip lunge(const CRig& rig, const THuman& h, const std::string& name, float reach, int hand)
{
    const float duration = 1.0f, hit = 0.55f;
    // The keys give the upper body and the crouch; the travel and both feet are then computed for
    // each sample from the time. The motion is rebuilt on every call, so the function holds
    // nothing but numbers, the bones and the reference to the rig.
    TClip clip = action(name, "first_attack", duration,
                        [&rig, h, reach, hand, duration, hit](float t) {
                            CKeyedMotion m(rig);
                            m.add(guard(h, 0.0f));
                            // At half the time of the hit the weapon arm is drawn back with the
                            // elbow strongly bent, 1.8, which then opens to 0.05 for the thrust.
                            m.add(pose(hit * 0.5f, CalVector(0, 0, -0.1f),
                                       {{h.spine, trunk(0.1f, 0, -0.4f)}, {h.upperArm[hand], arm(hand, 0.4f, 0.6f)}, {h.forearm[hand], elbow(1.8f)}}));
                            m.add(pose(hit, CalVector(0, 0, -0.2f),
                                       {{h.spine, trunk(0.45f, 0, 0.3f)}, {h.upperArm[hand], arm(hand, 1.6f, 0)}, {h.forearm[hand], elbow(0.05f)},
                                        {h.upperArm[1 - hand], arm(1 - hand, -0.4f, 0.5f)}}));
                            m.add(guard(h, duration));
                            TPose p = m.evaluate(t);
                            // The front foot strides out and the body follows it.
                            const float body = ease(t / hit) * reach;
                            // Forward is -y. This has to come before the legs are solved, as they
                            // reach from where the hips are now.
                            p.root += CalVector(0, -body, 0);
                            // The front foot arrives at 0.9 of the hit time, 0.495 s, ahead of the
                            // body, and goes 0.25 further. With a reach of 1.0 it travels 1.25.
                            const float front = ease(t / (hit * 0.9f)) * (reach + 0.25f);
                            // The rear foot goes in two halves: one while the body lunges, the
                            // other during the recovery. With a reach of 1.0 it has gone 0.5 at
                            // the hit and 1.0 at the end, level with the body's travel.
                            const float back = ease((t - hit) / (duration - hit)) * 0.5f * reach + 0.5f * reach * ease(t / hit);
                            // Without the limit at 1 the sine would go on past its end and push
                            // the landed foot below the ground.
                            const CalVector lift(0, 0, 0.1f * std::sin(kPi * std::fmin(t / (hit * 0.9f), 1.0f)));
                            // The left foot leads whichever hand strikes, to match the guard's
                            // stance; `hand` picks the arm alone.
                            reachWithLeg(rig, p, h.thigh[kLeft], h.ankle[kLeft] + kLeadFoot + CalVector(0, -front, 0) + lift, true, 0);
                            reachWithLeg(rig, p, h.thigh[kRight], h.ankle[kRight] + kRearFoot + CalVector(0, -back, 0), true, 0);
                            return p;
                        },
                        hit - 0.1f, hit + 0.1f);
    // The value grows with the reach, 2.0 for the sword's lunge and 1.6 for the witch's, so the
    // game can tell a longer lunge from a shorter one.
    clip.velocity = CalVector(0, 0, reach + 1.0f);
    clip.extraDamageLevels = 1;
    return clip;
}

std::vector<TClip> bowClips(const CRig& rig, const THuman& h)
{
    // The spine turns 1.1 to the right to bring the left shoulder forward, and the head turns 1.0
    // back so that the face stays on the target.
    const int r = kRight, l = kLeft;
    // The bow arm (left) points at the target, the right hand draws to the cheek.
    const TKeyPose aim = pose(0, CalVector(0, 0, -0.05f),
                              {{h.spine, trunk(0, 0, -1.1f)}, {h.head, {0, 0, 1.0f}}, {h.upperArm[l], arm(l, 1.55f, -0.1f, 0.3f)},
                               {h.forearm[l], elbow(0.05f)}, {h.upperArm[r], arm(r, 1.5f, -0.9f)}, {h.forearm[r], elbow(2.3f)}});
    // Nearly the same as the aim but with the right arm reaching forward, its elbow at 0.6 instead
    // of 2.3. The difference between the two poses is the pull on the string.
    const TKeyPose nocked = pose(0, CalVector(0, 0, -0.05f),
                                 {{h.spine, trunk(0, 0, -1.0f)}, {h.head, {0, 0, 0.9f}}, {h.upperArm[l], arm(l, 1.5f, -0.1f, 0.3f)},
                                  {h.forearm[l], elbow(0.1f)}, {h.upperArm[r], arm(r, 1.4f, -1.3f)}, {h.forearm[r], elbow(0.6f)}});
    CKeyedMotion draw(rig);
    draw.add(guard(h, 0.0f));
    // One key is reused with new times and poses, which works because each add() takes it as it is
    // at that moment.
    TKeyPose k = nocked;
    k.time = 0.4f;
    draw.add(k);
    k = aim;
    k.time = 1.0f;
    draw.add(k);
    // The full draw is held until the clip's end, which is the pose that the release starts from.
    k.time = 1.2f;
    draw.add(k);
    CKeyedMotion release(rig);
    k = aim;
    k.time = 0.0f;
    release.add(k);
    // Only the right arm changes, thrown back and out as the string goes; the bow arm stays on the
    // target for 0.15 s before the guard returns.
    k.angles[h.upperArm[r]] = arm(r, 1.2f, 0.6f);
    k.angles[h.forearm[r]] = elbow(0.6f);
    k.time = 0.15f;
    release.add(k);
    release.add(guard(h, 0.8f));
    // Both clips use the same feet, so nothing shifts between drawing and releasing.
    const CalVector stanceLeft(0.1f, -0.1f, 0), stanceRight(-0.05f, 0.15f, 0);
    std::vector<TClip> clips;
    // The window opens at 0.9 s, just before the full draw at 1.0, and lasts to the end of the
    // hold.
    clips.push_back(action("draw", "draw", 1.2f, keyedOnFeet(rig, h, draw, stanceLeft, stanceRight), 0.9f, 1.2f));
    clips.push_back(action("release", "release", 0.8f, keyedOnFeet(rig, h, release, stanceLeft, stanceRight), 0.0f, 0.15f));
    // For when the enemy is too close for the bow: a short thrust with the right hand, its elbow
    // going from 1.9 to 0.1.
    clips.push_back(blow(rig, h, "stab", "attack", 0.9f, 0.4f,
                         pose(0, CalVector(0, 0, -0.08f), {{h.spine, trunk(0, 0, -0.4f)}, {h.upperArm[r], arm(r, 0.3f, 0.4f)}, {h.forearm[r], elbow(1.9f)}}),
                         pose(0, CalVector(0, 0, -0.12f), {{h.spine, trunk(0.3f, 0, 0.3f)}, {h.upperArm[r], arm(r, 1.5f, -0.1f)}, {h.forearm[r], elbow(0.1f)}})));
    clips.push_back(lunge(rig, h, "rush", 0.8f, kRight));
    return clips;
}

// A spell: arms rise into the casting gesture, hold while the spell leaves,
// and come down. `gesture` is the pose held.
TClip spell(const CRig& rig, const THuman& h, const std::string& name, float duration, const TKeyPose& gesture)
{
    // Starts and ends with the body at rest, arms down. The gesture is held from 35 to 70 percent
    // of the time and the window covers exactly that hold: for cast_high, 0.56 to 1.12 s of 1.6.
    CKeyedMotion m(rig);
    m.add(pose(0, CalVector(0, 0, -0.03f), {}));
    TKeyPose g = gesture;
    // Overwrites whatever time the caller gave in the gesture.
    g.time = duration * 0.35f;
    m.add(g);
    g.time = duration * 0.7f;
    m.add(g);
    m.add(pose(duration, CalVector(0, 0, -0.03f), {}));
    return action(name, "cast", duration, keyedOnFeet(rig, h, m, CalVector(0.02f, -0.08f, 0), CalVector(-0.02f, 0.1f, 0)),
                  duration * 0.35f, duration * 0.7f);
}

std::vector<TClip> staffClips(const CRig& rig, const THuman& h)
{
    const int r = kRight, l = kLeft;
    std::vector<TClip> clips;
    // The three spells share the type "cast" and differ in where the arms point: overhead with the
    // head thrown back, level in front, and down to the ground.
    clips.push_back(spell(rig, h, "cast_high", 1.6f,
                          pose(0, CalVector(0, 0, 0.0f), {{h.spine, trunk(-0.3f)}, {h.head, {-0.5f, 0, 0}}, {h.upperArm[r], arm(r, 2.8f, 0.3f)},
                                                          {h.forearm[r], elbow(0.2f)}, {h.upperArm[l], arm(l, 2.5f, 0.6f)}, {h.forearm[l], elbow(0.3f)}})));
    clips.push_back(spell(rig, h, "cast_low", 1.4f,
                          pose(0, CalVector(0, 0, -0.06f), {{h.spine, trunk(0.2f)}, {h.upperArm[r], arm(r, 1.2f, 0.5f)}, {h.forearm[r], elbow(0.3f)},
                                                            {h.upperArm[l], arm(l, 1.2f, 0.5f)}, {h.forearm[l], elbow(0.3f)}})));
    // Here the pelvis drops 0.2 and the spine leans 0.8, as the arms alone would not bring the
    // hands near the ground.
    clips.push_back(spell(rig, h, "cast_ground", 1.8f,
                          pose(0, CalVector(0, 0, -0.2f), {{h.spine, trunk(0.8f)}, {h.head, {0.3f, 0, 0}}, {h.upperArm[r], arm(r, 0.9f, 0.1f)},
                                                           {h.forearm[r], elbow(0.1f)}, {h.upperArm[l], arm(l, 0.9f, 0.1f)}, {h.forearm[l], elbow(0.1f)}})));
    // Both arms are keyed in wind-up and strike, as both hands are on the staff; the turn of the
    // spine from -0.7 to 0.6 carries the swing.
    clips.push_back(blow(rig, h, "staff_swing", "attack", 1.1f, 0.5f,
                         pose(0, CalVector(0, 0, -0.06f), {{h.spine, trunk(0, 0, -0.7f)}, {h.upperArm[r], arm(r, 0.8f, 1.0f)}, {h.forearm[r], elbow(1.0f)},
                                                           {h.upperArm[l], arm(l, 0.9f, -0.3f)}, {h.forearm[l], elbow(1.2f)}}),
                         pose(0, CalVector(0, 0, -0.12f), {{h.spine, trunk(0.2f, 0, 0.6f)}, {h.upperArm[r], arm(r, 1.2f, -0.6f)}, {h.forearm[r], elbow(0.3f)},
                                                           {h.upperArm[l], arm(l, 1.1f, 0.5f)}, {h.forearm[l], elbow(0.8f)}})));
    clips.push_back(lunge(rig, h, "staff_thrust", 0.7f, kRight));
    return clips;
}

// A caster's invocation that charges a spell: the hands gather before the
// chest and hold there until the spell is released.
TClip invocation(const CRig& rig, const THuman& h)
{
    const int r = kRight, l = kLeft;
    // There is no closing key: the hands come together by 0.5 s and the clip ends with them still
    // there, ready for the spell's own clip to take over.
    CKeyedMotion m(rig);
    m.add(pose(0, CalVector(0, 0, -0.03f), {}));
    TKeyPose gather = pose(0.5f, CalVector(0, 0, -0.06f), {{h.spine, trunk(0.15f)}, {h.head, {0.2f, 0, 0}}, {h.upperArm[r], arm(r, 1.3f, -0.2f)},
                                                          {h.forearm[r], elbow(1.2f)}, {h.upperArm[l], arm(l, 1.3f, -0.2f)}, {h.forearm[l], elbow(1.2f)}});
    m.add(gather);
    gather.time = 1.2f;
    m.add(gather);
    // The foot offsets are those of spell(), so the feet stay put when the cast follows. The
    // window runs from the gathered hands to the end.
    return action("invoke", "invoke", 1.2f, keyedOnFeet(rig, h, m, CalVector(0.02f, -0.08f, 0), CalVector(-0.02f, 0.1f, 0)), 0.5f, 1.2f);
}

std::vector<TClip> wandClips(const CRig& rig, const THuman& h)
{
    const int r = kRight, l = kLeft;
    std::vector<TClip> clips;
    // A single gesture with the right arm straight out; the left stays bent at the side.
    clips.push_back(spell(rig, h, "cast_point", 1.2f,
                          pose(0, CalVector(0, 0, -0.04f), {{h.spine, trunk(0.1f, 0, -0.3f)}, {h.upperArm[r], arm(r, 1.6f, -0.1f)},
                                                            {h.forearm[r], elbow(0.05f)}, {h.upperArm[l], arm(l, 0.4f, 0.5f)}, {h.forearm[l], elbow(1.4f)}})));
    clips.push_back(blow(rig, h, "slap", "attack", 0.8f, 0.35f,
                         pose(0, CalVector(0, 0, -0.05f), {{h.spine, trunk(0, 0, -0.5f)}, {h.upperArm[r], arm(r, 1.0f, 1.0f)}, {h.forearm[r], elbow(0.9f)}}),
                         pose(0, CalVector(0, 0, -0.08f), {{h.spine, trunk(0.1f, 0, 0.5f)}, {h.upperArm[r], arm(r, 1.3f, -0.5f)}, {h.forearm[r], elbow(0.3f)}})));
    // The shortest of the lunges, with a reach of 0.6.
    clips.push_back(lunge(rig, h, "lash", 0.6f, kRight));
    return clips;
}

// Astride a mount: the model's origin is the seat, so the pelvis comes down
// onto it and the legs straddle the mount's back.
TKeyPose seated(const THuman& h, float time, std::map<int, CalVector> upperBody = {}, float sway = 0)
{
    // The legs are keyed and not solved, since the feet hang beside the mount and have no ground
    // to reach. The caller's map is moved in, then completed below.
    TKeyPose key{time, {0, 0, -0.9f + sway}, std::move(upperBody)};
    for (int s = 0; s < 2; ++s) {
        // Thighs forward and spread, mirrored by side, with the knees bent back. These entries are
        // set without a check, so leg angles passed in by a caller would be replaced.
        key.angles[h.thigh[s]] = {-1.15f, -sideSign(s) * 0.7f, sideSign(s) * 0.2f};
        key.angles[h.thigh[s] + 1] = {1.35f, 0, 0};
        key.angles[h.thigh[s] + 2] = {-0.3f, 0, 0};
    }
    // The arms, unlike the legs, keep what the caller gave, and only those left out take the
    // resting position of the reins. The flinch below gives the left upper arm and gets the other
    // three filled in.
    if (!key.angles.count(h.upperArm[0]))
        key.angles[h.upperArm[0]] = arm(0, 0.5f, 0.15f);
    if (!key.angles.count(h.forearm[0]))
        key.angles[h.forearm[0]] = elbow(0.9f);
    if (!key.angles.count(h.upperArm[1]))
        key.angles[h.upperArm[1]] = arm(1, 0.5f, 0.15f);
    if (!key.angles.count(h.forearm[1]))
        key.angles[h.forearm[1]] = elbow(0.9f);
    return key;
}

// The plain counterpart of keyedOnFeet: nothing holds the feet to the ground, as suits a rider.
TClip keyed(const std::string& name, const std::string& type, float duration, const CKeyedMotion& motion)
{
    return cycle(name, type, duration, [motion](float t) { return motion.evaluate(t); });
}

std::vector<TClip> ridingClips(const CRig& rig, const THuman& h)
{
    std::vector<TClip> clips;
    CKeyedMotion ride(rig);
    ride.add(seated(h, 0.0f));
    // A sway of 0.015 down at half time and back, so the ride loops once a second.
    ride.add(seated(h, 0.5f, {{h.spine, trunk(0.05f)}}, -0.015f));
    ride.add(seated(h, 1.0f));
    clips.push_back(keyed("ride", "ride", 1.0f, ride));
    // Blows to either side from the saddle, with the weapon hand (right).
    // A charging mount's rider raises his weapon up to 13 m short of the
    // enemy and passes him about two seconds later at a gallop of 6 m/s:
    // he holds the weapon up, and the blow falls and stays out through the
    // second in which the enemy comes abreast (7 to 13 m out at the raise).
    constexpr float kBlowLength = 2.4f;
    for (int side = 0; side < 2; ++side) {
        const float s = sideSign(side);
        // The trunk first turns away from the side to be struck, then towards it in `struck`: for
        // the left, from -0.6 to 0.7.
        const std::map<int, CalVector> raised = {
            {h.spine, trunk(0, -s * 0.2f, -s * 0.6f)}, {h.upperArm[kRight], arm(kRight, 2.4f, 0.3f)}, {h.forearm[kRight], elbow(1.0f)}};
        // The weapon stays in the right hand for both sides, so the arm goes 1.2 outwards for a
        // blow to the right and 0.4 across the body for one to the left, where the trunk also
        // leans over.
        const std::map<int, CalVector> struck = {{h.spine, trunk(0.2f, s * 0.35f, s * 0.7f)},
                                               {h.upperArm[kRight], arm(kRight, 0.9f, side == kRight ? 1.2f : -0.4f)},
                                               {h.forearm[kRight], elbow(0.1f)}};
        CKeyedMotion blow(rig);
        // Raised by 0.5 s, held to 0.9, down by 1.3, held out to 1.9, and back in the seat's
        // resting pose at the end.
        blow.add(seated(h, 0.0f));
        blow.add(seated(h, 0.5f, raised));
        blow.add(seated(h, 0.9f, raised));
        blow.add(seated(h, 1.3f, struck));
        blow.add(seated(h, 1.9f, struck));
        blow.add(seated(h, kBlowLength));
        TClip clip = keyed(side == kLeft ? "rider_attack_left" : "rider_attack_right",
                           side == kLeft ? "rider_attack_left" : "rider_attack_right", kBlowLength, blow);
        // The window starts as the weapon begins to fall and ends just after it starts to come
        // back. keyed() sets no window, so it is given here; keep it in step with the keys above.
        clip.startRange = 0.95f;
        clip.endRange = 1.95f;
        // The gallop is in the blow: it strikes as hard as a lunge on foot,
        // where a plain cut would glance off a soldier's armour.
        clip.extraDamageLevels = 1;
        clips.push_back(clip);
    }
    CKeyedMotion flinch(rig);
    flinch.add(seated(h, 0.0f));
    flinch.add(seated(h, 0.15f, {{h.spine, trunk(-0.35f)}, {h.head, {-0.4f, 0, 0}}, {h.upperArm[0], arm(0, 0.7f, 0.6f)}}));
    flinch.add(seated(h, 0.6f));
    TClip impact = keyed("ride_impact", "ride_impact", 0.6f, flinch);
    // Set by hand for the same reason. The window closes at 0.45 s of the clip's 0.6.
    impact.startRange = 0.0f;
    impact.endRange = 0.45f;
    impact.velocity = CalVector(0, 0, 1.0f);
    clips.push_back(impact);
    return clips;
}

} // namespace

std::vector<TClip> humanClips(const CRig& rig, EHumanKind kind)
{
    // Local, but copied into each pose function; the rig is not, so the one passed in must live as
    // long as the clips returned.
    const THuman h(rig);
    std::vector<TClip> clips;
    clips.push_back(idle(rig, h));
    clips.push_back(lookAround(rig, h));
    // The braces are the gait, beginning with its duration and its travel per cycle; then follow
    // the pelvis height, the bob, the lean and the arm swing. Forward is -y.
    clips.push_back(locomotion(rig, h, "walk", "walk", {1.0f, CalVector(0, -1.1f, 0), 0.6f, 0.08f}, -0.06f, 0.01f, 0.03f, 0.35f));
    clips.push_back(locomotion(rig, h, "walk_slow", "walk_slow", {1.2f, CalVector(0, -0.6f, 0), 0.65f, 0.05f}, -0.05f, 0.006f, 0.0f, 0.2f));
    // The pelvis is held lower than in the walk, which leaves the legs the length for a stride of
    // 2.3.
    clips.push_back(locomotion(rig, h, "run", "run", {0.7f, CalVector(0, -2.3f, 0), 0.3f, 0.22f}, -0.085f, 0.015f, 0.2f, 0.8f));
    clips.push_back(locomotion(rig, h, "strafe_left", "strafe_left", {1.0f, CalVector(0.8f, 0, 0), 0.6f, 0.07f}, -0.07f, 0.01f, 0.0f, 0.1f));
    clips.push_back(locomotion(rig, h, "strafe_right", "strafe_right", {1.0f, CalVector(-0.8f, 0, 0), 0.6f, 0.07f}, -0.07f, 0.01f, 0.0f, 0.1f));
    clips.push_back(locomotion(rig, h, "walk_back", "walk_back", {1.2f, CalVector(0, 0.7f, 0), 0.6f, 0.06f}, -0.06f, 0.008f, -0.05f, 0.15f));
    clips.push_back(turning(rig, h, kLeft));
    clips.push_back(turning(rig, h, kRight));
    // The three steps differ in direction alone: each covers 0.5 in 0.6 s.
    clips.push_back(step(rig, h, "step_front", "step_front", CalVector(0, -0.5f, 0), 0.6f, 0.03f, 0.0f));
    clips.push_back(step(rig, h, "step_left", "step_left", CalVector(0.5f, 0, 0), 0.6f, 0.03f, 0.0f));
    clips.push_back(step(rig, h, "step_right", "step_right", CalVector(-0.5f, 0, 0), 0.6f, 0.03f, 0.0f));
    clips.push_back(recoil(rig, h, "impact_light", 1.0f, 0.6f, 0.5f));
    // Borrows step() for a stagger 0.35 backwards, then changes what step() set: the strength
    // value that orders it between the light and the heavy hit, and the window, which would
    // otherwise last the full 0.8 s.
    TClip medium = step(rig, h, "impact_medium", "impact", CalVector(0, 0.35f, 0), 0.8f, 0.06f, 0.5f);
    medium.velocity = CalVector(0, 0, 2.0f);
    medium.endRange = 0.6f;
    clips.push_back(medium);
    clips.push_back(knockedToKnee(rig, h));
    clips.push_back(getUp(rig, h));
    clips.push_back(defend(rig, h));
    clips.push_back(block(rig, h));
    clips.push_back(death(rig, h, "death_back", 1.0f));
    clips.push_back(death(rig, h, "death_front", -1.0f));
    clips.push_back(flying(rig, h));
    // The last branch takes whatever is not named before it, so a kind added to EHumanKind gets
    // the wand's clips until it has a branch of its own.
    const std::vector<TClip> weapon = kind == EHumanKind::SwordAndShield ? swordAttacks(rig, h)
                                      : kind == EHumanKind::Bow         ? bowClips(rig, h)
                                      : kind == EHumanKind::Staff       ? staffClips(rig, h)
                                                                        : wandClips(rig, h);
    clips.insert(clips.end(), weapon.begin(), weapon.end());
    // makeCaster's "loading_shoot" row asks for this type, so both casting kinds need it.
    if (kind == EHumanKind::Staff || kind == EHumanKind::Wand)
        clips.push_back(invocation(rig, h));
    // The other kinds get their lunge within their weapon's set; the swordsman's is added here and
    // has the longest reach, 1.0.
    if (kind == EHumanKind::SwordAndShield)
        clips.push_back(lunge(rig, h, "lunge", 1.0f, kRight));
    // Added for every kind, to match the riding table that human() gives to every character.
    const std::vector<TClip> riding = ridingClips(rig, h);
    clips.insert(clips.end(), riding.begin(), riding.end());
    return clips;
}
