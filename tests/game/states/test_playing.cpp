// Playing a level in the real program: the start-up script starts the demo
// level as a local game; the level loads, waits for a key, and the player
// flies the free camera. Frames are written under screenshots/ for a look.

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/TestSounds.h"
#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/Engine/Splash.h"
#include "engine/IOManager/IOManager.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/GameApplication.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraController.h"
#include "engine/cameras/CameraControllerFixed.h"
#include "engine/math/Angles.h"
#include "engine/render/TGAImage.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/UnitDirector.h"
#include "game/level/MissionManager.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameMessages.h"
#include "game/states/LevelLoadingState.h"
#include "media/SoundManager.h"
#include "media/SoundStream.h"
#include "game/states/PlayingState.h"
#include "game/states/RestoreResourcesState.h"
#include "game/states/StartServerState.h"
#include "game/timed/TimedAction.h"
#include "game/timed/TimedLua.h"
#include "harness/AppHarness.h"
#include "net/CommUDPChannel.h"
#include "net/NetClient.h"
#include "net/NetPlayback.h"
#include "net/NetServer.h"
#include "net/NetSession.h"
#include "net/NetTestSupport.h"
#include "net/SessionTrace.h"
#include "platform/Clock.h"
#include "ui/ScreenManager.h"

namespace {

const char kPlayingDemoLevel[] = "data/Levels/demo/";

// The clock of the tests that move time by hand.
int64_t frozenNow = 0;
int64_t frozenCounter()
{
    return frozenNow;
}

std::string playingTopName()
{
    CGameState* top = CGame::instance()->getStateStack().top();
    return top ? top->getName() : "";
}

std::string playingEvaluate(const std::string& code)
{
    return CGame::instance()->getScripter()->evaluate(code, "test");
}

// Runs frames until the named state is on top; false after `limit` frames.
bool runUntilTop(CAppHarness& harness, const std::string& name, int limit)
{
    for (int frame = 0; frame < limit && playingTopName() != name; ++frame)
        harness.runFrames(1);
    return playingTopName() == name;
}

std::vector<uint32_t> screenshot(CAppHarness& harness, const std::string& name)
{
    std::vector<uint32_t> pixels;
    unsigned width = 0, height = 0;
    EXPECT_TRUE(harness.readFrame(pixels, width, height));
    std::filesystem::create_directories("screenshots");
    const std::string path = "screenshots/" + name + ".tga";
    EXPECT_EQ(writeTGA(path, int(width), int(height), pixels.data(), 32, int(width * 4)), 0) << path;
    return pixels;
}

size_t countDifferent(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    size_t different = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        different += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu) ? 1 : 0;
    return different;
}

void pressKey(CAppHarness& harness, SDL_Scancode key)
{
    harness.pushKey(key, true);
    harness.runFrames(1);
    harness.pushKey(key, false);
}

