#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <cal3d/bone.h>
#include <cal3d/coremesh.h>
#include <cal3d/mesh.h>
#include <cal3d/coresubmesh.h>
#include <cal3d/coretrack.h>
#include <cal3d/coremodel.h>
#include <cal3d/mixer.h>
#include <cal3d/model.h>
#include <cal3d/skeleton.h>
#include <cal3d/submesh.h>

#include "models/skinned/CalTestModels.h"
#include "models/skinned/SameBits.h"
#include "models/skinned/cal3d/ModelMixer.h"
#include "platform/Clock.h"

namespace {

using caltest::expectSameBits;
using caltest::TWalker;

class ModelMixerTest : public testing::Test {
protected:
    ModelMixerTest() : core("walker")
    {
        caltest::buildWalker(core);
        ours = std::make_unique<CalModel>(&core);
        mixer = new CModelMixer(*ours);
        ours->setAbstractMixer(mixer);
    }

    CalBone& bone(CalModel& model, int id) { return *model.getSkeleton()->getBone(id); }

    // Every bone's absolute translation and rotation agree.
    void expectSamePose(CalModel& a, CalModel& b, const char* when)
    {
        const int count = static_cast<int>(a.getSkeleton()->getVectorBone().size());
        for (int id = 0; id < count; ++id) {
            const CalVector& ta = bone(a, id).getTranslationAbsolute();
            const CalVector& tb = bone(b, id).getTranslationAbsolute();
            const CalQuaternion& ra = bone(a, id).getRotationAbsolute();
            const CalQuaternion& rb = bone(b, id).getRotationAbsolute();
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(ta[i], tb[i], 1e-5f) << when << ", bone " << id << ", axis " << i;
            // q and -q are the same rotation.
            const float dot = ra.x * rb.x + ra.y * rb.y + ra.z * rb.z + ra.w * rb.w;
            EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << when << ", bone " << id;
        }
    }

    void run(float seconds, float step)
    {
        for (float t = 0.0f; t < seconds - 1e-6f; t += step)
            updateModel(*ours, step, nullptr);
    }

