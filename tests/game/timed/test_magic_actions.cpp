// Spells as scripts cast them: the killing particle system that the timed
// magic owns launches its particles through a Lua start function, the magic
// decides which of the units they touch are hit (queued calls of the hit
// function), removal codes cut it short, and its saved text brings it back.

#include <gtest/gtest.h>

#include <luabind/luabind.hpp>
#include "scripting/ScriptHolder.h"

#include <cmath>
#include <sstream>
#include <string>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/math/BoundingVol.h"
#include "engine/support/XMLParser.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/waypoints/PolygonShape.h"
#include "game/script/ObjectWatchRegistry.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/timed/TimedMagic.h"
#include "game/timed/test_game_fixtures.h"
#include "models/particles/KillingParticleSystem.h"
#include "models/particles/ShockWave.h"
#include "net/NetSession.h"
#include "scripting/LuaBindings.h"

namespace {

// `burst` launches the particles asked for at the centre, running along +z
// at `speed` with damage radius 0.5; `hit` is the hit function.
const char kSpellScript[] = R"(
launched = 0
speed = 1
function burst( kps )
  for i = 1, kps:get_particles_to_launch() do
    local p = CKillingParticle()
    p:set_position( kps:get_center() )
    p:set_yaw( 0 )
    p.velocity = speed
    p.damage_radius = 0.5
    kps:add_particle( p )
    launched = launched + 1
  end
end
function hit( unit, kps, index ) end
)";

// Each test gets a fresh game with the Lua bindings, a test state on the stack, a unit grid and
// two units, the caster (5) and a possible victim (7). Nothing runs by itself: time passes only
// when a test updates the sequencer.
class MagicActionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGame::createInstance();
        game = CGame::instance();
        game->init(nullptr);
        register_lua_bindings(scripter().getState());
        game->getStateStack().push(new CSequencerTestState("sequencer_test"));
        game->getStateStack().update(context);
        // The grid needs its bounds before place() can add units; it covers -50 to 50 in x and z.
        armies().getUnitGrid().init(TPoint(-50, 0, -50), TPoint(50, 5, 50), 10);
        for (CTestUnit* unit : {&owner, &target}) {
            unit->setRadius(0.5f);
            // Registering makes the units known under their ids, which get_unit_by_id in the
            // scripts relies on. They enter the unit grid only through place().
            armies().setUnit(unit->get_net_id(), unit);
        }
        // This also sets launched to 0 and speed to 1, so running the same script again later
        // restores the defaults.
        run(kSpellScript);
    }
    // The units are members of the fixture, so they outlive the game that holds pointers to them.
    void TearDown() override { CGame::destroyInstance(); }

    CScripter& scripter() { return *game->getScripter(); }
    CSequencer& sequencer() { return *game->getSequencer(); }
    CArmyManager& armies() { return *CArmyManager::current(); }
    // A failed assertion returns from this helper only; the calling test is marked as failed but
    // goes on.
    void run(const std::string& code) { ASSERT_TRUE(scripter().runString(code, "test")) << code; }
    void place(CTestUnit& unit, const TPoint& where)
    {
        // The position comes first, because the grid is handed just the unit and files it by where
        // it stands.
        unit.set_position(where);
        armies().getUnitGrid().add(unit);
    }
    // The hit calls queued so far for the unit, then the queue emptied.
    int hitsOf(const CUnitInstance& unit, int* otherHits = nullptr)
    {
        // Hits are recognised by the text of the queued call, for unit 7 the prefix
        // "hit(get_unit_by_id(7),". Any other queued call is added to otherHits, which is not
        // reset here, so a caller can sum it over several steps.
        int count = 0;
        const std::string call = "hit(" + unit.to_net_code() + ",";
        for (const auto& queued : scripter().getQueue()) {
            if (queued.code.compare(0, call.size(), call) == 0)
                ++count;
            else if (otherHits)
                ++*otherHits;
        }
        // Emptying the queue keeps a hit from being counted again after the next step. The queued
        // calls are dropped without being run.
        scripter().clearQueue();
        return count;
    }
    CTimedMagic* cast(int kind, const TPoint& centre, float duration)
    {
        // Adding the action runs the start function at once, so the globals that burst reads must
        // be set before this call. The sequencer takes over the magic: the returned pointer is
        // good only until the action is removed or the sequencer cleared.
        auto* magic = new CTimedMagic(kind, centre, 40.0f, &owner, "burst", "hit");
        sequencer().addAction(magic, duration, 0.0f);
        return magic;
    }
    std::string status()
    {
        std::ostringstream out;
        sequencer().writeStatus(out);
        return out.str();
    }

    CGame* game = nullptr;
    TRenderContext context;
    CTestUnit owner{5};
    CTestUnit target{7};
};

