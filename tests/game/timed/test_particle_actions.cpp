// Particle timed actions over particle systems of the test's own: an
// instance counts its particles down and records what was asked of it, and a
// tracker walks along x.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedCollectorParticles.h"
#include "game/timed/TimedParticles.h"
#include "game/timed/TimedSimpleParticles.h"
#include "game/trackers/Tracker.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/SimpleParticleManager.h"

namespace {

// Emits until killed; its particles then live `life` more seconds.
class CCountingParticles : public CParticleInstance {
public:
    // Life starts to run down once kill() has been called, so an emitter that was not killed keeps
    // returning true. The first test needs the kill to come before the update of the same step:
    // 0.75 loses 0.5, then 0.25, and at exactly 0 the instance reports that it is done.
    bool update(float dt) override
    {
        updates += 1;
        if (killed)
            life -= dt;
        return !killed || life > 0.0f;
    }
    void kill() override { killed = true; }
    void render(TRenderContext&) override { renders += 1; }

    bool killed = false;
    float life = 0.75f;
    int updates = 0;
    int renders = 0;
};

// Registered under a name, this makes the manager hand out counting instances. The static_casts to
// CCountingParticles in the tests are valid because of it.
class CCountingDefinition : public CParticleSystemCore {
public:
    using CParticleSystemCore::CParticleSystemCore;
    CParticleInstance* newInstance() override
    {
        auto* instance = new CCountingParticles();
        instance->setDefinition(this);
        return instance;
    }
};

// Moves one unit along x per second; done after `length` seconds.
class CWalkTracker : public CTracker {
public:
    explicit CWalkTracker(float length) : length(length) {}
    // The position comes from the summed time and not from where the element was, so a skipped
    // update leaves the element in place. The fixed y of 1 differs from the untouched 0, which
    // lets a test tell that the tracker has placed the element even when x is still 0.
    bool updateElement(CSpatialElem& element, float dt) override
    {
        walked += dt;
        element.set_position(TPoint(walked, 1, 0));
        return walked >= length;
    }
    void writeLua(std::ostream& out) const override { out << "new_walk_tracker( " << length << " )"; }

    float length;
    float walked = 0.0f;
};

class CBurstRecorder : public CSimpleParticleManager {
public:
    // Nothing is launched: the call becomes one line of text, such as "dust at TPoint(1,2,3) yaw
    // 0.5 x1", and true tells the caller that it succeeded.
    bool launchParticles(const std::string& name, const CSpatialElem& placement, float amount) override
    {
        std::ostringstream text;
        text << name << " at " << placement.get_position().to_net_code() << " yaw " << placement.get_yaw() << " x"
             << amount;
        bursts.push_back(text.str());
        return true;
    }
    std::vector<std::string> bursts;
};

// Folds both results of writeLua into one string to compare. When it returns false, whatever it
// may have written is dropped.
std::string saved(const CTimedAction& action)
{
    std::ostringstream out;
    return action.writeLua(out) ? out.str() : "(not saved)";
}

class ParticleActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        particles.addCore(std::make_unique<CCountingDefinition>("smoke"));
        // The switch is static and so shared by all tests. It is set here and again in TearDown,
        // so a test that stops while it is off cannot hold up the next one.
        CParticleManager::timedEffectsAdvance = true;
    }
    void TearDown() override { CParticleManager::timedEffectsAdvance = true; }

    // The sequencer deletes the action when it ends, so the returned pointer is good only until
    // then. The delay is 0, and a duration of 0 makes the action endless.
    CTimedParticles* launch(float trackerLength, float duration)
    {
        auto* action = new CTimedParticles("smoke", new CWalkTracker(trackerLength), &particles);
        sequencer.addAction(action, duration, 0.0f);
        return action;
    }
    // Dereferences the instance without a check, so it must not be used on an action whose system
    // is missing, where get_particle_instance() is null.
    static CCountingParticles& counting(CTimedParticles& action)
    {
        return static_cast<CCountingParticles&>(*action.get_particle_instance());
    }

    // Declared before the sequencer and therefore destroyed after it: actions still waiting there
    // at the end of a test hold instances made by this manager.
    CParticleManager particles;
    CSequencer sequencer;
    CWarningRecorder warnings;
};

