/*
 * Takes missions through activation, timing, events and saving without an engine, and checks when
 * they complete, fail or stay open. The base fixture reads missions from small XML documents,
 * moves time with a settable clock plus timer events, and keeps a Lua string of the hooks that
 * ran. Derived fixtures add volumes for reach missions, and squadrons, units and the unit grid for
 * meetings. A typical test reads a document, activates the mission, dispatches events, then
 * compares the mission's state and the hook trace.
 */
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/VolumeManager.h"
#include "game/level/MissionManager.h"
#include "game/script/EventDispatcher.h"
#include "game/script/Scripter.h"
#include "net/NetSession.h"

namespace {

// A game object without engine or device; its missions are read from
// documents and driven by the timer and game events the tests raise.
class MissionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGame::createInstance();
        CGame::instance()->init(nullptr);
        missions = CGame::instance()->getMissionManager();
        missions->setClock([this] { return now; });
        dispatcher = CGame::instance()->getEventDispatcher();
        // The complete and fail hooks carry the mission's name as suffix, so only a mission named
        // M leaves those words in the trace. The goal hook has no suffix.
        scripter = CGame::instance()->getScripter();
        // Every hook leaves a trace in "hooks".
        scripter->runString("hooks = ''\n"
                            "function on_mission_complete_M() hooks = hooks .. 'complete ' end\n"
                            "function on_mission_fail_M() hooks = hooks .. 'fail ' end\n"
                            "function on_goal_achieved() hooks = hooks .. 'goal ' end\n",
                            "hooks");
    }
    void TearDown() override { CGame::destroyInstance(); }

    // A new document replaces the missions of the one before it, so a mission reference must be
    // fetched again after each read.
    void read(const std::string& document)
    {
        std::istringstream stream(document);
        missions->readFromStream(stream);
    }
    // The game clock reaches second n and its timer event is raised.
    void reachSecond(int second)
    {
        // The clock moves before the event goes out because missions read it while handling the
        // event. Second 101 sets it to 101.25, which still truncates to the event's own second.
        now = float(second) + 0.25f;
        dispatcher->dispatch(CEventTimer(0, float(second)));
    }
    // The hooks queued so far, once they have run.
    std::string hooks()
    {
        // Ending a mission only queues its hooks, so they must run before the trace is read. The
        // trace is copied to a second global, whose name then appears in the returned text, and it
        // keeps growing over a test unless the test empties it.
        scripter->runQueuedScripts();
        scripter->runString("hooks_result = hooks", "read");
        return scripter->getGlobalAsAssignment("hooks_result");
    }
    // Builds the text getGlobalAsAssignment gives for the string, so expectations can name just
    // the hooks.
    static std::string assignment(const std::string& text) { return "hooks_result=\"" + text + "\""; }

    // The game time the missions read.
    float now = 0.0f;
    CMissionManager* missions = nullptr;
    CEventDispatcher* dispatcher = nullptr;
    CScripter* scripter = nullptr;
};

} // namespace

TEST_F(MissionTest, ATimeLimitFailsTheMissionInItsLastSecondAndStopsIt)
{
    read("<missions><timeout name=\"M\" time_to_complete=\"10\"/></missions>");
    // The expected values fit a count in whole seconds: activated at 100.5, the mission has 10 -
    // (109 - 100) = 1 second left at 109.25 and fails at 110.25, a quarter second before ten full
    // seconds have passed.
    now = 100.5f;
    CMission& mission = *missions->getMission("M");
    mission.set_active(true);
    EXPECT_EQ(mission.get_remaining_time(), 10);
    for (int second = 101; second < 110; ++second)
        reachSecond(second);
    EXPECT_TRUE(mission.is_active());
    EXPECT_EQ(mission.get_remaining_time(), 1);
    reachSecond(110);
    EXPECT_TRUE(mission.is_completed());
    EXPECT_FALSE(mission.is_active());
    EXPECT_EQ(hooks(), assignment("fail "));
    // The count covers the whole dispatcher, so zero also relies on nothing else in this fixture
    // being registered.
    EXPECT_EQ(dispatcher->getRegistrationCount(), 0u) << "an ended mission hears nothing";
    reachSecond(111);
    EXPECT_EQ(hooks(), assignment("fail ")) << "failed once";
}