// The program as the player sees it: start-up, the level (outside a campaign,
// so it starts without waiting for a key), the walk.
TEST(PlayingTheDemoLevel, StartsAtOnceAndFliesTheFreeCamera)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start(true));
    CWarningRecorder warnings;
    ASSERT_TRUE(runUntilTop(harness, "playing", 10)) << "top: " << playingTopName();
    EXPECT_EQ(playingEvaluate("return tostring(startup_done)"), "true") << "data/init.lua ran";
    EXPECT_FALSE(harness.app().getRenderContext().r_display_stats)
        << "the statistics overlay is for tuning: the console switches it on";
    CGame& game = *CGame::instance();
    EXPECT_EQ(game.getLevelFolder(), kPlayingDemoLevel);
    EXPECT_EQ(game.getLevelChapter(), -1);
    EXPECT_EQ(playingEvaluate("local level = get_current_level_description() return level.title .. level.chapter"),
              "Tarn Valley-1");
    EXPECT_EQ(game.getStateStack().size(), 2u) << "boot, playing: the wait for a key ended at once";
    for (const char* mesh : {"sky", "cursor_1", "rock"})
        EXPECT_TRUE(CEngine::instance()->getStaticMeshes()->hasMesh(mesh)) << mesh << " from the base logic";
    EXPECT_EQ(playingEvaluate("return skirmish_rules.name"), "skirmish") << "the rules script ran";
    harness.runFrames(2);
    EXPECT_EQ(playingEvaluate("return tostring(demo.started)"), "true") << "on_level_start was queued and ran";
    EXPECT_EQ(playingEvaluate("return demo.joined"), "1") << "the looped-back join reached the playing state";
    ASSERT_NE(game.getSession()->getPlayer(0), nullptr);
    EXPECT_TRUE(game.getSession()->getPlayer(0)->playing);
    CCamera& camera = *harness.app().getRenderContext().camera;
    ASSERT_NE(camera.getCurrentController(), nullptr);
    EXPECT_EQ(camera.getCurrentController()->getType(), CCameraController::TYPE_FREE) << "no unit: the free camera";

    // Past the level's opening (out of black, the boulder's jolt over), well
    // before the level hands the player the captain.
    harness.setFrameStep(0.1);
    while (harness.app().getRenderContext().gameTime < 4.9f)
        harness.runFrames(1);
    harness.setFrameStep(1.0 / 60.0);
    const TPoint before = camera.getPosition();
    const std::vector<uint32_t> still = screenshot(harness, "playing_before_walk");
    harness.pushKey(SDL_SCANCODE_W, true);
    harness.runFrames(20);
    harness.pushKey(SDL_SCANCODE_W, false);
    harness.runFrames(1);
    const TPoint after = camera.getPosition();
    const std::vector<uint32_t> moved = screenshot(harness, "playing_after_walk");
    EXPECT_GT((after - before).length(), 0.1f) << "holding W flies the camera forward";
    EXPECT_GT(countDifferent(still, moved), 100u) << "the picture follows the camera";
    EXPECT_FALSE(warnings.any("LUA")) << "the level's hooks all ran cleanly";

    // A script gives the player a unit of the level: the server gives it the
    // player's director, the camera follows it and the forward key walks it.
    CUnitInstance* unit = nullptr;
    for (int id = 0; id < game.getArmyManager()->getUnitCount() && !unit; ++id) {
        CUnitInstance* candidate = game.getArmyManager()->getUnit(id);
        if (candidate && !candidate->has_died() && !candidate->isVehicle())
            unit = candidate;
    }
    ASSERT_NE(unit, nullptr);
    playingEvaluate("change_player_to_unit(" + std::to_string(unit->get_net_id()) + ")");
    harness.runFrames(2);
    EXPECT_EQ(game.getPlayerUnit(), unit);
    EXPECT_EQ(unit->getDirectorType(), CUnitDirector::HUMAN_PLAYER);
    ASSERT_NE(camera.getCurrentController(), nullptr);
    EXPECT_EQ(camera.getCurrentController()->getType(), CCameraController::TYPE_FOLLOW_PLAYER);
    const TPoint standing = unit->get_position();
    harness.pushKey(SDL_SCANCODE_W, true);
    harness.runFrames(30);
    harness.pushKey(SDL_SCANCODE_W, false);
    harness.runFrames(1);
    EXPECT_GT(unit->get_position().distancexz(standing), 0.5f) << "W walks the player's unit";

    // The level hands the player the captain and puts the garrison's
    // squadrons under the squad keys; a tap of 2 selects the archers, and the
    // command button held shows their formation where the player points and,
    // let go, sends them there.
    playingEvaluate("give_player_the_captain()");
    harness.runFrames(2);
    CUnitOrders& orders = *game.getUnitOrders();
    std::string slots;
    for (int slot = 0; slot < 3; ++slot)
        slots += orders.getSquadronInSlot(slot) ? orders.getSquadronInSlot(slot)->get_name() + " " : "- ";
    EXPECT_EQ(slots, "tarnwick_guard tarnwick_bows tarnwick_wizards ");
    harness.pushKey(SDL_SCANCODE_2, true);
    harness.runFrames(3);
    harness.pushKey(SDL_SCANCODE_2, false);
    harness.runFrames(2);
    CSquadron* bows = orders.getCurrentSquadron();
    ASSERT_NE(bows, nullptr);
    EXPECT_EQ(bows->get_name(), "tarnwick_bows");
    const CUnitDestinationTracker* formerTracker = bows->getDestinationTracker();
    harness.pushKey(SDL_SCANCODE_Q, true);
    harness.runFrames(3);
    EXPECT_TRUE(orders.isScanning());
    EXPECT_TRUE(orders.isYawChangeEnabled());
    EXPECT_NE(orders.getPreviewState(), CUnitOrders::PREVIEW_HIDDEN);
    // While the preview turns, the player's keys are the preview's: W does
    // not walk the captain.
    CUnitInstance* captain = game.getPlayerUnit();
    ASSERT_NE(captain, nullptr);
    const TPoint holding = captain->get_position();
    harness.pushKey(SDL_SCANCODE_W, true);
    harness.runFrames(30);
    harness.pushKey(SDL_SCANCODE_W, false);
    EXPECT_LT(captain->get_position().distancexz(holding), 0.2f) << "the captain stands while the preview turns";
    harness.pushKey(SDL_SCANCODE_Q, false);
    harness.runFrames(2);
    EXPECT_FALSE(orders.isScanning());
    EXPECT_FALSE(orders.isYawChangeEnabled());
    EXPECT_EQ(orders.getPreviewState(), CUnitOrders::PREVIEW_FADING_OUT);
    const CUnitDestinationTracker* sent = bows->getDestinationTracker();
    ASSERT_NE(sent, nullptr);
    EXPECT_NE(sent, formerTracker);
    EXPECT_LT(sent->getPosition().distancexz(orders.getLinkPoint()), 0.01f) << "where the preview stood";
    EXPECT_FALSE(warnings.any("LUA")) << "the orders' handlers ran cleanly";
    // A saved game keeps the squad keys: the player takes his unit again on
    // loading, and it is of the side the slots were filled for.
    std::stringstream saved;
    ASSERT_TRUE(game.writeGameStatus(saved, true));
    ASSERT_TRUE(game.loadGameStatus(saved));
    harness.runFrames(2);
    std::string loadedSlots;
    for (int slot = 0; slot < 3; ++slot)
        loadedSlots += orders.getSquadronInSlot(slot) ? orders.getSquadronInSlot(slot)->get_name() + " " : "- ";
    EXPECT_EQ(loadedSlots, slots);
    ASSERT_NE(orders.getCurrentSquadron(), nullptr);
    EXPECT_EQ(orders.getCurrentSquadron()->get_name(), "tarnwick_bows");
    EXPECT_EQ(orders.getCommanderUnit(), game.getPlayerUnit());
    unit = game.getPlayerUnit();

    // Letting the unit go brings the free camera back.
    playingEvaluate("change_player_to_unit(-1)");
    harness.runFrames(2);
    EXPECT_EQ(game.getPlayerUnit(), nullptr);
    EXPECT_NE(unit->getDirectorType(), CUnitDirector::HUMAN_PLAYER);
    ASSERT_NE(camera.getCurrentController(), nullptr);
    EXPECT_EQ(camera.getCurrentController()->getType(), CCameraController::TYPE_FREE);
}

class CWalkingUnit : public CUnitInstance {
public:
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
};

// The demo level's limits map is 255 all around its edge and 0 inside: the
// player's unit walking out raises the level's hook once, walking back the
// other one.
TEST(PlayingTheDemoLevel, LeavingTheLimitsAndComingBackCallTheLevelsHooks)
{
    CWalkingUnit unit;
    CAppHarness harness;
    ASSERT_TRUE(harness.start(true));
    ASSERT_TRUE(runUntilTop(harness, "playing", 10)) << "top: " << playingTopName();
    CGame& game = *CGame::instance();
    const int unitId = 900;
    unit.setNetId(unitId);
    game.getArmyManager()->setUnit(unitId, &unit);
    TNetPlayer& player = *game.getSession()->getPlayer(game.getSession()->getOwnUserId());
    player.unitId = unitId;
    // Units reach Lua through the armies subsystem's bindings; here the id does.
    game.getScripter()->runString("limits = '' function get_unit_by_id(id) return id end "
                                  "function on_unit_starts_leaving_game_limits(unit) limits = limits .. 'out ' .. unit .. ' ' end "
                                  "function on_unit_reenters_game_limits(unit) limits = limits .. 'in ' .. unit .. ' ' end",
                                  "test");
    const CTerrain& terrain = *CEngine::instance()->getTerrain();
    const TPoint centre = (terrain.getMin() + terrain.getMax()) * 0.5f;
    const TPoint edge(terrain.getMax().x - 0.5f, 0.0f, centre.z);
    ASSERT_EQ(terrain.getLimitsAt(centre), 0);
    ASSERT_GE(terrain.getLimitsAt(edge), 32);
    auto walkTo = [&](const TPoint& point) {
        unit.set_position(point);
        harness.runFrames(2);
    };
    walkTo(centre);
    walkTo(edge);
    walkTo(edge);
    EXPECT_EQ(playingEvaluate("return limits"), "out 900 ");
    auto* playing = dynamic_cast<CPlayingState*>(game.getStateStack().top());
    ASSERT_NE(playing, nullptr);
    EXPECT_TRUE(playing->isOutsideLimits());
    walkTo(centre);
    walkTo(centre);
    EXPECT_EQ(playingEvaluate("return limits"), "out 900 in 900 ");
    EXPECT_FALSE(playing->isOutsideLimits());

    // Without control of the player nothing is checked.
    game.setCanControlPlayer(false);
    walkTo(edge);
    EXPECT_EQ(playingEvaluate("return limits"), "out 900 in 900 ");
    game.setCanControlPlayer(true);
    player.unitId = -1;
    game.getArmyManager()->setUnit(unitId, nullptr);
}

