// The debug panes on the demo level: each "type" lists its source as text,
// rebuilt every frame, entries ending with "|".
#include <sstream>

#include <gtest/gtest.h>

#include <map>

#include "engine/Engine/Engine.h"
#include "engine/Trees/CoreTree.h"
#include "engine/Trees/Forest.h"
#include "engine/Trees/TreeInstance.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"
#include "game/script/Event.h"
#include "game/script/EventDispatcher.h"
#include "media/SoundManager.h"
#include "scripting/DemoLevelSuite.h"
#include "ui/DebugPane.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"

namespace {

// Drives the demo level and compares the text a debug pane builds with text put together from the
// live game: squadrons, missions, event registrations, playing sounds and drawn trees. showPane
// makes a screen from a small XML string and returns its pane. buildText then gives the pane's
// text directly, while shownRows runs a frame and an update first and reads the rows of the
// control. The fixture holds one screen at a time, so a pane reference lasts only until the next
// showPane call or the end of the test.
class CProbeReceiver : public CEventReceiver {
public:
    void receive(const CEvent&) override {}
    std::string getName() const override { return "probe & co"; }
};

class DebugPaneOnDemo : public DemoLevelSuite {
protected:
    void TearDown() override { delete screen; }

    // The argument is a whole attribute such as type="5", pasted into the tag; an empty string
    // leaves the attribute out, which gives type 0.
    UI::CDebugPane& showPane(const std::string& type)
    {
        std::istringstream file("<ui><screen name=\"dbg\"><debug name=\"pane\" " + type + "/></screen></ui>");
        ScreenManager* screens = CEngine::instance()->getScreens();
        // Every call reuses the screen name dbg, so the newest definition has to replace the one
        // loaded before it.
        screens->loadScreens(file, "debug.xml");
        delete screen;
        screen = screens->createScreen("dbg");
        screen->getRoot()->loadResources();
        screen->getRoot()->show();
        return *dynamic_cast<UI::CDebugPane*>(screen->getRoot()->findControl("pane"));
    }

    // The rows the text area shows after a frame.
    std::vector<std::string> shownRows(UI::CDebugPane& pane)
    {
        // The game advances before the controls update, so the rows come from the state that this
        // frame left.
        harness->runFrames(1);
        screen->getRoot()->update(1.0f / 30.0f);
        std::vector<std::string> rows;
        for (const UI::CControl* row : pane.getChildren())
            rows.push_back(row->get_value());
        return rows;
    }

    static CArmyManager& army() { return *CGame::instance()->getArmyManager(); }

