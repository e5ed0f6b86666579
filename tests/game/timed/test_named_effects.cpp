// Named effects and the particle functions of the scripts, in the real
// game: named particle actions saved and loaded with the game status, the
// reload of the particle list, and simple bursts launched from Lua.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "common/WarningRecorder.h"
#include "engine/app/GameApplication.h"
#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/timed/TimedParticles.h"
#include "game/trackers/FixedLocTracker.h"
#include "harness/SequencerTestState.h"
#include "harness/SharedAppTest.h"
#include "media/SoundManager.h"
#include "models/effects/NamedEffects.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleTestSupport.h"
#include "platform/MessageBox.h"
#include "support/test_file_support.h"

namespace {

// Checks how named sounds and particle actions live beside the sequencer that runs them. A test
// launches an action into the sequencer and registers the same pointer under a name; from then on
// the registry answers lookups and writes the action into the saved game, while the sequencer
// still updates and ends it. Results are read through the C++ getters, through Lua expressions, or
// after a save and load. The game and its particle manager are shared singletons, so each test
// starts with a fresh state, its own "smoke" system and an empty registry.
class NamedEffectsTest : public SharedAppTest {
protected:
    void SetUp() override
    {
        game().getStateStack().push(new CSequencerTestState("named_effects"));
        particles().addCore(coreFromText("smoke", fileText(groupText("count=\"1\" life=\"100\" cicly=\"0\""))));
        game().getNamedEffects()->clear();
        // Cleared last, so that warnings raised during the set-up do not count in a test.
        warnings.clear();
    }
    void TearDown() override
    {
        game().getStateStack().pop();
        // Drops the systems a test added or loaded, since the manager outlives the test and the
        // next SetUp adds "smoke" again.
        particles().releaseAll();
    }

    static CGame& game() { return *CGame::instance(); }
    static CParticleManager& particles() { return *CEngine::instance()->getParticles(); }
    static CNamedEffects& named() { return *game().getNamedEffects(); }
    static CSequencer& sequencer() { return *game().getSequencer(); }
    // The assertion leaves only this helper when a script fails; the calling test carries on with
    // its next line.
    void run(const std::string& code) { ASSERT_TRUE(game().getScripter()->runString(code, "test")) << code; }
    // The result comes back as text, so numbers compare as "2", and callers wrap booleans in
    // tostring.
    std::string eval(const std::string& expression)
    {
        return game().getScripter()->evaluate("return " + expression, "test");
    }
    // Returns the pointer it has handed to the sequencer, so a test must not use it once the
    // action may have ended. The zero times do not end the action at once; it lasts as long as its
    // particles.
    CTimedParticles* launch(const TPoint& at)
    {
        auto* action = new CTimedParticles("smoke", new CFixedLocTracker(at));
        sequencer().addAction(action, 0.0f, 0.0f);
        return action;
    }
    std::string status()
    {
        std::ostringstream out;
        named().writeStatus(out);
        return out.str();
    }

