// The demo level's opening in the real program: the level script stages a
// fade from black over the loading picture's dissolve, a boulder that drops
// solid into the village lane, lands with a jolt of the camera and crumbles
// away, then leaves the free camera to the player.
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
#include "engine/Engine/Engine.h"
#include "engine/render/TGAImage.h"
#include "game/Game.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"
#include "harness/Screenshot.h"
#include "models/particles/ParticleGroup.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleSystemCore.h"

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

    // The jolt: as the boulder lands, a second after the loading picture is
    // gone, the whole picture shakes; once it is over, only the boulder's
    // crumbling changes it. The harness's clock steps 1/60 s a frame, so
    // these frames sample the jolt's strong start however long the machine
    // takes to draw them.
    ASSERT_TRUE(runUntil(harness, [&] { return at(5.05f); }, 2000));
    std::vector<TFrame> shaken(12);
    for (TFrame& frame : shaken) {
        harness.runFrames(1);
        harness.readFrame(frame.pixels, frame.width, frame.height);
    }
    ASSERT_TRUE(runUntil(harness, [&] { return at(5.85f); }, 2000));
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

    // The boulder crumbles in the lane for a second and a half, and is gone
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

// The falling boulder: the one rock of the level's falling_boulder
// particles, where it is drawn now; false when none is in the air.
bool fallingBoulder(TParticle& rock, const CParticleGroup*& group)
{
    const CParticleManager::TTable& shown = CEngine::instance()->getParticles()->getPlainTable();
    const auto found = shown.find("falling_boulder");
    if (found == shown.end())
        return false;
    for (const CParticleInstance* instance : found->second)
        for (size_t index = 0; instance->getCore() && index < instance->getEmitters().size(); ++index)
            for (const TParticle& particle : instance->getEmitters()[index].pool)
                if (particle.alive) {
                    rock = particle;
                    group = instance->getCore()->getGroups()[index].get();
                    return true;
                }
    return false;
}

// Once the loading picture is gone the boulder falls from well above the
// lane, drawn solid (opaque, writing depth), ever lower and faster, lands on
// the lane's ground a second later, and a rock is left there to crumble.
TEST(DemoLevelOpening, TheBoulderFallsSolidIntoTheLane)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start(true));
    ASSERT_TRUE(runUntil(harness, [] { return levelSequencer() && levelSequencer()->getActionCount() >= 3; }, 400));
    CSequencer& sequencer = *levelSequencer();
    const float start = sequencer.getCurrentTime();
    auto at = [&](float seconds) { return sequencer.getCurrentTime() - start >= seconds; };
    const TPoint lane(-56.0f, 0.0f, 0.0f);
    const float ground = CEngine::instance()->getTerrainHeight(lane);

    ASSERT_TRUE(runUntil(harness, [&] { return at(3.9f); }, 2000));
    TParticle rock;
    const CParticleGroup* group = nullptr;
    EXPECT_FALSE(fallingBoulder(rock, group)) << "nothing falls while the loading picture shows";
    std::vector<float> heights;
    std::vector<float> speeds;
    float firstSeen = 0.0f, lastSeen = 0.0f;
    while (!at(5.1f) && harness.isRunning()) {
        harness.runFrames(1);
        if (!fallingBoulder(rock, group))
            continue;
        lastSeen = sequencer.getCurrentTime() - start;
        firstSeen = heights.empty() ? lastSeen : firstSeen;
        ASSERT_NE(group->meshInstance, nullptr) << "the boulder is the rock mesh";
        EXPECT_EQ(group->effect, 0) << "drawn solid: no blending";
        EXPECT_FLOAT_EQ(rock.colour.a, 1.0f);
        EXPECT_NEAR(rock.position.distancexz(lane), 0.0f, 0.01f);
        heights.push_back(rock.position.y - ground);
        speeds.push_back(-rock.velocity.y);
        if (heights.size() == 15)
            captureScreenshot(harness, "demo_opening_boulder_falling");
    }
    ASSERT_GT(heights.size(), 2u);
    EXPECT_NEAR(firstSeen, 4.0f, 0.1f) << "it falls once the loading picture is gone";
    EXPECT_NEAR(lastSeen, 5.0f, 0.1f) << "for a second";
    EXPECT_GT(heights.front(), 10.0f) << "it falls from well above the lane";
    EXPECT_LT(heights.back(), 1.0f) << "and reaches the ground";
    EXPECT_TRUE(std::is_sorted(heights.rbegin(), heights.rend())) << "ever lower";
    EXPECT_TRUE(std::is_sorted(speeds.begin(), speeds.end())) << "and faster";
    EXPECT_FALSE(fallingBoulder(rock, group)) << "landed";
    std::ostringstream world;
    sequencer.writeSpace(world, CTimedAction::SPACE_WORLD);
    EXPECT_NE(world.str().find("new_timed_mesh( \"rock\""), std::string::npos) << "a rock crumbles where it landed";
    harness.close();
}

} // namespace
