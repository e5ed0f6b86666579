// The side cards and the unit picker on the demo level: the living / total
// counters follow the squadrons, the unit list follows the side chosen and
// the session's players, and the apply button hands the chosen unit to the
// player.
#include <algorithm>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "net/NetSession.h"
#include "scripting/DemoLevelSuite.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Listbox.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"
#include "ui/UnitsInfo.h"

namespace {

class UnitsInfoOnDemo : public DemoLevelSuite {
protected:
    void TearDown() override
    {
        delete screen;
        screen = nullptr;
    }

    // A screen of two list boxes, an apply button and the picker with the
    // card attributes, loaded and shown.
    UI::CUnitsInfo& showPicker(const std::string& cardAttributes)
    {
        std::istringstream file(
            "<ui><screen name=\"picker\"><listbox name=\"sides\"/><listbox name=\"units\"/>"
            "<button name=\"apply\"/><units_info name=\"info\" units_control=\"units\" sides_control=\"sides\" "
            "apply_control=\"apply\" " +
            cardAttributes + "/></screen></ui>");
        ScreenManager* screens = CEngine::instance()->getScreens();
        screens->loadScreens(file, "picker.xml");
        delete screen;
        screen = screens->createScreen("picker");
        screen->getRoot()->loadResources();
        screen->getRoot()->show();
        return *find<UI::CUnitsInfo>("info");
    }

    template <typename T>
    T* find(const std::string& name)
    {
        return dynamic_cast<T*>(screen->getRoot()->findControl(name));
    }

    // The game plays a frame; the screen updates as it would.
    void frame()
    {
        harness->runFrames(1);
        screen->getRoot()->update(1.0f / 30.0f);
    }

    static std::vector<std::string> rows(const UI::CListbox& list)
    {
        std::vector<std::string> texts;
        for (const UI::CControl* row : list.getChildren())
            texts.push_back(row->get_value());
        return texts;
    }

    static CArmyManager& army() { return *CGame::instance()->getArmyManager(); }
    static CNetSession& session() { return *CGame::instance()->getSession(); }

    // The squadrons' own count of a side's living and listed units.
    // The side's living men and all its men: its mounts are none.
    static std::pair<int, int> unitsOfSide(int side)
    {
        std::pair<int, int> counts;
        for (const auto& entry : army().getSquadrons())
            if (entry.second->side == side)
                for (const CUnitInstance* unit : entry.second->getUnits())
                    if (!unit->isVehicle()) {
                        counts.first += !unit->has_died();
                        ++counts.second;
                    }
        return counts;
    }

