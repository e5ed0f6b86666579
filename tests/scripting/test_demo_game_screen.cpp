// The demo's game screen in the real program: the sides' cards count the
// living of each side and the unit picker hands a unit to the player; the
// commanded squadron fills the unit store panel, turns in the viewport and
// is told in the message queue; the compass points at its targets again
// after the level restarts; and the whole screen, drawn over the battle at a
// fixed game time, shows each panel's pictures where the screen file puts
// them.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/render/TGAImage.h"
#include "engine/render/Texture.h"
#include "engine/support/Log.h"
#include "game/army/MessageLog.h"
#include "game/army/Squadron.h"
#include "game/level/MissionManager.h"
#include "harness/Screenshot.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"
#include "scripting/DemoMission.h"
#include "platform/Cursor.h"
#include "platform/Window.h"
#include "ui/Compass.h"
#include "ui/Image.h"
#include "ui/Label.h"
#include "ui/Listbox.h"
#include "ui/Screen.h"
#include "ui/TextArea.h"
#include "ui/UIObject3D.h"
#include "ui/UIViewport.h"
#include "ui/UnitStoreInfo.h"
#include "ui/UnitsInfo.h"

namespace {

// The captain is the player's and the squad keys are given by then.
constexpr int kCommandSecond = 8;

class DemoGameScreen : public DemoMission {
protected:
    // The squadrons a level's armies file defines.
    static std::set<std::string> squadronsOfLevel(const std::string& level)
    {
        std::ifstream file("data/Levels/" + level + "/units.xml", std::ios::binary);
        const std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const std::regex squadron("<squadron name=\"([^\"]+)\"");
        std::set<std::string> names;
        for (std::sregex_iterator it(xml.begin(), xml.end(), squadron), end; it != end; ++it)
            names.insert((*it)[1]);
        return names;
    }
    template <class T>
    T& control(const std::string& name)
    {
        UI::CScreen* hud = playing() ? playing()->getGameScreen() : nullptr;
        T* found = hud ? dynamic_cast<T*>(hud->get_control(name)) : nullptr;
        if (!found)
            throw std::runtime_error("no control " + name + " of that kind on the game screen");
        return *found;
    }
    static std::vector<std::string> rows(const UI::CListbox& list)
    {
        std::vector<std::string> texts;
        for (const UI::CControl* row : list.getChildren())
            texts.push_back(row->get_value());
        return texts;
    }
    // The rows of a text area in reading order.
    static std::string text(const UI::CTextArea& area)
    {
        std::string whole;
        for (const UI::CControl* row : area.getChildren())
            whole += row->get_value();
        return whole;
    }
    // "living / all" of the side's men (its mounts are none).
    std::string countOfSide(int side)
    {
        int living = 0, all = 0;
        for (const auto& entry : game().getArmyManager()->getSquadrons())
            if (entry.second->side == side)
                for (const CUnitInstance* unit : entry.second->getUnits())
                    if (!unit->isVehicle()) {
                        living += !unit->has_died();
                        ++all;
                    }
        return std::to_string(living) + " / " + std::to_string(all);
    }
    // Kills that many of the squadron's living units.
    void kill(const char* squadronName, int count)
    {
        for (const CUnitInstance* unit : squadron(squadronName).getUnits())
            if (count > 0 && !unit->has_died()) {
                --count;
                ASSERT_TRUE(game().getScripter()->execute(
                    "get_unit_by_id( " + std::to_string(unit->get_net_id()) + " ):kill()", "test"));
            }
        ASSERT_EQ(count, 0) << squadronName << " has too few living";
    }
};

TEST_F(DemoGameScreen, TheSideCardsCountTheLivingOfEachSide)
{
    runUntilSecond(kCommandSecond);
    auto& cards = control<UI::CUnitsInfo>("side_cards");
    ASSERT_EQ(cards.getCards().size(), 2u);
    const struct {
        const char* side;
        const char* dying;
        int killed;
        const char* portrait;
    } sides[] = {{"Tarnwick", "tarnwick_bows", 1, "data/ui/default/portraits/tarnwick.tga"},
                 {"Raiders", "raider_spears", 3, "data/ui/default/portraits/raiders.tga"}};
    std::vector<int> living;
    for (int side = 0; side < 2; ++side) {
        const UI::TSideCounterRow& card = cards.getCards()[size_t(side)];
        EXPECT_EQ(card.sideName, sides[side].side);
        EXPECT_EQ(card.picture->getPrimaryFile(), sides[side].portrait) << "each side shows its own portrait";
        EXPECT_EQ(card.counter->get_value(), countOfSide(side));
        living.push_back(card.alive);
    }
    for (const auto& side : sides)
        kill(side.dying, side.killed);
    harness.runFrames(1);
    for (int side = 0; side < 2; ++side) {
        const UI::TSideCounterRow& card = cards.getCards()[size_t(side)];
        EXPECT_EQ(card.alive, living[size_t(side)] - sides[side].killed) << sides[side].side;
        EXPECT_EQ(card.counter->get_value(), std::to_string(card.alive) + " / " + std::to_string(card.total));
        EXPECT_EQ(card.counter->get_value(), countOfSide(side));
    }
}

TEST_F(DemoGameScreen, ThePickerHandsTheChosenUnitToThePlayer)
{
    runUntilSecond(kCommandSecond);
    auto& picker = control<UI::CUnitsInfo>("side_cards");
    auto& sides = control<UI::CListbox>("picker_sides");
    auto& units = control<UI::CListbox>("picker_units");
    EXPECT_EQ(rows(sides), (std::vector<std::string>{"Tarnwick", "Raiders"}));
    EXPECT_TRUE(rows(units).empty()) << "no side chosen yet";
    sides.selected_item(0);
    harness.runFrames(1);
    const CUnitInstance* archer = squadron("tarnwick_bows").getUnits().front();
    const std::vector<int>& ids = picker.getUnitIds();
    const auto at = std::find(ids.begin(), ids.end(), archer->get_net_id());
    ASSERT_NE(at, ids.end());
    const int row = int(at - ids.begin());
    // The side's archers are numbered in the list's order.
    int archers = 0;
    for (auto id = ids.begin(); id <= at; ++id)
        archers += game().getArmyManager()->getUnit(*id)->getCore()->getName() == "archer";
    const std::string entry = "archer " + std::to_string(archers) + " ";
    EXPECT_EQ(rows(units).at(size_t(row)), entry);
    ASSERT_NE(game().getPlayerUnit(), archer) << "the captain is the player's";

    units.selected_item(row);
    control<UI::CControl>("take_unit").send_msg("RUN"); // the button's click
    harness.runFrames(2);
    EXPECT_EQ(game().getPlayerUnit(), archer);
    const TNetPlayer* player = game().getSession()->findPlayerByUnit(archer->get_net_id());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(rows(units).at(size_t(row)), entry + player->name)
        << "the list names the unit's player once the session's players changed";
}

// The picker's entries are read whole: each fits its list, left of the
// scroll bar, in the list's letters, the captain's with his player's name
// too; and each numbers its unit among the side's of its kind, so no two
// entries of a side are alike.
TEST_F(DemoGameScreen, ThePickersEntriesFitTheirListAndTellTheUnitsApart)
{
    // The letters keep their size in pixels: the shipped screen's.
    harness.pushWindowResize(1024, 768);
    runUntilSecond(kCommandSecond);
    harness.runFrames(1);
    ASSERT_NE(game().getPlayerUnit(), nullptr) << "the captain is the player's";
    auto& sides = control<UI::CListbox>("picker_sides");
    auto& units = control<UI::CListbox>("picker_units");
    CFontManager& fonts = *CEngine::instance()->getFonts();
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        sides.selected_item(side);
        harness.runFrames(1);
        const std::vector<std::string> listed = rows(units);
        ASSERT_EQ(listed.size(), control<UI::CUnitsInfo>("side_cards").getUnitIds().size());
        ASSERT_GT(listed.size(), 10u);
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
        ASSERT_TRUE(fonts.applyFont(units.getFont()));
        for (const std::string& entry : listed)
            EXPECT_LE(fonts.getTextWidth(entry), units.getRect().width) << entry;
    }
}

