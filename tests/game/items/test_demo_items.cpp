// The demo level's items in the real program: the herbs and the field banner
// lie where the level places them, with their meshes; the captain leaves a
// herb while unhurt and, wounded, eats one by walking into it, then stands in
// the banner's ring until it is his side's, which the overlay's figures page
// shows over it. Frames are written under screenshots/ for a look.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemManager.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "harness/AppHarness.h"
#include "harness/Screenshot.h"

namespace {

constexpr int kCaptain = 30;

CPlayingState* playing()
{
    return dynamic_cast<CPlayingState*>(CGame::instance()->getStateStack().top());
}

bool run(const std::string& code)
{
    return CGame::instance()->getScripter()->runString(code, "test");
}

bool logged(const std::string& line)
{
    const auto& lines = playing()->getMessageLog().getLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int demoItemsSecondsOfDemo()
{
    return std::stoi(CGame::instance()->getScripter()->evaluate("return demo.seconds", "test"));
}

bool inScene()
{
    return CGame::instance()->getScripter()->evaluate("return tostring( is_inside_cinematic() )", "test") == "true";
}

// The scene of the lines meeting takes the camera the walks steer by: the
// player skips it with the command key as soon as it shows.
void skipScene(CAppHarness& harness)
{
    if (!inScene())
        return;
    harness.pushKey(SDL_SCANCODE_Q, true);
    harness.runFrames(1);
    harness.pushKey(SDL_SCANCODE_Q, false);
    harness.runFrames(1);
}

// Puts the unit a few steps short of the point, the way the camera looks,
// and holds W (forward, the way the camera looks) until `arrived` answers
// true or some seconds have passed. A walk the scene breaks into starts
// again once the scene is skipped.
template <class Arrived>
void walkTowards(CAppHarness& harness, CUnitInstance& unit, const TPoint& point, Arrived arrived)
{
    const CCamera& camera = *harness.app().getRenderContext().camera;
    bool broken = true;
    while (broken) {
        skipScene(harness);
        for (int settle = 0; settle < 3; ++settle) {
            TPoint front = camera.getFront();
            front.y = 0.0f;
            front.normalize();
            unit.set_position(point - front * 3.0f);
            harness.runFrames(1);
        }
        harness.pushKey(SDL_SCANCODE_W, true);
        broken = false;
        for (int frame = 0; frame < 20 && !arrived() && !broken; ++frame) {
            harness.runFrames(1);
            broken = inScene();
        }
        harness.pushKey(SDL_SCANCODE_W, false);
    }
}

// Runs frames until the condition holds, at most `frames` of them.
template <class Condition>
bool runUntil(CAppHarness& harness, int frames, Condition condition)
{
    for (int frame = 0; frame < frames && !condition(); ++frame)
        harness.runFrames(1);
    return condition();
}

TEST(DemoLevelItems, TheCaptainEatsAHerbAndTakesTheFieldBannerForHisSide)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start(true));
    ASSERT_TRUE(runUntil(harness, 600, [] { return playing() != nullptr; }));
    CGame& game = *CGame::instance();
    CItemManager& items = *game.getItemManager();
    ASSERT_EQ(items.getItemCount(), 5);
    ASSERT_EQ(items.getDominationPoints().size(), 1u);
    CItemInstance* banner = items.findDominationPoint("field_banner");
    ASSERT_NE(banner, nullptr);
    CItemInstance* herb = items.getItem(0);
    EXPECT_EQ(herb->get_prop_name(), "healing_herb");
    const StaticMeshManager& meshes = *CEngine::instance()->getStaticMeshes();
    EXPECT_TRUE(meshes.hasMesh("war_banner"));
    EXPECT_TRUE(meshes.hasMesh("herb"));

    // Past the opening's fade, the free camera over the herbs and the banner.
    harness.setFrameStep(0.1);
    ASSERT_TRUE(runUntil(harness, 100, [] { return demoItemsSecondsOfDemo() >= 2; }));
    ASSERT_TRUE(run("get_camera():look_at( TPoint( -76, 40, 48 ), TPoint( -66, 35.5, 37 ), 0 )"));
    harness.runFrames(1);
    captureScreenshot(harness, "demo_items");
    ASSERT_TRUE(run("get_camera():look_at( TPoint( -72, 38.0, 41 ), TPoint( -70, 35.8, 38.5 ), 0 )"));
    harness.app().getRenderContext().r_grass = false;
    harness.runFrames(1);
    captureScreenshot(harness, "demo_items_herb");
    ASSERT_TRUE(run("get_camera():look_at( TPoint( -70, 38.5, 48 ), TPoint( -64.5, 37, 42.5 ), 0 )"));
    harness.runFrames(1);
    captureScreenshot(harness, "demo_items_banner");
    harness.app().getRenderContext().r_grass = true;