    CWarningRecorder warnings;
};

TEST_F(NamedEffectsTest, TakenNamesKeepTheirFirstEntryInEachMap)
{
    CSoundDefinition definition("effect3D", "horn.wav");
    // Two sounds of one definition differ only by address, which is what the lookup compares. They
    // are locals, so the name must be gone from the registry before the test returns.
    CEffect3D horn(definition), bell(definition);
    named().registerSound("alarm", &horn);
    named().registerSound("alarm", &bell);
    EXPECT_EQ(named().getSound("alarm"), &horn);
    EXPECT_TRUE(warnings.any("The named sound 'alarm' is already registered!!"));
    CTimedParticles* fire = launch(TPoint(1, 2, 3));
    named().registerParticles("alarm", fire);
    named().registerParticles("alarm", launch(TPoint()));
    EXPECT_EQ(named().getParticles("alarm"), fire) << "a sound and particles may share a name";
    EXPECT_TRUE(warnings.any("The named particles 'alarm' is already registered!!"));
    // Registering null is accepted without a crash, and the lookup then gives the same null as an
    // unknown name.
    named().registerParticles("nothing", nullptr);
    EXPECT_EQ(named().getParticles("nothing"), nullptr);
    named().unregisterSound("alarm");
    EXPECT_EQ(named().getSound("alarm"), nullptr);
}

TEST_F(NamedEffectsTest, FinishedActionLeavesTheRegistry)
{
    CTimedParticles* fire = launch(TPoint(1, 2, 3));
    named().registerParticles("fire", fire);
    EXPECT_FALSE(fire->isSaved()) << "the registry saves it, not the sequencer";
    // The limit of ten steps, 1.25 in all, keeps an action that never ends from hanging the test;
    // the assertion below then reports it.
    for (int frame = 0; frame < 10 && sequencer().getActionCount() > 0; ++frame)
        sequencer().update(0.125f);
    ASSERT_EQ(sequencer().getActionCount(), 0u) << "its one particle died";
    // The registry must let go of an action as it ends, or the name would still give out a pointer
    // to a finished one.
    EXPECT_EQ(named().getParticles("fire"), nullptr);
    EXPECT_EQ(status(), "<named_effects_status>\n<lua_code>\n</lua_code>\n</named_effects_status>\n");
    named().registerParticles("fire", launch(TPoint()));
    EXPECT_NE(named().getParticles("fire"), nullptr) << "the name is free again";
}

TEST_F(NamedEffectsTest, StatusRecreatesEachActionUnderItsQuotedName)
{
    // The status is Lua code, so quotes in a name need a backslash. Unescaped, the string would
    // stop after "west " and the saved chunk would not compile.
    named().registerParticles("west \"fire\"", launch(TPoint(1, 2, 3)));
    const std::string text = status();
    EXPECT_NE(text.find("tmp_particles:attach( 0 );\nregister_particles(\"west \\\"fire\\\"\", tmp_particles);\n"),
              std::string::npos)
        << text;
    EXPECT_FALSE(named().getParticles("west \"fire\"")->isSaved()) << "still left to the registry";
}

TEST_F(NamedEffectsTest, SavedGameBringsBothNamedActionsBackOnce)
{
    named().registerParticles("east", launch(TPoint(5, 0, 0)));
    named().registerParticles("west", launch(TPoint(-5, 0, 0)));
    // This action has no name, so saving it falls to the sequencer alone.
    launch(TPoint(0, 0, 9));
    std::ostringstream saved;
    ASSERT_TRUE(game().writeGameStatus(saved, false));
    std::istringstream in(saved.str());
    ASSERT_TRUE(game().loadGameStatus(in));
    // Loading recreates the actions, so they are looked up again by name and pointers from before
    // the load are not used.
    ASSERT_NE(named().getParticles("east"), nullptr);
    ASSERT_NE(named().getParticles("west"), nullptr);
    EXPECT_EQ(named().getParticles("west")->get_particle_instance()->get_position().to_net_code(), "TPoint(-5,0,0)");
    // Two actions come back from the registry and one from the sequencer. Had the sequencer saved
    // the named ones as well, there would be five.
    EXPECT_EQ(sequencer().getActionCount(), 3u) << "the sequencer did not save the named ones a second time";
    EXPECT_EQ(eval("tostring(get_registered_particles(\"east\") ~= nil)"), "true");
    run("unregister_particles(\"east\")");
    EXPECT_EQ(named().getParticles("east"), nullptr);
    EXPECT_EQ(sequencer().getActionCount(), 3u) << "unregistering leaves the action running";
}

// Names are the scripts' own text: markup in a name or in the particle
// system's name must not break the saved game.
TEST_F(NamedEffectsTest, NamesWithMarkupComeBackFromASavedGame)
{
    particles().addCore(coreFromText("ash <&> smoke", fileText(groupText("count=\"1\" life=\"100\""))));
    auto* ash = new CTimedParticles("ash <&> smoke", new CFixedLocTracker(TPoint(2, 0, 0)));
    sequencer().addAction(ash, 0.0f, 0.0f);
    // This name has to survive two layers: its quotes inside a Lua string, and its angle brackets
    // and ampersand inside the markup around that code.
    named().registerParticles("camp <west> & \"fire\"", ash);
    std::ostringstream saved;
    ASSERT_TRUE(game().writeGameStatus(saved, false));
    std::istringstream in(saved.str());
    ASSERT_TRUE(game().loadGameStatus(in)) << saved.str();
    CTimedParticles* loaded = named().getParticles("camp <west> & \"fire\"");
    ASSERT_NE(loaded, nullptr);
    // Comparing the core's address shows that the system's own name also came back exactly, since
    // the action found the same core by it.
    EXPECT_EQ(loaded->get_particle_instance()->getCore(), particles().getCore("ash <&> smoke"));
    EXPECT_FALSE(warnings.any("not well-formed"));
}

TEST_F(NamedEffectsTest, ClearingLeavesTheNamedActionsRunning)
{
    named().registerParticles("fire", launch(TPoint()));
    named().clear();
    EXPECT_EQ(named().getParticles("fire"), nullptr);
    // Clearing drops only the names; the sequencer still holds the action.
    EXPECT_EQ(sequencer().getActionCount(), 1u);
}

TEST_F(NamedEffectsTest, ResettingTheLevelForgetsTheNames)
{
    CSoundDefinition definition("effect3D", "horn.wav");
    CEffect3D horn(definition);
    named().registerSound("horn", &horn);
    named().registerParticles("fire", launch(TPoint()));
    // A level reset must empty both maps. The sound here is a local of the test, so an entry left
    // behind would point at a dead object.
    game().resetLevelData();
    EXPECT_EQ(named().getSound("horn"), nullptr);
    EXPECT_EQ(named().getParticles("fire"), nullptr);
}

TEST_F(NamedEffectsTest, ReloadingParticlesRemovesTheActionsAndUnbindsWhatElseHeldACore)
{
    launch(TPoint());
    // This instance belongs to the test and not to an action, so the reload cannot delete it. It
    // has to take the core away instead, or the instance would point at a released one.
    std::unique_ptr<CParticleInstance> held(particles().createInstance("smoke", true));
    run("ok = reload_particles(\"data/effects/particle_systems.xml\")");
    EXPECT_EQ(eval("tostring(ok)"), "true");
    EXPECT_EQ(sequencer().getActionCount(), 0u);
    EXPECT_EQ(held->getCore(), nullptr);
    EXPECT_FALSE(held->isRegistered());
    EXPECT_NE(particles().getCore("camp_fire"), nullptr);
    // A path that climbs out with ".." is refused with false before the loaded systems are
    // touched, so camp_fire is still found.
    run("refused = reload_particles(\"../particles.xml\")");
    EXPECT_EQ(eval("tostring(refused)"), "false");
    EXPECT_NE(particles().getCore("camp_fire"), nullptr) << "a refused name changes nothing";
}

TEST_F(NamedEffectsTest, ScriptsLaunchSimpleBurstsAndTheyWorkAfterAQuickLoad)
{
    run("reload_particles(\"data/effects/particle_systems.xml\")");
    run("spot = CSpatialElem() spot:set_position(TPoint(1, 0, 1))");
    EXPECT_EQ(eval("tostring(launch_simple_particles(\"dust_burst\", spot))"), "true");
    // The reference is kept across the save and load below, so loading must empty this ring in
    // place rather than replace it.
    const TSimpleParticleRing& ring = particles().getSimpleParticles().getRings().at("dust_burst");
    EXPECT_EQ(ring.liveCount(), 8) << "life_var 7: eight billboards";
    EXPECT_EQ(eval("tostring(launch_simple_particles(\"no_dust\", spot))"), "false");
    EXPECT_TRUE(warnings.any("Error el sistema de particulas simple 'no_dust' no se ha encontrado o ha superado el "
                             "numero permido"));
    std::ostringstream saved;
    ASSERT_TRUE(game().writeGameStatus(saved, false));
    std::istringstream in(saved.str());
    ASSERT_TRUE(game().loadGameStatus(in));
    EXPECT_EQ(ring.liveCount(), 0) << "the launched billboards went with the old game";
    EXPECT_EQ(eval("tostring(launch_simple_particles(\"dust_burst\", spot))"), "true");
}

// The bursts of a busy moment fill a ring: a launch then leaves its burst
// out, and the game's log alone says so; a name with no ring is a warning,
// which the game shows as a box.
TEST_F(NamedEffectsTest, AFullRingLeavesTheBurstOutForTheLogOnlyAndAMissingRingWarns)
{
    run("reload_particles(\"data/effects/particle_systems.xml\")");
    run("spot = CSpatialElem() spot:set_position(TPoint(1, 0, 1))");
    // Counts launches until one is refused, with 100 as a stop for a ring that never fills. No
    // update runs in between, so no billboard dies: 8 launches of 8 fill the 64 places and the
    // ninth returns false.
    run("launched = 0 while launch_simple_particles(\"dust_burst\", spot) and launched < 100 do launched = launched + 1 end");
    EXPECT_EQ(eval("launched"), "8") << "64 billboards, 8 a burst";
    const auto textOf = [](const std::string& name) {
        return "Error el sistema de particulas simple '" + name + "' no se ha encontrado o ha superado el numero permido";
    };
    // Exactly one notice is expected, because the loop stops at the first refusal.
    EXPECT_EQ(warnings.notices(), std::vector<std::string>{textOf("dust_burst")});

    // Static because the witness lambda captures nothing and so cannot reach an ordinary local. It
    // outlives the test body, hence the clear before use.
    static std::vector<std::string> boxes;
    boxes.clear();
    // From here warnings go to the game's box handler, and the witness collects the text of each
    // box.
    setWarningHandler(showWarningBox, 0);
    platform::setMessageBoxWitness([](const std::string& text, const std::string&) { boxes.push_back(text); });
    // The ring is still full from the first loop, so the very first launch is refused and the
    // count stays 0.
    run("launched = 0 while launch_simple_particles(\"dust_burst\", spot) and launched < 100 do launched = launched + 1 end");
    EXPECT_EQ(eval("launched"), "0");
    EXPECT_EQ(boxes, std::vector<std::string>()) << "a full ring is no box";
    EXPECT_NE(readFileText("velmora.log").find("[" + std::string(kLogOnlyCaption) + "] " + textOf("dust_burst")),
              std::string::npos)
        << "the game's log has it";
    EXPECT_EQ(eval("tostring(launch_simple_particles(\"no_dust\", spot))"), "false");
    EXPECT_EQ(boxes, std::vector<std::string>{textOf("no_dust")});
    // The witness is global, so it is taken off before later tests can write into this list.
    platform::setMessageBoxWitness(nullptr);
    warnings.clear();
}

TEST_F(NamedEffectsTest, ScriptsSteerAParticleInstance)
{
    particles().addCore(coreFromText("ground", fileText(groupText("count=\"2\" type_particle=\"2\""))));
    // The order matters: the second system is added before the yaw is set, so the yaw must reach
    // its particles too.
    run("p = launch_fixed_particles(\"ground\", TPoint(1, 0, 1))\n"
        "p:set_scale_time(2)\n"
        "systems = p:add_system_particle(TPoint(3, 0, 3))\n"
        "p:set_yaw_3d_orientation(0.5)\n"
        "p:kill()");
    EXPECT_EQ(eval("systems"), "2");
    const CParticleInstance& instance = *particles().getPlainTable().at("ground").front();
    // Two systems of count 2 make four particles in one pool; index 3 is the last of them, from
    // the added system.
    ASSERT_EQ(instance.getEmitters()[0].pool.size(), 4u);
    EXPECT_EQ(instance.getEmitters()[0].pool[3].yaw, 0.5f);
    // Killing only stops new particles. The instance stays in the table and its time still
    // advances, so a step of 0.25 at factor 2 gives 0.5.
    EXPECT_FALSE(instance.getEmitters()[0].generating);
    sequencer().update(0.25f);
    EXPECT_FLOAT_EQ(instance.getTime(), 0.5f) << "the time factor doubles its steps";
}

} // namespace