// An obstacle over the whole grid that holds every step it meets back to
// `kept` of its length along the way it went.
class CHoldingShape : public CCollisionShape {
public:
    // The kind is a parameter so that the same shape can pose as an obstacle, a volume or an item.
    explicit CHoldingShape(float kept, int kind = COLLISION_SHAPE_POLYGON) : kept(kept), kind(kind) {}
    bool containsPoint(const TPoint&, float) const override { return true; }
    bool pushOut(CSpatialElem& element) override
    {
        // With kept at 0.9, a step from z = 0 to 0.5 is cut to 0.45. The answer is true even when
        // kept is 1 and the step keeps its full length, so a caller cannot take it as proof that
        // the step was shortened.
        const TPoint start = element.getPreviousPosition();
        element.setClippedPosition(start + (element.get_position() - start) * kept);
        return true;
    }
    void getBox(CVolAABBox& box) const override
    {
        // The box spans the whole grid, so the shape is met wherever a particle goes.
        box.addPoint(TPoint(-50, -1, -50));
        box.addPoint(TPoint(50, 1, 50));
    }
    const std::string& getName() const override { return name; }
    int getShapeKind() const override { return kind; }

private:
    float kept;
    int kind;
    std::string name = "holding";
};

} // namespace

TEST(ShockWave, DamageFallsFromTheInnerRadiusToNothingAtTheOuterOne)
{
    // Inner radius 2, outer radius 10, full damage 50.
    CShockWave wave(TPoint(1, 0, 1), 2.0f, 10.0f, 50.0f, nullptr);
    EXPECT_EQ(wave.getCurrentRadius(), 0.0f);
    EXPECT_EQ(wave.get_damage(), 0.0f) << "nothing before the first update";
    // The radius is the progress times the outer radius. Up to the inner radius the damage is
    // full, then it falls in a straight line: at 0.6 the radius is 6, and (10 - 6) / (10 - 2) x 50
    // = 25.
    const struct {
        float progress, radius, damage;
    } cases[] = {{0.1f, 1.0f, 50.0f}, {0.2f, 2.0f, 50.0f}, {0.6f, 6.0f, 25.0f}, {1.0f, 10.0f, 0.0f}};
    for (const auto& c : cases) {
        wave.update(c.progress);
        EXPECT_FLOAT_EQ(wave.getCurrentRadius(), c.radius) << c.progress;
        EXPECT_FLOAT_EQ(wave.get_damage(), c.damage) << c.progress;
    }
    // With both radii at 0 the straight-line formula would come to 0 / 0. The wave must give no
    // damage instead, while its maximum can still be read.
    CShockWave magicWave(TPoint(), 0.0f, 0.0f, 50.0f, nullptr);
    magicWave.update(0.5f);
    EXPECT_EQ(magicWave.get_damage(), 0.0f);
    EXPECT_EQ(magicWave.getMaximumDamage(), 50.0f);
}

TEST_F(MagicActionsTest, TheRandomSequenceIsTheSameOnEveryMachineAndSurvivesTheInternalState)
{
    CKillingParticleSystem system;
    // The values are written out because server, clients and saved games must all draw the same
    // numbers. A change to the generator or its starting state fails here.
    const float expected[] = {0.142222f, 0.284444f, 0.568889f, 0.167105f};
    for (float value : expected)
        EXPECT_NEAR(system.get_rand(), value, 1e-6f);
    CKillingParticleSystem copy;
    // The copy takes over the state after four draws, so both systems must agree on the fifth.
    copy.setInternalState(system.getRandomState(), 0.0f, 0.0f);
    EXPECT_EQ(copy.get_rand(), system.get_rand());
}

TEST_F(MagicActionsTest, ParticlesRunFromTheCentreAndHitAUnitOnceButNeverTheOwner)
{
    // The owner stands at the very centre, so the particles touch it from the start and only the
    // rule that spares it keeps the count of other calls at 0.
    place(owner, TPoint(0, 0, 0));
    place(target, TPoint(0, 0, 2));
    CTimedMagic* magic = cast(2, TPoint(0, 0, 0), 10.0f);
    CKillingParticleSystem* kps = magic->get_kps();
    EXPECT_EQ(scripter().evaluate("return launched", "test"), "2") << "the start function ran at once";
    EXPECT_EQ(game->getKillingParticleSystem(magic->getSystemId()), kps);

    int hits = 0;
    int others = 0;
    // Eight steps of 0.5 s at speed 1 bring the particles to z = 4. They touch the target at z =
    // 1.5, 2 and 2.5, where the distance is below 0.5 + 0.5. Kind 2 launches two particles on the
    // same course, yet one hit is expected, so the memory of hit units belongs to the system and
    // not to a particle.
    for (int step = 0; step < 8; ++step) {
        sequencer().update(0.5f);
        // The hits are collected after each step, because hitsOf() empties the queue.
        hits += hitsOf(target, &others);
    }
    EXPECT_FLOAT_EQ(kps->getParticles()[0].get_position().z, 4.0f);
    EXPECT_EQ(hits, 1) << "touched for three steps, hit in the first";
    EXPECT_EQ(others, 0) << "the owner stood in the way and is spared";
}