TEST_F(ParticleActionsTest, ParticlesFollowTheirTrackerAndEndWhenTheLastParticleDies)
{
    CTimedParticles* action = launch(1.0f, 0.0f);
    CCountingParticles& smoke = counting(*action);
    EXPECT_TRUE(smoke.isRegistered());
    EXPECT_EQ(smoke.getSystemName(), "smoke");
    // No update has run yet, so a y of 1 can only come from the tracker being applied while the
    // action was made or added.
    EXPECT_EQ(smoke.get_position().y, 1.0f) << "placed by the tracker at once";
    EXPECT_TRUE(action->isEndless());

    sequencer.update(0.5f);
    EXPECT_FLOAT_EQ(smoke.get_position().x, 0.5f);
    EXPECT_FALSE(smoke.killed);
    sequencer.update(0.5f);
    EXPECT_TRUE(smoke.killed) << "the tracker is done: the emitters stop";
    EXPECT_EQ(sequencer.getActionCount(), 1u) << "living particles finish";
    // The step that killed the emitters already took 0.5 of the 0.75 seconds of life, and this one
    // takes the rest. The action and its instance are deleted here, so `action` and `smoke` must
    // not be used below.
    sequencer.update(0.25f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
    EXPECT_TRUE(particles.getPlainTable().at("smoke").empty()) << "the deleted instance left the manager";
}

TEST_F(ParticleActionsTest, DurationStopsEmittersAndSwitchingParticlesOffHoldsThem)
{
    // A tracker of 100 seconds cannot finish within this test, which leaves the duration of 2 as
    // the one thing that can stop the emitters.
    CTimedParticles* action = launch(100.0f, 2.0f);
    CCountingParticles& smoke = counting(*action);
    // The killing step takes 1 of these 2 seconds. The 5 seconds with the switch off would use up
    // the rest if they counted; since they do not, the last step of 1 brings life to 0.
    smoke.life = 2.0f;
    sequencer.update(1.0f);
    EXPECT_FALSE(smoke.killed);
    sequencer.update(1.0f);
    EXPECT_TRUE(smoke.killed) << "progress reached 1";
    CParticleManager::timedEffectsAdvance = false;
    const int updates = smoke.updates;
    sequencer.update(5.0f);
    EXPECT_EQ(sequencer.getActionCount(), 1u) << "not advanced, never done";
    EXPECT_EQ(smoke.updates, updates);
    CParticleManager::timedEffectsAdvance = true;
    sequencer.update(1.0f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(ParticleActionsTest, EffectsOfAnElementPauseWhileItIsHidden)
{
    CSpatialElem owner;
    CTimedParticles* action = launch(100.0f, 0.0f);
    action->setOwnerElement(&owner);
    CCountingParticles& smoke = counting(*action);
    // An action tied to an owner element refuses to be saved, although the same action without an
    // owner is written out in full.
    EXPECT_EQ(saved(*action), "(not saved)");

    owner.setVisible(false);
    sequencer.update(0.5f);
    // Hiding takes the instance out of the manager but keeps the object, so the reference stays
    // usable and the same instance comes back later.
    EXPECT_FALSE(smoke.isRegistered());
    EXPECT_EQ(smoke.updates, 0);
    EXPECT_EQ(smoke.get_position().x, 0.0f) << "not tracked while paused";
    owner.setVisible(true);
    sequencer.update(0.5f);
    EXPECT_TRUE(smoke.isRegistered());
    EXPECT_EQ(smoke.updates, 1);
    // One entry shows that the instance was registered again once, with no second copy left from
    // before the pause.
    EXPECT_EQ(particles.getPlainTable().at("smoke").size(), 1u);
}

TEST_F(ParticleActionsTest, MissingSystemIsReportedAndEndsAtTheFirstUpdate)
{
    auto* action = new CTimedParticles("no_such_smoke", new CWalkTracker(1.0f), &particles);
    EXPECT_EQ(action->get_particle_instance(), nullptr);
    EXPECT_TRUE(warnings.any("Particle systems 'no_such_smoke' is missing"));
    EXPECT_EQ(saved(*action), "(not saved)");
    // With particles a duration of 0 would run without end. Without an instance there is nothing
    // to wait for, so the first update ends the action.
    sequencer.addAction(action, 0.0f, 0.0f);
    sequencer.update(0.1f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(ParticleActionsTest, ParticlesAreSavedWithTheirTrackerAndPlacement)
{
    CTimedParticles* action = launch(3.0f, 0.0f);
    sequencer.update(0.5f);
    // The direction was not set, so no line is written for it, while the scale is written even at
    // 1. The text ends in the bare variable name, so that a call such as attach can be put right
    // behind it.
    EXPECT_EQ(saved(*action), "local tmp_particles = new_timed_particles( \"smoke\", new_walk_tracker( 3 ) );\n"
                              "tmp_particles:get_particle_instance( ):set_position( TPoint(0.5,1,0) );\n"
                              "tmp_particles:get_particle_instance( ):set_scale( 1 );\n"
                              "tmp_particles");
    action->get_particle_instance()->set_direction(TPoint(0, 0, 1));
    action->get_particle_instance()->set_scale(2.5f);
    EXPECT_NE(saved(*action).find("tmp_particles:get_particle_instance( ):set_direction( TPoint(0,0,1) );\n"
                                  "tmp_particles:get_particle_instance( ):set_scale( 2.5 );\n"),
              std::string::npos);
    action->disable_sequencer_save();
    EXPECT_EQ(saved(*action), "(not saved)");
}

TEST_F(ParticleActionsTest, ReloadingParticlesRemovesEveryParticleKindAtOnce)
{
    launch(1.0f, 0.0f);
    sequencer.addAction(new CTimedSimpleParticles("dust", CSpatialElem(), &particles.getSimpleParticles()), 1.0f, 0.0f);
    std::vector<std::unique_ptr<CParticleInstance>> left;
    left.emplace_back(particles.createInstance("smoke", false));
    sequencer.addAction(new CTimedCollectorParticles(std::move(left)), 0.0f, 0.0f);
    // Its delay of 5 is still running after the update of 0.1, so the removal below has to reach a
    // waiting action as well as the started ones.
    sequencer.addAction(new CTimedCollectorParticles({}), 0.0f, 5.0f);
    sequencer.update(0.1f);
    // A reason that is off by one matches none of the four, which shows that the next call removes
    // them for their reason and not because of the -1.
    sequencer.removeActionsMatching(CTimedAction::REMOVE_PARTICLES_RELOADED + 1, -1);
    EXPECT_EQ(sequencer.getActionCount(), 4u);
    sequencer.removeActionsMatching(CTimedAction::REMOVE_PARTICLES_RELOADED, -1);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(ParticleActionsTest, CollectedInstancesRunAndDrawUntilAllAreDone)
{
    std::vector<std::unique_ptr<CParticleInstance>> left;
    for (float life : {0.2f, 0.6f}) {
        auto* instance = static_cast<CCountingParticles*>(particles.createInstance("smoke", false));
        // Killed up front, since life does not run down before that and the collector would then
        // never finish.
        instance->kill();
        instance->life = life;
        left.emplace_back(instance);
    }
    // These refer to the instances themselves, not to the vector's slots, so they stay valid when
    // the vector is moved into the collector.
    auto& first = static_cast<CCountingParticles&>(*left[0]);
    auto& second = static_cast<CCountingParticles&>(*left[1]);
    auto* collector = new CTimedCollectorParticles(std::move(left));
    EXPECT_EQ(saved(*collector), "--CTimedCollectorParticles");
    sequencer.addAction(collector, 0.0f, 0.0f);
    TRenderContext context;
    // After 0.4 seconds the first has -0.2 left and the second 0.2. The finished one is kept until
    // the other is done too, which is why both can still be read here; the next step ends the
    // collector and both instances with it.
    sequencer.update(0.4f);
    sequencer.render(context, CTimedAction::SPACE_POSTFX);
    EXPECT_EQ(first.renders + second.renders, 2);
    EXPECT_EQ(sequencer.getActionCount(), 1u) << "one still has particles";
    sequencer.update(0.4f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(ParticleActionsTest, SimpleBurstIsLaunchedWhereTheElementWasWhenTimeIsUp)
{
    CBurstRecorder bursts;
    auto element = std::make_unique<CSpatialElem>();
    element->set_position(TPoint(1, 2, 3));
    element->set_yaw(0.5f);
    auto* action = new CTimedSimpleParticles("dust", *element, &bursts);
    // Deleting the element before the launch proves that the action works from a copy of the
    // placement taken when it was made.
    element.reset();
    EXPECT_EQ(saved(*action), "(not saved)");
    sequencer.addAction(action, 1.0f, 0.0f);
    sequencer.update(0.5f);
    EXPECT_TRUE(bursts.bursts.empty());
    sequencer.update(0.6f);
    ASSERT_EQ(bursts.bursts.size(), 1u);
    EXPECT_EQ(bursts.bursts[0], "dust at TPoint(1,2,3) yaw 0.5 x1");
}

TEST_F(ParticleActionsTest, ReleasedRegistryLetsGoOfItsInstancesAndCores)
{
    // The test owns both instances while the manager merely lists the first, so releaseAll() has
    // to detach them without deleting them. The second is not registered, yet its core pointer
    // must be cleared as well.
    std::unique_ptr<CParticleInstance> shown(particles.createInstance("smoke", true));
    std::unique_ptr<CParticleInstance> hidden(particles.createInstance("smoke", false));
    EXPECT_TRUE(shown->isRegistered());
    EXPECT_FALSE(hidden->isRegistered());
    particles.releaseAll();
    EXPECT_FALSE(shown->isRegistered());
    EXPECT_EQ(shown->getCore(), nullptr) << "no instance keeps a deleted core";
    EXPECT_EQ(hidden->getCore(), nullptr);
    EXPECT_EQ(particles.getCore("smoke"), nullptr);
    EXPECT_EQ(particles.createInstance("smoke", true), nullptr);
}

} // namespace
