// A unit's animation effects in the game: its player made with its model,
// the cues of its behaviour as it stands, of its birth, hits and death, and
// the scripts' reload of the effects files.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"
#include "models/effects/AnimEffectManager.h"
#include "models/skinned/ModelManager.h"

namespace {

// Its update and render do nothing, so units advance only when a test calls their update() itself.
class CEffectsTestState : public CGameState {
public:
    CEffectsTestState() : CGameState(OWN_SEQUENCER) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return "unit_effects"; }
};

using Texts = std::vector<std::string>;

// The militia model read, its cues read from the test's own file (each cue a
// Lua call naming its moment), a state with a sequencer on top.
class UnitAnimEffectsTest : public ::testing::Test {
protected:
    // The harness and the model index are loaded once for the whole suite. The game therefore
    // outlives each test, and SetUp and TearDown must undo what a test leaves in it.
    static void SetUpTestSuite()
    {
        harness = new CAppHarness();
        ASSERT_TRUE(harness->start());
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
    }
    static void TearDownTestSuite()
    {
        harness->close();
        delete harness;
        harness = nullptr;
    }
    void SetUp() override
    {
        game().getStateStack().push(new CEffectsTestState());
        // Drops any effects loaded earlier, so a unit can find only the cues its own test loads.
        game().getAnimEffectManager()->clear();
        // The functions can be empty because the tests read the queued calls as text and never
        // look at a result.
        ASSERT_TRUE(game().getScripter()->runString(
            "for _, name in ipairs({'born', 'stand', 'hurt', 'blocked', 'dead', 'hurt_again'}) do "
            "_G['on_' .. name] = function(u) end end",
            "test"));
        militia.name = "spearman";
        // The cue files name their character "militia", matching this mesh name and not the unit
        // name "spearman".
        militia.meshName = "militia";
        game().getScripter()->clearQueue();
    }
    void TearDown() override
    {
        // The reload test enters a local unit in slot 7. The army manager outlives that unit, so
        // the slot is emptied here.
        game().getArmyManager()->setUnit(7, nullptr);
        game().getScripter()->clearQueue();
        game().getAnimEffectManager()->clear();
        game().getStateStack().pop();
    }
    static CGame& game() { return *CGame::instance(); }
    // Writes the militia's cues; each event given calls on_<moment>.
    std::string writeCues(const std::string& name, const std::string& cues)
    {
        return folder.write(name, "<characters><character name=\"militia\">" + cues + "</character></characters>");
    }
    static std::string event(const std::string& name, const std::string& moment)
    {
        return "<event name=\"" + name + "\"><code function=\"on_" + moment + "\"/></event>";
    }
    // The moments called since the last look, emptying the queue.
    static Texts takeMoments()
    {
        Texts moments;
        for (const auto& entry : game().getScripter()->getQueue()) {
            // Skips the four characters of the opening quote and "on_", then takes the text up to
            // the closing quote: "on_hurt_again" gives hurt_again. It relies on each queued call
            // holding its function name in double quotes.
            const size_t start = entry.code.find("\"on_") + 4;
            moments.push_back(entry.code.substr(start, entry.code.find('"', start) - start));
        }
        game().getScripter()->clearQueue();
        return moments;
    }

    static CAppHarness* harness;
    DataScratchFolder folder{"test_unit_anim_effects"};
    CCoreUnit militia;
};

CAppHarness* UnitAnimEffectsTest::harness = nullptr;

TEST_F(UnitAnimEffectsTest, BirthStandingHitsAndDeathRaiseTheirCues)
{
    ASSERT_TRUE(game().getAnimEffectManager()->load(writeCues(
        "cues.xml", event("born", "born") + event("hurt", "hurt") + event("weapon_collision", "blocked") +
                        event("dead", "dead") +
                        "<behaviour name=\"on_destination\" ratio=\"0\"><code function=\"on_stand\"/></behaviour>")));
    CUnitStats living;
    // Enough life for the unit to survive the hit of 5 below, so that death comes only from die().
    // The stats are set on the core before the unit receives it.
    living.life = 100.0f;
    militia.setStats(living, nullptr);
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    ASSERT_NE(unit.getEffectPlayer(), nullptr);
    EXPECT_EQ(takeMoments(), Texts{"born"}) << "the unit entered the level";

    // The cue sits at ratio 0, so the first step of the cycle passes it. The second step is still
    // within the same pass and raises nothing.
    unit.update(0.1f);
    EXPECT_EQ(takeMoments(), Texts{"stand"}) << "standing plays the on_destination cycle past 0";
    unit.update(0.1f);
    EXPECT_TRUE(takeMoments().empty()) << "once a pass";

    THitRecord hit;
    unit.receiveHit(nullptr, hit, 5.0f);
    // A hit that does no damage raises the weapon_collision cue instead of hurt.
    unit.receiveHit(nullptr, hit, 0.0f);
    EXPECT_EQ(takeMoments(), (Texts{"hurt", "blocked"}));
    unit.die(true);
    EXPECT_EQ(takeMoments(), Texts{"dead"});
}