TEST_F(MagicActionsTest, TheUnitsHitAreForgottenAtTheResetIntervalOrNeverKeptWhenTheOwnerIsHurtToo)
{
    // Twelve steps of 0.25 s make 3 seconds. With interval 0 the target stays remembered and is
    // hit once; with 1 it is forgotten each second and hit three times. When the owner is hurt too
    // nobody is remembered, so both units are hit in all twelve steps.
    const struct {
        float interval;
        bool affectOwner;
        int targetHits;
        int ownerHits;
    } cases[] = {{0.0f, false, 1, 0}, {1.0f, false, 3, 0}, {0.0f, true, 12, 12}};
    place(target, TPoint(0, 0, 0));
    // At 0.6 the owner is within the reach of 0.5 + 0.5 of the resting particle, so its count
    // depends on the flag alone.
    place(owner, TPoint(0, 0, 0.6f));
    run("speed = 0");
    for (const auto& c : cases) {
        // The wrapper keeps the former burst in a local and calls it after setting the flag, so
        // the flag is in force before the first particle is added.
        run(std::string("affect_owner = ") + (c.affectOwner ? "true" : "false") +
            "\nlocal plain = burst\n"
            "function burst( kps ) kps:set_affect_to_owner( affect_owner ) plain( kps ) end");
        CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 5.0f);
        magic->set_reset_units_hitted_interval(c.interval);
        int targetHits = 0;
        int ownerHits = 0;
        for (int step = 0; step < 12; ++step) {
            sequencer().update(0.25f);
            targetHits += hitsOf(target, &ownerHits);
        }
        EXPECT_EQ(targetHits, c.targetHits) << c.interval << " " << c.affectOwner;
        EXPECT_EQ(ownerHits, c.ownerHits) << c.interval << " " << c.affectOwner;
        // The old magic has 2 of its 5 seconds left and would add its hits to the next case.
        sequencer().clear();
        // This puts the plain burst back, so the next wrapper does not wrap the last one. It also
        // resets speed to 1, which is why speed is set to 0 again below.
        run(kSpellScript);
        run("speed = 0");
    }
}

TEST_F(MagicActionsTest, ACutSpellStopsLaunchingAndEndsWithItsLastParticle)
{
    place(owner, TPoint(20, 0, 20));
    CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 30.0f);
    // One particle comes from the cast itself and one more from each generation, so launched is 2
    // after half a second.
    magic->set_generate_particles(1, 0.5f);
    sequencer().update(0.5f);
    EXPECT_EQ(scripter().evaluate("return launched", "test"), "2") << "a generation every half second";

    // A cut is addressed by the net id of the caster: with 7 it passes this spell by, with 5 it
    // takes effect.
    sequencer().removeActionsMatching(CTimedAction::REMOVE_SPELL_CUT, target.get_net_id());
    EXPECT_FALSE(magic->isGenerationStopped()) << "another unit's spell was cut";
    sequencer().removeActionsMatching(CTimedAction::REMOVE_SPELL_CUT, owner.get_net_id());
    EXPECT_TRUE(magic->isGenerationStopped());
    EXPECT_EQ(magic->get_kps()->getGenerationCount(), 0);
    // A full second spans two generation intervals, so a spell still generating would have raised
    // the count to 4.
    sequencer().update(1.0f);
    EXPECT_EQ(scripter().evaluate("return launched", "test"), "2");
    EXPECT_EQ(sequencer().getActionCount(), 1u) << "its particles still fly";

    // Both particles are deleted long before the 30 seconds are up, so the magic can end here only
    // because generation is stopped and nothing is left flying.
    run("local kps = get_kps_by_id(0) kps:del_particle( 0 ) kps:del_particle( 1 )");
    sequencer().update(0.1f);
    EXPECT_EQ(sequencer().getActionCount(), 0u);

    // A spell that cannot be cancelled goes on launching.
    run("local plain = burst\nfunction burst( kps ) kps:set_cancellable( false ) plain( kps ) end");
    // The start function runs inside cast(), so the spell is already marked when the cut arrives.
    magic = cast(1, TPoint(0, 0, 0), 30.0f);
    sequencer().removeActionsMatching(CTimedAction::REMOVE_SPELL_CUT, owner.get_net_id());
    EXPECT_FALSE(magic->isGenerationStopped());
}