// The load driven by hand, to look at what it reported before it is deleted.
class LevelLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        // The start-up script, which would have read the core library, is
        // kept from starting the demo level itself.
        CGame::instance()->getScripter()->runString("reload_core_lib()", "test");
        harness.runFrames(1);
        ASSERT_EQ(playingTopName(), "boot");
    }

    // Starts a local game of the skirmish rules on the folder, as the
    // start-up script does, and runs its loading state's update; the loading
    // state is answered, still alive until the next stack update.
    CLevelLoadingState* load(const std::string& folder, const std::string& rules = "skirmish")
    {
        CGameStateStack& stack = CGame::instance()->getStateStack();
        stack.push(new CStartServerState(folder, 1, rules));
        stack.top()->update(harness.app().getRenderContext());
        auto* loading = dynamic_cast<CLevelLoadingState*>(stack.top());
        EXPECT_NE(loading, nullptr);
        if (loading)
            loading->update(harness.app().getRenderContext());
        return loading;
    }

    CAppHarness harness;
};

TEST_F(LevelLoadingTest, TheDemoLevelLoadsStepByStep)
{
    CLevelLoadingState* loading = load(kPlayingDemoLevel);
    ASSERT_NE(loading, nullptr);
    EXPECT_FALSE(loading->isAborted());
    EXPECT_EQ(loading->getStepText(), "Launching game...");
    // Level, logic (meshes, the level's environment, voices), events, army,
    // rules, data CRC, launch.
    EXPECT_GE(loading->getNotificationCount(), 8);
    EXPECT_EQ(playingTopName(), "playing") << "outside a campaign the wait for a key ends at once";
    const CLevelDescription* level = CGame::instance()->getCurrentLevelDescription();
    EXPECT_EQ(level->title, "Tarn Valley");
    EXPECT_EQ(level->getLevelName(), kPlayingDemoLevel);
    const auto& includes = CGame::instance()->getLogicIncludes();
    ASSERT_EQ(includes.size(), 10u) << "the includes and registered models of the level's own logic";
    EXPECT_EQ(includes[0].first, "include_particles");
    EXPECT_EQ(includes[1].first, "include_props");
    EXPECT_EQ(includes[2].first, "include_units");
    EXPECT_EQ(includes[2].second, "data/units/templates.xml");
    EXPECT_EQ(includes[3].first, "include_animated_meshes");
    EXPECT_EQ(includes[4], CGame::TLogicInclude("register_model", "data/geometry/characters/militia/index.xml"));
}

// A campaign chapter holds the level behind "press any key" until a key comes.
TEST_F(LevelLoadingTest, ACampaignLevelWaitsForAKey)
{
    DataScratchFolder folder("test_campaign_chapter");
    std::filesystem::copy(kPlayingDemoLevel, folder.path,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    folder.write("index.xml", "<level_description title=\"Tarn Valley\" campaign=\"Tarnwick Chronicles\" "
                              "chapter=\"0\" max_players=\"1\" rules=\"skirmish\"/>");
    CLevelLoadingState* loading = load(folder.path);
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(CGame::instance()->getLevelChapter(), 0);
    EXPECT_EQ(playingTopName(), "WaitEventState");
    // No load of this level counted its steps before: the bar stays empty,
    // and the count is kept in the index for the next load.
    loading->render(harness.app().getRenderContext());
    EXPECT_EQ(CEngine::instance()->getSplash()->getProgress(), 0.0f);
    CLevelDescription stored;
    stored.setLevelName(folder.path);
    ASSERT_TRUE(stored.readIndexFile());
    EXPECT_EQ(stored.total_notifications_count, loading->getNotificationCount());
    EXPECT_EQ(stored.chapter, 0);
    EXPECT_EQ(CGame::instance()->getCurrentLevelDescription()->loading_screen, "data/Levels/demo/splash.tga")
        << "without a picture of its own the level keeps the one its environment showed";
    EXPECT_EQ(CGame::instance()->getCurrentLevelDescription()->total_notifications_count, 0) << "the live one stays";
    harness.runFrames(3);
    EXPECT_EQ(playingTopName(), "WaitEventState") << "frames without a key change nothing";
    screenshot(harness, "playing_press_any_key");
    pressKey(harness, SDL_SCANCODE_SPACE);
    EXPECT_TRUE(runUntilTop(harness, "playing", 3)) << "top: " << playingTopName();
}

// The loading screen shows one progress: the text's percentage is the bar's,
// the steps finished and the counted part of the one under way over the
// steps of the level's last load. A level no load counted has an empty bar
// and no percentage.
TEST_F(LevelLoadingTest, TheTextAndTheBarShowTheSameProgress)
{
    const struct {
        int lastLoadSteps, steps, done, total;
        const char* line;
        float bar;
    } cases[] = {
        {8, 3, 78, 100, "Loading Trees... 34%", 2.78f / 8.0f},
        {8, 1, 1, 2, "Loading Trees... 6%", 0.5f / 8.0f},
        {8, 8, 50, 100, "Loading Trees... 93%", 7.5f / 8.0f},
        {8, 10, 0, 100, "Loading Trees... 100%", 1.0f},
        {8, 2, 3, 0, "Loading Trees....", 1.0f / 8.0f},
        {0, 3, 78, 100, "Loading Trees....", 0.0f},
    };
    CLevelLoadingState loading(kPlayingDemoLevel, "");
    const CSplash& splash = *CEngine::instance()->getSplash();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CLevelDescription level;
        level.total_notifications_count = c.lastLoadSteps;
        CGame::instance()->setCurrentLevelDescription(level);
        loading.enter(false);
        for (int step = 1; step < c.steps; ++step)
            loading.step("Loading Army...");
        loading.step("Loading Trees...");
        loading.progress(c.done, c.total);
        loading.render(harness.app().getRenderContext());
        EXPECT_EQ(loading.getLines(), std::vector<std::string>{c.line});
        EXPECT_NEAR(splash.getProgress(), c.bar, 1e-5f);
    }
}