// The game screen holds the pointer in the middle for the view; held down,
// the game_status key frees it over the side cards' unit picker, where a
// side, a unit and Take command clicked hand that unit to the player, and
// letting go takes it back.
TEST_F(DemoGameScreen, HoldingTheStatusKeyFreesThePointerForTheUnitPicker)
{
    runUntilSecond(kCommandSecond);
    UI::CScreen* hud = playing()->getGameScreen();
    EXPECT_EQ(hud->getPointerInUse(), nullptr);
    const auto clickAt = [this](const UI::CControl& target) {
        const UI::TUIRect& area = target.getRect();
        RECT window;
        ASSERT_TRUE(platform::getWindowRect(harness.app().getWindow(), window));
        platform::setCursorScreenPos(harness.app().getWindow(),
                                     window.left + int((area.x + area.width * 0.5f) * CAppHarness::kWindowWidth),
                                     window.top + int((area.y + area.height * 0.5f) * CAppHarness::kWindowHeight));
        harness.runFrames(1);
        harness.pushLeftButton(true);
        harness.runFrames(1);
        harness.pushLeftButton(false);
        harness.runFrames(4);
    };
    harness.pushKey(SDL_SCANCODE_TAB, true);
    harness.runFrames(2);
    EXPECT_NE(hud->getPointerInUse(), nullptr) << "held, the key frees the pointer";

    auto& sides = control<UI::CListbox>("picker_sides");
    auto& units = control<UI::CListbox>("picker_units");
    ASSERT_FALSE(sides.getChildren().empty());
    clickAt(*sides.getChildren().front());
    ASSERT_FALSE(units.getChildren().empty()) << "the clicked side lists its units";
    const std::vector<int>& ids = control<UI::CUnitsInfo>("side_cards").getUnitIds();
    const CUnitInstance* captain = game().getPlayerUnit();
    ASSERT_NE(captain, nullptr);
    const size_t row = ids.front() == captain->get_net_id() ? 1 : 0;
    ASSERT_GT(ids.size(), row);
    const int chosen = ids[row];
    clickAt(*units.getChildren().at(row));
    clickAt(control<UI::CControl>("take_unit"));
    ASSERT_NE(game().getPlayerUnit(), nullptr);
    EXPECT_EQ(game().getPlayerUnit()->get_net_id(), chosen);

    harness.pushKey(SDL_SCANCODE_TAB, false);
    harness.runFrames(2);
    EXPECT_EQ(hud->getPointerInUse(), nullptr) << "let go, the pointer goes back to the view";
}