TEST_F(MagicActionsTest, RemovalsFinishTheSystemOrTheWholeMagic)
{
    CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 30.0f);
    const int id = magic->getSystemId();
    // An id that matches no system must leave this one alone.
    sequencer().removeActionsMatching(CTimedAction::REMOVE_KILLING_SYSTEM, id + 1);
    EXPECT_NE(magic->get_kps(), nullptr);
    sequencer().removeActionsMatching(CTimedAction::REMOVE_KILLING_SYSTEM, id);
    EXPECT_EQ(game->getKillingParticleSystem(id), nullptr) << "finished and deleted";
    EXPECT_EQ(sequencer().getActionCount(), 1u);
    // Removing the system does not take the action out of the sequencer. The magic notices at its
    // next update that its system is gone, and ends then.
    sequencer().update(0.1f);
    EXPECT_EQ(sequencer().getActionCount(), 0u) << "gone at its next update";

    // These two codes remove the magic itself, so no update is needed before the counts are
    // checked. The systems must go with it.
    for (int code : {CTimedAction::REMOVE_PARTICLES_RELOADED, CTimedAction::REMOVE_LEVEL_LOGIC}) {
        cast(1, TPoint(0, 0, 0), 30.0f);
        sequencer().removeActionsMatching(code, -1);
        EXPECT_EQ(sequencer().getActionCount(), 0u) << code;
        EXPECT_TRUE(game->getKillingParticleSystems().empty()) << code;
    }

    cast(1, TPoint(0, 0, 0), 30.0f);
    // The registry only reports the owner as destroyed; the unit itself is still a member of the
    // fixture.
    game->getObjectWatchRegistry()->notifyDestroyed(&owner);
    sequencer().update(0.1f);
    EXPECT_EQ(sequencer().getActionCount(), 0u) << "the magic ends with its owner";
}

// The magic owns its systems and their particles: once it has ended, what a
// script kept of them is gone.
TEST_F(MagicActionsTest, ScriptValuesOfItsSystemsDieWithTheMagic)
{
    // The values are kept in Lua globals on purpose, so that they are still there after the magic
    // has been removed.
    run("m = new_timed_magic( 1, TPoint(0,0,0), 40, get_unit_by_id(5), 'burst', 'hit' )\n"
        "m:enable_secondary_kps()\n"
        "m:attach( 30 )");
    sequencer().update(0.1f);
    run("k = m:get_kps() s = k:get_secondary_kps() p = k:get_particle_by_id(0)");
    // If p or s were nil, the calls below would fail for the wrong reason, so this is checked
    // first.
    ASSERT_EQ(scripter().evaluate("return p ~= nil and s ~= nil", "test"), "true");
    sequencer().removeActionsMatching(CTimedAction::REMOVE_LEVEL_LOGIC, -1);
    ASSERT_EQ(sequencer().getActionCount(), 0u);
    // The uses cover the magic, its system, the secondary system and a particle, the last both by
    // a method and by a property.
    for (const char* use : {"m:get_kps()", "k:get_id()", "s:get_damage()", "p:get_position()", "p.damage_radius"}) {
        // A new recorder for each use keeps one warning from satisfying the check of the next.
        CWarningRecorder warnings;
        EXPECT_FALSE(scripter().runString(std::string("x = ") + use, "test")) << use;
        EXPECT_TRUE(warnings.any("object no longer exists")) << use;
    }
}

TEST_F(MagicActionsTest, TheSecondarySystemSharesTheWaveAndHitsToo)
{
    place(target, TPoint(0, 0, 0));
    run("speed = 0");
    // Kind 0 launches nothing, so any hit must come from the single still particle that is put
    // into the secondary system by hand.
    run("m = new_timed_magic( 0, TPoint(0,0,0), 40, get_unit_by_id(5), 'burst', 'hit' )\n"
        "m:enable_secondary_kps()\n"
        "local still = CKillingParticle()\n"
        "still.velocity = 0\n"
        "still:set_position( TPoint( 3, 0, 0 ) )\n"
        "m:get_kps():get_secondary_kps():add_particle( still )\n"
        "m:attach( 5 )");
    // Ids are given in order: the main system has 0 and the secondary one 1.
    CKillingParticleSystem* secondary = game->getKillingParticleSystem(1);
    ASSERT_NE(secondary, nullptr);
    EXPECT_EQ(scripter().evaluate("return m:get_kps():get_secondary_kps():get_damage()", "test"), "40");
    EXPECT_EQ(scripter().evaluate("return launched", "test"), "0") << "kind 0 launches nothing";
    sequencer().update(0.1f);
    EXPECT_EQ(hitsOf(target), 0) << "3 away, beyond the damage radius";
    // The target is 3 away and has a radius of 0.5. The default damage radius of 1 reaches 1.5,
    // too short; a radius of 3 reaches 3.5.
    run("local p = get_kps_by_id(1):get_particle_by_id(0) p.damage_radius = 3");
    sequencer().update(0.1f);
    // The queue is read directly here, because hitsOf() would empty it before the text of the call
    // could be compared. The call names unit, system and particle index.
    EXPECT_EQ(scripter().getQueue().size(), 1u);
    EXPECT_EQ(scripter().getQueue().front().code, "hit(get_unit_by_id(7),get_kps_by_id(1),0)");
}