TEST_F(UnitAnimEffectsTest, NoBirthInsideTheLevelEditor)
{
    ASSERT_TRUE(game().getAnimEffectManager()->load(writeCues("cues.xml", event("born", "born"))));
    CEngine::instance()->inEditor = true;
    CUnitInstance unit;
    const bool made = unit.setCore(militia);
    // Put back before any assertion, since a failing ASSERT leaves the function at once and would
    // keep the editor flag set for later tests.
    CEngine::instance()->inEditor = false;
    ASSERT_TRUE(made);
    // The player is still made in the editor; only the birth cue is held back.
    ASSERT_NE(unit.getEffectPlayer(), nullptr);
    EXPECT_TRUE(takeMoments().empty());
}

TEST_F(UnitAnimEffectsTest, DisabledUnitPlaysNoCues)
{
    ASSERT_TRUE(game().getAnimEffectManager()->load(writeCues(
        "cues.xml", "<behaviour name=\"on_destination\" ratio=\"0\"><code function=\"on_stand\"/></behaviour>")));
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    // Disabled before its first update, because that update would raise the stand cue, as it does
    // for an enabled unit.
    unit.set_enabled(false);
    unit.update(0.1f);
    unit.update(0.1f);
    EXPECT_TRUE(takeMoments().empty());
}

// A file read again changes nothing for a unit until its player is renewed,
// which the scripts' reload does for every unit of the army.
TEST_F(UnitAnimEffectsTest, ReloadGivesUnitsTheCuesReadAgain)
{
    CAnimEffectManager& manager = *game().getAnimEffectManager();
    ASSERT_TRUE(manager.load(writeCues("first.xml", event("hurt", "hurt"))));
    CUnitInstance unit;
    ASSERT_TRUE(unit.setCore(militia));
    // The reload goes through the army's units, so this local unit must be entered there to be
    // reached. Its net id matches the slot.
    unit.setNetId(7);
    game().getArmyManager()->setUnit(7, &unit);
    const std::string second = writeCues("second.xml", event("hurt", "hurt_again"));
    THitRecord hit;

    // Loading through the manager replaces the militia's cues but leaves existing players alone,
    // so the next hit still calls the old function.
    ASSERT_TRUE(manager.load(second));
    unit.receiveHit(nullptr, hit, 1.0f);
    EXPECT_EQ(takeMoments(), Texts{"hurt"}) << "the unit keeps the cues its player was made with";

    // The script function both reads the file and renews the players, which is why the same hit
    // now calls on_hurt_again.
    ASSERT_TRUE(game().getScripter()->runString("ok = reload_anim_effects(\"" + second + "\")", "test"));
    EXPECT_EQ(game().getScripter()->evaluate("return tostring(ok)", "test"), "true");
    unit.receiveHit(nullptr, hit, 1.0f);
    EXPECT_EQ(takeMoments(), Texts{"hurt_again"});

    // Created before the call so that it is listening when the refusal is logged.
    CWarningRecorder warnings;
    ASSERT_TRUE(game().getScripter()->runString("reload_anim_effects(\"/etc/passwd\")", "test"));
    EXPECT_TRUE(warnings.any("reload_anim_effects: refusing '/etc/passwd'"));
    unit.receiveHit(nullptr, hit, 1.0f);
    EXPECT_EQ(takeMoments(), Texts{"hurt_again"}) << "a refused file changes nothing";

    // The characters' own files: the militia's hurts raise sparks and a
    // sound, no Lua call.
    ASSERT_TRUE(game().getScripter()->runString("reload_all_anim_effects()", "test"));
    ASSERT_NE(manager.getTable("militia"), nullptr);
    // The test's second file defines only a hurt event, so finding a death group shows that the
    // characters' own file has replaced it.
    EXPECT_NE(manager.getTable("militia")->getEventGroup(CAnimEffectPlayer::kDead), nullptr);
    // Before this reload the same hit queued hurt_again. An empty queue therefore shows that the
    // unit's player was renewed too, not just the manager's table.
    unit.receiveHit(nullptr, hit, 1.0f);
    EXPECT_TRUE(takeMoments().empty());
}

} // namespace