// Nothing is commanded at first: the panel and the view are hidden. The
// commanded squadron is the guard once the keys are given; choosing the
// bowmen shows them instead. The panel shows how many the squadron mustered
// along the top and how many still live at the lower right.
TEST_F(DemoGameScreen, TheCommandedSquadronFillsTheStoreTurnsInTheViewportAndIsTold)
{
    runUntilSecond(3);
    auto& store = control<UI::CUnitStoreInfo>("squadron_store");
    auto& model = control<UI::CUIModel>("squadron_model");
    auto& view = control<UI::CUIViewport>("squadron_view");
    auto& messages = control<UI::CMessageQueue>("historic_messages");
    EXPECT_FALSE(store.isVisible()) << "no squadron is commanded before the captain is the player's";
    EXPECT_FALSE(view.isVisible());
    EXPECT_EQ(model.getInstance(), nullptr);
    runUntilSecond(kCommandSecond);
    EXPECT_TRUE(view.isVisible());
    const struct {
        const char* squadron;
        int killed;
        const char* model;
        const char* texture;
        const char* icon;
        const char* weapon;
        const char* title;
    } cases[] = {
        {"tarnwick_guard", 0, "militia", "militia", "squadrons/icons/soldiers", "sword", "Tarnwick Guard"},
        {"tarnwick_bows", 2, "archer", "archer_tarnwick", "squadrons/icons/archers", "bow", "Tarnwick Bowmen"},
        {"raider_spears", 3, "militia", "militia_raiders", "squadrons/icons/soldiers", "spear", "Raider Spearmen"},
    };
    for (const auto& c : cases) {
        kill(c.squadron, c.killed);
        ASSERT_TRUE(game().getScripter()->execute(
            "set_current_squadron( get_squadron( '" + std::string(c.squadron) + "' ) )", "test"));
        harness.runFrames(2);
        const int living = squadron(c.squadron).get_alive_units_count();
        EXPECT_EQ(store.getUnits(), living) << c.squadron;
        EXPECT_EQ(store.getUnitsLabel()->get_value(), std::to_string(living));
        EXPECT_EQ(store.getCost(), int(squadron(c.squadron).getUnits().size()));
        EXPECT_EQ(store.getUnitIcon(), c.icon);
        EXPECT_EQ(store.getWeaponImage()->getPrimaryFile(),
                  std::string(UI::CUnitStoreInfo::kWeaponFolder) + c.weapon + ".tga");
        ASSERT_NE(model.getInstance(), nullptr) << c.squadron;
        EXPECT_EQ(model.getInstance()->getCoreModel().getName(), c.model);
        // The model wears the squadron's side colours, as its units do.
        const std::string& worn = model.getInstance()->getTexture()->getFileName();
        EXPECT_EQ(worn.substr(worn.find_last_of('/') + 1), std::string(c.texture) + ".tga") << c.squadron;
        EXPECT_EQ(text(messages), std::string(c.title) + ": " + std::to_string(living) + " of " +
                                      std::to_string(squadron(c.squadron).getUnits().size()) + " ")
            << c.squadron;
    }

    // The eye goes round the model at one distance and height, a step each
    // tenth of a second of game time.
    const TPoint eye = view.getSource();
    harness.runFrames(3);
    const TPoint later = view.getSource();
    EXPECT_GT(later.distancexz(eye), 0.5f) << "the model turns";
    for (const TPoint& at : {eye, later}) {
        EXPECT_NEAR(at.distancexz(view.getTarget()), 2.3f, 1e-3f);
        EXPECT_FLOAT_EQ(at.y, 1.3f);
    }
    // The message goes after its seconds; the panel stays.
    harness.runFrames(50);
    EXPECT_TRUE(messages.getChildren().empty());
    EXPECT_TRUE(store.isVisible());
}