TEST_F(MissionTest, EachSecondOfALimitTellsClientsItsClock)
{
    read("<missions><timeout name=\"M\" time_to_complete=\"5\"/><timeout name=\"N\"/></missions>");
    now = 40.0f;
    missions->getMission("M")->set_active(true);
    missions->getMission("N")->set_active(true);
    CNetSession& session = *CGame::instance()->getSession();
    // The channel may already hold bytes, so only what is appended after this point is compared.
    const size_t before = session.getOutput(CNetSession::kStreamChannel).size();
    reachSecond(41);
    reachSecond(42);
    const std::vector<uint8_t>& output = session.getOutput(CNetSession::kStreamChannel);
    // Each message holds the name's length in four bytes, low byte first, then the name, then the
    // elapsed seconds in four bytes. Activated at 40, M reports 1 at second 41 and 2 at second 42.
    const std::vector<uint8_t> expected = {73, 1, 0, 0, 0, 'M', 1, 0, 0, 0, 73, 1, 0, 0, 0, 'M', 2, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(output.begin() + long(before), output.end()), expected)
        << "only the mission with a limit, name then elapsed seconds";
}

TEST_F(MissionTest, PauseKeepsTheSecondsLeftUntilResumed)
{
    read("<missions><timeout name=\"M\" time_to_complete=\"10\"/></missions>");
    CMission& mission = *missions->getMission("M");
    now = 100.0f;
    mission.set_active(true);
    for (int second = 101; second <= 104; ++second)
        reachSecond(second);
    // Four of the ten seconds are used at second 104, which leaves 6 to keep.
    mission.pause();
    EXPECT_EQ(mission.get_remaining_time(), 6);
    mission.pause();
    EXPECT_EQ(mission.remaining_time_when_pause, 6) << "a second pause changes nothing";
    // Sixteen seconds go by while paused, well past the original end at 110, and must not fail the
    // mission.
    for (int second = 105; second <= 120; ++second)
        reachSecond(second);
    EXPECT_FALSE(mission.is_completed());
    // The clock stands in second 120 here, so the 6 seconds kept move the end to 126: still open
    // at 125, over at 126.
    mission.resume();
    // -1 marks a mission that is not paused.
    EXPECT_EQ(mission.remaining_time_when_pause, -1);
    for (int second = 121; second <= 125; ++second)
        reachSecond(second);
    EXPECT_FALSE(mission.is_completed());
    reachSecond(126);
    EXPECT_TRUE(mission.is_completed());
}

TEST_F(MissionTest, KillMissionsCountTheirVictimsDeaths)
{
    // The living share falls to 70, 40 and 10 with the deaths. With percentage 0 it never gets low
    // enough, so the frag limit of 3 decides; with percentage 50 the second death brings it to 40
    // and completes the mission.
    struct TCase {
        const char* element;
        int victimDeathsToSucceed;
    } cases[] = {
        {"<kill_squadron name=\"M\" victim_squadron=\"S\" percentage=\"0\" frag_limit=\"3\"/>", 3},
        // An absent percentage (-1) is met by the first victim's death.
        {"<kill_squadron name=\"M\" victim_squadron=\"S\" frag_limit=\"3\"/>", 1},
        {"<kill_squadron name=\"M\" victim_squadron=\"S\" percentage=\"50\"/>", 2},
    };
    for (const TCase& test : cases) {
        int living = 100;
        // living is a new variable in each round and the lambda refers to it, so the function has
        // to be installed again before the mission is used.
        missions->setLivingPercentage([&living](const std::string& squadron) { return squadron == "S" ? living : -1; });
        read(std::string("<missions>") + test.element + "</missions>");
        CMission& mission = *missions->getMission("M");
        mission.set_active(true);
        int deaths = 0;
        // The bound of 5 ends the loop if a mission never completes, and the count check below
        // then fails.
        while (!mission.is_completed() && deaths < 5) {
            // A death in another squadron comes before each victim's death. If it counted, the
            // frag limit of 3 would be met by the second death in S, not the third.
            dispatcher->dispatch(CEventKill("Other"));
            // The share drops before the event because the mission weighs its victims when it
            // hears of the death.
            living -= 30;
            dispatcher->dispatch(CEventKill("S"));
            ++deaths;
        }
        EXPECT_EQ(deaths, test.victimDeathsToSucceed) << test.element;
    }
    EXPECT_EQ(hooks(), assignment("complete complete complete "));
}