    // The captain is the player's from the opening's end on.
    ASSERT_TRUE(runUntil(harness, 100, [] { return demoItemsSecondsOfDemo() >= 7; }));
    CUnitInstance* captain = game.getArmyManager()->getUnit(kCaptain);
    ASSERT_NE(captain, nullptr);
    ASSERT_TRUE(game.isPlayerUnit(captain));
    CItemInstance* otherHerb = items.getItem(1);
    walkTowards(harness, *captain, otherHerb->get_position(), [] { return false; });
    EXPECT_TRUE(otherHerb->isEnabled()) << "an unhurt captain leaves the herb";
    const float fullLife = captain->getLife();
    captain->setLifeAndMana(fullLife - 50.0f, 0.0f);
    walkTowards(harness, *captain, herb->get_position(), [&] { return !herb->isEnabled(); });
    EXPECT_FALSE(herb->isEnabled()) << "the herb is eaten";
    harness.runFrames(1);
    EXPECT_EQ(captain->getLife(), fullLife - 20.0f);
    EXPECT_TRUE(logged("You eat a healing herb: your wounds close."));

    // Into the ring round the banner, to stand there until it is taken.
    const TPoint pole = banner->get_position();
    walkTowards(harness, *captain, pole, [&] { return captain->get_position().distancexz(pole) < 0.6f; });
    EXPECT_EQ(banner->getPicker(), captain);
    EXPECT_TRUE(runUntil(harness, 60, [&] { return banner->get_side() == captain->getSquadronSide(); }));
    EXPECT_TRUE(banner->isEnabled()) << "a domination point stays";
    EXPECT_EQ(banner->getPicker(), nullptr);
    harness.runFrames(1);
    EXPECT_TRUE(logged("You take the banner of the field for your side."));
    captureScreenshot(harness, "demo_items_banner_taken");

    skipScene(harness);
    // The figures page of the overlay names the side five units over the
    // banner, seen here from afar below the page's lines: with the clock
    // all but standing, the frames before and after the banner's side is set
    // again differ there.
    harness.setFrameStep(1e-4);
    ASSERT_TRUE(run("change_player_to_unit( -1 ) g_set( 'r_display_stats', true )"));
    harness.runFrames(1);
    ASSERT_TRUE(run("get_camera():look_at( TPoint( -84, 44, 60 ), TPoint( -64.5, 54, 42.5 ), 0 )"));
    CPlayingState::setDebugPage(1);
    ASSERT_TRUE(run("get_domination_point_by_id(0):set_side(-1)"));
    harness.runFrames(2);
    const TFrame unheld = captureScreenshot(harness, "demo_items_overlay_unheld");
    ASSERT_TRUE(run("get_domination_point_by_id(0):set_side(" + std::to_string(captain->getSquadronSide()) + ")"));
    harness.runFrames(1);
    const TFrame held = captureScreenshot(harness, "demo_items_overlay_held");
    CPlayingState::setDebugPage(0);
    const TPoint text = harness.app().getRenderContext().camera->getViewProjection().transformCoord(
        banner->get_position() + TPoint(0.0f, 5.0f, 0.0f));
    const int textX = int(float(held.width) * (text.x + 1.0f) * 0.5f);
    const int textY = int(float(held.height) * (1.0f - text.y) * 0.5f);
    int near = 0, beside = 0;
    for (int y = std::max(textY - 10, 0); y < std::min(textY + 10, int(held.height)); ++y)
        for (unsigned x = 0; x < held.width; ++x) {
            const size_t at = size_t(y) * held.width + x;
            if ((held.pixels[at] & 0xFFFFFFu) != (unheld.pixels[at] & 0xFFFFFFu))
                ++(std::abs(int(x) - textX) < 160 ? near : beside);
        }
    EXPECT_GT(near, 300) << "the side's name over the banner";
    EXPECT_LT(beside, 50) << "beside it only smoke drifts";
    harness.close();
}

} // namespace
