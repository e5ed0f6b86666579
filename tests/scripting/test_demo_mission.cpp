// The demo level's mission as its script plays it in the real program: the
// goals told once the captain is the player's, the autosave as the battle
// starts, the reserve sent when raiders press round the field's banner, and
// the scene of the lines meeting there, played to its end or skipped with
// the command key, and the compass pointing at the banner and the raiders.
// The game's clock steps a tenth of a second a frame.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraController.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "game/level/SavedGame.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "harness/AppHarness.h"
#include "harness/Screenshot.h"
#include "scripting/DemoMission.h"
#include "ui/Compass.h"
#include "ui/CompassControl.h"
#include "ui/DominationMap.h"
#include "ui/Screen.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAutosaveSlot = 9999;
constexpr int kSceneSeconds = 8;

TEST_F(DemoMission, TheGoalsAreToldOnceTheCaptainIsThePlayers)
{
    const std::vector<std::string> goals = {
        "Goal: hold the crossing until the relief column arrives.",
        "Goal: break the raiders' spearmen before they reach the village.",
        "Goal: take the banner of the field between the lines.",
    };
    runUntilSecond(8);
    ASSERT_NE(game().getPlayerUnit(), nullptr);
    for (const std::string& goal : goals)
        EXPECT_FALSE(logged(goal)) << "not yet: " << goal;
    runUntilSecond(9);
    harness.runFrames(1);
    for (const std::string& goal : goals)
        EXPECT_TRUE(logged(goal)) << goal;
}

// A player who leads a raider (as one who joined from another machine does)
// is told the raiders' goals, not the garrison's.
TEST_F(DemoMission, APlayerLeadingARaiderIsToldTheRaidersGoals)
{
    const std::vector<std::string> raiders = {
        "Goal: take the crossing before the relief column arrives.",
        "Goal: break the garrison's swordsmen and reach the village.",
        "Goal: take the banner of the field between the lines.",
    };
    const std::vector<std::string> garrisons = {
        "Goal: hold the crossing until the relief column arrives.",
        "Goal: break the raiders' spearmen before they reach the village.",
    };
    runUntilSecond(8);
    ASSERT_TRUE(game().getScripter()->execute(
        "change_player_to_unit( units_of_squadron( 'raider_spears' )[ 2 ]:get_net_id() )", "test"));
    ASSERT_EQ(game().getPlayerUnit()->getSquadron()->get_name(), "raider_spears");
    runUntilSecond(9);
    harness.runFrames(1);
    for (const std::string& goal : raiders)
        EXPECT_TRUE(logged(goal)) << goal;
    for (const std::string& goal : garrisons)
        EXPECT_FALSE(logged(goal)) << goal;
}

// The player's captain coming near the banner is told, once, how to take it.
TEST_F(DemoMission, TheCaptainNearTheBannerIsToldHowToTakeIt)
{
    const std::string hint =
        "The banner of the field: stand inside its ring of stones for four seconds to take it for your side.";
    const auto told = [&] {
        const std::deque<std::string>& lines = playing()->getMessageLog().getLines();
        return std::count(lines.begin(), lines.end(), hint);
    };
    runUntilSecond(8);
    CUnitInstance* captain = game().getPlayerUnit();
    ASSERT_NE(captain, nullptr);
    EXPECT_EQ(told(), 0) << "he stands farther off";
    const TPoint away = captain->get_position();
    for (const TPoint& at : {banner() + TPoint(4.0f, 0.0f, 0.0f), away, banner() + TPoint(0.0f, 0.0f, -3.0f)}) {
        captain->set_position(at);
        game().getArmyManager()->getUnitGrid().move(*captain);
        runUntilSecond(seconds() + 1);
        harness.runFrames(1);
        EXPECT_EQ(told(), 1) << at.to_net_code();
    }
}

