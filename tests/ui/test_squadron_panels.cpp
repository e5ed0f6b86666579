// Squadron panels on the demo level: the inventory gives its panels the
// commanded squadron and those of the hot-key slots, each panel follows its
// squadron's march, losses and death, fades in and out on the game's
// sequencer, and a click on a panel selects its squadron as the slot's key
// does.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine/Engine.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"
#include "game/orders/UnitOrders.h"
#include "scripting/DemoLevelSuite.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/ProgressBar.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"
#include "ui/SquadronInfo.h"
#include "ui/SquadronsInventory.h"

namespace {

constexpr float kStep = 0.1f;
constexpr float kCaptainSecond = 7.2f;

class SquadronPanels : public DemoLevelSuite {
protected:
    void SetUp() override
    {
        // The step is set before the wait below, because the frames run there already use it.
        harness->setFrameStep(kStep);
        game = CGame::instance();
        orders = game->getUnitOrders();
        army = game->getArmyManager();
        waitForTheCaptain();
    }

    // The demo gives the player its captain seven seconds in, which empties
    // the slots and sets the squad keys again; the tests start after that,
    // and the first one before the armies meet, a couple of seconds later.
    void waitForTheCaptain()
    {
        while (game->getMissionManager()->getGameTime() < kCaptainSecond)
            harness->runFrames(1);
    }

    // The squad keys as the demo sets them.
    void assignSquadKeys()
    {
        // Clearing first empties the slots above the third as well. Slots count from 0, while the
        // panels show them from 1.
        orders->clear();
        orders->setSquadronInSlot(0, squadron("tarnwick_guard"));
        orders->setSquadronInSlot(1, squadron("tarnwick_bows"));
        orders->setSquadronInSlot(2, squadron("tarnwick_wizards"));
        orders->setCurrentSquadron(squadron("tarnwick_guard"));
    }

    void TearDown() override
    {
        screen.reset();
        // Without this the harness would keep the tenth-second step after the test.
        harness->setFrameStep(1.0 / 60.0);
    }

    UI::CContainer& showScreen(const std::string& body)
    {
        std::istringstream stream("<ui><screen name=\"s\">" + body + "</screen></ui>");
        manager.loadScreens(stream, "panels.xml");
        return showDefined("s");
    }

    // Builds the screen outside the game, so advance() has to update it by hand. The area is set
    // before show(); the default rectangle stands for the whole screen, which the places in the
    // click test rely on.
    UI::CContainer& showDefined(const std::string& name)
    {
        screen = std::make_unique<UI::CScreen>(manager.getScreenDefinition(name), nullptr);
        UI::CContainer& root = *screen->getRoot();
        root.setLayoutRect(UI::TUIRect{});
        root.show();
        return root;
    }