// Each squadron of both shipped levels is told by a title of its own in the
// player's words, never by the name the level's files give it.
TEST_F(DemoGameScreen, EverySquadronOfTheShippedLevelsHasATitle)
{
    runUntilSecond(kCommandSecond);
    for (const char* level : {"demo", "ford_of_ashes"}) {
        const std::set<std::string> names = squadronsOfLevel(level);
        EXPECT_GE(names.size(), 4u) << level;
        std::set<std::string> titles;
        for (const std::string& name : names) {
            const std::string title =
                game().getScripter()->evaluate("return ( GAME_HUD_LOOKS[ '" + name + "' ] or {} ).title or ''", "test");
            EXPECT_FALSE(title.empty()) << level << " " << name << " has no title";
            EXPECT_EQ(title.find('_'), std::string::npos) << level << " " << name << ": " << title;
            EXPECT_TRUE(titles.insert(title).second) << level << ": two squadrons are both " << title;
        }
    }
}

// The game screen is the same for every level, and the Ford's script points
// its clock at the Ford's mission: the demo played after the Ford still
// shows the time of its own timed mission.
TEST_F(DemoGameScreen, EachLevelsClockShowsItsOwnMissionWhicheverLevelCameBefore)
{
    const struct {
        const char* folder;
        const char* mission;
    } levels[] = {
        {"data/Levels/ford_of_ashes/", "break_the_raiders"},
        {"data/Levels/demo/", "hold_the_crossing"},
    };
    for (const auto& level : levels) {
        SCOPED_TRACE(level.folder);
        ASSERT_TRUE(game().getScripter()->execute(
            std::string("net_start_server( '") + level.folder + "', 1, 'skirmish' )", "test"));
        harness.runFrames(1);
        for (int frame = 0; frame < 40 && !(playing() && game().getMissionManager()->hasMission(level.mission));
             ++frame) {
            // A campaign chapter waits for a key once loaded.
            harness.pushKey(SDL_SCANCODE_SPACE, true);
            harness.runFrames(1);
            harness.pushKey(SDL_SCANCODE_SPACE, false);
        }
        ASSERT_NE(playing(), nullptr);
        harness.runFrames(2);
        EXPECT_EQ(control<UI::CControl>("mission_timer").get_value(), level.mission);
        const UI::CControl& clock = control<UI::CControl>("mission_time");
        EXPECT_TRUE(clock.isVisible()) << "the clock shows";
        EXPECT_NE(clock.get_value(), "00:00");
    }
}