TEST_F(LevelLoadingTest, ABrokenLevelReturnsToTheStateBelowThePlayingState)
{
    DataScratchFolder folder("test_broken_level");
    folder.write("logic.xml", "<logic><include_units filename=\"level:/units.xml\"");
    CWarningRecorder warnings;
    CLevelLoadingState* loading = load(folder.path);
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isAborted());
    EXPECT_EQ(loading->getStepText(), "Error loading level...");
    EXPECT_EQ(playingTopName(), "boot") << "the loading and the playing state are both gone";
    harness.runFrames(2);
    EXPECT_EQ(playingTopName(), "boot");
    EXPECT_TRUE(harness.isRunning());
}

// Escape held cancels the load, whether the message loop took the press
// before the load began or the press came while the load blocks the loop.
TEST_F(LevelLoadingTest, EscapeHeldCancelsTheLoad)
{
    for (const bool pressedDuringTheLoad : {false, true}) {
        SCOPED_TRACE(pressedDuringTheLoad ? "pressed during the load" : "pressed before");
        CWarningRecorder warnings;
        harness.pushKey(SDL_SCANCODE_ESCAPE, true);
        if (!pressedDuringTheLoad)
            harness.runFrames(1);
        CLevelLoadingState* loading = load(kPlayingDemoLevel);
        ASSERT_NE(loading, nullptr);
        EXPECT_TRUE(loading->isAborted());
        EXPECT_EQ(loading->getStepText(), "Load aborted...");
        EXPECT_EQ(loading->getNotificationCount(), 0) << "the first step already saw the key";
        EXPECT_TRUE(warnings.all().empty()) << "the player's own cancel is no warning: " << warnings.all().front();
        EXPECT_EQ(playingTopName(), "boot");
        harness.pushKey(SDL_SCANCODE_ESCAPE, false);
        harness.runFrames(2);
        EXPECT_TRUE(harness.isRunning());
        EXPECT_EQ(playingTopName(), "boot");
    }
}

// The level's picture fades out over the first four seconds of game time
// played, counted on a clock the test moves.
TEST_F(LevelLoadingTest, TheSplashFadesOutOverTheFirstFourSecondsOfPlay)
{
    ASSERT_NE(load(kPlayingDemoLevel), nullptr);
    ASSERT_EQ(playingTopName(), "playing");
    CSequencer& sequencer = *CGame::instance()->getSequencer();
    const auto splashShown = [&] {
        std::ostringstream lua;
        sequencer.writeSpace(lua, CTimedAction::SPACE_SCREEN);
        return lua.str().find(", 1, \"splash\" )") != std::string::npos;
    };
    EXPECT_TRUE(splashShown()) << "from the launch on";
    frozenNow = platform::queryPerformanceCounter();
    platform::setCounterOverride(frozenCounter);
    const auto runUntil = [&](float seconds) {
        for (int frame = 0; frame < 20 && sequencer.getCurrentTime() < seconds; ++frame) {
            frozenNow += platform::queryPerformanceFrequency() / 4;
            harness.app().FrameMove();
        }
    };
    runUntil(3.5f);
    EXPECT_TRUE(splashShown()) << "at " << sequencer.getCurrentTime() << " s";
    runUntil(4.25f);
    EXPECT_FALSE(splashShown()) << "at " << sequencer.getCurrentTime() << " s";
    platform::setCounterOverride(nullptr);
}