// The game weighs a kill mission's victims by its army's squadrons: a
// squadron with no man standing meets the mission at the next death heard.
TEST_F(MissionTest, TheGamesArmyWeighsAKillMissionsVictims)
{
    ASSERT_NE(CGame::instance()->getArmyManager()->createSquadron("S", 0, false, false), nullptr);
    // 0 and -1 differ: 0 is a known squadron with nobody standing, -1 a squadron the army does not
    // know.
    EXPECT_EQ(missions->getLivingPercentage("S"), 0) << "a squadron without men";
    EXPECT_EQ(missions->getLivingPercentage("nobody"), -1);
    read("<missions><kill_squadron name=\"M\" victim_squadron=\"S\" percentage=\"100\"/></missions>");
    CMission& mission = *missions->getMission("M");
    mission.set_active(true);
    // A living share of 0 is within the 100 asked for, so a single death event is enough.
    dispatcher->dispatch(CEventKill("S"));
    EXPECT_TRUE(mission.is_completed());
    EXPECT_EQ(hooks(), assignment("complete "));
}

TEST_F(MissionTest, AKillMissionWithoutVictimIsWarnedAboutAndNeverCompletes)
{
    // The recorder must exist before the document is read, since the warning comes during reading.
    CWarningRecorder warnings;
    read("<missions><kill_squadron name=\"M\" frag_limit=\"1\"/></missions>");
    EXPECT_TRUE(warnings.any("names no victim squadron"));
    CMission& mission = *missions->getMission("M");
    mission.set_active(true);
    // An empty squadron name must not match the mission's missing victim, even though one frag
    // would meet the limit.
    dispatcher->dispatch(CEventKill(""));
    dispatcher->dispatch(CEventKill("S"));
    EXPECT_FALSE(mission.is_completed());
}

// The level's check vetoes completion by events, never failure by time.
TEST_F(MissionTest, TheLevelsCheckBlocksEventsButNotTheClock)
{
    read("<missions><vehicle name=\"M\" time_to_complete=\"2\" is_goal=\"true\"/></missions>");
    CMission& mission = *missions->getMission("M");
    // The hook returns a global, so the test can lift the veto later by setting allowed, without
    // defining the function again.
    scripter->runString("allowed = false function on_mission_check_M() return allowed end", "check");
    now = 5.0f;
    mission.set_active(true);
    dispatcher->dispatch(CEventVehicle(CEventVehicle::kGetOff));
    dispatcher->dispatch(CEventVehicle(CEventVehicle::kGetOn));
    EXPECT_FALSE(mission.is_completed());
    EXPECT_FALSE(mission.can_complete());
    // Activated at 5 with a limit of 2, the mission is still running at second 6 and fails at
    // second 7.
    reachSecond(6);
    reachSecond(7);
    EXPECT_TRUE(mission.is_completed());
    EXPECT_EQ(hooks(), assignment("fail "));

    scripter->runString("allowed = true", "check");
    // Activating an ended mission starts it afresh, so the same object can now succeed.
    mission.set_active(true);
    dispatcher->dispatch(CEventVehicle(CEventVehicle::kGetOn));
    EXPECT_TRUE(mission.is_completed());
    // The first hook is left from the failure by time. Success queues the mission's own hook and
    // then the goal hook, which runs because the mission is a goal.
    EXPECT_EQ(hooks(), assignment("fail complete goal "));
}

