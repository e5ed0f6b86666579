// The demo level's opening in the real program: the level script stages a
// fade from black over the loading picture's dissolve, a boulder that drops into the village lane with a jolt of
// the camera and crumbles away, then leaves the free camera to the player.
// Frames are written under screenshots/ for a look.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/app/GameApplication.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraController.h"
#include "engine/render/TGAImage.h"
#include "game/Game.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"
#include "harness/Screenshot.h"

namespace {

double meanBrightness(const TFrame& frame)
{
    double sum = 0.0;
    for (uint32_t pixel : frame.pixels)
        sum += ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
    return frame.pixels.empty() ? 0.0 : sum / (3.0 * double(frame.pixels.size()));
}

size_t countDifferent(const TFrame& a, const TFrame& b)
{
    size_t different = 0;
    for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
        different += (a.pixels[i] & 0xFFFFFFu) != (b.pixels[i] & 0xFFFFFFu) ? 1 : 0;
    return different;
}

CSequencer* levelSequencer()
{
    CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing" ? CGame::instance()->getSequencer() : nullptr;
}

// Runs frames until the condition holds; false after `limit` frames.
bool runUntil(CAppHarness& harness, const std::function<bool()>& condition, int limit)
{
    for (int frame = 0; frame < limit && !condition(); ++frame)
        harness.runFrames(1);
    return condition();
}

TEST(DemoLevelOpening, FadesInDropsABoulderWithAJoltAndLeavesTheFreeCamera)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start(true));
    CWarningRecorder warnings;
    // The level's start hook attaches the opening to the playing state's sequencer.
    ASSERT_TRUE(runUntil(harness, [] { return levelSequencer() && levelSequencer()->getActionCount() >= 3; }, 400));
    CSequencer& sequencer = *levelSequencer();
    CCamera& camera = *harness.app().getRenderContext().camera;
    // The village's smoke and fires burn on (effects of their own); the
    // pictures compared here leave them out.
    harness.app().getRenderContext().r_particles = false;
    const float start = sequencer.getCurrentTime();
    auto at = [&](float seconds) { return sequencer.getCurrentTime() - start >= seconds; };

    harness.runFrames(1);
    const TFrame dark = captureScreenshot(harness, "demo_opening_black");
    EXPECT_EQ(sequencer.getActionCount(CTimedAction::SPACE_SCREEN), 3u)
        << "the loading picture's fade, and the level's black with its fade from black";
    EXPECT_LT(meanBrightness(dark), 40.0) << "the level opens in black";

    // The jolt: while the boulder lands, once the loading picture is gone,
    // the whole picture shakes; once it is over, only the boulder's crumbling
    // changes it. The harness's clock steps 1/60 s a frame, so these frames
    // sample the jolt's strong start however long the machine takes to draw
    // them.
    ASSERT_TRUE(runUntil(harness, [&] { return at(4.05f); }, 2000));
    std::vector<TFrame> shaken(12);
    for (TFrame& frame : shaken) {
        harness.runFrames(1);
        harness.readFrame(frame.pixels, frame.width, frame.height);
    }
    ASSERT_TRUE(runUntil(harness, [&] { return at(4.9f); }, 2000));
    EXPECT_EQ(sequencer.getActionCount(CTimedAction::SPACE_SCREEN), 0u)
        << "the loading picture and the fade from black are gone";
    EXPECT_EQ(sequencer.getActionCount(CTimedAction::SPACE_PRERENDER), 0u) << "the jolt is over";
    EXPECT_EQ(sequencer.getActionCount(CTimedAction::SPACE_WORLD), 2u)
        << "the boulder, and the game screen's next step of its turning model";
    const TFrame boulder = captureScreenshot(harness, "demo_opening_boulder");
    size_t mostShaken = 0;
    for (const TFrame& frame : shaken)
        mostShaken = std::max(mostShaken, countDifferent(frame, boulder));
    EXPECT_GT(mostShaken, boulder.pixels.size() / 3) << "the camera shook";
    EXPECT_GT(meanBrightness(boulder), meanBrightness(dark) + 40.0) << "the valley is in full light";

    // The boulder stands in the lane for two and a half seconds, and is gone
    // before the captain is handed to the player.
    ASSERT_TRUE(runUntil(harness, [&] { return at(6.6f); }, 4000));
    std::ostringstream world;
    sequencer.writeSpace(world, CTimedAction::SPACE_WORLD);
    EXPECT_EQ(world.str().find("\"rock\""), std::string::npos) << "the boulder is gone";
    const TFrame after = captureScreenshot(harness, "demo_opening_after");
    const size_t changed = countDifferent(boulder, after);
    EXPECT_GT(changed, size_t(300)) << "the boulder stood in the lane";
    EXPECT_LT(changed, after.pixels.size() / 5) << "only the boulder went; the view stayed";
    ASSERT_NE(camera.getCurrentController(), nullptr);
    EXPECT_EQ(camera.getCurrentController()->getType(), CCameraController::TYPE_FREE);
    EXPECT_FALSE(warnings.any("LUA")) << "the opening ran cleanly";
    harness.close();
}

} // namespace