TEST_F(MagicActionsTest, TheMagicIsSavedWithItsSystemAndComesBackWithoutLaunchingAgain)
{
    // This burst draws one random number and adds no particle, which makes the saved random state
    // predictable.
    run("function burst( kps ) kps:get_rand() launched = launched + 1 end\n"
        "m = new_timed_magic( 2, TPoint(1,0,2), 40, get_unit_by_id(5), 'burst', 'hit' )\n"
        "m:get_kps():set_speed_change( 1.5, 2 )\n"
        "m:get_kps():disable_collisions()\n"
        "m:set_generate_particles( 3, 0.5 )\n"
        "m:attach( 10 )");
    // A quarter second is shorter than the generation interval of 0.5, so nothing more is launched
    // before saving.
    sequencer().update(0.25f);
    const std::string before = status();
    // The random state fits the one draw: 610839792 / 2^32 is 0.142222, the first value of the
    // sequence. The remaining time is 10 - 0.25 = 9.75. Settings the script left alone, such as
    // the owner flag, have no line.
    EXPECT_EQ(before, "<sequencer_status>\n<lua_code>\nif true then\n"
                      "local temp = new_timed_magic( 2, TPoint(1,0,2), 40, get_unit_by_id(5), \"burst\" , \"hit\", 0 );"
                      "temp:get_kps( ):set_generate_particles(3, 0.5 );"
                      "temp:get_kps( ):set_speed_change(1.5, 2 );"
                      "temp:get_kps( ):disable_collisions( );"
                      "temp:set_internal_state(610839792, 0.25, 0.25 );"
                      "temp:attach( 9.75, 0 );\nend\n</lua_code>\n</sequencer_status>\n");

    // The status text has no XML header of its own, so one is put before it for the reader.
    std::istringstream document(std::string(getXMLHeader()) + before);
    CLuaCodeReader reader;
    ASSERT_TRUE(reader.parse(document, "status"));
    // The original has to go first, or the status would list two magics and could not be compared
    // as a whole.
    sequencer().clear();
    EXPECT_TRUE(game->getKillingParticleSystems().empty());
    run(reader.code);
    EXPECT_EQ(status(), before);
    // The count is still 1 from the first cast: restoring must not call the start function.
    EXPECT_EQ(scripter().evaluate("return launched", "test"), "1") << "the saved particles come with the status";
    ASSERT_NE(game->getKillingParticleSystem(0), nullptr);
    EXPECT_EQ(game->getKillingParticleSystem(0)->getRandomState(), 610839792u);
}

TEST_F(MagicActionsTest, OnAClientTheMagicMirrorsTheServersSystem)
{
    // The session is replaced before the cast, since the cast is where a client must hold back
    // from launching.
    game->setSession(new CClientSession());
    place(target, TPoint(0, 0, 0));
    CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 1.0f);
    EXPECT_EQ(scripter().evaluate("return launched", "test"), "0") << "the server launches";
    EXPECT_TRUE(magic->isEndless());
    CKillingParticleSystem* kps = magic->get_kps();
    // A client launches and hits nothing by itself, so the particle and the hit are put in by
    // hand, as news from the server would do it.
    kps->add_particle(CKillingParticle());
    kps->hitUnit(&target, 0);
    // Two seconds exceed the duration of 1. On a client the magic is endless and goes only after
    // its system has been removed.
    sequencer().update(2.0f);
    EXPECT_EQ(hitsOf(target), 1) << "the server's hit, once";
    EXPECT_EQ(sequencer().getActionCount(), 1u) << "past its time while the system lives";
    sequencer().removeActionsMatching(CTimedAction::REMOVE_KILLING_SYSTEM, magic->getSystemId());
    sequencer().update(0.1f);
    EXPECT_EQ(sequencer().getActionCount(), 0u);
}

TEST_F(MagicActionsTest, EverySlotOfASystemCanBeUsedAndNoMore)
{
    CWarningRecorder warnings;
    // The system is asked for 5 particles but has 32 slots, so the loop of 33 tries exactly one
    // too many.
    CKillingParticleSystem small(5, nullptr, "", "", -1);
    for (int i = 0; i < 33; ++i)
        small.add_particle(CKillingParticle());
    EXPECT_EQ(small.get_alive_particles(), 32);
    EXPECT_EQ(warnings.warnings(), std::vector<std::string>{"Can't create more magic particles"});
    EXPECT_EQ(warnings.notices(), warnings.warnings()) << "a busy moment, for the log only";
}

