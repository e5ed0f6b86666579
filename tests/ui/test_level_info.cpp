// The level browser: the rules list filled from the rules scripts, the level
// list following the chosen rules, the text and snapshot following the
// chosen level, and "RUN" starting the chosen level.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/render/TGAImage.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/states/StartServerState.h"
#include "harness/AppHarness.h"
#include "net/NetServer.h"
#include "net/NetManager.h"
#include "ui/Image.h"
#include "ui/LevelInfo.h"
#include "ui/Listbox.h"
#include "UIFixture.h"

namespace {

// The browser's controls; the info goes to a label, whose value is the text.
const char kBrowserScreen[] = "<ui><screen name=\"s\">"
                              "<listbox name=\"rules\" top=\"0\" height=\"30\"/>"
                              "<listbox name=\"levels\" top=\"30\" height=\"30\"/>"
                              "<label name=\"text\" autowidth=\"0\" top=\"60\" height=\"10\"/>"
                              "<img name=\"picture\" top=\"70\" height=\"30\"/>"
                              "<level_info name=\"browser\" info=\"text\" snapshot=\"picture\" list=\"levels\" "
                              "rules=\"rules\"/></screen></ui>";

// The adjacent literals form one string, which is compared whole with the label's value. A change
// to the demo level's title, author, player count or description has to be made here too.
const char kDemoText[] = "Tarn Valley |Author: Velmora team| Players: 2|Description|A river valley at the edge of the "
                         "Tarn: a village and its windmill by the forest, and the field where a banner stands in a ring of "
                         "stones. Hold the crossing.";

// Collects the values of a list's rows from top to bottom, so that a whole list can be compared at
// once, order included.
std::vector<std::string> rowTexts(const UI::CListbox& list)
{
    std::vector<std::string> texts;
    for (const UI::CControl* row : list.getChildren())
        texts.push_back(row->get_value());
    return texts;
}

// Shows the browser screen and gives typed access to its controls. The lists do not push their
// choice to the browser: a test selects a row and then calls browser().update(), which compares
// the choices and fills the levels, text and picture. Rules must be chosen and updated before a
// level can be, as the level list is empty until then.
class UILevelInfo : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        // The locale is set before the messages are loaded, and both before the screen is shown,
        // so its texts come from this language.
        CEngine::instance()->getConfig()->locale = "uk";
        CEngine::instance()->loadMessages("data/ui");
        showScreen(kBrowserScreen, "s");
    }

    // The casts are to references, so a control of another type throws std::bad_cast here and does
    // not go on as a null pointer.
    UI::CLevelInfo& browser() { return dynamic_cast<UI::CLevelInfo&>(control("browser")); }
    UI::CListbox& list(const std::string& name) { return dynamic_cast<UI::CListbox&>(control(name)); }
    const std::string& snapshot() { return dynamic_cast<UI::CImage&>(control("picture")).currentPictureFile(); }
};

TEST_F(UILevelInfo, TheListsTextAndSnapshotFollowTheChosenRulesAndLevel)
{
    // The rules are listed as soon as the screen is shown, without an update. The levels need both
    // a chosen rule and an update.
    EXPECT_EQ(rowTexts(list("rules")), std::vector<std::string>{"skirmish"}) << "data/rules/skirmish.lua";
    EXPECT_EQ(browser().getRulesNamesShown(), std::vector<std::string>{"skirmish"});
    EXPECT_TRUE(list("levels").getChildren().empty());
    browser().update(0.0f);
    EXPECT_TRUE(list("levels").getChildren().empty()) << "no rules chosen yet";

    // Selecting changes just the list. The next line is where the browser notices it and fills the
    // levels.
    list("rules").selected_item(0);
    browser().update(0.0f);
    // The campaign's level (Ford of Ashes) is not offered.
    EXPECT_EQ(rowTexts(list("levels")), std::vector<std::string>{"Tarn Valley"});
    EXPECT_EQ(control("text").get_value(), "") << "no level chosen";

    list("levels").selected_item(0);
    browser().update(0.0f);
    EXPECT_EQ(control("text").get_value(), kDemoText);
    EXPECT_EQ(snapshot(), "data/ui/default_level_snapshot.jpg");

    // The same choice again leaves the text as it stands.
    control("text").send_msg("kept");
    browser().update(0.0f);
    EXPECT_EQ(control("text").get_value(), "kept");

    // Row -1 takes the choice back. The text is emptied and the picture goes to the constant for
    // no snapshot, so nothing of the last level remains.
    list("levels").selected_item(-1);
    browser().update(0.0f);
    EXPECT_EQ(control("text").get_value(), "");
    EXPECT_EQ(snapshot(), UI::CLevelInfo::kNoSnapshot);
}