    CalCoreModel core;
    std::unique_ptr<CalModel> ours;
    CModelMixer* mixer;
};

// Blended cycles and an action that neither moves the root over the ground
// give the same pose as Cal3D's own mixer, frame after frame.
TEST_F(ModelMixerTest, PosesAsCal3DsOwnMixer)
{
    CalModel theirs(&core);
    struct TStep {
        const char* what;
        void (*apply)(CalMixer&, CModelMixer&);
    };
    const TStep steps[] = {
        {"one cycle",
         [](CalMixer& m, CModelMixer& o) {
             m.blendCycle(TWalker::idle, 1.0f, 0.0f);
             o.blendCycle(TWalker::idle, 1.0f, 0.0f);
         }},
        {"a second cycle fading in",
         [](CalMixer& m, CModelMixer& o) {
             m.blendCycle(TWalker::sway, 0.7f, 0.4f);
             o.blendCycle(TWalker::sway, 0.7f, 0.4f);
             m.blendCycle(TWalker::idle, 0.3f, 0.4f);
             o.blendCycle(TWalker::idle, 0.3f, 0.4f);
         }},
        {"an action over the cycles",
         [](CalMixer& m, CModelMixer& o) {
             m.executeAction(TWalker::swing, 0.2f, 0.3f);
             o.executeAction(TWalker::swing, 0.2f, 0.3f);
         }},
        {"a cycle cleared",
         [](CalMixer& m, CModelMixer& o) {
             m.clearCycle(TWalker::sway, 0.5f);
             o.clearCycle(TWalker::sway, 0.5f);
         }},
    };
    for (const TStep& step : steps) {
        step.apply(*theirs.getMixer(), *mixer);
        for (int frame = 0; frame < 25; ++frame) {
            theirs.update(0.033f);
            updateModel(*ours, 0.033f, nullptr);
            expectSamePose(*ours, theirs, step.what);
        }
    }
}

// Poses `theirs` with Cal3D's own bone blending from what the mixer plays:
// every track of each action, then of each cycle, at its time and weight.
void poseWithCal3DBones(const CModelMixer& mixer, CalModel& theirs)
{
    CalSkeleton& skeleton = *theirs.getSkeleton();
    const auto blendTracks = [&](CalAnimation& animation) {
        for (CalCoreTrack* track : animation.getCoreAnimation()->getListCoreTrack()) {
            CalVector translation;
            CalQuaternion rotation;
            track->getState(animation.getTime(), translation, rotation);
            skeleton.getBone(track->getCoreBoneId())->blendState(animation.getWeight(), translation, rotation);
        }
    };
    skeleton.clearState();
    for (const auto& action : mixer.getActions())
        blendTracks(*action);
    skeleton.lockState();
    for (const auto& cycle : mixer.getCycles())
        blendTracks(*cycle);
    skeleton.lockState();
    skeleton.calculateState();
}

// Without travel over the ground to take out, the mixer's pose, as it
// computes it and as it hands it to Cal3D's bones, is the one Cal3D's bones
// blend, to the bit, absolute and in bone space: through cycles
// fading into one another, actions fading in and out over them, actions
// together weighing more than the whole, one removed, one held on its last
// frame, and bones no animation moves.
TEST_F(ModelMixerTest, PosesBitForBitAsCal3DsBonesBlend)
{
    CalModel theirs(&core);
    struct TStep {
        const char* what;
        void (*apply)(CModelMixer&);
    };
    const TStep steps[] = {
        {"the slow cycle alone, moving one bone", [](CModelMixer& m) { m.blendCycle(TWalker::slow, 1.0f, 0.0f); }},
        {"two more cycles fading in",
         [](CModelMixer& m) {
             m.blendCycle(TWalker::idle, 0.6f, 0.5f);
             m.blendCycle(TWalker::sway, 0.3f, 0.3f);
         }},
        {"an action fading in and out", [](CModelMixer& m) { m.executeAction(TWalker::swing, 0.2f, 0.3f); }},
        {"actions weighing more than the whole",
         [](CModelMixer& m) {
             m.executeAction(TWalker::swing, 0.1f, 0.2f, 0.8f);
             m.executeAction(TWalker::sway, 0.15f, 0.1f, 0.7f);
         }},
        {"an action removed while it plays",
         [](CModelMixer& m) {
             m.executeAction(TWalker::idle, 0.1f, 0.1f);
             m.getActions().front()->remove(0.25f);
         }},
        {"an action held on its last frame", [](CModelMixer& m) { m.executeAction(TWalker::swing, 0.0f, 0.0f, 1.0f, true); }},
        {"cycles cleared",
         [](CModelMixer& m) {
             m.removeAllActions();
             m.clearCycle(TWalker::idle, 0.2f);
             m.clearCycle(TWalker::sway, 0.0f);
         }},
    };
    for (const TStep& step : steps) {
        step.apply(*mixer);
        for (int frame = 0; frame < 40; ++frame) {
            updateModel(*ours, 0.021f + 0.004f * (frame % 5), nullptr);
            poseWithCal3DBones(*mixer, theirs);
            for (int id = 0; id < 3; ++id) {
                CalBone& a = bone(*ours, id);
                CalBone& b = bone(theirs, id);
                const std::string what = std::string(step.what) + ", frame " + std::to_string(frame) + ", bone " +
                                         std::to_string(id);
                expectSameBits(&a.getTranslationAbsolute().x, &b.getTranslationAbsolute().x, 3, what + ", translation");
                expectSameBits(&a.getRotationAbsolute().x, &b.getRotationAbsolute().x, 4, what + ", rotation");
                expectSameBits(&a.getTranslationBoneSpace().x, &b.getTranslationBoneSpace().x, 3,
                               what + ", bone-space translation");
                expectSameBits(&a.getRotationBoneSpace().x, &b.getRotationBoneSpace().x, 4,
                               what + ", bone-space rotation");
                // The states the mixer computes itself, which the game reads.
                const TBoneState& absolute = mixer->getPose().getAbsolute(id);
                expectSameBits(&absolute.translation.x, &b.getTranslationAbsolute().x, 3, what + ", own translation");
                expectSameBits(&absolute.rotation.x, &b.getRotationAbsolute().x, 4, what + ", own rotation");
            }
        }
    }
}

TEST_F(ModelMixerTest, CycleWeightMovesToItsTargetOverTheDelay)
{
    mixer->blendCycle(TWalker::idle, 1.0f, 0.0f);
    mixer->blendCycle(TWalker::sway, 1.0f, 0.5f);
    struct TFrame {
        float elapsed;
        float swayWeight;
    };
    // Each step covers its share of what is left: 0.1 of 0.5 is a fifth of
    // the way, then a quarter of the rest, and so on.
    const TFrame frames[] = {{0.1f, 0.2f}, {0.1f, 0.4f}, {0.1f, 0.6f}, {0.2f, 1.0f}, {0.1f, 1.0f}};
    for (const TFrame& frame : frames) {
        mixer->updateAnimation(frame.elapsed);
        EXPECT_NEAR(mixer->getCycle(TWalker::sway)->getWeight(), frame.swayWeight, 1e-5f);
    }
}

TEST_F(ModelMixerTest, ClearedCycleFadesOutAndLeaves)
{
    mixer->blendCycle(TWalker::idle, 1.0f, 0.0f);
    mixer->updateAnimation(0.1f);
    EXPECT_TRUE(mixer->clearCycle(TWalker::idle, 0.2f));
    EXPECT_EQ(mixer->getCycle(TWalker::idle), nullptr) << "the slot is free at once";
    EXPECT_FALSE(mixer->clearCycle(TWalker::idle, 0.2f));
    mixer->updateAnimation(0.1f);
    ASSERT_EQ(mixer->getCycles().size(), 1u);
    EXPECT_NEAR(mixer->getCycles().front()->getWeight(), 0.5f, 1e-5f);
    mixer->updateAnimation(0.1f);
    EXPECT_TRUE(mixer->getCycles().empty());
}

TEST_F(ModelMixerTest, CycleBlendedToNothingLeavesAndCanComeBack)
{
    mixer->blendCycle(TWalker::idle, 1.0f, 0.0f);
    mixer->blendCycle(TWalker::sway, 1.0f, 0.0f);
    mixer->updateAnimation(0.1f);
    mixer->blendCycle(TWalker::sway, 0.0f, 0.0f);
    mixer->updateAnimation(0.1f);
    EXPECT_EQ(mixer->getCycles().size(), 1u);
    EXPECT_EQ(mixer->getCycle(TWalker::sway), nullptr);
    EXPECT_TRUE(mixer->blendCycle(TWalker::sway, 0.5f, 0.0f));
    mixer->updateAnimation(0.1f);
    ASSERT_NE(mixer->getCycle(TWalker::sway), nullptr);
    EXPECT_FLOAT_EQ(mixer->getCycle(TWalker::sway)->getWeight(), 0.5f);
}

TEST_F(ModelMixerTest, CyclesOfDifferentLengthShareOnePhase)
{
    mixer->blendCycle(TWalker::idle, 0.5f, 0.0f);
    mixer->blendCycle(TWalker::slow, 0.5f, 0.0f);
    mixer->updateAnimation(0.0f);
    EXPECT_FLOAT_EQ(mixer->getAnimationDuration(), 1.5f);
    mixer->updateAnimation(0.75f);
    EXPECT_NEAR(mixer->getAnimationTime(), 0.75f, 1e-5f);
    EXPECT_NEAR(mixer->getCycle(TWalker::idle)->getTime(), 0.5f, 1e-5f);
    EXPECT_NEAR(mixer->getCycle(TWalker::slow)->getTime(), 1.0f, 1e-5f);
    mixer->setAnimationTime(1.2f);
    mixer->updateAnimation(0.0f);
    EXPECT_NEAR(mixer->getCycle(TWalker::slow)->getTime(), 1.6f, 1e-5f);
}

// Over one whole walk cycle the root travels exactly the stride, in many
// small steps or in uneven ones, while the pose keeps the root over the
// model's origin (it still bobs).
TEST_F(ModelMixerTest, WalkCycleReportsItsStrideAndKeepsTheRootInPlace)
{
    const float stepsPerCycle[] = {10.0f, 33.0f, 7.0f};
    for (float steps : stepsPerCycle) {
        mixer->removeAllCycles();
        mixer->blendCycle(TWalker::walk, 1.0f, 0.0f);
        // As in Cal3D, the update that finds the first cycle starts its time.
        updateModel(*ours, 0.0f, nullptr);
        CalVector travelled;
        float lowest = 10.0f, highest = -10.0f;
        for (int i = 0; i < static_cast<int>(steps); ++i) {
            updateModel(*ours, 1.0f / steps, nullptr);
            travelled += mixer->getRootDisplacement();
            const CalVector& root = bone(*ours, TWalker::root).getTranslationAbsolute();
            EXPECT_NEAR(root.z, 0.0f, 1e-5f) << steps << " steps, step " << i;
            lowest = std::min(lowest, root.y);
            highest = std::max(highest, root.y);
        }
        EXPECT_NEAR(travelled.x, 0.0f, 1e-4f) << steps << " steps";
        EXPECT_NEAR(travelled.y, 0.0f, 1e-6f) << steps << " steps";
        EXPECT_NEAR(travelled.z, TWalker::stride, 1e-4f) << steps << " steps";
        EXPECT_GT(highest - lowest, 0.05f) << "the bob stays in the pose";
    }
}

// A planted point of the animation stays where it is in the world when the
// model is moved by the reported displacement: what leaves the pose is what
// is reported.
TEST_F(ModelMixerTest, StepBackActionMovesTheModelNotThePose)
{
    mixer->blendCycle(TWalker::idle, 1.0f, 0.0f);
    mixer->executeAction(TWalker::stepBack, 0.0f, 0.0f);
    CalVector travelled;
    for (int i = 0; i < 6; ++i) {
        updateModel(*ours, 0.1f, nullptr);
        travelled += mixer->getRootDisplacement();
        EXPECT_NEAR(bone(*ours, TWalker::root).getTranslationAbsolute().z, 0.0f, 1e-5f);
    }
    EXPECT_TRUE(mixer->getActions().empty());
    EXPECT_NEAR(travelled.z, -1.0f, 1e-4f);
}

TEST_F(ModelMixerTest, ActionFadesInHoldsAndFadesOut)
{
    mixer->executeAction(TWalker::swing, 0.2f, 0.4f);
    struct TFrame {
        float elapsed;
        float weight;
        CalAnimation::State state;
        bool playing;
    };
    const TFrame frames[] = {
        {0.1f, 0.5f, CalAnimation::STATE_IN, true},    {0.2f, 1.0f, CalAnimation::STATE_STEADY, true},
        {0.2f, 1.0f, CalAnimation::STATE_STEADY, true}, {0.2f, 0.75f, CalAnimation::STATE_OUT, true},
        {0.1f, 0.5f, CalAnimation::STATE_OUT, true},   {0.2f, 0.0f, CalAnimation::STATE_OUT, false},
    };
    for (const TFrame& frame : frames) {
        mixer->updateAnimation(frame.elapsed);
        ASSERT_EQ(!mixer->getActions().empty(), frame.playing);
        if (!frame.playing)
            break;
        CModelAction& action = *mixer->getActions().front();
        EXPECT_NEAR(action.getWeight(), frame.weight, 1e-5f);
        EXPECT_EQ(action.getState(), frame.state);
    }
}

// An auto-locked action holds its last frame until it is removed, and then
// fades out over the removal's time from the weight it has.
TEST_F(ModelMixerTest, AutoLockedActionHoldsUntilRemovedWithAFade)
{
    mixer->executeAction(TWalker::swing, 0.0f, 0.3f, 1.0f, true);
    mixer->updateAnimation(1.5f);
    mixer->updateAnimation(0.5f);
    ASSERT_EQ(mixer->getActions().size(), 1u);
    CModelAction& action = *mixer->getActions().front();
    EXPECT_EQ(action.getState(), CalAnimation::STATE_STOPPED);
    EXPECT_FLOAT_EQ(action.getTime(), 1.0f);
    EXPECT_FLOAT_EQ(action.getWeight(), 1.0f);

    action.remove(0.4f);
    EXPECT_FLOAT_EQ(action.getFadeOut(), 0.4f);
    mixer->updateAnimation(0.1f);
    EXPECT_NEAR(action.getWeight(), 0.75f, 1e-5f);
    EXPECT_FLOAT_EQ(action.getTime(), 1.0f) << "still on its last frame";
    mixer->updateAnimation(0.2f);
    EXPECT_NEAR(action.getWeight(), 0.25f, 1e-5f);
    mixer->updateAnimation(0.15f);
    EXPECT_TRUE(mixer->getActions().empty());
}

TEST_F(ModelMixerTest, RemovingDuringTheFadeInStartsFromTheWeightReached)
{
    mixer->executeAction(TWalker::swing, 0.4f, 0.1f);
    mixer->updateAnimation(0.2f);
    CModelAction& action = *mixer->getActions().front();
    ASSERT_NEAR(action.getWeight(), 0.5f, 1e-5f);
    action.remove(0.2f);
    mixer->updateAnimation(0.1f);
    EXPECT_NEAR(action.getWeight(), 0.25f, 1e-5f);
    EXPECT_NEAR(action.getTime(), 0.3f, 1e-5f) << "it keeps playing while it fades";
    action.remove(0.0f);
    mixer->updateAnimation(0.0f);
    EXPECT_TRUE(mixer->getActions().empty()) << "a removal without a fade ends it at the next update";
}

TEST_F(ModelMixerTest, NewActionsGoToTheFrontAndUnknownIdsAreRefused)
{
    EXPECT_TRUE(mixer->executeAction(TWalker::swing, 0.1f, 0.1f));
    EXPECT_TRUE(mixer->executeAction(TWalker::stepBack, 0.1f, 0.1f));
    EXPECT_EQ(mixer->getActions().front()->getCoreAnimation(), core.getCoreAnimation(TWalker::stepBack));
    EXPECT_FALSE(mixer->executeAction(99, 0.1f, 0.1f));
    EXPECT_FALSE(mixer->blendCycle(99, 1.0f, 0.0f));
    EXPECT_FALSE(mixer->blendCycle(-1, 1.0f, 0.0f));
    mixer->removeAllActions();
    EXPECT_TRUE(mixer->getActions().empty());
}

TEST_F(ModelMixerTest, StepTimesAreAddedToTheCallersTotals)
{
    mixer->blendCycle(TWalker::idle, 1.0f, 0.0f);
    updateModel(*ours, 0.0f, nullptr);
    updateModel(*ours, 0.1f, nullptr);
    double timing[5] = {1.0, 2.0, 3.0, 4.0, 5.0};
    updateModel(*ours, 0.3f, timing);
    EXPECT_NEAR(mixer->getAnimationTime(), 0.4f, 1e-5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(timing[i], i + 1.0) << "added to, not overwritten";
    EXPECT_EQ(timing[4], 5.0) << "nothing written past the four steps";
}

// The clock, driven by hand: every read moves it on by one microsecond.
struct TCountedClock {
    static constexpr int64_t kStep = 1000;
    static int64_t now;
    static int reads;
    static int64_t read()
    {
        ++reads;
        return now += kStep;
    }
    TCountedClock() { platform::setCounterOverride(read); }
    ~TCountedClock() { platform::setCounterOverride(nullptr); }
};
int64_t TCountedClock::now = 0;
int TCountedClock::reads = 0;

// An update reads the clock only around the steps it takes and times (a
// battle updates thousands of models a frame), and adds to each step's
// figure the time that step took.
TEST_F(ModelMixerTest, UpdatesReadTheClockOnlyAroundTheStepsTheyTime)
{
    struct TCase {
        const char* what;
        bool timed;
        bool posesSkeleton;
        bool attachesMesh;
        int reads;
        // The microseconds each step's figure grows by.
        double grows[4];
    };
    const TCase cases[] = {
        {"untimed", false, true, false, 0, {}},
        {"posed when a bone is read", true, false, false, 2, {1, 0, 0, 0}},
        {"posed at the update", true, true, false, 3, {1, 1, 0, 0}},
        {"deforming an attached mesh", true, true, true, 5, {1, 1, 1, 1}},
    };
    const int mesh = caltest::addMesh(core, {{CalVector(0.5f, 1.5f, 0.0f), {{TWalker::spine, 1.0f}}}}, {0, 0, 0});
    mixer->blendCycle(TWalker::idle, 1.0f, 0.0f);
    TCountedClock clock;
    for (const TCase& c : cases) {
        if (c.attachesMesh) {
            ASSERT_TRUE(ours->attachMesh(mesh));
        }
        double timing[4] = {1.0, 2.0, 3.0, 4.0};
        TCountedClock::reads = 0;
        updateModel(*ours, 0.1f, c.timed ? timing : nullptr, c.posesSkeleton);
        EXPECT_EQ(TCountedClock::reads, c.reads) << c.what;
        for (int step = 0; step < 4; ++step)
            EXPECT_NEAR(timing[step] - (step + 1.0), c.grows[step] * 1e-6, 1e-12) << c.what << ", step " << step;
    }
}

// A battle's models attach no mesh, and their updates step no deformation;
// a model that attaches one whose submesh keeps its own vertices (here for a
// spring) still has them deformed at every update, as Cal3D does.
TEST_F(ModelMixerTest, AnAttachedMeshWithItsOwnVerticesIsDeformedAsByCal3D)
{
    const int mesh = caltest::addMesh(core,
                                      {{CalVector(0.5f, 1.5f, 0.0f), {{TWalker::spine, 1.0f}}},
                                       {CalVector(1.0f, 1.5f, 0.0f), {{TWalker::arm, 1.0f}}},
                                       {CalVector(0.0f, 1.0f, 0.5f), {{TWalker::root, 1.0f}}}},
                                      {0, 1, 2});
    // A spring between two vertices the skeleton holds (weight 0) makes the
    // submesh keep its own vertices, which the physique writes.
    CalCoreSubmesh& submesh = *core.getCoreMesh(mesh)->getCoreSubmesh(0);
    CalCoreSubmesh::PhysicalProperty held;
    held.weight = 0.0f;
    submesh.getVectorPhysicalProperty().assign(size_t(submesh.getVertexCount()), held);
    CalCoreSubmesh::Spring spring;
    spring.vertexId[0] = 0;
    spring.vertexId[1] = 1;
    spring.springCoefficient = 1.0f;
    spring.idleLength = 0.5f;
    submesh.getVectorSpring().push_back(spring);
    ours = std::make_unique<CalModel>(&core);
    mixer = new CModelMixer(*ours);
    ours->setAbstractMixer(mixer);
    CalModel theirs(&core);
    ASSERT_TRUE(ours->attachMesh(mesh));
    ASSERT_TRUE(theirs.attachMesh(mesh));
    CalSubmesh& ourSubmesh = *ours->getMesh(mesh)->getSubmesh(0);
    CalSubmesh& theirSubmesh = *theirs.getMesh(mesh)->getSubmesh(0);
    ASSERT_TRUE(ourSubmesh.hasInternalData());
    mixer->blendCycle(TWalker::idle, 1.0f, 0.0f);
    theirs.getMixer()->blendCycle(TWalker::idle, 1.0f, 0.0f);
    for (int frame = 0; frame < 10; ++frame) {
        updateModel(*ours, 0.05f, nullptr);
        theirs.update(0.05f);
        for (int i = 0; i < 3; ++i)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_NEAR(ourSubmesh.getVectorVertex()[size_t(i)][axis],
                            theirSubmesh.getVectorVertex()[size_t(i)][axis], 1e-5f)
                    << "frame " << frame << ", vertex " << i << ", axis " << axis;
    }
    EXPECT_NE(ourSubmesh.getVectorVertex()[1].y, 1.5f) << "the arm's vertex has moved";
}

} // namespace
