/*
 * Plays animations on instances of small hand-built core models and checks the weights, times,
 * bone matrices, skinned vertices and hits they report. A test asks for cycles and actions with
 * blendCycle and executeAction, moves time on with update, and then reads the instance or its
 * mixer. Bone matrices come from the pose of the last update, and hit tests place the core model's
 * bone boxes with them, so the hit tests depend on the playback ones being right. The core model
 * is shared by the instances made from it and must outlive them.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <cal3d/bone.h>
#include <cal3d/coremesh.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/skeleton.h>

#include "engine/StaticMeshes/TriangleCube.h"
#include "game/army/UnitInstance.h"
#include "models/skinned/WalkerCore.h"
#include "models/skinned/cal3d/ModelMixer.h"

namespace {

using caltest::TWalker;

// The instance is built from `core`, so `core` has to be declared before it. Tests may still
// change the core model afterwards, as the hit tests do with its bone boxes.
class ModelInstanceTest : public testing::Test {
protected:
    ModelInstanceTest() : instance(core) {}

    // The mixer's weight of the cycle playing the animation; 0 when none does.
    float cycleWeight(int animation)
    {
        // A cycle that has left the mixer is looked up as null. Reading that as weight 0 lets a
        // test compare weights over a whole fade without asking when the old cycle was removed.
        CModelCycle* cycle = instance.getMixer().getCycle(animation);
        return cycle ? cycle->getWeight() : 0.0f;
    }

    CWalkerCore core;
    CModelInstance instance;
};

TEST_F(ModelInstanceTest, FirstCycleStartsAtOnceWithoutAFade)
{
    // Before the first blend the two ids differ in their empty value: no cycle is playing, -1, yet
    // the target reads 0, which is also a valid animation id.
    EXPECT_EQ(instance.getNewCycle(), -1);
    EXPECT_EQ(instance.getTargetCycle(), 0);
    // The blend time of 0.5 has no effect here, because there is no cycle to fade from: after 0.1
    // s the idle has its full weight rather than 0.2.
    instance.blendCycle(TWalker::idle, 0.5f);
    instance.update(0.1f);
    EXPECT_EQ(instance.getNewCycle(), TWalker::idle);
    EXPECT_EQ(instance.getOldCycle(), -1);
    EXPECT_FLOAT_EQ(cycleWeight(TWalker::idle), 1.0f);
    EXPECT_FLOAT_EQ(instance.getBlendWeight(), 0.0f) << "no fade has started yet";
}

// The new cycle's weight rises at one over the blend time a second; both
// cycles carry 1 - w and w until it reaches 1, when the old one leaves.
TEST_F(ModelInstanceTest, CrossFadeWeightsOverFrames)
{
    // The walk must be running alone before the idle is asked for, so that the frames below
    // measure one clean fade.
    instance.blendCycle(TWalker::walk, 0.0f);
    instance.update(0.1f);
    instance.blendCycle(TWalker::idle, 0.4f);
    struct TFrame {
        float elapsed;
        float weight;
        int oldCycle;
    };
    // With a blend time of 0.4 the weight rises by 2.5 a second: 0.1 s gives 0.25, another 0.1 s
    // 0.5, and 0.15 s adds 0.375 for 0.875. The fourth frame would reach 1.125 and is held at 1,
    // which ends the fade; the fifth checks that nothing moves after that.
    const TFrame frames[] = {
        {0.1f, 0.25f, TWalker::walk}, {0.1f, 0.5f, TWalker::walk}, {0.15f, 0.875f, TWalker::walk},
        {0.1f, 1.0f, -1},             {0.1f, 1.0f, -1},
    };
    for (const TFrame& frame : frames) {
        instance.update(frame.elapsed);
        EXPECT_NEAR(instance.getBlendWeight(), frame.weight, 1e-5f);
        EXPECT_EQ(instance.getOldCycle(), frame.oldCycle);
        EXPECT_NEAR(cycleWeight(TWalker::idle), frame.weight, 1e-5f);
        EXPECT_NEAR(cycleWeight(TWalker::walk), 1.0f - frame.weight, 1e-5f);
    }
    EXPECT_EQ(instance.getMixer().getCycles().size(), 1u) << "the faded cycle left the mixer";
}

TEST_F(ModelInstanceTest, BlendTimeZeroFadesAtOnePerSecond)
{
    // One over a blend time of 0 has no value, so the rate falls back to 1 a second and a quarter
    // of a second gives a weight of 0.25.
    instance.blendCycle(TWalker::walk, 0.0f);
    instance.blendCycle(TWalker::idle, 0.0f);
    instance.update(0.25f);
    EXPECT_NEAR(instance.getBlendWeight(), 0.25f, 1e-5f);
}

// A second switch during a fade drops the weaker of the two cycles; the new
// animation takes over its weight and the stronger one fades on as the old.
TEST_F(ModelInstanceTest, SwitchingDuringAFadeDropsTheWeakerCycle)
{
    struct TCase {
        const char* what;
        float fadedFor; // seconds of the walk -> idle fade (rate 2) before the switch
        int next;
        int expectOld;
        int expectNew;
        float expectWeight;
        int dropped; // -1: nothing dropped
    };
    // At rate 2 the idle has 0.2 after 0.1 s, 0.5 after 0.25 s and 0.8 after 0.4 s. In the third
    // case the walk, left with 0.2, is dropped and the sway takes over that 0.2 while the idle
    // becomes the old cycle. Going back to the walk swaps the two roles, so the walk goes on from
    // its own 0.8. Asking for the idle again changes nothing.
    const TCase cases[] = {
        {"idle still weak", 0.1f, TWalker::sway, TWalker::walk, TWalker::sway, 0.2f, TWalker::idle},
        {"exactly half: the new cycle goes", 0.25f, TWalker::sway, TWalker::walk, TWalker::sway, 0.5f, TWalker::idle},
        {"idle strong", 0.4f, TWalker::sway, TWalker::idle, TWalker::sway, 0.2f, TWalker::walk},
        {"back to the old cycle", 0.1f, TWalker::walk, TWalker::idle, TWalker::walk, 0.8f, -1},
        {"the targeted cycle again", 0.1f, TWalker::idle, TWalker::walk, TWalker::idle, 0.2f, -1},
    };
    for (const TCase& c : cases) {
        // Each case needs a fresh instance, since the outcome depends on the cycles and weights
        // left by earlier blends.
        CModelInstance model(core);
        model.blendCycle(TWalker::walk, 0.0f);
        model.update(0.0f);
        model.blendCycle(TWalker::idle, 0.5f);
        model.update(c.fadedFor);
        model.blendCycle(c.next, 0.5f);
        // These checks come before the next update, so the switch has to take place inside
        // blendCycle itself.
        EXPECT_EQ(model.getOldCycle(), c.expectOld) << c.what;
        EXPECT_EQ(model.getNewCycle(), c.expectNew) << c.what;
        EXPECT_EQ(model.getTargetCycle(), c.next) << c.what;
        EXPECT_NEAR(model.getBlendWeight(), c.expectWeight, 1e-5f) << c.what;
        if (c.dropped >= 0) {
            EXPECT_EQ(model.getMixer().getCycle(c.dropped), nullptr) << c.what;
        }
        // The fade goes on smoothly: weights still add up to one.
        model.update(0.05f);
        // The last 0.05 s adds 0.1 at rate 2, so the largest weight goes from 0.8 to 0.9. No fade
        // ends here, and both cycles are still in the mixer when they are dereferenced below.
        const float w = model.getBlendWeight();
        EXPECT_NEAR(model.getMixer().getCycle(c.expectNew)->getWeight(), w, 1e-5f) << c.what;
        EXPECT_NEAR(model.getMixer().getCycle(c.expectOld)->getWeight(), 1.0f - w, 1e-5f) << c.what;
    }
}

TEST_F(ModelInstanceTest, CycleResetClearsEveryCycleBeforeTheNextBlend)
{
    instance.blendCycle(TWalker::walk, 0.0f);
    instance.blendCycle(TWalker::idle, 0.5f);
    instance.update(0.1f);
    // The reset leaves nothing to fade from, so the sway starts as if it were the first cycle,
    // without an old one beside it. Without the request it would have taken over the idle's 0.2
    // and faded against the walk.
    instance.requestCycleReset();
    instance.blendCycle(TWalker::sway, 0.5f);
    EXPECT_EQ(instance.getOldCycle(), -1);
    EXPECT_EQ(instance.getNewCycle(), TWalker::sway);
    EXPECT_FLOAT_EQ(instance.getBlendWeight(), 1.0f) << "no cross-fade left half done";
    instance.update(0.1f);
    ASSERT_EQ(instance.getMixer().getCycles().size(), 1u);
    EXPECT_FLOAT_EQ(cycleWeight(TWalker::sway), 1.0f);
}

TEST_F(ModelInstanceTest, CycleProgressFollowsTheMixer)
{
    // The slow animation lasts 2 s, so 0.5 s is a quarter of it, and setting the progress to 0.75
    // moves its time to 1.5 s.
    instance.blendCycle(TWalker::slow, 0.0f);
    instance.update(0.0f);
    instance.update(0.5f);
    EXPECT_NEAR(instance.getCycleTime(), 0.5f, 1e-5f);
    EXPECT_NEAR(instance.getCycleProgress(), 0.25f, 1e-5f);
    instance.setCycleProgress(0.75f);
    EXPECT_NEAR(instance.getCycleTime(), 1.5f, 1e-5f);
}

TEST_F(ModelInstanceTest, WithoutAnActionTheQueriesAnswerTheirNoActionValues)
{
    // Without an action the progress reads 1, as if one had finished, while time and duration read
    // -1, which no running action gives. Code that waits for the progress to reach 1 therefore
    // does not wait when nothing plays.
    EXPECT_FALSE(instance.isActionPlaying());
    EXPECT_EQ(instance.getCurrentAction(), nullptr);
    EXPECT_FLOAT_EQ(instance.getActionProgress(), 1.0f);
    EXPECT_FLOAT_EQ(instance.getActionTime(), -1.0f);
    EXPECT_FLOAT_EQ(instance.getActionDuration(), -1.0f);
    EXPECT_FLOAT_EQ(instance.getActionFadeOut(), 0.0f);
    EXPECT_FALSE(instance.isActionInRange());
    EXPECT_FALSE(instance.isActionStopped());
}

TEST_F(ModelInstanceTest, ActionPlaysAtItsTimeFactorAndReportsItsWindow)
{
    instance.blendCycle(TWalker::idle, 0.0f);
    // The arguments after the id are the fade-in, the fade-out and the time factor. At a factor of
    // 0.5, 0.2 s of play moves the action by 0.1 s.
    instance.executeAction(TWalker::stepBack, 0.1f, 0.1f, 0.5f);
    EXPECT_EQ(instance.getCurrentActionId(), TWalker::stepBack);
    struct TFrame {
        float elapsed;
        float time;
        bool inRange;
    };
    // The times are in the animation's own seconds, and progress divides them by its length of 0.5
    // s, so 0.4 reads as 0.8. The action's window opens somewhere after 0.1 and no later than 0.2.
    const TFrame frames[] = {{0.2f, 0.1f, false}, {0.2f, 0.2f, true}, {0.4f, 0.4f, true}};
    for (const TFrame& frame : frames) {
        instance.update(frame.elapsed);
        EXPECT_NEAR(instance.getActionTime(), frame.time, 1e-5f);
        EXPECT_NEAR(instance.getActionProgress(), frame.time / 0.5f, 1e-5f);
        EXPECT_EQ(instance.isActionInRange(), frame.inRange) << frame.time;
    }
    // The duration is the animation's own and is not stretched by the time factor, although the
    // action takes a full second to play.
    EXPECT_FLOAT_EQ(instance.getActionDuration(), 0.5f);
    EXPECT_FLOAT_EQ(instance.getActionFadeOut(), 0.1f);
    // This brings the action's time to 0.55, past its end at 0.5. The action stops playing at
    // once, but its id is cleared by the update after that, for which no time need pass.
    instance.update(0.3f);
    EXPECT_FALSE(instance.isActionPlaying());
    EXPECT_EQ(instance.getCurrentActionId(), TWalker::stepBack) << "noticed at the next update";
    instance.update(0.0f);
    EXPECT_EQ(instance.getCurrentActionId(), -1);
}

// An action whose animation auto-blocks holds its last frame; a new action
// fades it out over its own fade-in; stopping fades the running one out.
TEST_F(ModelInstanceTest, AutoblockedActionHoldsUntilANewActionFadesItOut)
{
    instance.blendCycle(TWalker::idle, 0.0f);
    instance.executeAction(TWalker::swing, 0.0f, 0.2f, 1.0f);
    // The swing lasts 1 s, so 1.2 s runs past its end; the time stays at 1 through the next update
    // too, instead of the action being removed.
    instance.update(1.2f);
    instance.update(0.1f);
    EXPECT_TRUE(instance.isActionStopped());
    EXPECT_FLOAT_EQ(instance.getActionTime(), 1.0f);
    // The mixer owns the action, so this pointer is good only while the action is still in the
    // mixer's list.
    CModelAction* held = instance.getCurrentAction();

    instance.executeAction(TWalker::stepBack, 0.4f, 0.1f, 1.0f);
    EXPECT_NE(instance.getCurrentAction(), held);
    EXPECT_FLOAT_EQ(held->getFadeOut(), 0.4f) << "the new action's fade-in";
    // The held swing loses weight over the newcomer's 0.4 s: after 0.1 s it has 1 - 0.1 / 0.4 =
    // 0.75. Both actions are in the mixer meanwhile.
    instance.update(0.1f);
    EXPECT_NEAR(held->getWeight(), 0.75f, 1e-5f);
    EXPECT_EQ(instance.getMixer().getActions().size(), 2u);

    // This reaches the current action, the step back, and not the swing that is already fading.
    // After 0.25 s its fade of 0.2 s is over, whereas the swing has used 0.35 s of its 0.4 s and
    // may still be there.
    instance.stopAction(0.2f);
    EXPECT_FLOAT_EQ(instance.getActionFadeOut(), 0.2f);
    instance.update(0.25f);
    // The list is tested for being empty first, since front() on an empty list is not allowed;
    // `held` is compared here but not dereferenced.
    EXPECT_TRUE(instance.getMixer().getActions().empty() || instance.getMixer().getActions().front().get() == held)
        << "the stopped action is gone";
    instance.clearActions();
    EXPECT_FALSE(instance.isActionPlaying());
}

TEST_F(ModelInstanceTest, ActionThatCannotStartKeepsItsIdAndNoTimeFactor)
{
    // The walker has no animation 77. The id is remembered all the same, so the queries that look
    // up the animation's record have to cope with an id that has none.
    instance.executeAction(77, 0.1f, 0.1f, 2.0f);
    EXPECT_EQ(instance.getCurrentActionId(), 77);
    EXPECT_FALSE(instance.isActionPlaying());
    EXPECT_FALSE(instance.isActionInRange());
}

TEST_F(ModelInstanceTest, RootMotionIsTheStrideScaled)
{
    instance.setScale(1.5f);
    instance.blendCycle(TWalker::walk, 0.0f);
    instance.update(0.0f);
    TPoint travelled;
    // Root motion is what the last update covered, not a running total, so it has to be added up
    // frame by frame. Twenty steps of 0.05 s make one second, a whole walk cycle, and the sum is
    // one stride times the scale of 1.5.
    for (int i = 0; i < 20; ++i) {
        instance.update(0.05f);
        travelled = travelled + instance.getRootMotion();
    }
    EXPECT_NEAR(travelled.z, TWalker::stride * 1.5f, 1e-4f);
    EXPECT_NEAR(travelled.x, 0.0f, 1e-4f);
}

// "sway" at its start: the root at height 1.2, the spine 0.5 above it turned
// by -0.5 about y, the arm 0.5 out along the spine's x and turned by -0.4
// about z. Worked out by hand: the arm stands at (0.5 cos 0.5, 1.7,
// 0.5 sin 0.5), and its own x axis points along
// (cos 0.4 cos 0.5, -sin 0.4, cos 0.4 sin 0.5).
TEST_F(ModelInstanceTest, BoneMatricesMatchAHandComputedPose)
{
    instance.setScale(2.0f);
    instance.blendCycle(TWalker::sway, 0.0f);
    instance.update(0.0f);
    // Row 3 of a bone matrix is the bone's position and row 0 its x axis. The scale is part of the
    // matrix: at scale 2 the axis has length 2, not 1, which code that takes directions from it
    // must allow for.
    const TMatrix arm = instance.getBoneMatrix(TWalker::arm);
    const float position[3] = {0.5f * std::cos(0.5f), 1.7f, 0.5f * std::sin(0.5f)};
    const float xAxis[3] = {std::cos(0.4f) * std::cos(0.5f), -std::sin(0.4f), std::cos(0.4f) * std::sin(0.5f)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(arm.m[3][i], 2.0f * position[i], 1e-5f) << i;
        EXPECT_NEAR(arm.m[0][i], 2.0f * xAxis[i], 1e-5f) << i;
    }
    const TPoint at = instance.getBonePosition(TWalker::arm);
    EXPECT_NEAR(at.x, 2.0f * position[0], 1e-5f);
    EXPECT_NEAR(at.y, 2.0f * position[1], 1e-5f);
    EXPECT_NEAR(at.z, 2.0f * position[2], 1e-5f);
    // The height is taken from the rest pose and not from the sway, whose root stands at 1.2: 1.5
    // - 1 = 0.5, doubled by the scale.
    EXPECT_NEAR(instance.getHeight(), 2.0f * 0.5f, 1e-5f) << "rest pose: root at 1, spine and arm at 1.5";
    EXPECT_NEAR(instance.getCollisionRadius(), 2.0f, 1e-5f);
    EXPECT_EQ(instance.getCoreBoneId("Arm"), TWalker::arm);
    EXPECT_EQ(instance.getCoreBoneId("Tail"), -1);
}

TEST_F(ModelInstanceTest, BonesStandInTheRestPoseBeforeTheFirstUpdate)
{
    // Nothing has been blended or updated yet, so reading a bone must work on a new instance and
    // give the rest pose.
    const TPoint spine = instance.getBonePosition(TWalker::spine);
    EXPECT_NEAR(spine.y, 1.5f, 1e-6f);
}

// A bone moved by hand in the Cal3D model (as tests and tools stand a body)
// reads where it was put until the next update poses the skeleton again.
TEST_F(ModelInstanceTest, BonesMovedInTheCal3DModelReadSoUntilTheNextPose)
{
    instance.blendCycle(TWalker::idle, 0.0f);
    instance.update(0.25f);
    const TPoint posed = instance.getBonePosition(TWalker::root);
    // setTranslation changes the bone's position relative to its parent, and calculateState
    // carries it into the absolute one. The root has no parent, so both are the same and the
    // numbers can be compared exactly.
    CalBone& root = *instance.getCalModel().getSkeleton()->getBone(TWalker::root);
    root.setTranslation(CalVector(3.0f, 4.0f, 5.0f));
    root.calculateState();
    const TPoint moved = instance.getBonePosition(TWalker::root);
    EXPECT_EQ(moved.x, 3.0f);
    EXPECT_EQ(moved.y, 4.0f);
    EXPECT_EQ(moved.z, 5.0f);
    EXPECT_EQ(instance.getBoneMatrix(TWalker::root).m[3][1], 4.0f);
    // No time passes, so posing again must give the same floats as before; an update that skipped
    // the pose because nothing had moved would leave the root at (3, 4, 5).
    instance.update(0.0f);
    const TPoint again = instance.getBonePosition(TWalker::root);
    EXPECT_EQ(again.x, posed.x);
    EXPECT_EQ(again.y, posed.y);
    EXPECT_EQ(again.z, posed.z);
}

// Skinning on the processor moves each vertex with the weighted transforms
// of its bones, whatever the number of bones of the skeleton.
TEST(ModelInstanceSkinning, LongSkeletonsSkinPastTheFirst128Bones)
{
    struct TChain : public CCoreModel {
        TChain() : CCoreModel("chain")
        {
            // Bone 0 stands at the origin and each further bone 1 along x from its parent, so in
            // the rest pose the bone with a given id is at x = id.
            for (int id = 0; id < 200; ++id)
                caltest::addBone(*this, "b" + std::to_string(id), id - 1, CalVector(id == 0 ? 0.0f : 1.0f, 0, 0));
            caltest::finishSkeleton(*this);
            // Bone 150 turns a quarter about z; everything else rests.
            caltest::addAnimation(*this, "bend", 1.0f,
                                  {{150,
                                    {{0.0f, CalVector(1, 0, 0), caltest::turn(CalVector(0, 0, 1), 1.5707964f)},
                                     {1.0f, CalVector(1, 0, 0), caltest::turn(CalVector(0, 0, 1), 1.5707964f)}}}});
            // The first vertex hangs on the bent bone alone. The second shares its place but is
            // half bound to bone 10, which lies before the bend and rests. The third is bound to
            // the last bone, far past the first 128.
            caltest::addMesh(*this,
                             {{CalVector(150.5f, 1, 0), {{150, 1.0f}}},
                              {CalVector(150.5f, 1, 0), {{150, 0.5f}, {10, 0.5f}}},
                              {CalVector(199, 0, 2), {{199, 1.0f}}}},
                             {0, 1, 2});
        }
    } chain;
    CModelInstance instance(chain);
    instance.setScale(2.0f);
    instance.blendCycle(0, 0.0f);
    instance.update(0.0f);
    // Three vertices of x, y and z follow each other here. The second is the mean of bent and
    // resting place, (149.75, 0.75, 0). The third lies (49, 0, 2) from bone 150 and is turned to
    // (0, 49, 2), so it ends at (150, 49, 2). The scale then doubles them.
    float positions[9];
    instance.skinSubmesh(*chain.getCoreMesh(0)->getCoreSubmesh(0), positions, 3);
    // Relative to bone 150 the vertex lies at (0.5, 1, 0); turned a quarter
    // it lies at (-1, 0.5, 0). Bone 199, beyond the bend, swings round too.
    const float expected[9] = {149.0f, 0.5f, 0.0f, 0.5f * (149.0f + 150.5f), 0.5f * (0.5f + 1.0f), 0.0f,
                               150.0f, 49.0f, 2.0f};
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(positions[i], 2.0f * expected[i], 1e-3f) << i;
}

// Gives the walker the same boxes in both lists: quads are tested against the short-distance list,
// segments against the long-distance one. The base class has already built the instance when this
// constructor runs, so the tests count on the boxes being read from the core model at the time of
// the hit test.
class ModelInstanceHitTest : public ModelInstanceTest {
protected:
    ModelInstanceHitTest()
    {
        // Each bone's box, in its own space: the root's a small cube, the
        // spine's a post up to the shoulders, the arm's a bar along it.
        for (int list : {CCoreModel::SHORT_DISTANCE_BONES, CCoreModel::LONG_DISTANCE_BONES}) {
            core.setVolume(list, TWalker::root, TPoint(-0.1f, -0.1f, -0.1f), TPoint(0.1f, 0.1f, 0.1f));
            core.setVolume(list, TWalker::spine, TPoint(-0.1f, -0.1f, -0.1f), TPoint(0.1f, 0.5f, 0.1f));
            core.setVolume(list, TWalker::arm, TPoint(0.0f, -0.05f, -0.05f), TPoint(0.5f, 0.05f, 0.05f));
        }
    }
};

TEST_F(ModelInstanceHitTest, SegmentFindsTheNearestLongVolume)
{
    TMatrix world;
    // The model stands 10 along x, so a test that forgot the world matrix would miss in every case
    // expected to hit.
    world.setTranslation(TPoint(10, 0, 0));
    struct TCase {
        const char* what;
        TPoint start, end;
        int volume;
        float distance;
        TPoint local;
    };
    // The distance is a fraction of the segment, not a length. Across the spine the shot enters at
    // z = -0.1, after 4.9 of 10, hence 0.49. Coming down it meets the spine's top at 1.5 + 0.5 =
    // 2, after 1 of 3. The arm's bar runs from x = 10.5 to 11, so a shot from 12 enters after 1 of
    // 1.8.
    const TCase cases[] = {
        {"across the spine", {10, 1.7f, -5}, {10, 1.7f, 5}, TWalker::spine, 0.49f, {0, 0.2f, -0.1f}},
        {"down through spine and root", {10, 3, 0}, {10, 0, 0}, TWalker::spine, 1.0f / 3.0f, {0, 0.5f, 0}},
        {"up through root and spine", {10, 0, 0}, {10, 3, 0}, TWalker::root, 0.9f / 3.0f, {0, -0.1f, 0}},
        {"along the arm", {12, 1.5f, 0}, {10.2f, 1.5f, 0}, TWalker::arm, 1.0f / 1.8f, {0.5f, 0, 0}},
        {"beside the model", {8, 1.5f, -5}, {8, 1.5f, 5}, -1, 0.0f, {}},
        {"short of the model", {10, 1.7f, -5}, {10, 1.7f, -1}, -1, 0.0f, {}},
    };
    for (const TCase& c : cases) {
        THitRecord hit;
        // A value that no bone has is put in first, so that a miss is seen to write -1 rather than
        // leave the record as it was.
        hit.volumeIndex = 99;
        EXPECT_EQ(instance.hitTestSegment(c.start, c.end, world, hit), c.volume >= 0) << c.what;
        EXPECT_EQ(hit.volumeIndex, c.volume) << c.what;
        // After a miss no more than the index is checked; the other fields of the record are not
        // to be relied on.
        if (c.volume < 0)
            continue;
        EXPECT_EQ(hit.kind, CModelInstance::kSegmentHit) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f) << c.what;
        EXPECT_NEAR(hit.point.x, c.local.x, 1e-5f) << c.what;
        EXPECT_NEAR(hit.point.y, c.local.y, 1e-5f) << c.what;
        EXPECT_NEAR(hit.point.z, c.local.z, 1e-5f) << c.what;
        // The hit point is in the bone's own unscaled space, and the record's matrix takes it back
        // to the world, where it must lie on the segment at the reported fraction.
        const TPoint back = hit.point.transformed(hit.matrix);
        const TPoint along = c.start + (c.end - c.start) * c.distance;
        EXPECT_NEAR(back.distance(along), 0.0f, 1e-4f) << c.what << ": the matrix places the local point";
    }
}

TEST_F(ModelInstanceHitTest, SegmentSkipsDisabledVolumesAndFollowsTheScale)
{
    // The final false switches the box off. The shot straight down then passes where the spine's
    // box was and meets the root, which lies behind it.
    core.setVolume(CCoreModel::LONG_DISTANCE_BONES, TWalker::spine, TPoint(-0.1f, -0.1f, -0.1f),
                   TPoint(0.1f, 0.5f, 0.1f), false);
    THitRecord hit;
    EXPECT_TRUE(instance.hitTestSegment(TPoint(0, 3, 0), TPoint(0, 0, 0), TMatrix::identity(), hit));
    EXPECT_EQ(hit.volumeIndex, TWalker::root) << "the spine is switched off";

    // The scale moves the box as well as enlarging it: the root's centre goes from 1 to 2 and its
    // half height from 0.1 to 0.2. A shot at height 1 hit the box before and now passes beneath
    // it.
    instance.setScale(2.0f);
    EXPECT_FALSE(instance.hitTestSegment(TPoint(-1, 1.0f, 0), TPoint(1, 1.0f, 0), TMatrix::identity(), hit))
        << "the root box now stands between 1.8 and 2.2";
    EXPECT_TRUE(instance.hitTestSegment(TPoint(-1, 2.1f, 0), TPoint(1, 2.1f, 0), TMatrix::identity(), hit));
    EXPECT_EQ(hit.volumeIndex, TWalker::root);
}

// A thin quad held out along the model's right side touches the arm's bar
// when the model faces along +x, and nothing when it faces +z.
TEST_F(ModelInstanceHitTest, QuadIsTurnedIntoTheModelsFrame)
{
    const TPoint centre(5, 0, 3);
    // After a quarter turn the model's x axis points along the world's -z, so the arm's bar covers
    // z from -0.5 to -1 relative to the centre. The quad, from -0.6 to -0.9 at shoulder height,
    // then lies within it. Unturned, the bar runs along x and stays clear.
    const TPoint corners[4] = {centre + TPoint(0, 1.45f, -0.6f), centre + TPoint(0, 1.45f, -0.9f),
                               centre + TPoint(0, 1.55f, -0.6f), centre + TPoint(0, 1.55f, -0.9f)};
    const float quarter = 1.5707964f;
    THitRecord hit;
    EXPECT_FALSE(instance.hitTestQuad(corners, centre, 0.0f, hit));
    ASSERT_TRUE(instance.hitTestQuad(corners, centre, quarter, hit));
    EXPECT_EQ(hit.volumeIndex, TWalker::arm);
    EXPECT_EQ(hit.kind, CModelInstance::kQuadHit);
    EXPECT_NEAR(hit.matrix.m[3][0], 5.0f, 1e-5f);
    EXPECT_NEAR(hit.matrix.m[3][2], 3.0f, 1e-5f);
    const TPoint facing = TPoint(0, 0, 1).transformed(hit.matrix) - centre;
    EXPECT_NEAR(facing.x, 1.0f, 1e-5f) << "the model's front turned to +x";
    // The record carries both directions of the placement, and the two have to undo each other, in
    // the turn as well as in the shift.
    const TMatrix identity = hit.matrix * hit.inverse;
    EXPECT_NEAR(identity.m[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(identity.m[3][0], 0.0f, 1e-5f);
}

TEST_F(ModelInstanceHitTest, QuadTakesTheFirstVolumeInBoneOrder)
{
    // From the hips to the chest in front of the model: root and spine both.
    const TPoint corners[4] = {TPoint(-0.5f, 0.95f, 0.05f), TPoint(0.5f, 0.95f, 0.05f), TPoint(-0.5f, 1.8f, 0.05f),
                               TPoint(0.5f, 1.8f, 0.05f)};
    THitRecord hit;
    ASSERT_TRUE(instance.hitTestQuad(corners, TPoint(), 0.0f, hit));
    // Unlike a segment, a quad has no direction to measure a nearest hit by. The root's box covers
    // heights 0.9 to 1.1 and the spine's 1.4 to 2, both are touched, and the lower bone id wins
    // until it is switched off.
    EXPECT_EQ(hit.volumeIndex, TWalker::root);
    core.setVolume(CCoreModel::SHORT_DISTANCE_BONES, TWalker::root, TPoint(-0.1f, -0.1f, -0.1f),
                   TPoint(0.1f, 0.1f, 0.1f), false);
    ASSERT_TRUE(instance.hitTestQuad(corners, TPoint(), 0.0f, hit));
    EXPECT_EQ(hit.volumeIndex, TWalker::spine);
}

// The bounds that spare the exact tests never lose a hit: random blades and
// shots about a scaled, turned walker in mid swing find what testing every
// volume finds.
TEST_F(ModelInstanceHitTest, BoundsNeverLoseAHit)
{
    instance.setScale(1.3f);
    instance.blendCycle(TWalker::walk, 0.0f);
    instance.executeAction(TWalker::swing, 0.1f, 0.1f, 1.0f);
    instance.update(0.3f);
    const TPoint centre(2, 0, -1);
    const float yaw = 0.7f;
    TMatrix turn, move;
    turn.setRotationY(yaw);
    move.setTranslation(centre);
    // Points are row vectors here, so the left matrix applies first: the model is turned about its
    // own origin and then moved to the centre. Swapped, the turn would swing the centre itself
    // round the world's origin.
    const TMatrix world = turn * move;
    TPoint reachMin, reachMax;
    ASSERT_TRUE(instance.boundShortVolumes(reachMin, reachMax));
    const std::vector<TBoneParams>& blows = core.getBoneParamsList(CCoreModel::SHORT_DISTANCE_BONES);
    const std::vector<TBoneParams>& shots = core.getBoneParamsList(CCoreModel::LONG_DISTANCE_BONES);

    // The seed is fixed, so a run can be repeated. The distributions may still give other values
    // with another standard library, so the counts at the end are lower limits and not exact
    // numbers.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-1.5f, 1.5f), up(-0.5f, 3.0f), blade(-0.4f, 0.4f);
    const auto somewhere = [&] { return centre + TPoint(across(random), up(random), across(random)); };
    int touching = 0, cleared = 0, struck = 0;
    for (int i = 0; i < 3000; ++i) {
        const TPoint base = somewhere();
        TPoint corners[4];
        for (TPoint& corner : corners)
            corner = base + TPoint(blade(random), blade(random), blade(random));
        TPoint local[4];
        for (int k = 0; k < 4; ++k) {
            const TPoint p = corners[k] - centre;
            // This takes the blade into the model's frame by undoing the yaw. With a quarter turn
            // a corner at (1, 0, 0) from the centre comes out at (0, 0, 1), in front of a model
            // that faces +x. The scale is left in, because the bone matrices contain it too.
            local[k] = TPoint(std::cos(yaw) * p.x - std::sin(yaw) * p.z, p.y, std::cos(yaw) * p.z + std::sin(yaw) * p.x);
        }
        bool touches = false;
        // This is the plain search that the quick one is measured against: it asks each enabled
        // box in turn, without looking at the bounds first.
        for (size_t id = 0; id < blows.size() && !touches; ++id) {
            TPoint contact;
            touches = blows[id].enabled && intersectTriangleCube(instance.getBoneMatrix(int(id)), 1.3f, blows[id].boxMin,
                                                                 blows[id].boxMax, local, contact);
        }
        THitRecord hit;
        EXPECT_EQ(instance.hitTestQuad(corners, centre, yaw, hit), touches) << "blade " << i;
        // The check runs one way. A blade cleared by the box must not touch a volume, but a blade
        // that is not cleared may still miss them, as the box is larger than the volumes in it.
        if (CModelInstance::quadMissesBox(corners, centre, yaw, reachMin, reachMax)) {
            EXPECT_FALSE(touches) << "blade " << i << " cleared the body's box";
            ++cleared;
        }
        touching += touches;

        // A shot through a point inside some volume must strike.
        const TPoint from = somewhere(), to = somewhere();
        bool inside = false;
        // The shot is sampled at 201 points. A shot that clips a corner between two samples goes
        // unnoticed, so a sample inside demands a hit, but no sample inside demands nothing.
        for (int step = 0; step <= 200 && !inside; ++step) {
            const TPoint at = from + (to - from) * (float(step) / 200.0f);
            for (size_t id = 0; id < shots.size() && !inside; ++id) {
                // The bone matrix already contains the scale of 1.3, so its inverse leads back to
                // the unscaled space in which the box is given. A matrix that cannot be inverted
                // counts as no box.
                TMatrix toBone;
                if (!shots[id].enabled || !(instance.getBoneMatrix(int(id)) * world).getInverse(toBone))
                    continue;
                const TPoint p = at.transformed(toBone);
                const TPoint& lo = shots[id].boxMin;
                const TPoint& hi = shots[id].boxMax;
                inside = p.x > lo.x && p.x < hi.x && p.y > lo.y && p.y < hi.y && p.z > lo.z && p.z < hi.z;
            }
        }
        if (inside) {
            EXPECT_TRUE(instance.hitTestSegment(from, to, world, hit)) << "shot " << i;
            ++struck;
        }
    }
    // The checks above depend on what the random draws happen to meet; these limits keep the test
    // from passing without having tried enough touches, clearances and strikes.
    EXPECT_GT(touching, 30) << "blades that touch";
    EXPECT_GT(cleared, 300) << "blades the body's box clears";
    EXPECT_GT(struck, 30) << "shots through a volume";
}

// A model posed when a bone is first read stands as it would have stood had
// every update posed it: a change to the animations between an update and
// the reading, or several updates between readings, poses it first. One
// instance is read after every step, the other only at the checks.
TEST_F(ModelInstanceHitTest, APoseTakenWhenReadIsThePoseOfTheLastUpdate)
{
    // Both instances share the core model and get the same calls, so the moment of reading is the
    // one difference between them.
    CModelInstance everyStep(core);
    instance.setScale(1.5f);
    everyStep.setScale(1.5f);
    struct TStep {
        std::function<void(CModelInstance&)> apply;
        bool check;
    };
    // The inner function keeps its own copy of the elapsed time, since it is called long after the
    // outer one has returned.
    const auto update = [](float elapsed) { return [elapsed](CModelInstance& m) { m.update(elapsed); }; };
    // A check right after a change, such as the blend to the sway or clearing the cycles, must
    // still show the pose of the update before it. The three updates of 0.1, 0.2 and 0.2 s before
    // the later check have to add up as if each had been read.
    const std::vector<TStep> steps = {
        {[](CModelInstance& m) { m.blendCycle(TWalker::walk, 0.0f); }, false},
        {update(0.1f), false},
        {update(0.07f), true},
        {update(0.1f), false},
        {[](CModelInstance& m) { m.blendCycle(TWalker::sway, 0.3f); }, true},
        {update(0.1f), false},
        {[](CModelInstance& m) { m.executeAction(TWalker::swing, 0.0f, 0.1f, 1.0f); }, true},
        {update(0.05f), false},
        {[](CModelInstance& m) { m.stopAction(0.0f); }, false},
        {update(0.05f), true},
        {[](CModelInstance& m) { m.setCycleProgress(0.5f); }, true},
        {update(0.1f), false},
        {update(0.2f), false},
        {update(0.2f), true},
        {update(0.1f), false},
        {[](CModelInstance& m) { m.clearCycles(); }, true},
    };
    const int bones = static_cast<int>(core.getCoreSkeleton()->getVectorCoreBone().size());
    const TPoint blade[4] = {TPoint(-1, 1.6f, 0.2f), TPoint(1, 1.6f, 0.2f), TPoint(-1, 1.7f, 0.2f),
                             TPoint(1, 1.7f, 0.2f)};
    for (size_t index = 0; index < steps.size(); ++index) {
        steps[index].apply(instance);
        steps[index].apply(everyStep);
        // The result is not needed: reading a bone is what makes this instance take its pose, so
        // it has done so before the next step changes the animations.
        everyStep.getBoneMatrix(0);
        if (!steps[index].check)
            continue;
        for (int bone = 0; bone < bones; ++bone) {
            const TMatrix late = instance.getBoneMatrix(bone), early = everyStep.getBoneMatrix(bone);
            // The 16 floats are compared exactly, because both ways should do the same arithmetic;
            // a tolerance could hide a pose taken at a slightly different moment.
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ((&late.m[0][0])[i], (&early.m[0][0])[i]) << "step " << index << " bone " << bone;
        }
        // The bounds and the quad test also depend on the pose, so they must agree as well and not
        // use boxes left from an earlier one.
        TPoint lateMin, lateMax, earlyMin, earlyMax;
        ASSERT_TRUE(instance.boundShortVolumes(lateMin, lateMax));
        ASSERT_TRUE(everyStep.boundShortVolumes(earlyMin, earlyMax));
        EXPECT_EQ(lateMin.x, earlyMin.x) << index;
        EXPECT_EQ(lateMax.y, earlyMax.y) << index;
        THitRecord lateHit, earlyHit;
        EXPECT_EQ(instance.hitTestQuad(blade, TPoint(), 0.0f, lateHit),
                  everyStep.hitTestQuad(blade, TPoint(), 0.0f, earlyHit))
            << index;
        EXPECT_EQ(lateHit.volumeIndex, earlyHit.volumeIndex) << index;
    }
}

TEST_F(ModelInstanceTest, ColourComponentsPackIntoARGB)
{
    // The components are given as red, green, blue and alpha, while the packed value has alpha in
    // its top byte, so 0x78 moves from last to first.
    instance.setColorComponents(0x12, 0x34, 0x56, 0x78);
    EXPECT_EQ(instance.getColor(), 0x78123456u);
}

} // namespace

namespace {

// Each instance plays the core model's texture effects from a phase of its
// own, and its update moves them on by the frames the time covers.
TEST(ModelInstanceEffects, UpdateMovesTheTextureEffectsOn)
{
    CWalkerCore core;
    TTextureEffectDef effect;
    effect.speed = 2.0f;
    effect.frames = {3, 5, 7, 9};
    effect.vertical = true;
    // The effect has to be in the core model before the instance is made, because the instance
    // already has its state for it right after construction.
    core.addTextureEffect(effect);
    CModelInstance instance(core);
    ASSERT_EQ(instance.getTextureEffectStates().size(), 1u);
    // This is a copy, as the update changes the state inside the instance; a reference would show
    // the new time and the comparison below would compare it with itself.
    const TTextureEffectState before = instance.getTextureEffectStates()[0];
    EXPECT_TRUE(before.vertical);
    EXPECT_FLOAT_EQ(before.speed, 2.0f);
    instance.blendCycle(caltest::TWalker::idle, 0.0f);
    instance.update(0.5f);
    const TTextureEffectState& after = instance.getTextureEffectStates()[0];
    EXPECT_NEAR(after.time, before.time + 1.0f, 1e-5f) << "half a second at two frames a second";
    // The frame is the entry of the sequence and not its index: a time of 1.4 is cut to index 1,
    // which gives frame 5.
    EXPECT_EQ(after.frame, effect.frames[static_cast<size_t>(after.time)]);
}

} // namespace