// The steps that turn the model are timed calls, a step each tenth of a
// second; after a save is read into the running level one chain of them goes
// on within the second.
TEST_F(DemoGameScreen, OneChainOfStepsTurnsTheModelAfterALoad)
{
    runUntilSecond(kCommandSecond);
    const auto stepsOver = [this](int frames) {
        const int first = std::stoi(eval("game.hud_step"));
        harness.runFrames(frames);
        return std::stoi(eval("game.hud_step")) - first;
    };
    EXPECT_EQ(stepsOver(5), 5);
    ASSERT_EQ(eval("tostring( save_game_slot_id( 42 ) )"), "true");
    harness.runFrames(3);
    ASSERT_EQ(eval("tostring( load_game_slot_id( 42 ) )"), "true");
    // Two seconds and a little: the per-second hook finds a second without a
    // step and starts a chain again.
    harness.runFrames(22);
    EXPECT_EQ(stepsOver(5), 5);
    const TPoint eye = control<UI::CUIViewport>("squadron_view").getSource();
    harness.runFrames(1);
    EXPECT_GT(control<UI::CUIViewport>("squadron_view").getSource().distancexz(eye), 0.5f) << "the model turns";
}

// The level's restart reads the game saved at its launch, before the level's
// start registered the compass's targets: the restarted level points at
// them again, the raiders' squadron being the restarted level's own.
TEST_F(DemoGameScreen, TheCompassPointsAtItsTargetsAgainAfterTheLevelRestarts)
{
    runUntilSecond(3);
    std::vector<TCompassEntry>& entries = game().getCompass()->getEntries();
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(game().getScripter()->execute("reset_level()", "test"));
    for (int frame = 0; frame < 30 && seconds() < 2; ++frame)
        harness.runFrames(1);
    ASSERT_NE(playing(), nullptr);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, TCompassEntry::POINT);
    EXPECT_LT(entries[0].point.distancexz(banner()), 0.01f);
    EXPECT_EQ(entries[1].kind, TCompassEntry::SQUADRON);
    EXPECT_EQ(entries[1].squadron.get(), &squadron("raider_spears"));
    TPoint spearman;
    EXPECT_TRUE(entries[1].getPosition(spearman));
}

// The average colour of a region of a picture.
struct TRegionLook {
    float red = 0.0f, green = 0.0f, blue = 0.0f;
};

// Calls `visit` with the red, green and blue of every pixel of the region
// (screen fractions) of the frame.
template <class Visit>
void forEachPixel(const TFrame& frame, const UI::TUIRect& region, Visit visit)
{
    const unsigned left = unsigned(region.x * float(frame.width)), top = unsigned(region.y * float(frame.height));
    const unsigned right = unsigned((region.x + region.width) * float(frame.width));
    const unsigned bottom = unsigned((region.y + region.height) * float(frame.height));
    for (unsigned y = top; y < bottom; ++y)
        for (unsigned x = left; x < right; ++x) {
            const uint32_t pixel = frame.pixels[size_t(y) * frame.width + x];
            visit(int(pixel >> 16 & 0xFF), int(pixel >> 8 & 0xFF), int(pixel & 0xFF));
        }
}

TRegionLook meanOfFrame(const TFrame& frame, const UI::TUIRect& region)
{
    TRegionLook look;
    int count = 0;
    forEachPixel(frame, region, [&](int red, int green, int blue) {
        look.red += float(red);
        look.green += float(green);
        look.blue += float(blue);
        ++count;
    });
    if (count > 0) {
        look.red /= float(count);
        look.green /= float(count);
        look.blue /= float(count);
    }
    return look;
}

// The same part of a picture file, in fractions of its size.
TRegionLook meanOfPicture(const std::string& file, const UI::TUIRect& part)
{
    CTGAImage image;
    EXPECT_TRUE(image.load(file)) << file;
    TFrame frame;
    frame.width = unsigned(image.width);
    frame.height = unsigned(image.height);
    const uint8_t* bytes = image.getPixels();
    for (int i = 0; bytes && i < image.width * image.height; ++i)
        frame.pixels.push_back(uint32_t(bytes[i * 4 + 2]) << 16 | uint32_t(bytes[i * 4 + 1]) << 8 | bytes[i * 4]);
    return meanOfFrame(frame, part);
}