TEST_F(MissionTest, SuccessRaisesTheMissionEvent)
{
    struct CListener : CEventReceiver {
        void receive(const CEvent& event) override { heard += event.getName() + " "; }
        std::string getName() const override { return "listener"; }
        std::string heard;
    } listener;
    // The subscription is made with a sample event for M, whose name reads MIS_M when it is heard.
    listener.subscribe(CEventMission("M"));
    read("<missions><timeout name=\"M\"/></missions>");
    missions->getMission("M")->set_success_state(true);
    // The failure adds nothing to what the listener heard: only success raises the event, while
    // both endings queue a hook. Neither ending needs the mission to be activated first.
    missions->getMission("M")->set_success_state(false);
    EXPECT_EQ(listener.heard, "MIS_M ");
    EXPECT_EQ(hooks(), assignment("complete fail ")) << "each ending queues its hooks";
}

TEST_F(MissionTest, GoalActivationsAreCountedUntilTaken)
{
    read("<missions><timeout name=\"M\" is_goal=\"true\"/><timeout name=\"N\"/></missions>");
    missions->getMission("M")->set_active(true);
    // Activating a goal that is already active counts again, so M gives 2 and N, which is no goal,
    // gives 0.
    missions->getMission("M")->set_active(true);
    missions->getMission("N")->set_active(true);
    EXPECT_EQ(missions->takeNewGoalsCount(), 2);
    EXPECT_EQ(missions->takeNewGoalsCount(), 0);

    read("<missions><timeout name=\"G\" is_goal=\"true\" activated=\"1\"/></missions>");
    EXPECT_EQ(missions->takeNewGoalsCount(), 0) << "a document's own activations are not new goals";
}

namespace {

// A unit with a fixed position and a fixed state of life. Its squadron and whether it throws
// events are open fields that the test sets before registering it.
class CPlacedUnit : public CUnitInstance {
public:
    CPlacedUnit(const TPoint& where, bool dead) : dead(dead) { set_position(where); }
    bool has_died() const override { return dead; }
    void installDirector(int) override {}
    void setDied(bool) override {}
    CSquadron* getSquadron() const override { return squadron; }
    bool throwsEvents() const override { return events; }

    CSquadron* squadron = nullptr;
    bool events = true;

private:
    bool dead;
};

// Takes over the constructors of CSquadron and adds nothing, so tests can own a squadron
// themselves and hand the army manager a pointer.
class CUnitsSquadron : public CSquadron {
public:
    using CSquadron::CSquadron;
};

// Reach missions over the volumes "gate" (two boxes) of a level.
class ReachMissionTest : public MissionTest {
protected:
    void SetUp() override
    {
        // The base set-up creates the game that holds the volume manager, so it has to run first.
        MissionTest::SetUp();
        std::istringstream volumes("<volumes><volume_def name=\"gate\"/>"
                                   "<volume core=\"gate\" position=\"0 0 0\" vmin=\"-5 0 -5\" vmax=\"5 5 5\"/>"
                                   "<volume core=\"gate\" position=\"20 0 0\" vmin=\"-5 0 -5\" vmax=\"5 5 5\"/>"
                                   "</volumes>");
        CGame::instance()->getVolumeManager()->parse(volumes, "volumes");
    }

    // Only raises the event; no unit moves. Missions count crossings from these events, with 0 for
    // entering and 1 for leaving.
    void cross(int enterOrLeave) { dispatcher->dispatch(CEventVolume(enterOrLeave, "gate", "red")); }
};

} // namespace