    UI::CScreen* screen = nullptr;
};

TEST_F(UnitsInfoOnDemo, CardsArePlacedByTheCounterAttributesAndOnlyWithACounterTop)
{
    const struct {
        const char* attributes;
        size_t cards;
        float secondY;
    } cases[] = {
        {"counter_top=\"10\" counter_left=\"2\" counter_width=\"5\" counter_height=\"5\" counters_space=\"1\"", 2,
         0.16f},
        {"counter_top=\"20\" counter_height=\"10\"", 2, 0.30f},
        {"counter_left=\"2\" counter_width=\"5\" counter_height=\"5\" counters_space=\"1\"", 0, 0.0f},
        {"counter_top=\"0\" counter_height=\"5\"", 0, 0.0f},
    };
    for (const auto& c : cases) {
        UI::CUnitsInfo& info = showPicker(c.attributes);
        ASSERT_EQ(info.getCards().size(), c.cards) << c.attributes;
        if (c.cards == 0)
            continue;
        const UI::TSideCounterRow& second = *(info.getCards().begin() + 1);
        EXPECT_EQ(second.sideName, "Raiders");
        EXPECT_NEAR(second.picture->getRect().y, c.secondY, 1e-6f) << c.attributes;
        EXPECT_EQ(second.picture->getPrimaryFile(), "data/ui/default/portraits/raiders.tga")
            << "the raiders show the portrait of their emblem";
        const UI::TUIRect counter = second.counter->getRect();
        EXPECT_NEAR(counter.y + counter.height / 2.0f, second.picture->getRect().y + second.picture->getRect().height / 2.0f,
                    1e-5f)
            << "the counter is centred on its picture";
    }
}

TEST_F(UnitsInfoOnDemo, PortraitsAreTheSidesOwnElseFollowTheSidesName)
{
    const struct {
        const char* side;
        const char* emblem; // named by the side's definition
        const char* portrait;
    } cases[] = {
        {"Muertos", "", "data/ui/default/foto_ilm_carnet.tga"},
        {"Angeles", "", "data/ui/default/foto_ipa_carnet.tga"},
        {"Demonios", "", "data/ui/default/foto_ipd_carnet.tga"},
        {"Neutral", "SideNeutral", "data/ui/default/foto_ipa_carnet.tga"},
        {"Muertos", "raiders", "data/ui/default/portraits/raiders.tga"},
        {"Muertos", "../portraits/raiders", "data/ui/default/foto_ilm_carnet.tga"},
    };
    for (const auto& c : cases) {
        TArmySide side;
        side.name = c.side;
        side.definition.emblem = c.emblem;
        EXPECT_EQ(UI::CUnitsInfo::portraitOf(side), c.portrait) << c.side << " " << c.emblem;
    }
    // The demo's two sides each show their own.
    const std::vector<TArmySide>& sides = CGame::instance()->getSides();
    ASSERT_EQ(sides.size(), 2u);
    EXPECT_NE(UI::CUnitsInfo::portraitOf(sides[0]), UI::CUnitsInfo::portraitOf(sides[1]));
}

TEST_F(UnitsInfoOnDemo, CountersFollowTheFight)
{
    UI::CUnitsInfo& info = showPicker("counter_top=\"10\" counter_height=\"5\"");
    frame();
    const std::pair<int, int> raiders = unitsOfSide(1);
    ASSERT_GT(raiders.second, 1);
    ASSERT_EQ(raiders.first, raiders.second) << "the raiders start whole";
    const UI::TSideCounterRow& card = info.getCards()[1];
    EXPECT_EQ(card.counter->get_value(), std::to_string(raiders.first) + " / " + std::to_string(raiders.second));

    CUnitInstance* victim = nullptr;
    for (const CUnitInstance* unit : army().getUnits())
        if (unit && unit->getSquadron() && unit->getSquadron()->side == 1 && !unit->has_died() && !unit->isVehicle())
            victim = const_cast<CUnitInstance*>(unit);
    ASSERT_NE(victim, nullptr);
    run("get_unit_by_id(" + std::to_string(victim->get_net_id()) + "):kill()");
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(card.alive, raiders.first - 1);
    EXPECT_EQ(card.total, raiders.second) << "the dead still count among all the units";
    EXPECT_EQ(card.counter->get_value(),
              std::to_string(raiders.first - 1) + " / " + std::to_string(raiders.second));
    EXPECT_EQ(info.getCards()[0].counter->get_value(),
              std::to_string(unitsOfSide(0).first) + " / " + std::to_string(unitsOfSide(0).second))
        << "the other side's card is untouched";
}

TEST_F(UnitsInfoOnDemo, ThePickerListsASidesUnitsAndHandsTheChosenOneToThePlayer)
{
    UI::CUnitsInfo& info = showPicker("");
    auto& sides = *find<UI::CListbox>("sides");
    auto& units = *find<UI::CListbox>("units");
    EXPECT_EQ(find<UI::CControl>("apply")->getClickListener(), &info) << "the apply button's click runs the picker";
    EXPECT_EQ(rows(sides), (std::vector<std::string>{"Tarnwick", "Raiders"}));
    frame();
    EXPECT_TRUE(rows(units).empty()) << "no side chosen, no units";
    EXPECT_TRUE(info.getUnitIds().empty());

    sides.selected_item(1);
    frame();
    ASSERT_GE(info.getUnitIds().size(), 2u);
    const std::vector<std::string> listed = rows(units);
    ASSERT_EQ(listed.size(), info.getUnitIds().size());
    // Each kind of unit is numbered through the side, in the list's order,
    // and named in words: the core "hedge_witch" is a "hedge witch".
    std::map<std::string, int> ofKind;
    for (size_t i = 0; i < listed.size(); ++i) {
        const CUnitInstance* unit = army().getUnit(info.getUnitIds()[i]);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->getSquadron()->side, 1);
        std::string kind = unit->getCore()->getName();
        std::replace(kind.begin(), kind.end(), '_', ' ');
        EXPECT_EQ(listed[i], kind + " " + std::to_string(++ofKind[kind]) + " ")
            << "an uncontrolled unit's line ends with a blank";
    }
    EXPECT_NE(std::find(listed.begin(), listed.end(), "hedge witch 1 "), listed.end());
    EXPECT_EQ(units.get_index_selected(), -1);

    // Another player holds the second unit: his name ends its line once the
    // session's players change, and his unit cannot be taken.
    const CUnitInstance* playedBefore = CGame::instance()->getPlayerUnit();
    const int taken = info.getUnitIds()[1];
    TNetPlayer other;
    other.userId = 7;
    other.name = "Brenna";
    other.unitId = taken;
    session().addPlayer(other);
    units.selected_item(1);
    frame();
    EXPECT_EQ(rows(units)[1], listed[1] + "Brenna");
    EXPECT_EQ(units.get_index_selected(), -1) << "a rebuilt list has no selection";
    units.selected_item(1);
    info.send_msg("RUN");
    frame();
    EXPECT_EQ(session().findPlayerByUnit(taken)->userId, 7);

