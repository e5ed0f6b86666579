// The demo village's animated meshes in the running program: the mill's
// sails turn on the screen, the gate goes through its states by itself and
// the scripts reach the meshes; a saved game brings back each mesh's state
// and time.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/script/Scripter.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"
#include "models/animated/AnimatedMeshManager.h"

namespace {

// The empty string stands for an empty state stack, so callers can compare the result without a
// null check.
std::string topName()
{
    CGameState* top = CGame::instance()->getStateStack().top();
    return top ? top->getName() : "";
}

// Results come back as text, which is why the tests compare a count with "1" and pass nil or
// booleans through Lua's tostring first.
std::string evaluate(const std::string& code)
{
    return CGame::instance()->getScripter()->evaluate(code, "test");
}

CAnimatedMeshManager& animatedMeshes()
{
    return *CGame::instance()->getAnimatedMeshManager();
}

// The status is written as script calls such as set_animated_mesh_status( 1, 1, ... ), so
// comparing two texts compares ids, states and times in one go.
std::string meshStatus()
{
    std::ostringstream status;
    animatedMeshes().writeStatus(status);
    return status.str();
}

} // namespace

class AnimatedMeshesInPlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        evaluate("reload_core_lib()");
        harness.runFrames(1);
        // The folder is redirected before the level starts, so the slot written by the saving test
        // lands in the scratch folder.
        CGame::instance()->setSavedGamesFolder(saves.path);
        evaluate("net_start_server( 'data/Levels/demo/', 1, 'skirmish' )");
        // Starting the level takes effect over the following frames. The loop allows ten at most,
        // and the assert after it then shows which state was on top instead.
        for (int frame = 0; frame < 10 && topName() != "playing"; ++frame)
            harness.runFrames(1);
        ASSERT_EQ(topName(), "playing");
    }

    // Runs frames until the game clock moved on by `seconds`.
    void runSeconds(float seconds)
    {
        // This has to be a reference: the loop sees the clock move only by reading the engine's
        // own context again after each frame. The wait ends on the first frame at or past the end
        // time, and also when a frame fails to run, so it cannot spin forever on a stopped
        // program.
        const TRenderContext& context = *CEngine::instance()->getRenderContext();
        const float end = context.gameTime + seconds;
        while (context.gameTime < end && harness.runFrames(1) == 1) {
        }
    }

    // The pixels of a square of `half` pixels around the middle of the frame.
    std::vector<uint32_t> middleOfFrame(int half)
    {
        // The square spans 2 * half pixels each way, so 100 gives 200 x 200 = 40,000 values in row
        // order. The frame must be at least that wide and high, because the unsigned subtractions
        // are not checked.
        std::vector<uint32_t> pixels, middle;
        unsigned width = 0, height = 0;
        EXPECT_TRUE(harness.readFrame(pixels, width, height));
        for (unsigned y = height / 2 - unsigned(half); y < height / 2 + unsigned(half); ++y) {
            // The mask drops the top byte of a pixel, leaving the lower three to be compared.
            for (unsigned x = width / 2 - unsigned(half); x < width / 2 + unsigned(half); ++x)
                middle.push_back(pixels[y * width + x] & 0xFFFFFFu);
        }
        return middle;
    }

    CAppHarness harness;
    // The process id keeps test programs running side by side out of each other's folder.
    DataScratchFolder saves{"test_animated_saves_" + std::to_string(::getpid())};
};

TEST_F(AnimatedMeshesInPlayTest, TheMillsSailsAreSeenInTwoPositions)
{
    CAnimatedMeshInstance* mill = animatedMeshes().findInstanceByName("windmill");
    ASSERT_NE(mill, nullptr);
    // In front of the hub, looking at it: the sails fill the middle.
    const TPoint& base = mill->get_position();
    const float yaw = mill->get_yaw();
    // The direction of a yaw is (sin, cos) in x and z. At yaw 0 the hub is base + (0, 9, 3) and
    // the eye, 24 times the offset further on, is base + (0, 11.4, 27).
    const TPoint hub(base.x + 3.0f * std::sin(yaw), base.y + 9.0f, base.z + 3.0f * std::cos(yaw));
    const TPoint eye = hub + TPoint(std::sin(yaw), 0.1f, std::cos(yaw)) * 24.0f;
    std::ostringstream look;
    look << "get_camera():look_at( TPoint( " << eye.x << ", " << eye.y << ", " << eye.z << " ), TPoint( " << hub.x
         << ", " << hub.y << ", " << hub.z << " ), 0 )";
    // Past the level's opening, out of black.
    runSeconds(4.1f);
    evaluate(look.str());
    harness.runFrames(2);
    const std::vector<uint32_t> before = middleOfFrame(100);
    // An eighth of a turn later, the blades stand where the gaps were.
    evaluate(look.str());
    runSeconds(1.0f);
    const std::vector<uint32_t> after = middleOfFrame(100);
    // More than a tenth of the pixels, 4,000 of 40,000, must differ, so a few flickering ones do
    // not pass for a turning mill.
    size_t changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += before[i] != after[i] ? 1 : 0;
    EXPECT_GT(changed, before.size() / 10) << "pixels of the middle that changed";
    // The corner pixel of the square is taken as the background colour. If half the square had it,
    // the comparison above would say little about the sails.
    const size_t sky = size_t(std::count(before.begin(), before.end(), before.front()));
    EXPECT_LT(sky, before.size() / 2) << "the mill fills the middle";
}