TEST_F(ReachMissionTest, EventsAndTheActionButtonCompleteIt)
{
    struct TCase {
        const char* attributes;
        std::vector<int> steps; // 0 enter, 1 leave, 2 action click
        std::vector<bool> completedAfter;
    };
    // In the last case two entries reach the total of 2 but only arm the mission. One leaves, so
    // the click at one unit inside does nothing; after another entry the count is 2 again and the
    // second click completes it.
    const TCase cases[] = {
        {"volume_state=\"0\" total_units_count=\"2\"", {0, 0}, {false, true}},
        {"volume_state=\"1\" total_units_count=\"1\"", {0, 1}, {false, true}},
        {"volume_state=\"0\" total_units_count=\"2\" needs_action_button=\"1\"",
         {0, 0, 1, 2, 0, 2},
         {false, false, false, false, false, true}},
    };
    for (const TCase& test : cases) {
        read(std::string("<missions><reach name=\"M\" volume=\"gate\" squadron_name=\"red\" ") + test.attributes +
             "/></missions>");
        CMission& mission = *missions->getMission("M");
        mission.set_active(true);
        for (size_t step = 0; step < test.steps.size(); ++step) {
            if (test.steps[step] == 2)
                dispatcher->dispatch(CEventActionClick());
            else
                cross(test.steps[step]);
            EXPECT_EQ(mission.is_completed(), bool(test.completedAfter[step])) << test.attributes << " step " << step;
        }
        EXPECT_EQ(hooks(), assignment("complete ")) << test.attributes;
        // The trace is emptied so that each case is checked against its own single hook.
        scripter->runString("hooks = ''", "reset");
    }
}

TEST_F(ReachMissionTest, ActivationCountsTheLivingUnitsAlreadyInside)
{
    CUnitsSquadron red("red");
    // The boxes span x from -5 to 5 and from 15 to 25, so x = 1 and x = 21 are inside and x = 50
    // is not. The second unit stands at height 9, above the box top of 5, and still counts.
    CPlacedUnit inFirst(TPoint(1, 0, 1), false), inSecond(TPoint(21, 9, 0), false), outside(TPoint(50, 0, 0), false),
        dead(TPoint(0, 0, 0), true), quiet(TPoint(0, 0, 0), false);
    quiet.events = false;
    CArmyManager& armies = *CGame::instance()->getArmyManager();
    int id = 0;
    for (CPlacedUnit* unit : std::vector<CPlacedUnit*>{&inFirst, &inSecond, &outside, &dead, &quiet}) {
        unit->squadron = &red;
        armies.setUnit(id++, unit);
    }
    // The squadron's list is rebuilt once the units point at red and are registered.
    red.rebuildUnits();
    armies.addSquadron("red", &red);
    read("<missions><reach name=\"M\" volume=\"gate\" squadron_name=\"red\" volume_state=\"0\" "
         "total_units_count=\"3\"/></missions>");
    // The counters belong to the reach mission's own type. The cast to a reference throws if the
    // document made another kind of mission.
    auto& mission = dynamic_cast<CReachMission&>(*missions->getMission("M"));
    mission.set_active(true);
    EXPECT_EQ(mission.units_count, 2) << "one unit in each box; the dead, the quiet and the outsider do not count";
    EXPECT_TRUE(mission.entered);
    EXPECT_EQ(mission.getDescription(), "Enter the zone gatewith squadron red");
    // Activation found 2 units inside, and this entry makes the 3 the mission asks for.
    cross(0);
    EXPECT_TRUE(mission.is_completed());

    read("<missions><reach name=\"M\" volume=\"gate\" squadron_name=\"blue\" volume_state=\"0\"/></missions>");
    auto& nobody = dynamic_cast<CReachMission&>(*missions->getMission("M"));
    nobody.set_active(true);
    EXPECT_EQ(nobody.units_count, 0) << "a squadron that does not exist has nobody inside";
    // The squadron and the units are locals that the manager knows by pointer, so it must let go
    // of them before the test body ends.
    CGame::instance()->getArmyManager()->clear();
}