    UI::CSquadronInfo& panel(const std::string& name)
    {
        auto* found = dynamic_cast<UI::CSquadronInfo*>(screen->getRoot()->findControl(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    // The game and the screen, step by step on the game's clock.
    void advance(float seconds)
    {
        // The half step keeps rounding from adding a frame: for 0.6 the loop runs with done at 0.0
        // to 0.5 and stops near 0.6, whichever side of it the sum falls on.
        for (float done = 0.0f; done + kStep / 2.0f < seconds; done += kStep) {
            // The game moves first, so that the panels read the state of this frame and not of the
            // one before.
            harness->runFrames(1);
            screen->getRoot()->update(kStep);
        }
    }

    CSquadron* squadron(const std::string& name) { return army->findSquadron(name); }

    CGame* game = nullptr;
    CUnitOrders* orders = nullptr;
    CArmyManager* army = nullptr;
    ScreenManager manager;
    std::unique_ptr<UI::CScreen> screen;
};

// The first panel is for the commanded squadron, the next two for the occupied slots in order.
// They stack in thirds from the top: 0 to 33, 33 to 66 and 66 to 99 percent.
const char kThreePanels[] = "<squadrons_inventory name=\"inventory\">"
                            "<squadron_info name=\"p1\" width=\"100\" height=\"33\"/>"
                            "<squadron_info name=\"p2\" top=\"33\" width=\"100\" height=\"33\"/>"
                            "<squadron_info name=\"p3\" top=\"66\" width=\"100\" height=\"33\"/>"
                            "</squadrons_inventory>";

// First: the garrison stands idle until the armies meet.
TEST_F(SquadronPanels, APanelFollowsItsSquadronThroughMarchLossesAndDeath)
{
    showScreen(kThreePanels);
    assignSquadKeys();
    // The wizards hold slot 2, counted from 0, and are commanded too. With guard and bows ahead of
    // them in the slots and two panels left for slots, they appear on the first panel alone.
    orders->setCurrentSquadron(squadron("tarnwick_wizards"));
    UI::CSquadronInfo& current = panel("p1");
    UI::CSquadronInfo& wizardsSlot = panel("p3");
    EXPECT_FALSE(current.isVisible()) << "empty and hidden until the first assignment";
    // One round of assignment fits into 0.6 seconds; the fade it starts isn't half done by then.
    advance(0.6f);
    EXPECT_EQ(current.getSquadronName(), "tarnwick_wizards");
    EXPECT_EQ(current.getSlotNumber(), 3);
    EXPECT_EQ(current.getSlotLabel()->get_value(), "3");
    EXPECT_EQ(wizardsSlot.getSquadronName(), "tarnwick_bows") << "slot 2 on the third panel";
    EXPECT_TRUE(current.isVisible());
    EXPECT_LT(current.getAlpha(), 0.5f) << "fading in";

    CSquadron* wizards = squadron("tarnwick_wizards");
    ASSERT_NE(wizards, nullptr);
    const int soldiers = wizards->get_alive_units_count();
    // One soldier is killed below, and the squadron must live on after it.
    ASSERT_GE(soldiers, 2);
    EXPECT_EQ(current.getAliveLabel()->get_value(), std::to_string(soldiers));
    EXPECT_EQ(current.getStateImage()->getPrimaryFile(), UI::CSquadronInfo::kIdlePicture);
    EXPECT_FLOAT_EQ(current.getLifeBar()->getProgressValue(), 100.0f);
    EXPECT_EQ(current.getPictureImage()->getPrimaryFile(), "data/ui/default/squadrons/icons/soldiers.tga");
    EXPECT_EQ(current.getWeaponImage()->getPrimaryFile(), "data/ui/default/squadrons/weapons/sword.tga");

    // Orders a march of 25 towards lower x and a circle as the formation; the panel has to pick up
    // both by itself.
    run("local c = squadron_centre( 'tarnwick_wizards' ) "
        "get_squadron( 'tarnwick_wizards' ):set_formator( new_circle_formator( 1.0 ) ) "
        "get_squadron( 'tarnwick_wizards' ):set_destination_tracker( "
        "new_point_yaw_destination( TPoint( c.x - 25, c.y, c.z ), 0 ) )");
    // Long enough for the fade that started with the panel's first squadron.
    advance(UI::CSquadronInfo::kFadeSeconds + 0.5f);
    EXPECT_EQ(current.getStateImage()->getPrimaryFile(), UI::CSquadronInfo::kRunningPicture) << "on the march";
    EXPECT_EQ(current.getFormationImage()->getPrimaryFile(), "data/ui/default/squadrons/formator_circle.tga");
    EXPECT_FLOAT_EQ(current.getAlpha(), current.getBaseAlpha()) << "faded in";

    run("units_of_squadron( 'tarnwick_wizards' )[ 1 ]:kill()");
    // Losses show after the panel's next reading, for which 1.1 seconds are enough. The life bar
    // measures against the soldiers at the start, so with eight of them one death would leave
    // 87.5.
    advance(1.1f);
    EXPECT_EQ(current.getAliveLabel()->get_value(), std::to_string(soldiers - 1));
    EXPECT_NEAR(current.getLifeBar()->getProgressValue(), 100.0f * float(soldiers - 1) / float(soldiers), 0.01f);

    run("for _, unit in ipairs( units_of_squadron( 'tarnwick_wizards' ) ) do unit:kill() end");
    // Two stages: the next assignment takes the name away within 0.6 seconds, then the panel needs
    // the fade before it is hidden.
    advance(0.6f);
    EXPECT_EQ(current.getSquadronName(), "") << "the dead squadron is no longer commanded";
    EXPECT_EQ(wizardsSlot.getSquadronName(), "tarnwick_bows");
    advance(1.5f);
    EXPECT_FALSE(current.isVisible()) << "faded out";
    EXPECT_TRUE(wizardsSlot.isVisible());
}

TEST_F(SquadronPanels, PanelsTakeTheOccupiedSlotsInOrderAndSkipChildrenThatAreNoPanels)
{
    // The label between the panels uses up no slot: p3 goes on with the slot after p2's.
    showScreen("<squadrons_inventory name=\"inventory\">"
               "<squadron_info name=\"p1\"/><squadron_info name=\"p2\"/><label name=\"stray\"/>"
               "<squadron_info name=\"p3\"/><squadron_info name=\"p4\"/><squadron_info name=\"p5\"/>"
               "</squadrons_inventory>");
    // The slots have gaps: 2, 5 and 9 are shown as 3, 6 and 10. p1 takes the commanded bows, p2 to
    // p4 the occupied slots in rising order, so the bows appear twice; p5 has nothing left and
    // reads -1.
    orders->clear();
    orders->setSquadronInSlot(2, squadron("tarnwick_guard"));
    orders->setSquadronInSlot(5, squadron("tarnwick_bows"));
    orders->setSquadronInSlot(9, squadron("tarnwick_hero"));
    orders->setCurrentSquadron(squadron("tarnwick_bows"));
    warnings.clear();
    advance(1.2f);
    const struct {
        const char* panel;
        const char* squadron;
        int slot;
        const char* slotText;
    } cases[] = {
        {"p1", "tarnwick_bows", 6, "6"}, {"p2", "tarnwick_guard", 3, "3"}, {"p3", "tarnwick_bows", 6, "6"},
        {"p4", "tarnwick_hero", 10, "10"}, {"p5", "", -1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(panel(c.panel).getSquadronName(), c.squadron) << c.panel;
        EXPECT_EQ(panel(c.panel).getSlotNumber(), c.slot) << c.panel;
        EXPECT_EQ(panel(c.panel).getSlotLabel()->get_value(), c.slotText) << c.panel;
    }
    ASSERT_EQ(warnings.all().size(), 1u) << "reported once over two assignments";
    EXPECT_EQ(warnings.all()[0], "There are control in squadrons_inventory that it isn't squadron_info type");

    // The bows lose their slot but stay commanded, so p1 reads slot -1, and the hero moves up from
    // p4 to p3.
    orders->setSquadronInSlot(5, nullptr);
    advance(0.6f);
    EXPECT_EQ(panel("p3").getSquadronName(), "tarnwick_hero") << "the emptied slot is passed over";
    EXPECT_EQ(panel("p3").getSlotNumber(), 10);
    EXPECT_EQ(panel("p1").getSlotNumber(), -1) << "the commanded squadron holds no slot now";
}

TEST_F(SquadronPanels, AClickOnAPanelSelectsItsSquadronAsTheKeysDo)
{
    UI::CContainer& root = showScreen(kThreePanels);
    assignSquadKeys();
    advance(0.6f);
    ASSERT_EQ(panel("p3").getSquadronName(), "tarnwick_bows");
    ASSERT_EQ(orders->getCurrentSquadron(), squadron("tarnwick_guard"));
    // Pointer heights go upward, so 0.8 down the screen is given as 1 - 0.8; it falls into p3,
    // which covers 0.66 to 0.99. The click carries no place of its own and acts where the last
    // move left the pointer.
    root.mouseMove(0.5f, 1.0f - 0.8f, *screen);
    root.onInput(UI::INPUT_CLICK, *screen);
    EXPECT_EQ(orders->getCurrentSquadron(), squadron("tarnwick_bows"));
    // The selection changes with the click, the first panel with the next assignment.
    advance(0.6f);
    EXPECT_EQ(panel("p1").getSquadronName(), "tarnwick_bows") << "the first panel follows the selection";
    EXPECT_EQ(panel("p1").getSlotNumber(), 2);

    // The pointer goes to p2, the guard's panel, so a click let through would change the selection
    // back to the guard.
    screen->inputLock = true;
    root.mouseMove(0.5f, 1.0f - 0.5f, *screen);
    root.onInput(UI::INPUT_CLICK, *screen);
    EXPECT_EQ(orders->getCurrentSquadron(), squadron("tarnwick_bows")) << "a locked screen takes no clicks";
}

TEST_F(SquadronPanels, APanelToldASquadronByNameShowsItOnceAndNothingForAnUnknownName)
{
    // A panel without an inventory around it gets its squadron by message.
    showScreen("<squadron_info name=\"p\" slim=\"1\"/>");
    UI::CSquadronInfo& slim = panel("p");
    EXPECT_NE(slim.getPictureImage(), nullptr);
    const std::vector<UI::CControl*>& children = slim.getChildren();
    EXPECT_EQ(children.size(), 7u);
    EXPECT_EQ(std::find(children.begin(), children.end(), slim.getPictureImage()), children.end())
        << "the slim layout never draws the picture";

    slim.send_msg("raider_bows");
    advance(1.6f);
    EXPECT_TRUE(slim.isVisible());
    EXPECT_FLOAT_EQ(slim.getAlpha(), slim.getBaseAlpha());
    slim.send_msg("raider_bows");
    EXPECT_FLOAT_EQ(slim.getAlpha(), slim.getBaseAlpha()) << "the same squadron again starts no fade";

    // The message alone refreshes the panel, as no step is run before the checks.
    slim.send_msg("raider_horses");
    EXPECT_EQ(slim.getAliveLabel()->get_value(), "0") << "horses without riders are no soldiers";
    EXPECT_EQ(slim.getStateImage()->getPrimaryFile(), UI::CSquadronInfo::kDeadPicture);

    warnings.clear();
    // An unknown name clears the squadron at once and the fade hides the panel later, hence the
    // steps before the last check.
    slim.send_msg("raider_nobody");
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_EQ(warnings.all()[0],
              "SquadronInfo: panel 'p' was sent squadron 'raider_nobody', which does not exist");
    EXPECT_EQ(slim.getSquadron(), nullptr);
    advance(1.6f);
    EXPECT_FALSE(slim.isVisible());
}

TEST_F(SquadronPanels, TheGameScreenShowsTheGarrisonsPanelsAndTheTimeLeftToHoldTheCrossing)
{
    manager.loadScreens("data/ui/ui.xml");
    showDefined("game_hud");
    assignSquadKeys();
    // The third slot is emptied after the keys are set, so the last panel is checked without a
    // squadron.
    orders->setSquadronInSlot(2, nullptr);
    advance(0.6f);
    const struct {
        const char* panel;
        const char* squadron;
        int slot;
    } cases[] = {{"squadron_current", "tarnwick_guard", 1},
                 {"squadron_slot1", "tarnwick_guard", 1},
                 {"squadron_slot2", "tarnwick_bows", 2},
                 {"squadron_slot3", "", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(panel(c.panel).getSquadronName(), c.squadron) << c.panel;
        EXPECT_EQ(panel(c.panel).getSlotNumber(), c.slot) << c.panel;
    }
    CMission* hold = game->getMissionManager()->getMission("hold_the_crossing");
    ASSERT_NE(hold, nullptr);
    // Read with no frame run since the last update, so it is the same second as the label shows.
    // 845 would read 14:05.
    const int left = hold->get_remaining_time();
    char expected[16];
    std::snprintf(expected, sizeof(expected), "%02d:%02d", left / 60, left % 60);
    UI::CControl* time = screen->getRoot()->findControl("mission_time");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->get_value(), expected);
    EXPECT_TRUE(time->isVisible());
    EXPECT_GT(left, 800) << "fifteen minutes to hold, a few seconds gone";
}

TEST_F(SquadronPanels, ASquadronKilledOrDeletedWhileShownReadsAsNone)
{
    showScreen("<squadron_info name=\"p\"/>");
    UI::CSquadronInfo& shown = panel("p");
    // Told its squadron by message, the panel has no inventory to take it away when the last
    // soldier dies, so it stays and changes to the dead picture.
    shown.send_msg("raider_mages");
    run("for _, unit in ipairs( units_of_squadron( 'raider_mages' ) ) do unit:kill() end");
    advance(1.1f);
    EXPECT_EQ(shown.getAliveLabel()->get_value(), "0");
    EXPECT_EQ(shown.getStateImage()->getPrimaryFile(), UI::CSquadronInfo::kDeadPicture);

    ASSERT_NE(army->createSquadron("ui_panel_test", 0, false, false), nullptr);
    shown.send_msg("ui_panel_test");
    // Removed while the panel shows it. The panel must not hand out the gone squadron:
    // getSquadron() gives null, while the name it was told stays.
    army->removeSquadron("ui_panel_test");
    EXPECT_EQ(shown.getSquadron(), nullptr);
    EXPECT_EQ(shown.getSquadronName(), "ui_panel_test");
    shown.refresh();
    advance(1.1f);
    EXPECT_EQ(shown.getStateImage()->getPrimaryFile(), UI::CSquadronInfo::kDeadPicture);
}

} // namespace