TEST_F(MagicActionsTest, ParticleCountsFromScriptsAreCutToTheCapWithAWarning)
{
    CWarningRecorder warnings;
    // Counts above 16384 are cut to it, with one warning each. The cap itself is allowed, so the
    // third request below adds no warning.
    CKillingParticleSystem huge(1000000000, nullptr, "", "", -1);
    EXPECT_EQ(huge.get_particles_to_launch(), 16384);
    huge.set_generate_particles(2000000000, 1.0f);
    EXPECT_EQ(huge.getGenerationCount(), 16384);
    huge.set_generate_particles(16384, 1.0f);
    EXPECT_EQ(huge.getGenerationCount(), 16384);
    // The warnings are compared before the loop below, whose last particle finds no free slot.
    EXPECT_EQ(warnings.warnings(),
              (std::vector<std::string>{
                  "CKillingParticleSystem: a launch of 1000000000 particles refused, at most 16384",
                  "CKillingParticleSystem: a generation of 2000000000 particles refused, at most 16384"}));
    for (int i = 0; i < 16385; ++i)
        huge.add_particle(CKillingParticle());
    EXPECT_EQ(huge.get_alive_particles(), 16384);
}

// The random state comes back unsigned from saved games, or signed from a
// script; a number no 32-bit state holds is refused and the state kept.
TEST_F(MagicActionsTest, TheInternalStateTakesOnlyA32BitRandomState)
{
    run("m = new_timed_magic( 2, TPoint(0,0,0), 1, get_unit_by_id(5), 'burst', 'hit' )");
    // The order of the cases matters, because a refused value leaves the state of the case before:
    // 7.9 is cut to 7, and the four refusals after it keep 7. -1 and 4294967295 are the same 32
    // bits. 0/0 and 1/0 give Lua's NaN and infinity.
    struct TCase {
        const char* state;
        uint32_t kept;
        bool refused;
    } cases[] = {
        {"4294967295", 0xFFFFFFFFu, false}, {"-1", 0xFFFFFFFFu, false},     {"7.9", 7u, false},
        {"4294967296", 7u, true},           {"-2147483649", 7u, true},       {"0/0", 7u, true},
        {"1/0", 7u, true},                  {"-2147483648", 0x80000000u, false},
    };
    for (const TCase& c : cases) {
        CWarningRecorder warnings;
        run(std::string("m:set_internal_state( ") + c.state + ", 0, 0 )");
        EXPECT_EQ(scripter().evaluate("return m:get_kps():get_current_time()", "test"), "0") << c.state;
        EXPECT_EQ(game->getKillingParticleSystem(0)->getRandomState(), c.kept) << c.state;
        EXPECT_EQ(warnings.any("is no 32-bit value"), c.refused) << c.state;
    }
}

TEST_F(MagicActionsTest, TheSpeedChangesOnceInTheStepThatCrossesItsTime)
{
    CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 10.0f);
    magic->get_kps()->set_speed_change(1.5f, 2.0f);
    // The step that ends exactly at 1.5 s still runs at speed 1. From then on each half second
    // covers 0.5 x 2 = 1, and the fifth step adds no more than the fourth, so the change is not
    // applied again.
    const float travelled[] = {0.5f, 1.0f, 1.5f, 2.5f, 3.5f};
    for (float z : travelled) {
        sequencer().update(0.5f);
        EXPECT_FLOAT_EQ(magic->get_kps()->getParticles()[0].get_position().z, z);
    }
}

TEST_F(MagicActionsTest, TheServerTellsItsClientsOfTheLaunchTheHitsTheRemovalsAndTheEnd)
{
    place(target, TPoint(0, 0, 0));
    run("speed = 0");
    const std::vector<uint8_t>& sent = game->getSession()->getOutput(CNetSession::kStreamChannel);
    // Whatever the stream already holds is skipped; the reference above keeps showing the output
    // as it grows.
    const size_t start = sent.size();
    CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 10.0f);
    sequencer().update(0.1f);
    magic->get_kps()->del_particle(0);
    sequencer().update(0.1f);
    sequencer().removeActionsMatching(CTimedAction::REMOVE_LEVEL_LOGIC, -1);

    auto int32At = [&](size_t at) {
        // The bytes are little-endian. They are widened to unsigned before the shift, so a high
        // top byte does not overflow a signed int.
        return int32_t(uint32_t(sent[at]) | uint32_t(sent[at + 1]) << 8 | uint32_t(sent[at + 2]) << 16 |
                       uint32_t(sent[at + 3]) << 24);
    };
    std::vector<std::vector<int>> news;
    // A message has 15 bytes: the marker 0x80, three 32-bit numbers and one 16-bit number (1 + 3 x
    // 4 + 2).
    for (size_t at = start; at + 15 <= sent.size(); at += 15) {
        ASSERT_EQ(sent[at], 0x80);
        news.push_back({int32At(at + 1), int32At(at + 5), int32At(at + 9), int16_t(sent[at + 13] | sent[at + 14] << 8)});
    }
    // The messages come in the order of the events: the launch, the hit on unit 7, the removal of
    // particle 0 and the end of the magic. The 16-bit field is -1 where no unit is concerned.
    EXPECT_EQ(news, (std::vector<std::vector<int>>{{1, 0, 1, -1}, {2, 0, 0, 7}, {0, 0, 0, -1}, {3, 0, -1, -1}}));
    // The loop passes over a tail shorter than 15 bytes, so the total length is checked as well.
    EXPECT_EQ(sent.size() - start, 4u * 15u);
}