// The autosave is a battle save in the game's saved-games folder that loads
// back to the second the lines set out.
TEST_F(DemoMission, TheBattlesStartIsSavedInASlotOfItsOwn)
{
    CSavedGame autosave(kAutosaveSlot);
    runUntilSecond(11);
    EXPECT_FALSE(fs::exists(autosave.getGameFile())) << "nothing saved before the battle";
    runUntilSecond(12);
    harness.runFrames(1);
    EXPECT_EQ(autosave.getGameFile(), saves.path + "Game.9999.xml");
    ASSERT_TRUE(autosave.loadHeader());
    EXPECT_TRUE(autosave.is_in_battle());
    EXPECT_EQ(autosave.getLevelName(), "data/Levels/demo/");
    EXPECT_TRUE(fs::exists(autosave.getStatusFile()));
    EXPECT_TRUE(fs::exists(autosave.getPictureFile()));
    EXPECT_TRUE(logged("The battle begins: the game is saved."));

    runUntilSecond(14);
    ASSERT_EQ(eval("tostring( load_game_slot_id( 9999 ) )"), "true");
    EXPECT_EQ(seconds(), 12) << "back at the battle's start";
}

// Raiders counted round the banner call the reserve out: fewer than four
// leave it waiting. They are brought there the moment before the script's
// second, before any other walks up (the spearmen the volley of the eighth
// second wounded soon go for the archers who shot them, past the banner).
// No man of the garrison stands there, so
// the lines have not met and no scene begins.
TEST_F(DemoMission, TheReserveMarchesOnceEnoughRaidersPressRoundTheBanner)
{
    CSquadron& reserve = squadron("tarnwick_wizards");
    const TPoint pole = banner();
    // The reserve's order: its way ends short of the banner.
    const auto ordered = [&] {
        const CUnitDestinationTracker* way = reserve.getDestinationTracker();
        return way && std::fabs(way->getPosition().distancexz(pole) - 10.0f) < 0.5f;
    };
    const TRenderContext& context = harness.app().getRenderContext();
    std::vector<CUnitInstance*> standing;
    const auto bringBeforeTheSecond = [&](int second, size_t count) {
        while (context.gameTime < float(second) - 0.15f)
            harness.runFrames(1);
        for (size_t i = 0; i < count; ++i) {
            standing[i]->set_position(pole + TPoint(float(i) - 2.0f, 0.0f, 3.0f));
            game().getArmyManager()->getUnitGrid().move(*standing[i]);
        }
        runUntilSecond(second);
        harness.runFrames(1);
    };
    runUntilSecond(8);
    for (CUnitInstance* unit : squadron("raider_spears").getUnits())
        if (!unit->has_died())
            standing.push_back(unit);
    ASSERT_GE(standing.size(), 4u);
    EXPECT_FALSE(ordered());

    bringBeforeTheSecond(9, 3);
    EXPECT_FALSE(ordered()) << "three raiders are not enough";

    bringBeforeTheSecond(10, 4);
    EXPECT_TRUE(ordered());
    EXPECT_EQ(reserve.getEnemySquadron(), &squadron("raider_spears"));
    // Others may have come up since the raiders were brought: the count is
    // four or more.
    const std::string told = " raiders press round the banner: the wizards of the reserve march out.";
    const std::deque<std::string>& lines = playing()->getMessageLog().getLines();
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& text) {
        return text.size() > told.size() && text.compare(text.size() - told.size(), told.size(), told) == 0;
    });
    ASSERT_NE(line, lines.end());
    EXPECT_GE(std::stoi(*line), 4);
    EXPECT_FALSE(inScene());
}

// Once men of both lines stand by the banner the scene begins: black bands,
// the camera sweeping over the field toward the banner, the texts. It ends
// by itself after its seconds, or at once when the player presses the
// command key; either way the camera glides back to the captain.
class DemoMissionScene : public DemoMission, public ::testing::WithParamInterface<bool> {};

