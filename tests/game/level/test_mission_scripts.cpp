/*
 * Runs Lua snippets through the game's scripter and checks what the bindings do to missions,
 * events, the level catalogue and the address aliases. Each test gets a fresh game object, a Lua
 * state with the bindings and two missions read from a document: a timed goal and a vehicle
 * mission. Snippets of one test share that Lua state, so a global set through run() can be read by
 * a later eval(). Results come back as text, which is why numbers and booleans are compared with
 * strings.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/Game.h"
#include "game/level/MissionManager.h"
#include "game/script/EventDispatcher.h"
#include "game/script/Scripter.h"
#include "scripting/LuaBindings.h"

namespace {

// Level scripts against a game object without engine: the game's scripter
// with every binding registered.
class MissionScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGame::createInstance();
        CGame::instance()->init(nullptr);
        scripter = CGame::instance()->getScripter();
        register_lua_bindings(scripter->getState());
        std::istringstream document("<missions>"
                                    "<timeout name=\"hold\" time_to_complete=\"20\" is_goal=\"true\""
                                    " brief_objective_description=\"Hold the ford\"/>"
                                    "<vehicle name=\"ride\" needs_action_button=\"1\" hint_message=\"Mount up\"/>"
                                    "</missions>");
        CGame::instance()->getMissionManager()->readFromStream(document);
        // The lambda reads now at each call, so a test moves mission time by assigning the field.
        // It refers to the fixture, which outlives the game that TearDown destroys.
        CGame::instance()->getMissionManager()->setClock([this] { return now; });
    }
    void TearDown() override { CGame::destroyInstance(); }

    std::string eval(const std::string& expression) { return scripter->evaluate("return " + expression, "test"); }
    void run(const std::string& code) { EXPECT_TRUE(scripter->runString(code, "test")) << code; }

    // The game time the missions read.
    float now = 0.0f;
    CScripter* scripter = nullptr;
};

} // namespace

TEST_F(MissionScripts, ScriptsDriveMissionsByName)
{
    now = 50.0f;
    // m is set without local, otherwise the following snippets, each a chunk of its own, could not
    // see it.
    run("m = get_mission('hold') m:set_active(true)");
    EXPECT_EQ(eval("m:is_active()"), "true");
    EXPECT_EQ(eval("m:get_remaining_time()"), "20");
    // The clock stays at 50, the second of activation, so no time has been used and pausing keeps
    // the full 20.
    run("m:pause()");
    EXPECT_EQ(eval("m:get_remaining_time()"), "20");
    EXPECT_EQ(eval("get_mission('ride'):needs_action_button()"), "true");
    EXPECT_EQ(eval("get_mission('ride'):get_hint_message()"), "Mount up");
    // Reading the count also takes it: activating the goal gave 1, and the second call finds 0.
    EXPECT_EQ(eval("get_new_missions_count()"), "1");
    EXPECT_EQ(eval("get_new_missions_count()"), "0");
    run("names = '' for n in get_all_mission_names():get_strings() do names = names .. n .. ' ' end");
    EXPECT_EQ(eval("names"), "hold ride ");
    // Flag 1 asks for active goals, and a paused mission still counts as active.
    run("b = '' for t in get_goal_mission_briefings(1):get_strings() do b = b .. t end");
    EXPECT_EQ(eval("b"), "Hold the ford");
    run("m:set_success_state(true)");
    EXPECT_EQ(eval("m:is_completed()"), "true");
}

// The briefing filter by the goal's state: 0 every goal, bit 0 the active
// ones, bit 1 the completed ones, either bit enough.
TEST_F(MissionScripts, GoalBriefingsFollowTheGoalsState)
{
    run("function briefings(flags) local b = '' for t in get_goal_mission_briefings(flags):get_strings() do "
        "b = b .. t end return b end");
    struct TCase {
        const char* step;
        const char* byFlags[4];
    } cases[] = {
        {"", {"Hold the ford", "", "", ""}},
        {"get_mission('hold'):set_active(true)", {"Hold the ford", "Hold the ford", "", "Hold the ford"}},
        {"get_mission('hold'):set_success_state(true)", {"Hold the ford", "", "Hold the ford", "Hold the ford"}},
    };
    // The steps build on each other: the second activates the goal and the third ends the mission
    // the second one started. Success moves the goal from bit 0 to bit 1, so flag 1 goes empty
    // while flags 2 and 3 list it.
    for (const TCase& c : cases) {
        run(c.step);
        for (int flags = 0; flags < 4; ++flags)
            EXPECT_EQ(eval("briefings(" + std::to_string(flags) + ")"), c.byFlags[flags]) << c.step << " " << flags;
    }
}

// Without a time limit there is nothing to pause: the remaining time reads -1
// before and after.
TEST_F(MissionScripts, AMissionWithoutTimeoutHasNoClock)
{
    // The limit of 20 from the document is removed before activation, so the mission starts
    // untimed.
    run("m = get_mission('hold') m:set_timeout(0) m:set_active(true)");
    for (const char* step : {"", "m:pause()", "m:resume()"}) {
        run(step);
        EXPECT_EQ(eval("m:get_remaining_time()"), "-1") << step;
        EXPECT_EQ(eval("m:get_timeout()"), "0") << step;
    }
}

TEST_F(MissionScripts, AnUnknownNameIsRefusedAndAddsNothing)
{
    CWarningRecorder warnings;
    EXPECT_EQ(eval("get_mission('nobody') == nil"), "true");
    EXPECT_TRUE(warnings.any("Mission nobody is not defined"));
    EXPECT_FALSE(CGame::instance()->getMissionManager()->hasMission("nobody"));
    EXPECT_EQ(CGame::instance()->getMissionManager()->getMissionNames().size(), 2u);
}

TEST_F(MissionScripts, TheActionClickReachesAWaitingMission)
{
    struct CListener : CEventReceiver {
        void receive(const CEvent& event) override { heard = event.getName(); }
        std::string getName() const override { return "listener"; }
        std::string heard;
    } listener;
    listener.subscribe(CEventActionClick());
    // Nothing is dispatched between this call and the check, so the event must have reached the
    // listener by the time the script returns.
    run("post_event_action_click()");
    EXPECT_EQ(listener.heard, "ACTION_CLICK");
}

TEST_F(MissionScripts, TheCatalogueAndAliasesFromScripts)
{
    // The catalogue is scanned before the lookup, and the odd capitals of the campaign name must
    // not keep the level from being found.
    run("scan_levels() level = get_campaign_level('TARNWICK chronicles', 1)");
    EXPECT_EQ(eval("level.level_name"), "data/Levels/ford_of_ashes/");
    EXPECT_EQ(eval("level.chapter"), "1");
    EXPECT_EQ(eval("level.rules"), "skirmish");
    // A chapter that is not there gives a description with an empty name, not nil; indexing nil
    // would raise a Lua error.
    EXPECT_EQ(eval("get_campaign_level('Tarnwick Chronicles', 7).level_name"), "");
    EXPECT_EQ(eval("CLevelDescription().level_name .. '|' .. CLevelDescription().chapter"), "|-1")
        << "the class table makes an empty description";
    run("add_alias('home', '192.168.1.20') add_alias('club', '10.0.0.2') delete_alias('club')");
    EXPECT_EQ(eval("get_ip_by_alias('home')"), "192.168.1.20");
    EXPECT_EQ(eval("exists_alias('club')"), "false");
    EXPECT_EQ(eval("net_get_last_error()"), "");
}

// Reloading the level's logic deletes its missions; a script that kept one
// gets an error instead of the old mission.
TEST_F(MissionScripts, AMissionKeptAcrossALevelResetIsGone)
{
    run("m = get_mission('hold')");
    CGame::instance()->getMissionManager()->clear();
    for (const char* use : {"m:is_active()", "m:set_active(true)", "m:get_name()"}) {
        // A recorder for each use keeps a warning from an earlier use from satisfying this check.
        CWarningRecorder warnings;
        EXPECT_FALSE(scripter->runString(std::string("x = ") + use, "test")) << use;
        EXPECT_TRUE(warnings.any("object no longer exists")) << use;
    }
}
