// Instances: timed emission into their pools, the owner's placement and
// direction, extra systems, and what is left of them when their core goes.

#include <gtest/gtest.h>

#include <memory>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleTestSupport.h"

namespace {

// Steps the float clock exactly (binary fractions), so milliseconds truncate
// where the test expects.
constexpr float kFirstStep = 0.0078125f;

// Ties a core to the one instance made from it. The core is declared first, so the instance is
// destroyed before the core it came from; a test that wants the other order resets the core
// itself.
class ParticleInstanceTest : public ::testing::Test {
protected:
    // The core must outlive this call because the instance stays bound to it, so both are kept in
    // the fixture. newInstance() hands over a raw pointer that the fixture then owns.
    CParticleInstance& make(const std::string& groups)
    {
        core = coreFromText("test", fileText(groups));
        instance.reset(core->newInstance());
        return *instance;
    }
    // Neither index is checked here, so callers must stay within the groups and counts they passed
    // to make().
    const TParticle& slot(int group, int index) const
    {
        return instance->getEmitters()[size_t(group)].pool[size_t(index)];
    }

    std::unique_ptr<CParticleSystemCore> core;
    std::unique_ptr<CParticleInstance> instance;
};

TEST_F(ParticleInstanceTest, BindingBuildsOneEmitterPerGroupFromItsDefinition)
{
    // The two groups differ on purpose: cicly="0" must leave the first emitter idle, while the
    // second, without the attribute, generates.
    CParticleInstance& p =
        make(groupText("count=\"3\" initial_pos=\"1 2 3\" direction=\"0 0 5\" cicly=\"0\"") + groupText("count=\"2\""));
    ASSERT_EQ(p.getEmitters().size(), 2u);
    EXPECT_EQ(p.getSystemName(), "test");
    const TParticleEmitter& first = p.getEmitters()[0];
    EXPECT_EQ(first.pool.size(), 3u);
    EXPECT_EQ(first.position.to_net_code(), "TPoint(1,2,3)");
    EXPECT_EQ(first.pool[2].origin.to_net_code(), "TPoint(1,2,3)");
    // "0 0 5" comes out as a unit vector, so a direction's length in the file does not influence
    // speed.
    EXPECT_EQ(first.direction.to_net_code(), "TPoint(0,0,1)");
    EXPECT_FALSE(first.generating);
    EXPECT_TRUE(p.getEmitters()[1].generating);
    EXPECT_EQ(core->getInstanceCount(), 1u);
}

TEST_F(ParticleInstanceTest, LongFrameEmitsOneSlotPerIntervalEachCaughtUpByItsDelay)
{
    // random="100" is the emission interval in milliseconds. The life of 5000 ms is far longer
    // than the 883 ms stepped here, so no slot dies and is filled again during the test.
    make(groupText("count=\"10\" random=\"100\" life=\"5000\" direction=\"1 0 0\""));
    instance->update(kFirstStep);
    EXPECT_FALSE(slot(0, 0).alive) << "nothing before the start time has passed";
    // This frame is five intervals long, yet it fills slot 0 alone: intervals are counted from the
    // first emission, not from the start of the frame.
    instance->update(0.5f);
    EXPECT_TRUE(slot(0, 0).alive);
    EXPECT_FALSE(slot(0, 1).alive) << "one interval has not passed since";
    instance->update(0.375f);
    // 375 ms: three intervals, into slots 1 to 3; slots visited after their
    // emission move at once with their delay added.
    EXPECT_FLOAT_EQ(slot(0, 0).position.x, 0.375f);
    EXPECT_FLOAT_EQ(slot(0, 1).position.x, 0.0f);
    // With a speed of 1, the frame of 0.375 s and a delay of 0.1 s give 0.475. The next slot has a
    // delay of 0.2 s and reaches 0.575.
    EXPECT_FLOAT_EQ(slot(0, 2).position.x, 0.475f);
    EXPECT_FLOAT_EQ(slot(0, 3).position.x, 0.575f);
    EXPECT_FALSE(slot(0, 4).alive);
}

TEST_F(ParticleInstanceTest, KilledInstanceFinishesOnceItsParticlesAreGone)
{
    // The particles are emitted in the second update at age 0. They are 62.5 ms old after the
    // third and 125 ms after the fourth, past their life of 100 ms.
    make(groupText("count=\"2\" life=\"100\""));
    EXPECT_TRUE(instance->update(kFirstStep));
    EXPECT_TRUE(instance->update(0.0625f));
    EXPECT_TRUE(slot(0, 0).alive && slot(0, 1).alive) << "random 0: every free slot visited emits";
    // Must come before the particles expire: without it the emitter would go on filling the free
    // slots and the instance would not finish.
    instance->kill();
    EXPECT_TRUE(instance->update(0.0625f));
    EXPECT_FALSE(instance->update(0.0625f)) << "all lived, none pending";
}

TEST_F(ParticleInstanceTest, TimeFactorAgesParticlesFaster)
{
    make(groupText("count=\"1\" life=\"1000\""));
    instance->set_scale_time(2.0f);
    instance->update(kFirstStep);
    instance->update(0.0625f);
    // The particle was emitted at age 0 by the update before, so this step alone ages it: 0.0625 s
    // times 2 is 0.125 s.
    instance->update(0.0625f);
    EXPECT_FLOAT_EQ(slot(0, 0).age, 0.125f);
}

TEST_F(ParticleInstanceTest, DirectionReachesTheGroupsThatFollowIt)
{
    // The three groups cover the modes: 0 keeps its own direction, 1 takes the instance's, and 2
    // takes the opposite one.
    make(groupText("change_direction=\"0\" direction=\"1 0 0\"") + groupText("change_direction=\"1\"") +
         groupText("change_direction=\"2\""));
    instance->set_direction(TPoint(0, 0, 2));
    EXPECT_TRUE(instance->hasDirection());
    EXPECT_EQ(instance->getDirection().to_net_code(), "TPoint(0,0,1)");
    EXPECT_EQ(instance->getEmitters()[0].direction.to_net_code(), "TPoint(1,0,0)");
    EXPECT_EQ(instance->getEmitters()[1].direction.to_net_code(), "TPoint(0,0,1)");
    // Each component is negated, zeros included, and the text form shows the sign of a negative
    // zero.
    EXPECT_EQ(instance->getEmitters()[2].direction.to_net_code(), "TPoint(-0,-0,-1)");
    // A zero vector has no length to divide by, so it must stay zero instead of turning into NaN.
    instance->set_direction(TPoint());
    EXPECT_EQ(instance->getEmitters()[1].direction.to_net_code(), "TPoint(0,0,0)");
}

TEST_F(ParticleInstanceTest, ExtraSystemsGrowEveryPoolAndOnlyTheFirstFollowsThePosition)
{
    make(groupText("count=\"5\" link_move=\"1\" life=\"1000\"") + groupText("count=\"2\""));
    // The return value is the number of systems now held, counting the original one. The pools
    // grow by whole systems, so three of them give 3 * 5 = 15 and 3 * 2 = 6 slots.
    EXPECT_EQ(instance->add_system_particle(TPoint(9, 0, 0)), 2);
    EXPECT_EQ(instance->add_system_particle(TPoint(9, 0, 0)), 3);
    EXPECT_EQ(instance->getEmitters()[0].pool.size(), 15u);
    EXPECT_EQ(instance->getEmitters()[1].pool.size(), 6u);
    instance->update(kFirstStep);
    instance->update(0.0625f);
    // Slots 0 to 4 belong to the first system and 5 to 9 to the second, so slot 5 is the first one
    // with the origin (9, 0, 0).
    ASSERT_TRUE(slot(0, 0).alive && slot(0, 5).alive);
    EXPECT_EQ(slot(0, 5).position.x, 9.0f) << "a link_move slot starts at its system's origin";
    instance->set_position(TPoint(0, 1, 0));
    EXPECT_EQ(slot(0, 0).position.y, 1.0f) << "moved with the instance";
    EXPECT_EQ(slot(0, 5).position.y, 0.0f) << "the second system stays";
    EXPECT_EQ(instance->getEmitters()[1].position.y, 1.0f) << "other groups move their emitter";
}

TEST_F(ParticleInstanceTest, ExtraSystemOfAGroupWithoutParticlesAddsNothing)
{
    // One empty group is enough to refuse the whole call, so the pool of the other group must keep
    // its 4 slots as well.
    make(groupText("count=\"0\"") + groupText("count=\"4\""));
    CWarningRecorder warnings;
    EXPECT_EQ(instance->add_system_particle(TPoint()), 0);
    EXPECT_TRUE(warnings.any("add_system_particle adds nothing"));
    EXPECT_EQ(instance->getEmitters()[1].pool.size(), 4u);
}

TEST_F(ParticleInstanceTest, ExtraSystemsStopAtTheInstanceBound)
{
    make(groupText("count=\"4096\""));
    CWarningRecorder warnings;
    int systems = 0;
    // Forty calls are more than the bound allows. A refused call still returns the number of
    // systems held, so the result of the last call can be compared with the limit.
    for (int call = 0; call < 40; ++call)
        systems = instance->add_system_particle(TPoint());
    EXPECT_EQ(systems, CParticleInstance::kMaxSlots / 4096);
    EXPECT_TRUE(warnings.any("would hold more than"));
}

TEST_F(ParticleInstanceTest, InstanceWhoseCoreIsGoneIsFinishedAndDrawsNothing)
{
    make(groupText("count=\"3\""));
    instance->update(kFirstStep);
    // The core goes first while the instance lives on. It must unbind the instance, since each
    // call below would otherwise reach into freed memory.
    core.reset();
    EXPECT_EQ(instance->getCore(), nullptr);
    EXPECT_TRUE(instance->getEmitters().empty());
    EXPECT_FALSE(instance->update(0.1f));
    TRenderContext context;
    instance->render(context);
    instance->set_position(TPoint(1, 1, 1));
    EXPECT_EQ(instance->add_system_particle(TPoint()), 0);
}

TEST_F(ParticleInstanceTest, CoreWithoutGroupsNeverFinishes)
{
    // With no groups there is nothing that could run out, so even a full second leaves update()
    // returning true.
    make("");
    EXPECT_TRUE(instance->update(1.0f));
}

} // namespace