TEST_F(AnimatedMeshesInPlayTest, TheGateOpensAndClosesByItselfAndScriptsReachIt)
{
    EXPECT_EQ(evaluate("return get_animated_mesh( 'south_gate' ):get_name()"), "south_gate");
    // The level leaves id 3 free; the reload test counts on its new mesh getting it.
    EXPECT_EQ(evaluate("return tostring( get_animated_mesh_by_id( 3 ) )"), "nil");
    CAnimatedMeshInstance* gate = animatedMeshes().findInstanceByName("south_gate");
    ASSERT_NE(gate, nullptr);
    // The states are 0 closed, 1 opening, 2 open and 3 closing.
    EXPECT_EQ(gate->getCurrentState(), 0) << "closed";
    // Four seconds closed, then opening.
    runSeconds(4.5f);
    EXPECT_EQ(gate->getCurrentState(), 1);
    EXPECT_EQ(evaluate("return game.gate_openings"), "1") << "the on-enter call of the opening";
    runSeconds(3.0f);
    EXPECT_EQ(gate->getCurrentState(), 2) << "open";
    // No frame runs from here to the end of the test, so the checks show that script calls change
    // the state, and run its on-enter call, at once.
    evaluate("get_animated_mesh( 'south_gate' ):advance_state()");
    EXPECT_EQ(gate->getCurrentState(), 3) << "closing";
    EXPECT_EQ(evaluate("return game.gate_closings"), "1");
    evaluate("get_animated_mesh_by_id( 1 ):set_state_now( 'open' )");
    EXPECT_EQ(gate->getCurrentState(), 2);
    EXPECT_EQ(evaluate("return tostring( get_animated_mesh( 'south_gate' ):get_mesh_instance( 0 ) ~= nil )"), "true");
    EXPECT_EQ(evaluate("return tostring( get_animated_mesh( 'south_gate' ):get_mesh_instance( 3 ) )"), "nil");
    evaluate("set_animated_mesh_status( 1, 3, 1.5, 1 )");
    EXPECT_EQ(gate->getCurrentState(), 3);
    // The time is still exactly the one given, since no frame has advanced the player.
    EXPECT_FLOAT_EQ(gate->getCurrentPlayer()->getTime(), 1.5f);
    EXPECT_FLOAT_EQ(gate->getCurrentPlayer()->getVelocity(), -1.0f) << "closing runs the swing backwards";
}

TEST_F(AnimatedMeshesInPlayTest, MeshesTakeTheGroundsLightAndFilesAreReadAgainFromInsideTheGameFolder)
{
    CAnimatedMeshInstance* mill = animatedMeshes().findInstanceByName("windmill");
    ASSERT_NE(mill, nullptr);
    const int light = CEngine::instance()->getTerrain()->getLightAt(mill->get_position());
    // The multiplication copies the light level into three bytes below a full top byte: 0x80
    // becomes 0xFF808080.
    EXPECT_EQ(mill->getColor(), 0xFF000000u | uint32_t(light) * 0x010101u);
    EXPECT_EQ(mill->getMeshInstance(0)->getColour(), mill->getColor());

    CWarningRecorder warnings;
    EXPECT_EQ(evaluate("return tostring( reload_animated_mesh( '/etc/passwd' ) )"), "false");
    EXPECT_TRUE(warnings.any("outside the game folder"));
    DataScratchFolder extra("test_reload_animated_" + std::to_string(::getpid()));
    // The returned path is pasted into a single-quoted Lua string below, so it must contain no
    // quote or backslash.
    const std::string file = extra.write(
        "more.xml", "<animated_meshes><animated_mesh_instance core=\"banner\" name=\"second_banner\" "
                    "position=\"-20 34 4\" state=\"swaying\"/></animated_meshes>");
    EXPECT_EQ(evaluate("return tostring( reload_animated_mesh( '" + file + "' ) )"), "true");
    EXPECT_EQ(evaluate("return get_animated_mesh_by_id( 3 ):get_name()"), "second_banner");
}

TEST_F(AnimatedMeshesInPlayTest, ASavedGameKeepsEachMeshsStateAndTime)
{
    // Five seconds put the gate about one second into its opening, so both its state and its time
    // differ from those of a fresh level.
    runSeconds(5.0f);
    ASSERT_EQ(evaluate("return tostring( save_game_slot_id( 2 ) )"), "true");
    // Taken with no frame after the save, so the text describes the same moment as the slot.
    const std::string saved = meshStatus();
    EXPECT_NE(saved.find("set_animated_mesh_status( 1, 1, "), std::string::npos) << "the gate is opening\n" << saved;
    runSeconds(3.0f);
    // Without this check, a load that did nothing could pass on meshes that had not moved.
    ASSERT_NE(meshStatus(), saved);
    ASSERT_EQ(evaluate("return tostring( load_game_slot_id( 2 ) )"), "true");
    // The texts can match exactly because no frame runs between the load and this reading.
    EXPECT_EQ(meshStatus(), saved);
}