// The screen fades of the sequencer that have started, in drawing order: the
// texture each draws and its alpha now.
std::vector<std::pair<std::string, float>> startedScreenFades(const CSequencer& sequencer)
{
    std::ostringstream lua;
    sequencer.writeSpace(lua, CTimedAction::SPACE_SCREEN);
    const std::regex fade(R"re(new_timed_fade\( TColor\( [^,]+, [^,]+, [^,]+, ([^ ]+) \), \d+, "([^"]*)" \):attach\( [^,]+, ([^ ]+) \))re");
    std::vector<std::pair<std::string, float>> fades;
    const std::string text = lua.str();
    for (std::sregex_iterator it(text.begin(), text.end(), fade), end; it != end; ++it)
        if (std::stof((*it)[3]) <= 0.0f)
            fades.emplace_back((*it)[2], std::stof((*it)[1]));
    return fades;
}

// How much of the loading picture shows: its own alpha, under what the fades
// drawn over it leave through.
float loadingPictureShown(const CSequencer& sequencer)
{
    float shown = 0.0f;
    for (const auto& [texture, alpha] : startedScreenFades(sequencer))
        shown = texture == "splash" ? alpha : shown * (1.0f - alpha);
    return shown;
}

// The demo's opening is seen: the level comes out of black without the
// loading picture showing through, and the boulder falls once the picture is
// gone.
TEST_F(LevelLoadingTest, TheLoadingPictureDoesNotHideTheOpening)
{
    ASSERT_NE(load(kPlayingDemoLevel), nullptr);
    harness.setFrameStep(1.0 / 30.0);
    const TRenderContext& context = harness.app().getRenderContext();
    const CSequencer& sequencer = *CGame::instance()->getSequencer();
    float mostShown = 0.0f, shownAtTheBoulder = -1.0f;
    bool black = false;
    const std::regex boulderFalling(R"(new_timed_mesh\( "rock"[^\n]*:attach\( [^,]+, 0 \))");
    harness.runFrames(2);
    while (context.gameTime < 6.0f) {
        harness.runFrames(1);
        mostShown = std::max(mostShown, loadingPictureShown(sequencer));
        for (const auto& [texture, alpha] : startedScreenFades(sequencer))
            black = black || (texture.empty() && alpha >= 1.0f);
        std::ostringstream world;
        sequencer.writeSpace(world, CTimedAction::SPACE_WORLD);
        if (shownAtTheBoulder < 0.0f && std::regex_search(world.str(), boulderFalling))
            shownAtTheBoulder = loadingPictureShown(sequencer);
    }
    EXPECT_TRUE(black) << "the opening starts from black";
    EXPECT_LT(mostShown, 0.15f) << "at most a trace of the picture shows through";
    EXPECT_GE(shownAtTheBoulder, 0.0f) << "the boulder falls";
    EXPECT_LT(shownAtTheBoulder, 0.01f) << "once the picture is gone";
}

// An observer of load progress that outlived its loading screen.
class CStepRecorder : public CEngine::CProgressObserver {
public:
    void step(const std::string& text) override { steps.push_back(text); }
    void progress(int, int) override {}
    std::vector<std::string> steps;
};

// Leaving the level tears it down: its data, the observer of its progress and
// the letterbox of its cinematics go; only the level logic's timed actions are
// ended, the rest go with the state. Text still draws afterwards: the fonts
// are loaded again after every texture was let go.
TEST_F(LevelLoadingTest, LeavingThePlayingStateTearsTheLevelDown)
{
    ASSERT_NE(load(kPlayingDemoLevel), nullptr);
    harness.runFrames(2);
    ASSERT_EQ(playingTopName(), "playing");
    CGame& game = *CGame::instance();
    CGameStateStack& stack = game.getStateStack();
    CGameState* playing = stack.top();
    CSequencer& sequencer = *playing->getSequencer();
    sequencer.addAction(std::make_unique<CTimedLua>("late = true"), 0.0f, 60.0f);
    const size_t actions = sequencer.getActionCount();
    CCamera& camera = *harness.app().getRenderContext().camera;
    camera.setLetterbox(0.25f);
    ASSERT_TRUE(game.getMissionManager()->hasMission("hold_the_crossing"));
    CStepRecorder observer;

    stack.pop();
    CEngine::instance()->reportProgressStep("after the level");
    EXPECT_TRUE(observer.steps.empty()) << "no observer once the level is left";
    EXPECT_FALSE(game.getMissionManager()->hasMission("hold_the_crossing"));
    EXPECT_FALSE(CEngine::instance()->getTerrain()->isValid()) << "the level is unloaded";
    EXPECT_FLOAT_EQ(camera.getLetterbox(), 0.0f);
    EXPECT_EQ(sequencer.getActionCount(), actions) << "a plain script action is not the level logic's";

    harness.runFrames(1);
    ASSERT_EQ(playingTopName(), "boot");
    auto* restore = new CRestoreResourcesState(0);
    stack.push(restore);
    CEngine::instance()->reportProgressStep("Restoring");
    harness.runFrames(1);
    bool anyInk = false;
    for (unsigned x = 3; x < 60 && !anyInk; ++x)
        for (unsigned y = 0; y < 14 && !anyInk; ++y)
            anyInk = (harness.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    EXPECT_TRUE(anyInk) << "the text of the next screen";
}

// While sound is on the playing state puts the listener at the camera each
// frame; leaving it fades the voice out over a second.
TEST_F(LevelLoadingTest, ThePlayingStateCarriesTheListenerAndSilencesTheVoicesWhenLeft)
{
    DataScratchFolder folder("playing_voices_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder.path + "voices");
    writeTestWave(folder.path + "voices/hello.ogg", 30.0);
    ASSERT_NE(load(kPlayingDemoLevel), nullptr);
    harness.runFrames(2);
    ASSERT_EQ(playingTopName(), "playing");
    CSoundManager& sounds = *CGame::instance()->getSoundManager();
    TRenderContext& context = harness.app().getRenderContext();
    const TPoint away(999.0f, 999.0f, 999.0f);
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        context.s_enable_sounds = enabled;
        sounds.setListener(away, 0.0f);
        harness.runFrames(1);
        const TPoint expected = enabled ? context.camera->getPosition() : away;
        EXPECT_EQ(sounds.getListenerPosition().x, expected.x);
        EXPECT_EQ(sounds.getListenerPosition().z, expected.z);
    }

    sounds.loadVoices(folder.path);
    ASSERT_TRUE(sounds.playVoice("@HELLO", false));
    const std::shared_ptr<CSoundStream> voice = sounds.getVoiceStream();
    CGame::instance()->getStateStack().pop();
    CSequencer* next = CGame::instance()->getSequencer();
    ASSERT_NE(next, nullptr);
    next->update(0.5f);
    EXPECT_TRUE(voice->isPlaying()) << "fading out on the next state's sequencer";
    EXPECT_NEAR(voice->getVolume(), sounds.getVoicesVolume() * 0.5f, 0.01f);
    next->update(0.6f);
    EXPECT_FALSE(voice->isPlaying());
    sounds.clearVoices();
}

// Without control of the player the frame's input is dropped, all but the
// swap to another character; with it the input carries the camera's view.
TEST_F(LevelLoadingTest, ThePlayersInputFollowsTheControlSwitch)
{
    ASSERT_NE(load(kPlayingDemoLevel), nullptr);
    harness.runFrames(2);
    ASSERT_EQ(playingTopName(), "playing");
    CGame& game = *CGame::instance();
    CCamera& camera = *harness.app().getRenderContext().camera;
    const TInputActions& actions = CEngine::instance()->getInput()->actions;
    ASSERT_EQ(camera.getCurrentController()->getType(), CCameraController::TYPE_FREE);

    game.setCanControlPlayer(false);
    const TPoint still = camera.getPosition();
    harness.pushKey(SDL_SCANCODE_W, true);
    harness.pushKey(SDL_SCANCODE_C, true);
    harness.runFrames(5);
    EXPECT_EQ(actions.moveY, 0.0f);
    EXPECT_NE(actions.buttons[SLOT_SWAP_CHARACTER].down, 0) << "the swap is kept";
    EXPECT_LT((camera.getPosition() - still).length(), 1e-4f) << "the camera does not fly";
    harness.pushKey(SDL_SCANCODE_C, false);

    game.setCanControlPlayer(true);
    harness.runFrames(5);
    EXPECT_GT(actions.moveY, 0.0f);
    EXPECT_GT((camera.getPosition() - still).length(), 0.1f);
    harness.pushKey(SDL_SCANCODE_W, false);
    harness.runFrames(2);
    const TPoint view = angles2axis(actions.yaw, actions.pitch);
    EXPECT_LT((view - camera.getFront()).length(), 1e-3f) << "the view's yaw and pitch";
}

// Under r_player_names every other player's name floats over his unit; the
// player's own unit carries none.
TEST_F(LevelLoadingTest, OtherPlayersNamesFloatOverTheirUnits)
{
    ASSERT_NE(load(kPlayingDemoLevel), nullptr);
    harness.runFrames(2);
    CGame& game = *CGame::instance();
    TRenderContext& context = harness.app().getRenderContext();
    CCamera& camera = *context.camera;
    // A fixed view: the camera would follow the unit once the player
    // controls it.
    camera.setController(new CCameraControllerFixed(camera.getPosition(), camera.getPosition() + camera.getFront()));
    CWalkingUnit unit;
    unit.set_position(camera.getPosition() + camera.getFront() * 20.0f);
    const int unitId = 40;
    game.getArmyManager()->setUnit(unitId, &unit);
    TNetPlayer other;
    other.userId = 7;
    other.name = "Brenna";
    other.unitId = unitId;
    game.getSession()->addPlayer(other);
    frozenNow = platform::queryPerformanceCounter();
    platform::setCounterOverride(frozenCounter);

    // A frame a millisecond after the last; the pixels that differ from the
    // first picture around the screen's middle, where the unit stands.
    const auto frame = [&](bool names) {
        context.r_player_names = names;
        frozenNow += platform::queryPerformanceFrequency() / 1000;
        harness.runFrames(1);
        std::vector<uint32_t> pixels;
        unsigned width = 0, height = 0;
        EXPECT_TRUE(harness.readFrame(pixels, width, height));
        return pixels;
    };
    const std::vector<uint32_t> plain = frame(false);
    const auto changedAroundTheUnit = [&](const std::vector<uint32_t>& pixels) {
        size_t changed = 0;
        for (unsigned y = 200; y < 250; ++y)
            for (unsigned x = 260; x < 380; ++x)
                changed += (pixels[y * 640 + x] & 0xFFFFFFu) != (plain[y * 640 + x] & 0xFFFFFFu) ? 1 : 0;
        return changed;
    };
    const size_t still = changedAroundTheUnit(frame(false));
    EXPECT_GT(changedAroundTheUnit(frame(true)), still + 20) << "the name is drawn";
    game.getSession()->setOwnUserId(7);
    EXPECT_LE(changedAroundTheUnit(frame(true)), still) << "not over the player's own unit";

    context.r_player_names = false;
    platform::setCounterOverride(nullptr);
    game.getArmyManager()->setUnit(unitId, nullptr);
}

// A campaign chapter stops drawing the world behind its options screen and
// shows the picture taken as the screen opened, in black and white; other
// levels go on drawing the world in colour behind it.
TEST_F(LevelLoadingTest, AChaptersOptionsScreenShowsTheFrozenPictureInBlackAndWhite)
{
    ASSERT_NE(load(kPlayingDemoLevel), nullptr);
    CGame& game = *CGame::instance();
    auto* playing = dynamic_cast<CPlayingState*>(game.getStateStack().top());
    ASSERT_NE(playing, nullptr);
    // Past the splash that covers the first seconds, without the overlay's
    // figures: only the world and the screen are drawn.
    frozenNow = platform::queryPerformanceCounter();
    platform::setCounterOverride(frozenCounter);
    for (int frame = 0; frame < 40 && game.getSequencer()->getCurrentTime() < 4.5f; ++frame) {
        frozenNow += platform::queryPerformanceFrequency() / 4;
        harness.runFrames(1);
    }
    TRenderContext& context = harness.app().getRenderContext();
    context.r_display_stats = false;
    std::istringstream screens("<ui><screen name=\"frozen_options\" resources=\"game\"/></ui>");
    CEngine::instance()->getScreens()->loadScreens(screens, "frozen.xml");

    // Pixels whose red, green and blue differ, and the brightest grey.
    const auto look = [&](size_t& coloured, uint32_t& brightest) {
        frozenNow += platform::queryPerformanceFrequency() / 1000;
        harness.runFrames(1);
        std::vector<uint32_t> pixels;
        unsigned width = 0, height = 0;
        ASSERT_TRUE(harness.readFrame(pixels, width, height));
        coloured = 0;
        brightest = 0;
        for (uint32_t pixel : pixels) {
            const int red = int(pixel >> 16 & 0xFF), green = int(pixel >> 8 & 0xFF), blue = int(pixel & 0xFF);
            const bool grey = std::abs(red - green) <= 2 && std::abs(green - blue) <= 2;
            coloured += grey ? 0 : 1;
            brightest = grey ? std::max(brightest, uint32_t(green)) : brightest;
        }
    };
    const CLevelDescription demo = *game.getCurrentLevelDescription();
    const struct {
        int chapter;
        bool frozen;
    } cases[] = {{-1, false}, {2, true}};
    for (const auto& c : cases) {
        CLevelDescription level = demo;
        level.chapter = c.chapter;
        game.setCurrentLevelDescription(level);
        playing->showGameOptions("frozen_options");
        ASSERT_NE(playing->getOptionsScreen(), nullptr);
        size_t coloured = 0;
        uint32_t brightest = 0;
        look(coloured, brightest);
        if (c.frozen) {
            EXPECT_EQ(coloured, 0u) << "chapter " << c.chapter;
            EXPECT_GT(brightest, 40u) << "the picture, not a black screen";
        } else {
            EXPECT_GT(coloured, 10000u) << "chapter " << c.chapter;
        }
        playing->showGameOptions("");
    }
    game.setCurrentLevelDescription(demo);
    platform::setCounterOverride(nullptr);
}

// The rules script is the one the session's server information names: a
// game started with other rules runs those.
TEST_F(LevelLoadingTest, TheSessionNamesTheRulesScript)
{
    const std::string rulesName = "test_rules_" + std::to_string(::getpid());
    const std::string rulesFile = "data/rules/" + rulesName + ".lua";
    std::ofstream(rulesFile) << "rules_run = '" << rulesName << "'\n";
    CLevelLoadingState* loading = load(kPlayingDemoLevel, rulesName);
    std::filesystem::remove(rulesFile);
    ASSERT_NE(loading, nullptr);
    EXPECT_FALSE(loading->isAborted());
    EXPECT_EQ(playingEvaluate("return rules_run"), rulesName);
}

// A rules name that leads out of the rules folder, as a hostile server's
// record may hold, runs nothing and fails the load.
TEST_F(LevelLoadingTest, ARulesNameOutsideTheRulesFolderFailsTheLoad)
{
    CWarningRecorder warnings;
    CLevelLoadingState* loading = load(kPlayingDemoLevel, "../../tarnwick");
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->isAborted());
    EXPECT_TRUE(warnings.any("refusing rules name '../../tarnwick'"));
}

// While a served level loads, each reported step lets the server answer LAN
// queries and take a joining player through the handshake; the joining
// client waits on nothing but the load's steps.
TEST_F(LevelLoadingTest, AServerWhoseLevelLoadsAnswersQueriesAndTakesInPlayers)
{
    CGameStateStack& stack = CGame::instance()->getStateStack();
    stack.push(new CStartServerState(kPlayingDemoLevel, 2, "skirmish"));
    stack.top()->update(harness.app().getRenderContext());
    auto* loading = dynamic_cast<CLevelLoadingState*>(stack.top());
    ASSERT_NE(loading, nullptr);
    auto* server = dynamic_cast<CNetServer*>(CGame::instance()->getSession());
    ASSERT_NE(server, nullptr);

    CUDPClientSocket query;
    ASSERT_TRUE(query.connectTo("127.0.0.1", server->getPort()));
    const TBytes probe = wireWord(8) + wireWord(177);
    ASSERT_EQ(query.send(probe.data(), probe.size()), int(probe.size()));
    loading->step("Loading Army...");
    ASSERT_TRUE(waitForDatagram(query)) << "no answer to the LAN query";
    uint8_t answer[TServerInfo::kSize + 1];
    EXPECT_EQ(query.read(answer, sizeof answer), int(TServerInfo::kSize));

    const CSteppedClock clock(0.001);
    CNetClient client("127.0.0.1", server->getPort(), false, "guest",
                      [loading] { loading->progress(1, 2); });
    EXPECT_TRUE(client.isValid()) << client.getErrorText();
    EXPECT_NE(server->getPlayer(client.getOwnUserId()), nullptr);
}

// A playback, a server that talks to nobody, reads nothing of its recording
// while its level loads, however late the clock: its records wait for play.
TEST_F(LevelLoadingTest, APlaybackReadsNothingOfItsRecordingWhileItsLevelLoads)
{
    const std::string path = "data/loading_playback_" + std::to_string(::getpid()) + ".trace";
    {
        TServerInfo info;
        info.setName(kPlayingDemoLevel);
        CSessionTrace trace;
        ASSERT_TRUE(trace.open(path, info, "<game_status/>"));
        const TBytes block = wireWord(9) + TBytes{0x40, 1, 0, 0, 0};
        trace.record(1.0f, CSessionTrace::SENT, block.data(), block.size());
    }
    TRenderContext& context = harness.app().getRenderContext();
    auto* playback = new CNetPlayback(&context.gameTime, path);
    CGame::instance()->setSession(playback);
    ASSERT_TRUE(playback->isValid());
    context.gameTime = 100.0f;
    CLevelLoadingState loading(kPlayingDemoLevel, "");
    loading.step("Loading Army...");
    EXPECT_TRUE(playback->getIncoming().empty());
    EXPECT_TRUE(playback->isReplaying());
    std::filesystem::remove(path);
}

// Includes are kept as written but for the level prefix, which a name of
// exactly "level:/" does not use; a missing level logic fails the load.
TEST_F(LevelLoadingTest, LogicIncludesAndTheLevelPrefix)
{
    DataScratchFolder folder("test_logic_prefix");
    folder.write("logic.xml", "<logic is_ui=\"1\">\n"
                              "<include_props filename=\"level:/props.xml\"/>\n"
                              "<include_particles filename=\"level:/\"/>\n"
                              "<auto_include_effects filename=\"level:/fx.xml\"/>\n"
                              "<include_sounds/>\n"
                              "</logic>");
    CWarningRecorder warnings;
    CGame& game = *CGame::instance();
    EXPECT_TRUE(game.loadLevelLogic(folder.path, false));
    const std::vector<CGame::TLogicInclude> expected = {
        {"include_props", folder.path + "props.xml"},
        {"include_particles", "level:/"},
        {"include_sounds", ""},
    };
    EXPECT_EQ(game.getLogicIncludes(), expected);
    EXPECT_TRUE(warnings.any("Remove include_sounds tag in logic.xml"));
    EXPECT_FALSE(game.loadLevelLogic("data/no_such_level/", false));
}

// What the session received is read message by message; a kind nobody
// handles or a cut payload drops the rest of the data, and a join of a
// player the session does not know is ignored.
TEST_F(LevelLoadingTest, MessagesReadUntilTheFirstUnreadableOne)
{
    CGame& game = *CGame::instance();
    TServerInfo info;
    info.maxPlayers = 1;
    ASSERT_TRUE(game.getNetManager()->createSession(info));
    game.setSession(game.getNetManager()->takePendingSession().release());
    CNetSession& session = *game.getSession();
    CGameState& boot = *game.getStateStack().top();
    game.getScripter()->runString("on_player_joins_game = function() joined = (joined or 0) + 1 end", "test");
    struct TCase {
        const char* what;
        std::vector<uint8_t> bytes;
        int handled;
        const char* joined;
        const char* warning;
    };
    const TCase cases[] = {
        {"two joins", {0x40, 0, 0, 0, 0, 0x40, 0, 0, 0, 0}, 2, "2", nullptr},
        {"unknown kind stops", {0x40, 0, 0, 0, 0, 0xEE, 0x40, 0, 0, 0, 0}, 1, "1", "Network message 0xEE from player 0 is of an unknown kind"},
        {"cut payload", {0x40, 0, 0}, 0, "nil", "cut short"},
        {"unknown player", {0x40, 7, 0, 0, 0}, 1, "nil", "unknown player 7"},
    };
    for (const TCase& test : cases) {
        game.getScripter()->runString("joined = nil", "test");
        session.getIncoming() = test.bytes;
        CWarningRecorder warnings;
        EXPECT_EQ(boot.processNetworkMessages(0), test.handled) << test.what;
        EXPECT_EQ(playingEvaluate("return tostring(joined)"), test.joined) << test.what;
        if (test.warning) {
            EXPECT_TRUE(warnings.any(test.warning)) << test.what;
        }
        EXPECT_TRUE(session.getIncoming().empty()) << test.what;
    }
    // A limit leaves the rest for the next call.
    session.getIncoming() = {0x40, 0, 0, 0, 0, 0x40, 0, 0, 0, 0};
    EXPECT_EQ(boot.processNetworkMessages(1), 1);
    EXPECT_EQ(session.getIncoming().size(), 5u);
    EXPECT_EQ(boot.processNetworkMessages(1), 1);
    EXPECT_TRUE(session.getIncoming().empty());
}

} // namespace

