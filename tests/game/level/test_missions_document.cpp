/*
 * Drives the game's mission manager through its XML document: text goes in by the stream reader,
 * and the outcome is judged by asking the missions themselves or by writing the document out
 * again. A new game is created for each test, and its mission clock reads a number held by the
 * fixture, so mission time stands still until a test assigns it. A running limit also needs timer
 * events sent through the game's event dispatcher before it can complete a mission. Reading
 * replaces the missions, so a mission has to be looked up again after another read.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/Game.h"
#include "game/level/MissionManager.h"
#include "game/script/EventDispatcher.h"

namespace {

class MissionsDocument : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGame::createInstance();
        CGame::instance()->init(nullptr);
        missions = CGame::instance()->getMissionManager();
        // The lambda keeps the fixture's address, so later assignments to the number reach the
        // missions without setting the clock again. It also means that the game must be gone
        // before the fixture is; TearDown sees to that.
        missions->setClock([this] { return now; });
    }
    void TearDown() override { CGame::destroyInstance(); }

    void read(const std::string& document)
    {
        std::istringstream stream(document);
        missions->readFromStream(stream);
    }
    std::string written() const
    {
        std::ostringstream stream;
        missions->writeMissions(stream);
        return stream.str();
    }

    // The game time the missions read.
    float now = 0.0f;
    // Borrowed from the game instance, so it dangles once TearDown has destroyed the game.
    CMissionManager* missions = nullptr;
};

// One mission of each kind, in every state a document can hold: texts that
// need escaping, a running limit, a paused one, a completed goal.
const char kDocument[] =
    "<missions>\n"
    "  <kill_squadron name=\"a_kill\" activated=\"1\" completed=\"0\" needs_action_button=\"0\""
    " hint_message=\"Break the &quot;Iron&quot; line &lt;now&gt; &amp; hold\""
    " brief_objective_description=\"Rout them\" is_goal=\"true\" time_to_complete=\"30\" remaining_time=\"30\""
    " remaining_time_when_pause=\"-1\" victim_squadron=\"Iron Guard\" percentage=\"0\" frag_count=\"2\""
    " frag_limit=\"5\"/>\n"
    "  <timeout name=\"b_hold\" activated=\"1\" completed=\"0\" needs_action_button=\"0\" hint_message=\"\""
    " brief_objective_description=\"Line one&#10;line two\" is_goal=\"false\" time_to_complete=\"60\""
    " remaining_time_when_pause=\"25\"/>\n"
    "  <vehicle name=\"c_ride\" activated=\"0\" completed=\"1\" needs_action_button=\"1\" hint_message=\"Mount\""
    " brief_objective_description=\"\" is_goal=\"true\" time_to_complete=\"0\" remaining_time_when_pause=\"-1\""
    " type=\"horse\"/>\n"
    "</missions>\n";

} // namespace

// The paused mission has a limit of 60 and a paused rest of 25: it must report 25 seconds left,
// yet no running limit.
TEST_F(MissionsDocument, ReadsAndWritesBackByteForByte)
{
    read(kDocument);
    EXPECT_EQ(written(), kDocument);
    EXPECT_EQ(missions->getMission("a_kill")->hint_message, "Break the \"Iron\" line <now> & hold");
    EXPECT_EQ(missions->getMission("b_hold")->get_remaining_time(), 25) << "read back paused";
    EXPECT_FALSE(missions->getMission("b_hold")->hasTimeLimit());

    // The second round starts from the program's own output, so a read that piles up on the old
    // missions would show here.
    const std::string first = written();
    read(first);
    EXPECT_EQ(written(), first);
}

// Traced through: 30 seconds started at 200 end at 230, so at 218 the document holds 12. Read
// again at 1000, the limit must end at 1012, whatever the clock showed when it was saved.
TEST_F(MissionsDocument, ARunningLimitIsStoredAsTheSecondsLeft)
{
    read("<missions><timeout name=\"M\" time_to_complete=\"30\"/></missions>");
    now = 200.0f;
    missions->getMission("M")->set_active(true);
    now = 218.0f;
    const std::string saved = written();
    EXPECT_NE(saved.find(" remaining_time=\"12\""), std::string::npos) << saved;

    now = 1000.0f;
    read(saved);
    CMission& restored = *missions->getMission("M");
    EXPECT_TRUE(restored.is_active());
    CEventDispatcher& dispatcher = *CGame::instance()->getEventDispatcher();
    // Sends one timer event for each second from 1001 to 1011, the last one before the limit runs
    // out.
    for (int second = 1001; second < 1012; ++second) {
        now = float(second);
        dispatcher.dispatch(CEventTimer(0, float(second)));
    }
    EXPECT_FALSE(restored.is_completed());
    now = 1012.0f;
    dispatcher.dispatch(CEventTimer(0, 1012.0f));
    EXPECT_TRUE(restored.is_completed());
}

TEST_F(MissionsDocument, ADocumentReplacesEveryMission)
{
    // Two missions share a name: the later element wins and the name is listed once. The two
    // elements of unknown kinds leave no mission behind.
    read("<missions><timeout name=\"M\" hint_message=\"first\"/><vehicle name=\"M\" hint_message=\"second\"/>"
         "<unknown name=\"U\"/><reach_nowhere name=\"R\"/></missions>");
    EXPECT_EQ(missions->getMissionNames(), std::vector<std::string>{"M"});
    EXPECT_EQ(missions->getMission("M")->hint_message, "second");

    read("<missions/>");
    EXPECT_TRUE(missions->getMissionNames().empty());
    CWarningRecorder warnings;
    EXPECT_EQ(missions->getMission("M"), nullptr);
    EXPECT_TRUE(warnings.any("Mission M is not defined"));
}

// Activating one of the two missions sends the document with both, and sending it clears the
// change, so the third stream stays empty.
TEST_F(MissionsDocument, WriteIfChangedSendsEverythingOnceAfterAChange)
{
    read("<missions><timeout name=\"M\"/><timeout name=\"N\"/></missions>");
    std::ostringstream first, second, third;
    missions->writeIfChanged(first);
    EXPECT_EQ(first.str(), "") << "nothing changed since reading";
    missions->getMission("N")->set_active(true);
    missions->writeIfChanged(second);
    EXPECT_EQ(second.str(), written());
    missions->writeIfChanged(third);
    EXPECT_EQ(third.str(), "");
}

// The argument picks the goals: 1 takes the active ones, 2 the completed ones, 3 both, and 0 also
// the goal that is neither. Mission d has no goal mark and is absent even when active.
TEST_F(MissionsDocument, GoalBriefingsFollowTheFlags)
{
    read("<missions>"
         "<timeout name=\"a\" is_goal=\"true\" brief_objective_description=\"active\" activated=\"1\"/>"
         "<timeout name=\"b\" is_goal=\"true\" brief_objective_description=\"done\" completed=\"1\"/>"
         "<timeout name=\"c\" is_goal=\"true\" brief_objective_description=\"waiting\"/>"
         "<timeout name=\"d\" brief_objective_description=\"not a goal\" activated=\"1\"/>"
         "</missions>");
    using V = std::vector<std::string>;
    EXPECT_EQ(missions->getGoalBriefings(0), (V{"active", "done", "waiting"}));
    EXPECT_EQ(missions->getGoalBriefings(1), (V{"active"}));
    EXPECT_EQ(missions->getGoalBriefings(2), (V{"done"}));
    EXPECT_EQ(missions->getGoalBriefings(3), (V{"active", "done"}));
}

TEST_F(MissionsDocument, ABrokenDocumentIsReported)
{
    CWarningRecorder warnings;
    read("<missions><timeout name=\"M\"/><timeout name=");
    EXPECT_FALSE(warnings.all().empty());
}