TEST_P(DemoMissionScene, TheLinesMeetingIsAScenePlayedToItsEndOrSkipped)
{
    const bool skip = GetParam();
    ASSERT_TRUE(runUntil([this] { return inScene(); }, 60)) << "the lines met within the minute";
    const int began = seconds();
    EXPECT_GT(livingNearBanner("tarnwick_guard", 8.0f), 0);
    EXPECT_GT(livingNearBanner("raider_spears", 8.0f), 0);
    EXPECT_TRUE(logged("Press Q to skip the scene."));
    harness.runFrames(20);
    ASSERT_TRUE(inScene());
    const CCamera& camera = *harness.app().getRenderContext().camera;
    EXPECT_NE(cameraController()->getType(), CCameraController::TYPE_FOLLOW_PLAYER);
    EXPECT_LT(camera.getTarget().distance(banner() + TPoint(0.0f, 1.5f, 0.0f)), 3.0f) << "looking at the banner";
    EXPECT_GT(camera.getPosition().y, banner().y + 8.0f) << "from above the field";
    EXPECT_FLOAT_EQ(camera.getLetterbox(), 0.25f) << "black bands top and bottom";
    captureScreenshot(harness, skip ? "demo_scene_before_skip" : "demo_scene_lines_meet");

    if (skip) {
        harness.pushKey(SDL_SCANCODE_Q, true);
        harness.runFrames(2);
        harness.pushKey(SDL_SCANCODE_Q, false);
        harness.runFrames(1);
        EXPECT_FALSE(inScene()) << "skipped at once";
        EXPECT_LT(seconds(), began + kSceneSeconds);
        harness.runFrames(1);
        EXPECT_EQ(cameraController()->getType(), CCameraController::TYPE_FOLLOW_PLAYER) << "cut straight back";
        EXPECT_FLOAT_EQ(camera.getLetterbox(), 0.0f);
    } else {
        ASSERT_TRUE(runUntil([this] { return !inScene(); }, began + kSceneSeconds + 1));
        EXPECT_EQ(seconds(), began + kSceneSeconds);
    }
    harness.runFrames(12);
    EXPECT_EQ(cameraController()->getType(), CCameraController::TYPE_FOLLOW_PLAYER) << "back to the captain";
    EXPECT_FLOAT_EQ(camera.getLetterbox(), 0.0f);
    EXPECT_EQ(eval("tostring( demo.scene_shown )"), "true") << "the scene comes once";
}

INSTANTIATE_TEST_SUITE_P(EndedOrSkipped, DemoMissionScene, ::testing::Bool());

// A game saved during the scene loads with the scene running as it was: its
// bands, its camera sweeping over the field, and Q skips it; one saved as the
// camera glides back loads outside it. Either way the captain is the
// player's again: the camera follows him without bands and W runs him.
struct TSceneSave {
    const char* name;
    bool duringScene;
};

class DemoMissionSceneSaved : public DemoMission, public ::testing::WithParamInterface<TSceneSave> {
protected:
    void pressQ()
    {
        harness.pushKey(SDL_SCANCODE_Q, true);
        harness.runFrames(2);
        harness.pushKey(SDL_SCANCODE_Q, false);
        harness.runFrames(1);
    }
};

TEST_P(DemoMissionSceneSaved, LoadsWithTheSceneAsItWasAndGivesTheCaptainBack)
{
    const TSceneSave& save = GetParam();
    ASSERT_TRUE(runUntil([this] { return inScene(); }, 60)) << "the lines met within the minute";
    const int began = seconds();
    if (save.duringScene) {
        harness.runFrames(20);
    } else {
        ASSERT_TRUE(runUntil([this] { return !inScene(); }, began + kSceneSeconds + 1));
        harness.runFrames(1);
    }
    ASSERT_EQ(eval("tostring( save_game_slot_id( 1 ) )"), "true");
    runUntilSecond(began + kSceneSeconds + 3);
    ASSERT_FALSE(inScene());
    ASSERT_EQ(eval("tostring( load_game_slot_id( 1 ) )"), "true");
    harness.runFrames(3);

    const CCamera& camera = *harness.app().getRenderContext().camera;
    captureScreenshot(harness, std::string("demo_scene_loaded_") + save.name);
    if (save.duringScene) {
        ASSERT_TRUE(inScene()) << "the scene runs on";
        EXPECT_FLOAT_EQ(camera.getLetterbox(), 0.25f);
        harness.runFrames(10);
        EXPECT_NE(cameraController()->getType(), CCameraController::TYPE_FOLLOW_PLAYER);
        EXPECT_LT(camera.getTarget().distance(banner() + TPoint(0.0f, 1.5f, 0.0f)), 3.0f) << "looking at the banner";
        EXPECT_GT(camera.getPosition().y, banner().y + 8.0f) << "from above the field";
        pressQ();
        EXPECT_FALSE(inScene()) << "Q skips the loaded scene";
    }
    harness.runFrames(12);
    EXPECT_FALSE(inScene());
    EXPECT_EQ(cameraController()->getType(), CCameraController::TYPE_FOLLOW_PLAYER) << "back to the captain";
    EXPECT_FLOAT_EQ(camera.getLetterbox(), 0.0f);
    captureScreenshot(harness, std::string("demo_scene_after_load_") + save.name);

    CUnitInstance* captain = game().getPlayerUnit();
    ASSERT_NE(captain, nullptr);
    const TPoint from = captain->get_position();
    harness.pushKey(SDL_SCANCODE_W, true);
    harness.runFrames(10);
    harness.pushKey(SDL_SCANCODE_W, false);
    harness.runFrames(1);
    EXPECT_GT(captain->get_position().distancexz(from), 1.0f) << "W runs the captain";
}

