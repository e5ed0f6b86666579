/*
 * Drives units through the Lua functions and constants the scripter exposes, and checks the
 * outcome from Lua and on the C++ objects behind it. SetUp starts the application, registers a
 * lookup function for scripts and enters two units of one squadron in the army manager. From there
 * lua() evaluates an expression and returns its text, while run() executes statements whose effect
 * is read from the units or from the recording session. The manager works with pointers to units
 * the fixture owns, so its table is cleared before they are destroyed.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/ScriptRecordingSession.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/script/Scripter.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"
#include "models/skinned/ModelManager.h"
#include "net/NetSession.h"
#include "scripting/ScriptHolder.h"

namespace {

// Looks in the manager's table at the moment of the call, so a script reaches whatever unit stands
// under the id just then.
CUnitInstance* testUnit(int id)
{
    return CArmyManager::current()->getUnit(id);
}

// The real game with the characters read and two units of squadron "red" in
// the army manager's table, as ids 3 and 5; scripts find them with
// test_unit(id).
class UnitBindingsTest : public ::testing::Test {
protected:
    // The order matters: the game and engine instances are used once the harness runs, and the
    // character models are read before setCore, since the core names the mesh "militia".
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        game = CGame::instance();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
        // The grid spans 0 to 100 in x and z, which holds the positions used below, such as (7, 9)
        // and (60, 70).
        game->getArmyManager()->getUnitGrid().init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        // The game gets the session by pointer; the test keeps its own copy to read what was sent.
        session = new CScriptRecordingSession();
        game->setSession(session);
        luabind::module(game->getScripter()->getState())[luabind::def("test_unit", &testUnit)];
        militia.name = "spearman";
        militia.meshName = "militia";
        for (CUnitInstance* unit : {&first, &second}) {
            ASSERT_TRUE(unit->setCore(militia));
            unit->setSquadron(&squadron);
        }
        // The net ids repeat the table's keys, so the code a unit writes for itself,
        // get_unit_by_id(3), names the entry it stands in.
        first.setNetId(3);
        second.setNetId(5);
        game->getArmyManager()->setUnit(3, &first);
        game->getArmyManager()->setUnit(5, &second);
    }
    // Runs before the members are destroyed, so the manager is emptied while the units and the
    // application still exist.
    void TearDown() override { game->getArmyManager()->clear(); }

    // The value of a Lua expression, as text.
    std::string lua(const std::string& expression)
    {
        // tostring turns nil, booleans and numbers into text, so one string comparison serves them
        // all.
        return game->getScripter()->evaluate("return tostring(" + expression + ")", "test");
    }
    bool run(const std::string& code) { return game->getScripter()->runString(code, "test"); }

    // Declared first and so destroyed last: the units, the squadron and the core go while the
    // application is still up.
    CAppHarness harness;
    CGame* game = nullptr;
    CScriptRecordingSession* session = nullptr;
    CCoreUnit militia;
    CSquadron squadron{"red"};
    CUnitInstance first;
    CUnitInstance second;
};

// The names fall into groups whose values overlap: 6 is both RETREAT and PETRIFIED, and 0 is both
// NORMAL and RHAND. A value has a meaning only together with the call it is passed to.
TEST_F(UnitBindingsTest, ConstantsOfTheUnitClass)
{
    const struct {
        const char* name;
        int value;
    } constants[] = {{"IDLE", 1},        {"PURSUIT", 4},      {"FIGHT", 5},       {"RETREAT", 6},
                     {"SLAVE", 7},       {"FORCE_ORDER", 8},  {"PANIC", 9},       {"HUMAN_PLAYER", 10},
                     {"NORMAL", 0},      {"FROZEN", 3},       {"PETRIFIED", 6},   {"CARBONIZING", 7},
                     {"DECARBONIZING", 8}, {"ILLUMINATED", 10}, {"RHAND", 0},     {"LHAND", 1},
                     {"SHIELD", 2}};
    for (const auto& constant : constants)
        EXPECT_EQ(lua(std::string("CUnitInstance.") + constant.name), std::to_string(constant.value)) << constant.name;
}

TEST_F(UnitBindingsTest, ScriptsReadTheUnitAndFindItAgain)
{
    EXPECT_EQ(lua("test_unit(3):get_net_id()"), "3");
    EXPECT_EQ(lua("test_unit(3):to_net_code()"), "get_unit_by_id(3)");
    EXPECT_EQ(lua("test_unit(3):get_core_name()"), "spearman");
    EXPECT_EQ(lua("test_unit(3):get_model_name()"), "militia");
    EXPECT_EQ(lua("test_unit(3):get_squadron():get_name()"), "red");
    EXPECT_EQ(lua("test_unit(3) == test_unit(3)"), "true");
    EXPECT_EQ(lua("test_unit(3) == test_unit(5)"), "false");
    EXPECT_EQ(lua("test_unit(3):as_vehicle()"), "nil");
    EXPECT_EQ(lua("test_unit(3):get_vehicle()"), "nil");
    EXPECT_EQ(lua("test_unit(3):is_my_friend(test_unit(5))"), "true");
    // nil is accepted as the other unit and answers false instead of raising a script error.
    EXPECT_EQ(lua("test_unit(3):is_my_enemy(nil)"), "false");
    EXPECT_EQ(lua("test_unit(3):is_wizard()"), "false");
    EXPECT_EQ(lua("test_unit(3):get_radius() == test_unit(3):get_radius() and test_unit(3):get_radius() > 0"), "true");
    // The fractions tell truncation from rounding: 72.9 would round to 73.
    first.setLifeAndMana(72.9f, 4.5f);
    EXPECT_EQ(lua("test_unit(3):get_life()"), "72") << "truncated";
    EXPECT_EQ(lua("test_unit(3):get_mana()"), "4");
}

TEST_F(UnitBindingsTest, ScriptsEnableFreezeAndDirectTheUnit)
{
    // Has to exist before the scripts run, since the warnings are looked up in it afterwards.
    CWarningRecorder warnings;
    EXPECT_EQ(lua("test_unit(3):set_frozen(CUnitInstance.FROZEN, 0)"), "true");
    EXPECT_EQ(lua("test_unit(3):is_hold()"), "true");
    EXPECT_EQ(lua("test_unit(3):set_frozen(CUnitInstance.NORMAL, 0)"), "true");
    EXPECT_EQ(lua("test_unit(3):is_hold()"), "false");

    // Disabling comes first: a unit that is no longer active may be hidden, while the still active
    // first unit below stays visible and causes a warning.
    ASSERT_TRUE(run("test_unit(5):set_enabled(false) test_unit(5):set_visible(false)"));
    EXPECT_FALSE(second.is_enabled());
    EXPECT_FALSE(second.isVisible());
    ASSERT_TRUE(run("test_unit(3):set_visible(false)"));
    EXPECT_TRUE(first.isVisible());
    EXPECT_TRUE(warnings.any("Can't make invisible an active unit in squadron 'red'"));

    ASSERT_TRUE(run("test_unit(3):set_director(CUnitInstance.IDLE)"));
    EXPECT_EQ(first.getDirectorType(), 1);
    ASSERT_TRUE(run("test_unit(3):change_to_behaviour(CBehaviour.FIGHT)"));
    EXPECT_EQ(first.getCurrentBehaviour()->behaviourId, CBehaviour::FIGHT);
    ASSERT_TRUE(run("test_unit(3):set_translation_speed_factor(0.5)"));
    EXPECT_FLOAT_EQ(first.getTranslationSpeedFactor(), 0.5f);

    ASSERT_TRUE(run("test_unit(3):remove()"));
    EXPECT_TRUE(first.is_in_valhalla());
    EXPECT_EQ(lua("test_unit(3):is_in_valhalla()"), "true");
    // A second removal is no script error, so run() still succeeds and the warning is the sole
    // sign of it.
    ASSERT_TRUE(run("test_unit(3):remove()"));
    EXPECT_TRUE(warnings.any("Unit '3' it's already in Valhalla!!!"));
}

TEST_F(UnitBindingsTest, AGivenTrackerBelongsToTheUnitPlacesItAndIsSentToTheOtherMachines)
{
    ASSERT_TRUE(run("test_unit(3):set_tracker(new_fixed_loc_tracker(TPoint(7, 0, 9)))"));
    ASSERT_NE(first.get_tracker(), nullptr);
    // Comparing the whole list also proves that nothing was sent before and that the tracker went
    // out once.
    EXPECT_EQ(session->sent, std::vector<std::string>{"-1 get_unit_by_id(3):set_tracker(new_fixed_loc_tracker( "
                                                      "TPoint(7,0,9) ));"});
    EXPECT_EQ(lua("test_unit(3):get_tracker() ~= nil"), "true");
    // A single update is enough to put the unit on the tracker's point.
    first.update(0.1f);
    EXPECT_FLOAT_EQ(first.get_position().x, 7.0f);
    EXPECT_FLOAT_EQ(first.get_position().z, 9.0f);

    // A tracker the game owns already cannot be given again.
    EXPECT_FALSE(run("test_unit(5):set_tracker(test_unit(3):get_tracker())"));
    // The refused call fails as a script error and leaves the second unit without a tracker.
    EXPECT_EQ(second.get_tracker(), nullptr);

    ASSERT_TRUE(run("test_unit(3):set_tracker(nil)"));
    EXPECT_EQ(first.get_tracker(), nullptr);
    EXPECT_EQ(session->sent.size(), 1u) << "clearing it sends nothing";
}

} // namespace

namespace {

TEST_F(UnitBindingsTest, AGivenDestinationTrackerBecomesTheUnits)
{
    ASSERT_TRUE(run("test_unit(3):set_destination_tracker(new_point_yaw_destination(TPoint(1, 0, 2), 0.5))"));
    ASSERT_NE(first.getDestinationTracker(), nullptr);
    // The tracker writes itself as the Lua call that builds it again, with the same point and yaw.
    EXPECT_EQ(first.getDestinationTracker()->getLuaCode(), "new_point_yaw_destination( TPoint(1,0,2), 0.5 )");
    ASSERT_TRUE(run("test_unit(3):set_destination_tracker(nil)"));
    EXPECT_EQ(first.getDestinationTracker(), nullptr);
}

} // namespace

namespace {

TEST_F(UnitBindingsTest, AdjustDestinationPutsTheUnitOnTheNearestFreeSpotWithNoMoveToShow)
{
    // The two stand 10 apart along z, so the way to the occupied spot is a straight line at x =
    // 20.
    first.set_position(TPoint(20, 0, 20));
    second.set_position(TPoint(20, 0, 30));
    first.set_enabled(true);
    second.set_enabled(true);
    ASSERT_TRUE(run("test_unit(3):adjust_destination(TPoint(20, 0, 30))"));
    // Back along the way from where it stood, clear of the other body.
    EXPECT_FLOAT_EQ(first.get_position().z, 30.0f - 4.0f * first.getRadius());
    // The unit backs off along z alone: with a radius of 0.5 it would stop at z = 28, with x
    // untouched.
    EXPECT_FLOAT_EQ(first.get_position().x, 20.0f);
    // The jump leaves no displacement behind, so it does not count as a step the unit walked.
    EXPECT_EQ(first.getDisplacement().length(), 0.0f);
    ASSERT_TRUE(run("test_unit(3):adjust_destination(TPoint(60, 0, 70))"));
    EXPECT_FLOAT_EQ(first.get_position().x, 60.0f) << "a free spot is taken as it is";
    EXPECT_FLOAT_EQ(first.get_position().z, 70.0f);
}

} // namespace