// The user-information channel writes into the playing state's message log
// while its level runs; the log ages its lines by the game clock and is
// drawn at the top left; once the level is left the channel is silent.
TEST_F(LevelLoadingTest, TheMessageLogShowsTheUserInformationOfTheLevel)
{
    ASSERT_NE(load(kPlayingDemoLevel), nullptr);
    harness.runFrames(2);
    CGameStateStack& stack = CGame::instance()->getStateStack();
    auto* playing = dynamic_cast<CPlayingState*>(stack.top());
    ASSERT_NE(playing, nullptr);
    const size_t before = playing->getMessageLog().getLines().size();
    logUserInfo("Player %s start to play now", "Ann");
    ASSERT_EQ(playing->getMessageLog().getLines().size(), before + 1);
    EXPECT_EQ(playing->getMessageLog().getLines().back(), "Player Ann start to play now");

    // The frames step the game clock by a fixed amount: well past the line
    // time every line has aged out, also those the level's script adds
    // meanwhile (a dozen over its first quarter of a minute, the last of
    // them about its scene of the lines meeting).
    harness.setFrameStep(0.25);
    harness.runFrames(1);
    const float step = harness.app().getRenderContext().gameStep;
    ASSERT_GT(step, 0.0f);
    for (int frame = 0; frame < int(100.0f / step) && !playing->getMessageLog().getLines().empty(); ++frame)
        harness.runFrames(1);
    EXPECT_TRUE(playing->getMessageLog().getLines().empty());

    stack.pop();
    CWarningRecorder warnings;
    logUserInfo("after the level");
    EXPECT_TRUE(playing->getMessageLog().getLines().empty()) << "the handler went with the level";
}