// Part of a rectangle, each value a fraction of it.
UI::TUIRect partOf(const UI::TUIRect& whole, const UI::TUIRect& part)
{
    return {whole.x + whole.width * part.x, whole.y + whole.height * part.y, whole.width * part.width,
            whole.height * part.height};
}

// A design rectangle of the screen's top level, in percent, as screen fractions.
UI::TUIRect fractions(const UI::TUIRect& percent)
{
    return {percent.x / 100.0f, percent.y / 100.0f, percent.width / 100.0f, percent.height / 100.0f};
}

float colourDistance(const TRegionLook& a, const TRegionLook& b)
{
    return std::fabs(a.red - b.red) + std::fabs(a.green - b.green) + std::fabs(a.blue - b.blue);
}

// The number of pixels in the region close to the colour (each channel within
// the tolerance).
int pixelsNear(const TFrame& frame, const UI::TUIRect& region, int red, int green, int blue, int tolerance)
{
    int count = 0;
    forEachPixel(frame, region, [&](int r, int g, int b) {
        count += std::abs(r - red) <= tolerance && std::abs(g - green) <= tolerance && std::abs(b - blue) <= tolerance;
    });
    return count;
}

// The whole screen at 1024 x 768 a second after the squad keys were given
// (the squadron's message still shows): each opaque picture of a panel
// shows in the part of the screen its control's place in the screen file
// gives, on average within a small distance of the picture file's own
// colours; the texts show in their fonts' colours; the viewport's backdrop
// and the model in front of it; the banner's flag, held by no side, light.
TEST_F(DemoGameScreen, TheGameScreenShowsEveryPanelWhereTheScreenFilePutsIt)
{
    harness.pushWindowResize(1024, 768);
    runUntilSecond(kCommandSecond);
    harness.runFrames(1);
    const TFrame frame = captureScreenshot(harness, "demo_game_hud");
    ASSERT_EQ(frame.width, 1024u);
    ASSERT_EQ(frame.height, 768u);

    const auto& cards = control<UI::CUnitsInfo>("side_cards").getCards();
    ASSERT_EQ(cards.size(), 2u);
    const UI::TUIRect middle{0.2f, 0.2f, 0.6f, 0.6f};
    const UI::TUIRect store = fractions(control<UI::CUnitStoreInfo>("squadron_store").getDesignRect());
    const struct {
        const char* what;
        UI::TUIRect place; // screen fractions
        std::string picture;
        UI::TUIRect part; // of the place and of the picture
    } pictures[] = {
        {"first side card", cards[0].picture->getRect(), cards[0].picture->getPrimaryFile(), middle},
        {"second side card", cards[1].picture->getRect(), cards[1].picture->getPrimaryFile(), middle},
        // The unit's picture between the cost along the top and the weapon
        // and the count along the bottom.
        {"unit store", store, "data/ui/default/squadrons/icons/soldiers.tga", {0.2f, 0.32f, 0.6f, 0.36f}},
        {"weapon", partOf(store, {0.0f, 0.72f, 0.22f, 0.28f}), "data/ui/default/squadrons/weapons/sword.tga", middle},
    };
    for (const auto& p : pictures) {
        const TRegionLook shown = meanOfFrame(frame, partOf(p.place, p.part));
        const TRegionLook file = meanOfPicture(p.picture, p.part);
        EXPECT_LT(colourDistance(shown, file), 45.0f)
            << p.what << ": shown " << shown.red << " " << shown.green << " " << shown.blue << ", file " << file.red
            << " " << file.green << " " << file.blue;
    }

    // The viewport's corners show its backdrop; its middle the model.
    const UI::TUIRect view = fractions(control<UI::CUIViewport>("squadron_view").getDesignRect());
    const UI::TUIRect corner = partOf(view, {0.0f, 0.0f, 0.15f, 0.15f});
    const int cornerPixels = int(corner.width * 1024.0f) * int(corner.height * 768.0f);
    EXPECT_GT(pixelsNear(frame, corner, 26, 31, 41, 3), cornerPixels * 9 / 10) << "the backdrop";
    const UI::TUIRect middleColumn = partOf(view, {0.4f, 0.2f, 0.2f, 0.6f});
    const int columnPixels = int(middleColumn.width * 1024.0f) * int(middleColumn.height * 768.0f);
    EXPECT_LT(pixelsNear(frame, middleColumn, 26, 31, 41, 3), columnPixels * 3 / 4) << "the model stands in the middle";

    // Texts: the counters in white, the timer and the message in gold.
    const struct {
        const char* what;
        UI::TUIRect place;
        int red, green, blue;
    } texts[] = {
        {"first counter", cards[0].counter->getRect(), 255, 255, 255},
        {"second counter", cards[1].counter->getRect(), 255, 255, 255},
        {"mission timer", fractions(control<UI::CControl>("mission_time").getDesignRect()), 255, 224, 128},
        {"message", fractions(control<UI::CControl>("historic_messages").getDesignRect()), 255, 224, 128},
    };
    for (const auto& t : texts)
        EXPECT_GE(pixelsNear(frame, t.place, t.red, t.green, t.blue, 30), 20) << t.what;

    // The banner's flag on the map: held by no side and the point of no
    // player (a fresh player has none), the flag keeps its picture's own
    // opaque white and light grey (it was black).
    auto& map = control<UI::CContainer>("domination_map");
    ASSERT_EQ(map.getChildren().size(), 2u);
    EXPECT_GE(pixelsNear(frame, map.getChildren()[1]->getRect(), 230, 230, 230, 30), 10) << "the banner's flag";
}