// The host's screen offers the campaign's chapter for two too; each level
// shows a picture of its own place.
TEST_F(UILevelInfo, OnTheHostsBrowserEachLevelShowsItsOwnPicture)
{
    // SetUp has already shown a screen called "s", which is closed before another of that name
    // takes its place.
    closeScreen();
    // Hosting is what adds the second level to the list. No info label is named, so this also
    // covers a browser without one.
    showScreen("<ui><screen name=\"s\"><listbox name=\"rules\"/><listbox name=\"levels\"/>"
               "<img name=\"picture\"/><level_info name=\"browser\" snapshot=\"picture\" list=\"levels\" "
               "rules=\"rules\" hosting=\"1\"/></screen></ui>",
               "s");
    list("rules").selected_item(0);
    browser().update(0.0f);
    const std::vector<std::string> levels = rowTexts(list("levels"));
    ASSERT_EQ(levels, (std::vector<std::string>{"Tarn Valley", "Ford of Ashes"}));
    std::vector<std::string> pictures;
    for (size_t row = 0; row < levels.size(); ++row) {
        SCOPED_TRACE(levels[row]);
        list("levels").selected_item(int(row));
        browser().update(0.0f);
        // The name is copied into the vector, because snapshot() refers to the control's own
        // string, which the next choice changes.
        pictures.push_back(snapshot());
        EXPECT_TRUE(std::filesystem::is_regular_file(snapshot())) << snapshot();
    }
    EXPECT_EQ(pictures[1], "data/Levels/ford_of_ashes/snapshot.tga");
    EXPECT_NE(pictures[0], pictures[1]) << "the Ford is not shown as the demo's valley";
    CTGAImage ford;
    ASSERT_TRUE(ford.load(pictures[1]));
    // Checks the ratio of 4 to 3 in whole numbers, without a rounding division: 640 by 480 would
    // give 1920 on both sides.
    EXPECT_EQ(ford.width * 3, ford.height * 4) << "shaped as the demo's picture";
}