TEST_F(ReachMissionTest, WrittenAndReadBackAndRefusedWithoutItsVolume)
{
    read("<missions><reach name=\"M\" volume=\"gate\" squadron_name=\"red\" volume_state=\"1\" units_count=\"7\" "
         "total_units_count=\"4\" needs_action_button=\"1\"/></missions>");
    std::ostringstream written;
    missions->writeMissions(written);
    const std::string text = written.str();
    EXPECT_NE(text.find(" volume=\"gate\" volume_state=\"1\" squadron_name=\"red\" units_count=\"0\" "
                        "total_units_count=\"4\"/>"),
              std::string::npos)
        << text << "units_count is not read: activation counts again";
    EXPECT_EQ(missions->getMission("M")->getDescription(),
              "Arrive at zone gatewith squadron red and follow the instructions");
    // Reading the written text and writing it again must give the same text, so repeated saving
    // does not alter a mission.
    read(text);
    std::ostringstream again;
    missions->writeMissions(again);
    EXPECT_EQ(again.str(), text);

    CWarningRecorder warnings;
    read("<missions><reach name=\"lost\" volume=\"moat\"/><timeout name=\"kept\"/></missions>");
    EXPECT_TRUE(warnings.any("Volume moat undefined while loading reach mission lost"));
    EXPECT_EQ(missions->getMissionNames(), std::vector<std::string>{"kept"}) << "the rest of the document is read";
}

namespace {

// A unit that joins its squadron on construction. Its radius of 0.5 enters into the distance at
// which two units meet.
class CSquadronUnit : public CUnitInstance {
public:
    CSquadronUnit(CSquadron& squadron, float x, float z, bool dead = false) : squadron(squadron), dead(dead)
    {
        set_position(TPoint(x, 0.0f, z));
        setRadius(0.5f);
        squadron.addUnit(this);
    }
    bool has_died() const override { return dead; }
    void installDirector(int) override {}
    void setDied(bool) override {}
    CSquadron* getSquadron() const override { return &squadron; }

private:
    CSquadron& squadron;
    bool dead;
};

// Meetings of the squadrons "red" and "blue" on a 100 x 100 ground.
class MeetSquadronsTest : public MissionTest {
protected:
    void SetUp() override
    {
        MissionTest::SetUp();
        armies = CGame::instance()->getArmyManager();
        // The grid gets its bounds before place() adds units, and the tests keep their units
        // within 0 to 100.
        armies->getUnitGrid().init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        armies->addSquadron("red", &red);
        armies->addSquadron("blue", &blue);
    }
    void TearDown() override
    {
        // The manager is cleared while the game still exists, since the base tear-down destroys
        // it, and while the squadrons and units it points to are still alive.
        armies->clear();
        MissionTest::TearDown();
    }
    // Adds a unit to the fixture's list, the grid and the army, then rebuilds its squadron. The
    // unit's id is its index in the list, so the first is 0. The returned reference stays valid as
    // the list grows, because each unit is allocated on its own.
    CSquadronUnit& place(CSquadron& squadron, float x, float z, bool dead = false)
    {
        units.push_back(std::make_unique<CSquadronUnit>(squadron, x, z, dead));
        armies->getUnitGrid().add(*units.back());
        armies->setUnit(int(units.size()) - 1, units.back().get());
        squadron.rebuildUnits();
        return *units.back();
    }
    CMission& start(const std::string& attributes)
    {
        read("<missions><meet_squadrons name=\"M\" squadron_1=\"red\" squadron_2=\"blue\" " + attributes +
             "/></missions>");
        CMission& mission = *missions->getMission("M");
        mission.set_active(true);
        return mission;
    }

