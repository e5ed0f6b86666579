// The mount's animations: four-beat walk and gallop by gait (hooves planted
// while on the ground), the rest as key poses.
#include <cmath>

#include "Clip.h"

namespace {

// Radians a second that a galloping mount turns while it runs.
constexpr float kGallopTurnRate = 0.6f;

// Bone ids and rest hoof positions, looked up once and copied into each clip's pose function. A
// rig that lacks one of the named bones makes the constructor throw.
struct TMount {
    int body, chest, neck, head, tail;
    // Front left, front right, back left, back right.
    int thigh[4];
    // Absolute rest positions of the foot bones, used as the ground targets for the leg solver. In
    // the quadruped rig they lie at a height of 0.08.
    CalVector hoof[4];

    explicit TMount(const CRig& rig)
        : body(0), chest(rig.getBoneId("Bip01 Spine")), neck(rig.getBoneId("Bip01 Neck")),
          head(rig.getBoneId("Bip01 Head")), tail(rig.getBoneId("Bip01 Tail"))
    {
        const char* legs[4] = {"Bip01 FL ", "Bip01 FR ", "Bip01 BL ", "Bip01 BR "};
        for (int k = 0; k < 4; ++k) {
            thigh[k] = rig.getBoneId(std::string(legs[k]) + "Thigh");
            hoof[k] = rig.getRestPosition(rig.getBoneId(std::string(legs[k]) + "Foot"));
        }
    }
};

bool isFront(int leg)
{
    return leg < 2;
}

TClip clip(const std::string& name, const std::string& type, float duration, TPoseFunction pose)
{
    TClip c;
    c.name = name;
    c.type = type;
    c.duration = duration;
    c.pose = std::move(pose);
    return c;
}

// Front knees fold backwards like a person's; hind hocks point back.
void standOn(const CRig& rig, const TMount& m, TPose& pose, const CalVector* offsets)
{
    // The targets don't depend on pose.root, so a root that sinks or shifts bends the legs while
    // the hooves stay where they are. Any leg rotations already in the pose are overwritten.
    for (int k = 0; k < 4; ++k)
        reachWithLeg(rig, pose, m.thigh[k], m.hoof[k] + offsets[k], isFront(k), 0);
}

// Makes a travelling clip whose root and hoof targets both advance with the gait. The name also
// serves as the clip's type.
TClip gait(const CRig& rig, const TMount& m, const std::string& name, const TGait& gait, const float (&landing)[4],
           float height, float bob, float nod)
{
    // The array behind landing is copied along with m and gait, but rig is held by reference and
    // must outlive the clip.
    TClip c = clip(name, name, gait.duration, [&rig, m, gait, landing, height, bob, nod](float t) {
        TPose pose(rig);
        const float phase = 2 * kPi * t / gait.duration;
        // The body bobs twice per cycle. For the walk its height goes from 1.30 - 0.06 - 0.01 =
        // 1.23 at the start to 1.25 a quarter cycle later.
        pose.root = rig.getOffset(0) + gait.rootTravel(t) + CalVector(0, 0, height - bob * std::cos(2 * phase));
        pose.rotations[size_t(m.neck)] = turnXYZ({0.1f + nod * std::sin(2 * phase), 0, 0});
        // Takes back the neck's swing, so the head keeps its tilt while the neck nods.
        pose.rotations[size_t(m.head)] = turnXYZ({-nod * std::sin(2 * phase), 0, 0});
        pose.rotations[size_t(m.tail)] = turnXYZ({0.3f, 0, 0.2f * std::sin(phase)});
        for (int k = 0; k < 4; ++k) {
            // footOffset is relative to the moving body, so the root's travel is added to make the
            // target absolute; during stance the two cancel and the hoof stays in place.
            const CalVector hoof = gait.footOffset(landing[k], t);
            reachWithLeg(rig, pose, m.thigh[k], m.hoof[k] + gait.rootTravel(t) + hoof, isFront(k), 0);
        }
        return pose;
    });
    c.keysPerSecond = kGaitKeysPerSecond;
    // Only the speed is kept, not its direction: the walk gives 1.3 / 1.1 = 1.18, and walk_back a
    // positive 0.5.
    c.velocity = CalVector(gait.travel.length() / gait.duration, 0, 0);
    return c;
}

TClip turning(const CRig& rig, const TMount& m, bool left)
{
    // With no travel, footOffset is zero during stance and a pure lift of up to 0.1 during swing,
    // so the mount steps on the spot.
    const TGait steps{1.2f, CalVector(0, 0, 0), 0.7f, 0.1f};
    TClip c = clip(left ? "turn_left" : "turn_right", left ? "turn_left" : "turn_right", steps.duration,
                   [&rig, m, steps, left](float t) {
                       TPose pose(rig);
                       pose.root += CalVector(0, 0, -0.04f);
                       // Only the neck shows the direction, since the root isn't rotated here; the
                       // velocity below is the same for both sides.
                       pose.rotations[size_t(m.neck)] = turnXYZ({0.1f, 0, left ? 0.35f : -0.35f});
                       const float landing[4] = {0.25f, 0.75f, 0.0f, 0.5f};
                       for (int k = 0; k < 4; ++k)
                           reachWithLeg(rig, pose, m.thigh[k], m.hoof[k] + steps.footOffset(landing[k], t), isFront(k), 0);
                       return pose;
                   });
    c.velocity = CalVector(0, 2.0f, 0);
    return c;
}

TClip idle(const CRig& rig, const TMount& m)
{
    return clip("idle", "idle", 3.0f, [&rig, m](float t) {
        TPose pose(rig);
        // The divisor has to match the clip's 3 s. Breath makes one full cycle and the tail two,
        // so both end where they began and the loop has no jump.
        const float breath = std::sin(2 * kPi * t / 3.0f);
        // Sinking 0.03 keeps the knees slightly bent: the hip-to-ankle distance becomes about
        // 1.09, against 1.12 for a straight leg, which leaves room for the breathing.
        pose.root += CalVector(0, 0, -0.03f + 0.006f * breath);
        pose.rotations[size_t(m.neck)] = turnXYZ({0.05f * breath, 0, 0});
        pose.rotations[size_t(m.tail)] = turnXYZ({0.25f, 0, 0.3f * std::sin(4 * kPi * t / 3.0f)});
        const CalVector none[4] = {};
        standOn(rig, m, pose, none);
        return pose;
    });
}

// Wraps key poses in a clip. Planted motions get their legs from the solver, which ignores leg
// angles in the keys and needs an unrotated body; motions that tilt the body pass false and key
// the legs themselves.
TClip keyed(const CRig& rig, const TMount& m, const std::string& name, const std::string& type, float duration,
            const CKeyedMotion& motion, bool planted)
{
    return clip(name, type, duration, [&rig, m, motion, planted](float t) {
        TPose pose = motion.evaluate(t);
        if (planted) {
            const CalVector none[4] = {};
            standOn(rig, m, pose, none);
        }
        return pose;
    });
}

TClip graze(const CRig& rig, const TMount& m)
{
    CKeyedMotion k(rig);
    // The first and last keys are equal, so the clip returns to the stance it started from.
    k.add({0.0f, {0, 0, -0.03f}, {}});
    k.add({0.8f, {0, 0, -0.06f}, {{m.neck, {1.1f, 0, 0.1f}}, {m.head, {0.5f, 0, 0}}}});
    // Only the sideways neck angle changes much from the previous key, sweeping the lowered head
    // from one side to the other.
    k.add({1.7f, {0, 0, -0.06f}, {{m.neck, {1.15f, 0, -0.1f}}, {m.head, {0.4f, 0, 0}}}});
    k.add({2.5f, {0, 0, -0.03f}, {}});
    TClip c = keyed(rig, m, "graze", "idle_action", 2.5f, k, true);
    c.startRange = 0.0f;
    c.endRange = 2.5f;
    return c;
}

TClip flinch(const CRig& rig, const TMount& m)
{
    CKeyedMotion k(rig);
    k.add({0.0f, {0, 0, -0.03f}, {}});
    // The recoil peaks after 0.2 s and takes 0.5 s to fade. The body moves back and down over
    // planted hooves, so the legs fold to absorb it.
    k.add({0.2f, {0, 0.05f, -0.1f}, {{m.neck, {-0.4f, 0, 0.3f}}, {m.head, {-0.3f, 0, 0}}, {m.tail, {0.8f, 0, 0}}}});
    k.add({0.7f, {0, 0, -0.03f}, {}});
    TClip c = keyed(rig, m, "flinch", "impact", 0.7f, k, true);
    c.startRange = 0.0f;
    c.endRange = 0.5f;
    c.velocity = CalVector(0, 0, 1.0f);
    return c;
}

// Rearing: the body pitches up over the hind hooves, front legs folded.
TClip rear(const CRig& rig, const TMount& m, const std::string& name, const std::string& type, float value)
{
    CKeyedMotion k(rig);
    // Children inherit the body's pitch, so the hind thighs' 0.7 cancels its -0.7 and they stay
    // upright; calf and foot cancel likewise (0.2 - 0.2), which keeps the hind hooves level.
    // Changing the body's angle means changing the thighs' too.
    const std::map<int, CalVector> folded = {{m.body, {-0.7f, 0, 0}},
                                             {m.neck, {-0.3f, 0, 0}},
                                             {m.thigh[0], {-1.2f, 0, 0}},
                                             {m.thigh[0] + 1, {-1.6f, 0, 0}},
                                             {m.thigh[1], {-0.9f, 0, 0}},
                                             {m.thigh[1] + 1, {-1.8f, 0, 0}},
                                             {m.thigh[2], {0.7f, 0, 0}},
                                             {m.thigh[2] + 1, {0.2f, 0, 0}},
                                             {m.thigh[2] + 2, {-0.2f, 0, 0}},
                                             {m.thigh[3], {0.7f, 0, 0}},
                                             {m.thigh[3] + 1, {0.2f, 0, 0}},
                                             {m.thigh[3] + 2, {-0.2f, 0, 0}},
                                             {m.tail, {1.0f, 0, 0}}};
    k.add({0.0f, {0, 0, -0.03f}, {}});
    // Pitching about the root lowers the hind hips by about 0.27; raising the root by 0.25 makes
    // up for most of it, so the hind hooves stay near the ground.
    k.add({0.5f, {0, 0.35f, 0.25f}, folded});
    k.add({0.9f, {0, 0.35f, 0.27f}, folded});
    k.add({1.5f, {0, 0, -0.03f}, {}});
    TClip c = keyed(rig, m, name, type, 1.5f, k, false);
    c.startRange = 0.4f;
    c.endRange = 1.0f;
    c.velocity = CalVector(0, 0, value);
    return c;
}

// A kick backwards with both hind legs, the weight on the front.
TClip kick(const CRig& rig, const TMount& m)
{
    CKeyedMotion k(rig);
    k.add({0.0f, {0, 0, -0.03f}, {}});
    // A wind-up: the body sinks and tips forward before the hind legs shoot out. Turning is
    // allowed until this key.
    k.add({0.3f, {0, 0, -0.1f}, {{m.body, {0.15f, 0, 0}}, {m.neck, {0.5f, 0, 0}}}});
    // The front thighs' -0.35 cancels the body's 0.35, so the front legs stand upright. The hind
    // thighs add to it instead: 1.1 + 0.35 = 1.45 rad, almost level behind the mount.
    const std::map<int, CalVector> kicked = {{m.body, {0.35f, 0, 0}},     {m.neck, {0.7f, 0, 0}},
                                             {m.thigh[0], {-0.35f, 0, 0}}, {m.thigh[1], {-0.35f, 0, 0}},
                                             {m.thigh[2], {1.1f, 0, 0}},   {m.thigh[2] + 1, {-0.3f, 0, 0}},
                                             {m.thigh[3], {1.0f, 0, 0}},   {m.thigh[3] + 1, {-0.2f, 0, 0}},
                                             {m.tail, {1.2f, 0, 0}}};
    k.add({0.5f, {0, -0.1f, -0.05f}, kicked});
    // Repeating the pose holds the legs out for 0.15 s; the range from 0.4 to 0.7 encloses that
    // hold.
    k.add({0.65f, {0, -0.1f, -0.05f}, kicked});
    k.add({1.2f, {0, 0, -0.03f}, {}});
    TClip c = keyed(rig, m, "kick", "attack", 1.2f, k, false);
    c.startRange = 0.4f;
    c.endRange = 0.7f;
    c.rotationAllowedStart = 0.0f;
    c.rotationAllowedEnd = 0.3f;
    return c;
}

// Falling onto its left side, legs stretched out.
TClip death(const CRig& rig, const TMount& m)
{
    CKeyedMotion k(rig);
    k.add({0.0f, {0, 0, -0.03f}, {}});
    k.add({0.6f, {0.1f, 0, -0.45f},
           {{m.body, {0, -0.4f, 0}},
            {m.neck, {0.6f, 0, 0}},
            {m.thigh[0], {-0.5f, 0, 0}},
            {m.thigh[0] + 1, {-1.4f, 0, 0}},
            {m.thigh[1], {-0.4f, 0, 0}},
            {m.thigh[1] + 1, {-1.3f, 0, 0}},
            {m.thigh[2], {0.5f, 0, 0}},
            {m.thigh[2] + 1, {0.9f, 0, 0}},
            {m.thigh[3], {0.4f, 0, 0}},
            {m.thigh[3] + 1, {1.0f, 0, 0}}}});
    // The body ends a quarter turn about its long axis, and the legs, being its children, turn
    // with it.
    const std::map<int, CalVector> lying = {{m.body, {0, -kPi / 2, 0}},
                                            {m.neck, {-0.2f, 0.3f, 0}},
                                            {m.head, {0.3f, 0, 0}},
                                            {m.thigh[0], {-0.6f, 0, 0}},
                                            {m.thigh[0] + 1, {-0.2f, 0, 0}},
                                            {m.thigh[1], {-0.4f, 0, 0}},
                                            {m.thigh[1] + 1, {-0.3f, 0, 0}},
                                            {m.thigh[2], {0.6f, 0, 0}},
                                            {m.thigh[2] + 1, {0.2f, 0, 0}},
                                            {m.thigh[3], {0.4f, 0, 0}},
                                            {m.thigh[3] + 1, {0.3f, 0, 0}},
                                            {m.tail, {0.1f, 0, 0}}};
    // The root comes down to 1.30 - 1.02 = 0.28; the last key lets it settle another 0.02. Past
    // that key the pose holds, so the mount stays down.
    k.add({1.2f, {0.45f, 0, -1.02f}, lying});
    k.add({2.0f, {0.47f, 0, -1.04f}, lying});
    TClip c = keyed(rig, m, "death", "death", 2.0f, k, false);
    c.startRange = 0.0f;
    c.endRange = 2.0f;
    c.autoblock = true;
    return c;
}

} // namespace