TEST_F(MagicActionsTest, AMissingStartFunctionIsReportedAndTheMagicGoesOn)
{
    CWarningRecorder warnings;
    // Built by hand because cast() always names an existing start function and an owner; here the
    // owner is null.
    auto* magic = new CTimedMagic(3, TPoint(), 10.0f, nullptr, "no_such_spell", "hit");
    sequencer().addAction(magic, 1.0f, 0.0f);
    // An assertion is used since the next check reads the first warning.
    ASSERT_EQ(warnings.warnings().size(), 1u);
    EXPECT_NE(warnings.warnings()[0].find("no_such_spell(killing_particle_system)"), std::string::npos)
        << warnings.warnings()[0];
    sequencer().update(0.5f);
    EXPECT_EQ(sequencer().getActionCount(), 1u);
    // 0.5 + 0.6 passes the duration of 1, so the magic ends normally although nothing was ever
    // launched.
    sequencer().update(0.6f);
    EXPECT_EQ(sequencer().getActionCount(), 0u) << "over at its time";
}

TEST_F(MagicActionsTest, AParticleDiesAtAWallUnlessTheSystemsCollisionsAreOff)
{
    CCollisionGrid& grid = *game->getCollisionGrid();
    grid.init(TPoint(-50, 0, -50), TPoint(50, 0, 50), 10);
    CPolygonShape wall;
    for (const TPoint& p : {TPoint(-5, 0, 3), TPoint(-5, 0, 4), TPoint(5, 0, 4), TPoint(5, 0, 3)})
        wall.addVertex(p);
    wall.close(true, true);
    grid.add(&wall);
    for (bool collisions : {true, false}) {
        CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 10.0f);
        if (!collisions)
            magic->get_kps()->disable_collisions();
        // Ten steps of 0.4 lead to z = 4. With collisions on, the step from 2.8 to 3.2 meets the
        // wall at 3 and is cut to half its length, which kills the particle.
        for (int step = 0; step < 10; ++step)
            sequencer().update(0.4f);
        if (collisions)
            EXPECT_EQ(magic->get_kps()->get_alive_particles(), 0) << "stopped at z = 3";
        else
            EXPECT_FLOAT_EQ(magic->get_kps()->getParticles()[0].get_position().z, 4.0f) << "through the wall";
        sequencer().clear();
    }
}

TEST_F(MagicActionsTest, ADefaultParticleRunsForwardAndHitsAroundIt)
{
    place(target, TPoint(0, 0, 5.8f));
    // Only the position is set, so course, speed and damage radius are the defaults of a new
    // particle.
    run("function burst( kps )\n"
        "  local p = CKillingParticle()\n"
        "  p:set_position( kps:get_center() )\n"
        "  kps:add_particle( p )\n"
        "end");
    CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 10.0f);
    EXPECT_EQ(scripter().evaluate("local p = CKillingParticle() return p.damage_radius .. ' ' .. p.velocity", "test"),
              "1 10");
    sequencer().update(0.5f);
    EXPECT_FLOAT_EQ(magic->get_kps()->getParticles()[0].get_position().z, 5.0f) << "ten units a second along +z";
    EXPECT_EQ(hitsOf(target), 1) << "0.8 away: within the damage radius and the unit's own";
}

TEST_F(MagicActionsTest, AParticleTurnsByItsRotationsYawKeptWithinAHalfTurn)
{
    // Of the three angles the second becomes the yaw. Values beyond half a turn are wrapped: 4
    // becomes 4 - 2 pi, about -2.28, and -4 becomes about 2.28.
    const struct {
        const char* call;
        float yaw;
    } cases[] = {
        {"p:set_rotation( 0.3, 1.5, 0.2 )", 1.5f},
        {"p:set_rotation( 0, 4, 0 )", 4.0f - 2.0f * float(M_PI)},
        {"p:set_yaw( -4 )", 2.0f * float(M_PI) - 4.0f},
    };
    for (const auto& c : cases) {
        const std::string yaw =
            scripter().evaluate(std::string("local p = CKillingParticle() ") + c.call + " return p:get_yaw()", "test");
        EXPECT_NEAR(std::strtof(yaw.c_str(), nullptr), c.yaw, 1e-5f) << c.call << ": " << yaw;
    }
}