INSTANTIATE_TEST_SUITE_P(DuringOrJustAfter, DemoMissionSceneSaved,
                         ::testing::Values(TSceneSave{"during", true}, TSceneSave{"gliding_back", false}),
                         [](const ::testing::TestParamInfo<TSceneSave>& info) { return std::string(info.param.name); });

} // namespace

// The display's compass points at the banner and at the raiders' spearmen
// from the start, and a game status brings both back, in order.
TEST_F(DemoMission, TheCompassPointsAtTheBannerAndTheRaiders)
{
    harness.runFrames(2);
    std::vector<TCompassEntry>& entries = game().getCompass()->getEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, TCompassEntry::POINT);
    EXPECT_EQ(entries[0].tag, 2);
    EXPECT_LT(entries[0].point.distancexz(banner()), 0.01f);
    EXPECT_EQ(entries[1].kind, TCompassEntry::SQUADRON);
    EXPECT_EQ(entries[1].tag, 1);
    EXPECT_EQ(entries[1].squadron.get(), &squadron("raider_spears"));
    TPoint spearman;
    ASSERT_TRUE(entries[1].getPosition(spearman));

    std::stringstream status;
    ASSERT_TRUE(game().writeGameStatus(status, false));
    game().getCompass()->clear();
    ASSERT_TRUE(game().loadGameStatus(status));
    harness.runFrames(1);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].kind, TCompassEntry::POINT);
    EXPECT_EQ(entries[1].squadron.get(), &squadron("raider_spears"));
}

// On the game screen the compass's dial turns with the game's camera and the
// map shows the banner's flag around the captain; both are drawn over the
// field.
TEST_F(DemoMission, TheGameScreenShowsTheCompassAndTheMap)
{
    ASSERT_TRUE(runUntil([] { return game().getPlayerUnit() != nullptr; }, 10));
    // The level shows its game screen itself.
    harness.runFrames(3);
    UI::CScreen* hud = playing()->getGameScreen();
    ASSERT_NE(hud, nullptr);
    auto* compass = dynamic_cast<UI::CCompassControl*>(hud->get_control("compass"));
    auto* map = dynamic_cast<UI::CDominationMap*>(hud->get_control("domination_map"));
    ASSERT_NE(compass, nullptr);
    ASSERT_NE(map, nullptr);
    EXPECT_FLOAT_EQ(compass->getCameraYaw(), harness.app().getRenderContext().camera->getYaw());
    const CUnitInstance* captain = game().getPlayerUnit();
    ASSERT_NE(captain, nullptr);
    map->send_msg("REFRESH");
    EXPECT_FLOAT_EQ(map->getCentre().x, captain->get_position().x);
    ASSERT_EQ(map->getChildren().size(), 2u) << "the field and the banner's flag";
    EXPECT_FLOAT_EQ(map->getExtent(), 160.0f) << "opened four steps wide";
    const UI::TUIRect& flag = map->getChildren()[1]->getDesignRect();
    EXPECT_GT(flag.x, 0.0f);
    EXPECT_LT(flag.x + flag.width, 100.0f);
    EXPECT_GT(flag.y, 0.0f);
    EXPECT_LT(flag.y + flag.height, 100.0f);
    const TFrame frame = captureScreenshot(harness, "demo_game_screen");
    // The compass's rose: the golden rim crosses the middle row of its
    // dial (its centre lies half the width, 9%, below the top, at 75%).
    const unsigned row = unsigned(frame.height * (0.75f + 0.09f));
    int golden = 0;
    for (unsigned x = 0; x < frame.width / 4; ++x) {
        const uint32_t pixel = frame.pixels[size_t(row) * frame.width + x];
        const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
        golden += red > 150 && green > 110 && blue < 110 ? 1 : 0;
    }
    EXPECT_GE(golden, 2);
}