TEST_F(UILevelInfo, RunWithoutAChosenLevelOrWithOtherTextsStartsNothing)
{
    // Row -1 stands for no choice. The last case has rules and a level chosen, so the text of the
    // message alone keeps it from starting.
    const struct {
        const char* what;
        int rules;
        int level;
        const char* message;
    } cases[] = {
        {"nothing chosen", -1, -1, "RUN"},
        {"rules but no level", 0, -1, "RUN"},
        {"another text", 0, 0, "PLAY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list("rules").selected_item(c.rules);
        browser().update(0.0f);
        list("levels").selected_item(c.level);
        browser().update(0.0f);
        // Taken after the choices and right before the message, so a difference can come from the
        // message alone. The top is compared as well, since a state replaced by another would
        // leave the depth the same.
        const size_t depth = game->getStateStack().size();
        browser().send_msg(c.message);
        EXPECT_EQ(game->getStateStack().size(), depth);
        EXPECT_EQ(game->getStateStack().top(), screen);
    }
}

TEST_F(UILevelInfo, WithoutItsControlsTheBrowserDoesNothing)
{
    closeScreen();
    // Names an info label and a level list that are not on the screen, and no rules list at all.
    // Neither the update nor "RUN" may fail on that.
    showScreen("<ui><screen name=\"s\"><level_info name=\"browser\" info=\"none\" list=\"missing\"/></screen></ui>", "s");
    browser().update(0.0f);
    browser().send_msg("RUN");
    EXPECT_EQ(game->getStateStack().top(), screen);
    EXPECT_TRUE(browser().getRulesNamesShown().empty());
}

// The host's browser offers 1 up to the chosen level's maximum of players,
// and "RUN" starts the server for the number chosen, or for the maximum.
TEST_F(UILevelInfo, TheHostsBrowserStartsTheServerForTheChosenNumberOfPlayers)
{
    closeScreen();
    // The process id in the folder's name keeps test programs running at the same time from
    // sharing it.
    DataScratchFolder level("test_host_level_" + std::to_string(::getpid()));
    // The level names the skirmish rules, so it is listed once they are chosen. Its maximum of 4
    // differs from the demo's 2, which shows that the counts follow the level.
    level.write("index.xml", "<level_description title=\"Host Test\" chapter=\"-1\" max_players=\"4\" "
                             "rules=\"skirmish\"/>");
    // The level is a row of the level list: 0 is the demo and 1 the level written above. Rows of
    // the players list start at 0 and counts at 1, so row 2 starts a server for 3. With row -1 the
    // level's maximum is used.
    const struct {
        const char* what;
        int level;
        int playersRow;
        std::vector<std::string> counts;
        int started;
    } cases[] = {
        {"none chosen: the maximum", 1, -1, {"1", "2", "3", "4"}, 4},
        {"the third row", 1, 2, {"1", "2", "3", "4"}, 3},
        {"the first row", 1, 0, {"1", "2", "3", "4"}, 1},
        {"the demo level: two players", 0, -1, {"1", "2"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        showScreen("<ui><screen name=\"s\"><listbox name=\"rules\"/><listbox name=\"levels\"/>"
                   "<listbox name=\"players\"/><level_info name=\"browser\" list=\"levels\" rules=\"rules\" "
                   "players=\"players\"/></screen></ui>",
                   "s");
        // A level with room for more players than the shipped ones is added
        // to the catalogue the screen read.
        game->getNetManager()->addLevel(level.path);
        // Choosing the rules comes after the level was added, because the update that follows
        // fills the list from the catalogue.
        list("rules").selected_item(0);
        browser().update(0.0f);
        ASSERT_EQ(rowTexts(list("levels")), (std::vector<std::string>{"Tarn Valley", "Host Test"}));
        EXPECT_TRUE(list("players").getChildren().empty()) << "no level chosen";
        list("levels").selected_item(c.level);
        browser().update(0.0f);
        EXPECT_EQ(rowTexts(list("players")), c.counts);
        list("players").selected_item(c.playersRow);
        // No update runs between the choice of players and this message, so "RUN" has to read the
        // row chosen at that moment.
        browser().send_msg("RUN");
        auto* start = dynamic_cast<CStartServerState*>(game->getStateStack().top());
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->getServerInfo().maxPlayers, c.started);
        EXPECT_EQ(start->getLevelFolder(), c.level == 1 ? level.path : "data/Levels/demo/");
        EXPECT_EQ(start->getRulesName(), "skirmish");
        // The start state lies on top of the screen and has to go first. Popping it here, with no
        // frame run, also leaves the stack as the next case expects it.
        game->getStateStack().pop();
        closeScreen();
    }
}

// "RUN" on the real program: the demo level starts as the start-up script
// starts it, served for its maximum of players (on a loopback port the
// system picks).
TEST(LevelInfoInPlay, RunServesTheChosenLevelForItsPlayers)
{
    // Uses the whole program instead of the fixture, so the state that "RUN" pushes really runs.
    // The harness must be started before the engine and game instances are used.
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    harness.runFrames(1);
    std::istringstream file(kBrowserScreen);
    CEngine::instance()->getScreens()->loadScreens(file, "levels.xml");
    // This screen is made by hand and is not on the state stack. The test therefore lays it out,
    // shows it and updates its controls itself.
    UI::CScreen screen(CEngine::instance()->getScreens()->getScreenDefinition("s"), nullptr);
    screen.getRoot()->setLayoutRect(UI::TUIRect{});
    screen.getRoot()->show();
    UI::CContainer& root = *screen.getRoot();
    dynamic_cast<UI::CListbox&>(*root.findControl("rules")).selected_item(0);
    UI::CControl& browser = *root.findControl("browser");
    // Fills the level list. Without this update there would be no row 0 to select in the next
    // line.
    browser.update(0.0f);
    dynamic_cast<UI::CListbox&>(*root.findControl("levels")).selected_item(0);
    browser.send_msg("RUN");

    CGameStateStack& stack = CGame::instance()->getStateStack();
    auto* start = dynamic_cast<CStartServerState*>(stack.top());
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->getLevelFolder(), "data/Levels/demo/");
    EXPECT_EQ(start->getRulesName(), "skirmish");
    // Starting takes several frames, so they are run one at a time until the state is called
    // "playing". The limit of 10 makes a start that hangs fail at the check below instead of
    // looping on. The pointer start is not used from here on, since the stack may have replaced
    // that state.
    for (int frame = 0; frame < 10 && std::string(stack.top()->getName()) != "playing"; ++frame)
        harness.runFrames(1);
    ASSERT_STREQ(stack.top()->getName(), "playing");
    EXPECT_EQ(CGame::instance()->getLevelFolder(), "data/Levels/demo/");
    ASSERT_NE(dynamic_cast<CNetServer*>(CGame::instance()->getSession()), nullptr) << "a game others can join";
    EXPECT_EQ(CGame::instance()->getSession()->getServerInfo().maxPlayers, 2);
    // No state owns this screen, so its resources are released by hand while the harness is still
    // alive.
    screen.getRoot()->unloadResources();
}

} // namespace