// The message log, the squadron panels, the compass, the map and the side
// cards share the screen at every resolution without covering each other,
// and a line of the log shows whole: every part of it has the log's white.
TEST_F(DemoGameScreen, TheMessageLogShowsWholeBesideThePanelsAtEveryResolution)
{
    runUntilSecond(kCommandSecond);
    const char* const blocks[] = {"squadrons", "compass", "domination_map", "sides_backdrop", "squadron_store",
                                  "squadron_view", "historic_messages", "chat_caption", "chat_line"};
    const char line[] = "Victory! The field is yours.";
    const struct {
        int width, height;
    } resolutions[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024}, {1920, 1080}};
    for (const auto& size : resolutions) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const RECT log = CPlayingState::getMessageLogArea(size.width, size.height);
        std::vector<std::pair<const char*, RECT>> placed;
        for (const char* name : blocks) {
            const UI::TUIRect at = fractions(control<UI::CControl>(name).getDesignRect());
            placed.push_back({name, RECT{int(at.x * float(size.width)), int(at.y * float(size.height)),
                                         int((at.x + at.width) * float(size.width)),
                                         int((at.y + at.height) * float(size.height))}});
        }
        const auto overlap = [](const RECT& a, const RECT& b) {
            return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        };
        for (size_t i = 0; i < placed.size(); ++i) {
            EXPECT_FALSE(overlap(placed[i].second, log)) << placed[i].first << " covers the log";
            for (size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(overlap(placed[i].second, placed[j].second)) << placed[i].first << " and " << placed[j].first;
        }

        harness.pushWindowResize(size.width, size.height);
        logUserInfo("%s", line);
        harness.runFrames(2);
        const TFrame frame = captureScreenshot(harness, "demo_message_log");
        ASSERT_EQ(frame.width, unsigned(size.width));
        const std::vector<CMessageLog::TRow> rows = playing()->getMessageLog().layOut(log);
        ASSERT_FALSE(rows.empty());
        const std::string last = rows.back().text;
        EXPECT_EQ(last.substr(0, last.find_last_not_of(' ') + 1), line) << "a short line takes one row";
        // Each sixth of the row shows some of the line's letters.
        const RECT& row = rows.back().place;
        for (int part = 0; part < 6; ++part) {
            const float left = float(row.left) + float(row.width()) * float(part) / 6.0f;
            const UI::TUIRect slice{left / float(size.width), float(row.top) / float(size.height),
                                    float(row.width()) / 6.0f / float(size.width),
                                    float(row.height()) / float(size.height)};
            EXPECT_GE(pixelsNear(frame, slice, 255, 255, 255, 20), 2) << "part " << part << " of the line";
        }
    }
}

} // namespace