    CArmyManager* armies = nullptr;
    CUnitsSquadron red{"red"}, blue{"blue"};
    // Declared after the squadrons so that the units, which hold references to them, are destroyed
    // first.
    std::vector<std::unique_ptr<CSquadronUnit>> units;
};

} // namespace

TEST_F(MeetSquadronsTest, LivingUnitsWithinTheMeetingRadiusMeet)
{
    // Red's lone living unit stands 5.4 from blue's (radii 0.5 each): 0.5 +
    // 5.0 exceeds it. Dead units of either side never count.
    place(red, 10, 10);
    place(red, 80, 80, true);
    place(blue, 80, 81, true);
    place(blue, 40, 40);
    CMission& mission = start("");
    EXPECT_FALSE(mission.canComplete());
    reachSecond(1);
    EXPECT_FALSE(mission.is_completed());

    // The new unit starts out of reach at 90, 90. Moved to x = 15.4 it is 5.4 from red's unit at x
    // = 10.
    CUnitInstance& walker = place(blue, 90, 90);
    walker.set_position(TPoint(15.4f, 0, 10));
    // Setting the position does not tell the grid, so the unit has to be moved there too before it
    // can be found nearby.
    armies->getUnitGrid().move(walker);
    // The check reports the meeting at once, but the mission completes only with the next timer
    // event.
    EXPECT_TRUE(mission.canComplete());
    reachSecond(2);
    EXPECT_TRUE(mission.is_completed());
    EXPECT_EQ(hooks(), assignment("complete "));
}

TEST_F(MeetSquadronsTest, TheActionButtonTheLevelsCheckAndMissingSquadrons)
{
    place(red, 10, 10);
    // Two apart, well within the 5.5 at which units meet, so distance is never what holds these
    // missions back.
    place(blue, 12, 10);
    CMission& pressed = start("needs_action_button=\"1\"");
    reachSecond(1);
    EXPECT_FALSE(pressed.is_completed()) << "together, but the button was not pressed";
    dispatcher->dispatch(CEventUnitFoundOfSquadron("blue", "red"));
    EXPECT_FALSE(pressed.is_completed()) << "the squadrons in the other order are another meeting";
    dispatcher->dispatch(CEventActionClick());
    EXPECT_TRUE(pressed.is_completed());

    // The function stays defined in the scripter and applies to later missions named M, so the
    // mission that should succeed has to come before it.
    scripter->runString("function on_mission_check_M() return false end", "check");
    CMission& vetoed = start("");
    reachSecond(2);
    EXPECT_FALSE(vetoed.is_completed()) << "the level's check stops the meeting event";

    // A squadron the army does not know makes the check answer false, and the description can
    // still name it.
    read("<missions><meet_squadrons name=\"M\" squadron_1=\"red\" squadron_2=\"ghosts\"/></missions>");
    EXPECT_FALSE(missions->getMission("M")->canComplete());
    EXPECT_EQ(missions->getMission("M")->getDescription(), "Searching for any unit of squadron ghosts");
}

TEST_F(MeetSquadronsTest, WrittenAndReadBack)
{
    // The ampersand in the name has to be escaped again on writing, or the saved document could
    // not be read back.
    read("<missions><meet_squadrons name=\"M\" squadron_1=\"a &amp; b\" squadron_2=\"blue\" is_goal=\"true\"/>"
         "</missions>");
    std::ostringstream written;
    missions->writeMissions(written);
    const std::string text = written.str();
    EXPECT_NE(text.find("<meet_squadrons name=\"M\""), std::string::npos) << text;
    EXPECT_NE(text.find(" squadron_1=\"a &amp; b\" squadron_2=\"blue\"/>"), std::string::npos) << text;
    read(text);
    std::ostringstream again;
    missions->writeMissions(again);
    EXPECT_EQ(again.str(), text);
}