// A server's pause covers a joined player's game, yet his battle stays in
// view under it, frozen: only a band across the middle, which carries the
// pause's line in the game's bold gold, differs from the frame before.
TEST_F(LevelLoadingTest, AServersPauseKeepsTheBattleInViewUnderItsLine)
{
    ASSERT_NE(load(kPlayingDemoLevel), nullptr);
    // Past the opening's fade from black.
    harness.setFrameStep(0.25);
    harness.runFrames(24);
    CGameStateStack& stack = CGame::instance()->getStateStack();
    auto* playing = dynamic_cast<CPlayingState*>(stack.top());
    ASSERT_NE(playing, nullptr);
    std::vector<uint32_t> before, paused;
    unsigned width = 0, height = 0;
    ASSERT_TRUE(harness.readFrame(before, width, height));

    playing->onServerPaused();
    ASSERT_EQ(playingTopName(), "restore_resources");
    harness.runFrames(2);
    ASSERT_EQ(playingTopName(), "restore_resources");
    ASSERT_TRUE(harness.readFrame(paused, width, height));

    auto channel = [](uint32_t colour, int shift) { return int((colour >> shift) & 0xFFu); };
    auto near = [&](uint32_t a, uint32_t b) {
        for (const int shift : {0, 8, 16})
            if (std::abs(channel(a, shift) - channel(b, shift)) > 24)
                return false;
        return true;
    };
    size_t lit = 0, kept = 0, compared = 0;
    bool gold = false;
    for (unsigned y = 0; y < height; y += 3)
        for (unsigned x = 0; x < width; x += 3) {
            const size_t at = size_t(y) * width + x;
            const uint32_t colour = paused[at];
            if (y > height * 2 / 5 && y < height * 3 / 5) {
                gold = gold || (channel(colour, 16) > 200 && channel(colour, 8) > 160 && channel(colour, 8) < 245 &&
                                channel(colour, 0) < 170);
                continue;
            }
            ++compared;
            kept += near(colour, before[at]);
            lit += (before[at] & 0xFFFFFFu) != 0u;
        }
    ASSERT_GT(lit, compared / 2) << "the battle was in view before the pause";
    EXPECT_GT(kept, compared * 9 / 10) << "the battle stays in view, as it was";
    EXPECT_TRUE(gold) << "the pause's line across the middle";

    stack.top()->onServerResumed();
    harness.runFrames(1);
    EXPECT_EQ(playingTopName(), "playing");
}