    // The first unit is free: the apply button hands it to this machine's
    // player.
    const int chosen = info.getUnitIds()[0];
    units.selected_item(0);
    info.send_msg("other");
    frame();
    EXPECT_EQ(session().findPlayerByUnit(chosen), nullptr) << "only \"RUN\" takes a unit";
    units.selected_item(0);
    info.send_msg("RUN");
    frame();
    const TNetPlayer* holder = session().findPlayerByUnit(chosen);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->userId, session().getLocalUserId());
    EXPECT_EQ(CGame::instance()->getPlayerUnit(), army().getUnit(chosen));

    session().removePlayer(7);
    run("change_player_to_unit(" + std::to_string(playedBefore ? playedBefore->get_net_id() : -1) + ")");
}

// A fallen unit has no one left to lead: the list leaves it out as soon as it
// falls (the living keep their entries and the player's choice), and one that
// falls after it was chosen is not taken.
TEST_F(UnitsInfoOnDemo, FallenUnitsAreNeitherOfferedNorTaken)
{
    UI::CUnitsInfo& info = showPicker("");
    auto& sides = *find<UI::CListbox>("sides");
    auto& units = *find<UI::CListbox>("units");
    sides.selected_item(1);
    frame();
    const std::vector<int> before = info.getUnitIds();
    const std::vector<std::string> listedBefore = rows(units);
    ASSERT_GE(before.size(), 4u);
    const CUnitInstance* played = CGame::instance()->getPlayerUnit();
    auto kill = [this](int unitId) { run("get_unit_by_id(" + std::to_string(unitId) + "):kill()"); };

    // The third unit is chosen; the first falls.
    units.selected_item(2);
    kill(before[0]);
    frame();
    ASSERT_EQ(info.getUnitIds(), std::vector<int>(before.begin() + 1, before.end())) << "the fallen one is left out";
    EXPECT_EQ(rows(units), std::vector<std::string>(listedBefore.begin() + 1, listedBefore.end()))
        << "the living keep their entries";
    EXPECT_EQ(units.get_index_selected(), 1) << "the chosen unit stays chosen";

    // The chosen unit falls before the apply button is pressed.
    kill(before[2]);
    info.send_msg("RUN");
    frame();
    EXPECT_EQ(CGame::instance()->getPlayerUnit(), played) << "a fallen unit is not taken";
    EXPECT_EQ(session().findPlayerByUnit(before[2]), nullptr);
    EXPECT_EQ(std::count(info.getUnitIds().begin(), info.getUnitIds().end(), before[2]), 0);
    EXPECT_EQ(units.get_index_selected(), -1);

    // Nor can a script hand one to the player.
    run("change_player_to_unit(" + std::to_string(before[0]) + ")");
    frame();
    EXPECT_EQ(CGame::instance()->getPlayerUnit(), played);
    EXPECT_EQ(session().findPlayerByUnit(before[0]), nullptr);

    // Leaving the side and coming back lists the living alone.
    sides.selected_item(0);
    frame();
    sides.selected_item(1);
    frame();
    std::vector<int> living = before;
    living.erase(living.begin() + 2);
    living.erase(living.begin());
    EXPECT_EQ(info.getUnitIds(), living);
}

TEST_F(UnitsInfoOnDemo, WithoutItsListsThePickerKeepsNoUnitsAndIgnoresTheApply)
{
    std::istringstream file("<ui><screen name=\"lone\"><units_info name=\"info\" units_control=\"none\"/></screen></ui>");
    ScreenManager* screens = CEngine::instance()->getScreens();
    screens->loadScreens(file, "lone.xml");
    screen = screens->createScreen("lone");
    CWarningRecorder recorder;
    screen->getRoot()->loadResources();
    screen->getRoot()->show();
    EXPECT_TRUE(recorder.any("CUnitsInfo: 'none' names no list box for 'info'"));
    auto& info = *find<UI::CUnitsInfo>("info");
    const CUnitInstance* played = CGame::instance()->getPlayerUnit();
    frame();
    info.send_msg("RUN");
    frame();
    EXPECT_TRUE(info.getUnitIds().empty());
    EXPECT_TRUE(info.getCards().empty());
    EXPECT_EQ(CGame::instance()->getPlayerUnit(), played);
}

} // namespace