// The returned clips refer to rig, so it has to outlive them; m is copied into each one and may
// go.
std::vector<TClip> mountClips(const CRig& rig)
{
    const TMount m(rig);
    std::vector<TClip> clips;
    clips.push_back(idle(rig, m));
    clips.push_back(graze(rig, m));
    // Landings a quarter cycle apart: back left, front left, back right, front right. With a
    // stance of 0.6, one or two hooves are in the air at a time.
    const float walkLanding[4] = {0.25f, 0.75f, 0.0f, 0.5f};
    // Hind hooves land as a close pair, then the front ones. With a stance of 0.25 no hoof touches
    // the ground from 0.35 to 0.5 and from 0.85 to 1 of the cycle.
    const float gallopLanding[4] = {0.5f, 0.6f, 0.0f, 0.1f};
    clips.push_back(gait(rig, m, "walk", {1.1f, CalVector(0, -1.3f, 0), 0.6f, 0.12f}, walkLanding, -0.06f, 0.01f, 0.08f));
    TClip gallop = gait(rig, m, "gallop", {0.6f, CalVector(0, -3.6f, 0), 0.25f, 0.3f}, gallopLanding, -0.08f, 0.03f, 0.2f);
    gallop.keysPerSecond = kFastGaitKeysPerSecond;
    // A galloping mount bends its course as it runs (a circle of about 10 m
    // at 0.6 rad/s): without it, a charge that came out of its turn-about a
    // little off its pass point ran straight on past the enemy, never in
    // line for its rider's strike.
    gallop.velocity.y = kGallopTurnRate;
    clips.push_back(gallop);
    // Travel along +y is backwards, as the mount faces -y; the hooves then land behind their rest
    // place.
    clips.push_back(gait(rig, m, "walk_back", {1.4f, CalVector(0, 0.7f, 0), 0.65f, 0.08f}, walkLanding, -0.05f, 0.008f, 0.04f));
    clips.push_back(turning(rig, m, true));
    clips.push_back(turning(rig, m, false));
    clips.push_back(flinch(rig, m));
    clips.push_back(rear(rig, m, "rear", "impact", 2.0f));
    clips.push_back(kick(rig, m));
    clips.push_back(death(rig, m));
    return clips;
}