// A joined player whose unit falls reads so once in the message log; the
// fall of another unit, or of the host's own unit, says nothing.
TEST_F(LevelLoadingTest, AJoinedPlayerIsToldOnceThatHisUnitHasFallen)
{
    ASSERT_NE(load(kPlayingDemoLevel), nullptr);
    harness.runFrames(2);
    CGame& game = *CGame::instance();
    auto* playing = dynamic_cast<CPlayingState*>(game.getStateStack().top());
    ASSERT_NE(playing, nullptr);
    const std::string fallen = CEngine::instance()->getText(CPlayingState::kUnitFallenText);
    ASSERT_EQ(fallen, "Your unit has fallen.");
    auto told = [&] {
        const std::deque<std::string>& lines = playing->getMessageLog().getLines();
        return std::count(lines.begin(), lines.end(), fallen);
    };
    auto kill = [](int unitId) { playingEvaluate("get_unit_by_id(" + std::to_string(unitId) + "):kill()"); };
    auto led = [&] {
        const CUnitInstance* unit = game.getPlayerUnit();
        return unit ? unit->get_net_id() : -1;
    };

    // The host's unit: his level's hooks are his.
    playingEvaluate("change_player_to_unit(0)");
    harness.runFrames(1);
    ASSERT_EQ(led(), 0);
    kill(0);
    harness.runFrames(2);
    EXPECT_EQ(told(), 0) << "not on the host";

    class CClientSession : public CNetSession {
        bool isClient() const override { return true; }
    };
    auto* client = new CClientSession();
    client->setOwnUserId(3);
    TNetPlayer guest;
    guest.userId = 3;
    guest.name = "guest";
    guest.unitId = 1;
    client->addPlayer(guest);
    game.setSession(client);
    harness.runFrames(1);
    ASSERT_EQ(led(), 1);
    // On a client units fall as the server's vital states say.
    auto fall = [&](int unitId) {
        TUnitVitalStateMessage message;
        message.unitId = unitId;
        message.died = true;
        playing->onUnitVitalState(message);
    };
    fall(2);
    harness.runFrames(2);
    EXPECT_EQ(told(), 0) << "another unit";
    fall(1);
    harness.runFrames(3);
    EXPECT_EQ(told(), 1) << "once, while the fallen unit is still his";
}