    // Null until the first showPane; owned here, replaced by showPane and deleted in TearDown.
    UI::CScreen* screen = nullptr;
};

TEST_F(DebugPaneOnDemo, TheTypeChoosesTheSource)
{
    const struct {
        const char* attribute;
        int type;
        const char* start; // the text begins so
    } cases[] = {
        {"type=\"7\"", 7, "<invalid type>"},
        {"type=\"-1\"", -1, "<invalid type>"},
        {"type=\"3\"", 3, "<player not in vehicle>"},
        {"type=\"1\"", 1, "Raiders - raider_"},
        {"type=\"2\"", 2, "Mission: "},
        {"", 0, ""},
    };
    // Done before the loop because the type 3 pane is expected to find the player outside any
    // vehicle.
    run("change_player_to_unit(-1)");
    for (const auto& c : cases) {
        UI::CDebugPane& pane = showPane(c.attribute);
        EXPECT_EQ(pane.getPaneType(), c.type) << c.attribute;
        // Searching backwards from position 0 makes this a starts-with test. An empty start
        // matches whatever the text is, so the last case checks only the default type.
        EXPECT_EQ(pane.buildText().rfind(c.start, 0), 0u) << c.attribute << ": " << pane.buildText();
    }
    UI::CDebugPane& invalid = showPane("type=\"7\"");
    EXPECT_EQ(shownRows(invalid), std::vector<std::string>{"<invalid type> "}) << "the area shows the text it built";
}

TEST_F(DebugPaneOnDemo, SquadronsShowTheirSideUnitsPerceptionAndFormator)
{
    UI::CDebugPane& pane = showPane("type=\"1\"");
    const CSquadron* bows = army().findSquadron("raider_bows");
    ASSERT_NE(bows, nullptr);
    const int alive = bows->get_alive_units_count();
    // The expected text stops at the formator's label, since what follows it is not predicted
    // here.
    const std::string head = "Raiders - raider_bows " + std::to_string(alive) + "/" +
                             std::to_string(bows->getUnits().size()) + " Morale:" + std::to_string(bows->getMorale()) +
                             " [CanPursuit] [CanFight] VAperture:90 VDepth:20 Owner:-1 | Formator: ";
    std::string text = pane.buildText();
    const size_t at = text.find(head);
    ASSERT_NE(at, std::string::npos) << text;
    size_t entries = 0;
    for (char letter : text)
        entries += letter == '|';
    EXPECT_EQ(entries, 2 * army().getSquadrons().size()) << "two breaks per squadron";

    CUnitInstance* victim = nullptr;
    // The loop keeps the last living unit; which one dies does not matter to the count.
    for (CUnitInstance* unit : bows->getUnits())
        if (!unit->has_died())
            victim = unit;
    ASSERT_NE(victim, nullptr);
    run("get_unit_by_id(" + std::to_string(victim->get_net_id()) + "):kill()");
    harness->runFrames(2);
    text = pane.buildText();
    // With 5 alive before, this looks for "4/". Stopping at the slash leaves open whether the dead
    // unit still counts in the total.
    EXPECT_NE(text.find("Raiders - raider_bows " + std::to_string(alive - 1) + "/"), std::string::npos)
        << "the panes follow the game: " << text;
}

TEST_F(DebugPaneOnDemo, MissionsShowTheirFlagsAndTimes)
{
    UI::CDebugPane& pane = showPane("type=\"2\"");
    const CMissionManager& missions = *CGame::instance()->getMissionManager();
    // With no missions the loop below would check nothing and still pass.
    ASSERT_FALSE(missions.getMissionNames().empty());
    // No frame runs between building the text and reading the missions, so the remaining times
    // must agree to the last printed digit.
    const std::string text = pane.buildText();
    for (const std::string& name : missions.getMissionNames()) {
        CMission* mission = missions.getMission(name);
        const std::string entry = "Mission: " + name + " Active: " + (mission->is_active() ? "1" : "0") +
                                  " Completed: " + (mission->is_completed() ? "1" : "0") +
                                  " RemainingTime: " + std::to_string(mission->get_remaining_time()) +
                                  " Timeout: " + std::to_string(mission->get_timeout()) +
                                  " Hint: " + mission->hint_message + "|";
        EXPECT_NE(text.find(entry), std::string::npos) << entry << "\n" << text;
    }
}

TEST_F(DebugPaneOnDemo, NamedEventsListEveryRegistration)
{
    UI::CDebugPane& pane = showPane("type=\"5\"");
    CProbeReceiver probe;
    CEvent event;
    event.setName("ui_probe_event");
    probe.subscribe(event);
    probe.subscribe(event);
    const std::string text = pane.buildText();
    const std::string entry = "ui_probe_event: probe & co|";
    const size_t first = text.find(entry);
    ASSERT_NE(first, std::string::npos) << text;
    // The second entry must begin right where the first ends: found at 100, the 27-character entry
    // has to appear again at 127.
    EXPECT_EQ(text.find(entry, first + 1), first + entry.size()) << "each registration is an entry";
    probe.unsubscribeAll();
    EXPECT_EQ(pane.buildText().find(entry), std::string::npos);
}

TEST_F(DebugPaneOnDemo, SoundsRunThePlayingFilesTogether)
{
    UI::CDebugPane& pane = showPane("type=\"4\"");
    std::vector<std::string> files;
    CGame::instance()->getSoundManager()->getPlayingSoundFiles(files);
    // Fewer than two files would not show whether a separator stands between them.
    EXPECT_GE(files.size(), 2u);
    std::string together;
    for (const std::string& file : files)
        together += file;
    EXPECT_EQ(pane.buildText(), together);
    EXPECT_EQ(together.find('|'), std::string::npos);
}

} // namespace

namespace {

TEST_F(DebugPaneOnDemo, TreesDrawnAreCountedOncePerCoreInNameOrder)
{
    UI::CDebugPane& pane = showPane("type=\"0\"");
    // The list of trees drawn in 3D is read after a frame, and both the expected text and the pane
    // use that same frame.
    harness->runFrames(1);
    const std::vector<CTreeInstance*>& drawn = CEngine::instance()->getForest()->getTreesDrawnIn3D();
    ASSERT_FALSE(drawn.empty());
    // The map sorts by core name, which gives the order the pane must follow.
    std::map<std::string, int> perCore;
    for (const CTreeInstance* tree : drawn)
        perCore[tree->getCore()->getName()] += 1;
    std::string expected;
    for (const auto& entry : perCore)
        expected += ">" + entry.first + ": Instances: " + std::to_string(entry.second);
    std::string shown;
    std::istringstream entries(pane.buildText());
    // Splitting at each ">" yields an empty piece before the first entry, which is skipped.
    // Entries are cut before their billboard count, so only name, order and instances are
    // compared.
    for (std::string entry; std::getline(entries, entry, '>');)
        if (!entry.empty())
            shown += ">" + entry.substr(0, entry.find(" BillBoards: "));
    EXPECT_EQ(shown, expected) << pane.buildText();
}

} // namespace