TEST_F(MagicActionsTest, AParticleDiesOnlyWhereAnObstacleHoldsItsStepBack)
{
    CCollisionGrid& grid = *game->getCollisionGrid();
    grid.init(TPoint(-50, 0, -50), TPoint(50, 0, 50), 10);
    // Steps of 0.5: held back to 0.45 the step is short enough
    // (0.45^2 <= 0.95 x 0.5^2), to 0.49 it is not.
    const struct {
        // In figures, 0.45^2 = 0.2025 is within the limit of 0.2375, while 0.49^2 = 0.2401 is
        // above it. At 1.0 the obstacle reports a contact but takes nothing from the step, and the
        // particle lives.
        float kept;
        bool dies;
    } cases[] = {{0.9f, true}, {0.98f, false}, {1.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        CHoldingShape obstacle(c.kept);
        grid.add(&obstacle);
        CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 10.0f);
        sequencer().update(0.5f);
        // A dead particle keeps its slot and position for this check. The reference must not be
        // used after the clear below.
        const CKillingParticle& particle = magic->get_kps()->getParticles()[0];
        EXPECT_NEAR(particle.get_position().z, 0.5f * c.kept, 1e-5f);
        EXPECT_EQ(particle.dead, c.dies);
        sequencer().clear();
        // The obstacle lives for one round of the loop, so the grid has to let go of it before it
        // is destroyed.
        grid.remove(&obstacle);
    }
}

TEST_F(MagicActionsTest, VolumesAndItemsNeitherStopNorKillParticles)
{
    CCollisionGrid& grid = *game->getCollisionGrid();
    grid.init(TPoint(-50, 0, -50), TPoint(50, 0, 50), 10);
    for (int kind : {COLLISION_SHAPE_VOLUME, COLLISION_SHAPE_ITEM}) {
        SCOPED_TRACE(kind);
        // As an obstacle this shape would cut the step to 0.25 and kill the particle. As a volume
        // or an item it must leave the full 0.5.
        CHoldingShape trigger(0.5f, kind);
        grid.add(&trigger);
        CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 10.0f);
        sequencer().update(0.5f);
        const CKillingParticle& particle = magic->get_kps()->getParticles()[0];
        EXPECT_FLOAT_EQ(particle.get_position().z, 0.5f);
        EXPECT_FALSE(particle.dead);
        sequencer().clear();
        grid.remove(&trigger);
    }
}

TEST_F(MagicActionsTest, ParticlesRunOverWalkableObjectsWithOrWithoutCollisions)
{
    CCollisionGrid& grid = *game->getCollisionGrid();
    grid.init(TPoint(-50, 0, -50), TPoint(50, 0, 50), 10);
    // A low deck from z = 1 to z = 3, 0.3 above the ground.
    CPolygonShape deck;
    for (const TPoint& p : {TPoint(-5, 0.3f, 1), TPoint(-5, 0.3f, 3), TPoint(5, 0.3f, 3), TPoint(5, 0.3f, 1)})
        deck.addVertex(p);
    deck.close(false, true);
    grid.add(&deck);
    const struct {
        // At speed 1 the z reached equals the time passed, so the difference between two entries
        // is the length of the step. The second step starts before the deck and ends on it, the
        // last one runs off its far edge.
        float z, height;
    } path[] = {{0.5f, 0.0f}, {2.0f, 0.3f}, {2.5f, 0.3f}, {3.5f, 0.0f}};
    for (bool collisions : {true, false}) {
        SCOPED_TRACE(collisions);
        CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 10.0f);
        if (!collisions)
            magic->get_kps()->disable_collisions();
        float time = 0.0f;
        for (const auto& at : path) {
            sequencer().update(at.z - time);
            time = at.z;
            // The deck must not kill the particle as a wall does, and the height is read only from
            // one still alive.
            ASSERT_EQ(magic->get_kps()->get_alive_particles(), 1) << at.z;
            EXPECT_FLOAT_EQ(magic->get_kps()->getParticles()[0].get_position().y, at.height) << at.z;
        }
        sequencer().clear();
    }
}

TEST_F(MagicActionsTest, OnTheServerAMagicOutlivesItsTimeOnlyWhileItHits)
{
    place(target, TPoint(0, 0, 0));
    // With the owner hurt too, units are not remembered, so the target is hit again in each step
    // instead of once.
    run("speed = 0\nlocal plain = burst\nfunction burst( kps ) kps:set_affect_to_owner( true ) plain( kps ) end");
    CTimedMagic* magic = cast(1, TPoint(0, 0, 0), 0.5f);
    // Four steps of 0.25 s reach 1 second, twice the duration, and the hit in each step keeps the
    // magic going.
    for (int step = 0; step < 4; ++step) {
        sequencer().update(0.25f);
        EXPECT_TRUE(magic->wasHitThisStep()) << step;
    }
    EXPECT_EQ(sequencer().getActionCount(), 1u) << "a second past its time, still hitting";
    target.set_position(TPoint(10, 0, 10));
    // The grid has to be told of the new position, or it would go on finding the target in its old
    // cell.
    armies().getUnitGrid().move(target);
    // This is the first step without a hit, and since the time is long over, the magic ends in it.
    sequencer().update(0.25f);
    EXPECT_EQ(sequencer().getActionCount(), 0u);
}
