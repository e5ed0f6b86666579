// The squad keys and the command button in the real demo, on screen: a
// squadron selected with its key is marked for a while, and holding the
// command button (Q) shows where its men would stand. Each frame is
// compared with the same frame drawn without the marks or the preview.
// Frames are written under screenshots/ for a look.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitOrders.h"
#include "harness/AppHarness.h"
#include "harness/Screenshot.h"

namespace {

bool demoOrdersScreenIsPlaying()
{
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing";
}

// Pixels of a box the second frame shows clearly brighter in every channel:
// the marks and the preview are drawn light over the scene (added or blended
// white), while the grass that sways between two draws changes mostly its
// green.
struct TBox {
    int left, top, right, bottom;
};

int countBrightened(const TFrame& plain, const TFrame& marked, const TBox& box)
{
    int brightened = 0;
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, int(plain.height)); ++y)
        for (int x = std::max(box.left, 0); x < std::min(box.right, int(plain.width)); ++x) {
            const size_t i = size_t(y) * plain.width + size_t(x);
            bool brighter = true;
            for (int shift = 0; shift < 24; shift += 8)
                brighter = brighter && int(marked.pixels[i] >> shift & 0xFF) - int(plain.pixels[i] >> shift & 0xFF) >= 40;
            brightened += brighter ? 1 : 0;
        }
    return brightened;
}

class DemoOrdersScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start(true));
        for (int frame = 0; frame < 600 && !demoOrdersScreenIsPlaying(); ++frame)
            harness.runFrames(1);
        ASSERT_TRUE(demoOrdersScreenIsPlaying());
        // The captain is handed over and the squad keys assigned at 7 s.
        const float start = context().gameTime;
        while (context().gameTime - start < 9.5f && harness.isRunning())
            harness.runFrames(1);
        ASSERT_NE(CGame::instance()->getPlayerUnit(), nullptr);
    }

    TRenderContext& context() { return harness.app().getRenderContext(); }
    TBox wholeFrame() const { return {0, 0, CAppHarness::kWindowWidth, CAppHarness::kWindowHeight}; }
    CUnitOrders& orders() { return *CGame::instance()->getUnitOrders(); }
    CSquadron& squadron(const char* name) { return *CGame::instance()->getArmyManager()->findSquadron(name); }

    // A short press, as a player's finger makes it: a few frames down.
    void tap(SDL_Scancode key)
    {
        harness.pushKey(key, true);
        harness.runFrames(6);
        harness.pushKey(key, false);
        harness.runFrames(1);
    }
    // The last frame drawn again as it is, after the test's change, without
    // the game moving on.
    TFrame redraw(const std::string& name)
    {
        harness.app().renderFrame();
        return captureScreenshot(harness, name);
    }

    CAppHarness harness;
};

// The marks of a newly selected squadron: rings round its men for two
// seconds, drawn over what the player sees.
TEST_F(DemoOrdersScreen, ASquadronSelectedWithItsKeyIsMarkedOnScreen)
{
    tap(SDL_SCANCODE_2);
    ASSERT_EQ(orders().getCurrentSquadron(), &squadron("tarnwick_bows"));
    tap(SDL_SCANCODE_1);
    CSquadron& guard = squadron("tarnwick_guard");
    ASSERT_EQ(orders().getCurrentSquadron(), &guard);
    harness.runFrames(2);
    const TFrame marked = captureScreenshot(harness, "demo_orders_selected");
    for (CUnitInstance* unit : guard.getUnits())
        unit->setSelectionIndicator(0);
    const TFrame plain = redraw("demo_orders_selected_without_marks");
    EXPECT_GT(countBrightened(plain, marked, wholeFrame()), 400);
}

// Holding Q shows the selected squadron's formation where the player looks,
// in front of his unit, not where an earlier scan of the orders ended (none
// ran before the first press); its arrow stands out to the follow camera,
// which sees it from low behind the unit.
TEST_F(DemoOrdersScreen, HoldingTheCommandButtonShowsTheFormationWhereThePlayerLooks)
{
    CSquadron& guard = squadron("tarnwick_guard");
    ASSERT_EQ(orders().getCurrentSquadron(), &guard);
    // The follow camera starts behind the captain, looking out over his
    // guard to the field: the player looks down to the ground before him.
    // The guard's bodies still hide part of the preview; a preview drawn
    // elsewhere (the world's origin) changes a pixel or two of this box.
    harness.pushKey(SDL_SCANCODE_KP_2, true);
    harness.runFrames(10);
    harness.pushKey(SDL_SCANCODE_KP_2, false);
    harness.pushKey(SDL_SCANCODE_Q, true);
    harness.runFrames(75);
    ASSERT_EQ(orders().getPreviewState(), CUnitOrders::PREVIEW_SHOWN);
    const TPoint player = CGame::instance()->getPlayerUnit()->get_position();
    const TPoint link = orders().getLinkPoint();
    EXPECT_LT(link.distancexz(player), 40.0f) << link.to_net_code() << " from " << player.to_net_code();

    const TFrame preview = captureScreenshot(harness, "demo_orders_preview");
    orders().enablePreview(false);
    orders().update(2.0f);
    const TFrame plain = redraw("demo_orders_preview_hidden");
    harness.pushKey(SDL_SCANCODE_Q, false);
    const TPoint onScreen = context().camera->getViewProjection().transformCoord(link);
    const int x = int((onScreen.x + 1.0f) * 0.5f * float(preview.width));
    const int y = int((1.0f - onScreen.y) * 0.5f * float(preview.height));
    EXPECT_GT(countBrightened(plain, preview, {x - 100, y - 80, x + 100, y + 40}), 60)
        << "the preview (its arrow over the link point) stands out around the link point";
}

} // namespace
