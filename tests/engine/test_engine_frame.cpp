/*
 * Runs the application through a harness and checks where the engine sends a frame's drawing and
 * what the post effects make of it. A state on the game's state stack calls the function the
 * fixture holds in `drawing`, so a test chooses the world by assigning to it and then running a
 * frame. Depending on the context's switches, that drawing lands in scene target A or straight in
 * the back buffer. Results are read back as pixels, from the presented frame or from a render
 * texture, and compared within a tolerance. Switches must be set before the frame they are meant
 * for.
 */
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/render/PostEffects.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/RenderTarget.h"
#include "game/Game.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DSurface9.h"

namespace {

using TDrawing = std::function<void(TRenderContext&)>;

constexpr D3DCOLOR kEngineFrameRed = 0xFFFF0000;
constexpr D3DCOLOR kEngineFrameBlue = 0xFF0000FF;
// Red 255, green 128 and blue 32 all differ, so a lost or swapped channel shows up and the colour
// cannot be mistaken for its own grey.
constexpr D3DCOLOR kOrange = 0xFFFF8020;

// Draws what the test hands it as the world of the frame.
class CFrameDrawingState : public CGameState {
public:
    // Keeps a reference, not a copy: the state is pushed once, and later assignments to the
    // fixture's function take effect without pushing another.
    explicit CFrameDrawingState(const TDrawing& drawing) : drawing(drawing) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        // Calling an empty std::function throws, and the function is empty whenever a test has not
        // set it or showCleared has cleared it again.
        if (drawing)
            drawing(context);
    }
    int getKind() const override { return 98; }
    const char* getName() const override { return "frame drawing"; }

private:
    const TDrawing& drawing;
};

// Compares blue, green and red at shifts 0, 8 and 16; alpha at shift 24 is left out. The channels
// become int before the subtraction, because an unsigned difference such as 0x7F - 0x80 would wrap
// to a huge value instead of giving -1.
bool nearColour(uint32_t actual, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

uint32_t grey(uint32_t colour)
{
    const double r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    // The weights add up to 1, so white stays 255, and the added 0.5 rounds to the nearest level.
    // kOrange gives 76.245 + 75.136 + 3.648 = 155.029, hence 155 in all three channels.
    const uint32_t level = uint32_t(0.299 * r + 0.587 * g + 0.114 * b + 0.5);
    return 0xFF000000 | level << 16 | level << 8 | level;
}

class EngineFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        ASSERT_EQ(harness.runFrames(1), 1);
        context = &harness.app().getRenderContext();
        engine = CEngine::instance();
        ASSERT_NE(engine, nullptr);
        // Pushed only after the first frame has run, and with `drawing` still empty, so nothing is
        // drawn by it until a test assigns a function.
        CGame::instance()->getStateStack().push(new CFrameDrawingState(drawing));
    }

    void TearDown() override
    {
        drawing = nullptr;
        // TearDown runs even when an assertion ended SetUp early, and the context is then still
        // null.
        if (context)
            context->r_blur = context->r_black_and_white = context->r_post_process_backbuffer = false;
    }

    // Runs one frame whose world is a clear to the colour; answers the
    // presented frame's centre pixel.
    uint32_t showCleared(D3DCOLOR colour)
    {
        drawing = [this, colour](TRenderContext&) {
            // Noted from inside the frame, because the current target while the world is drawn is
            // what the tests ask about, not the one left after presenting.
            targetWhileDrawing = engine->getCurrentTarget();
            clearTargetAndDepth(colour);
        };
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(harness.runFrames(1), 1);
        drawing = nullptr;
        return harness.pixel(unsigned(context->backBufferWidth / 2), unsigned(context->backBufferHeight / 2));
    }

    // A pixel of what was drawn into a render texture.
    uint32_t texturePixel(const CRenderTexture& target, int x, int y)
    {
        platform::Direct3DDevice9* device = context->device;
        platform::Direct3DSurface9* memory = nullptr;
        // GetRenderTargetData copies only into a system memory surface of the same size and
        // format, so the copy is made to the target's own measures.
        EXPECT_EQ(device->CreateOffscreenPlainSurface(UINT(target.getWidth()), UINT(target.getHeight()), D3DFMT_A8R8G8B8,
                                                      D3DPOOL_SYSTEMMEM, &memory),
                  S_OK);
        if (!memory || FAILED(device->GetRenderTargetData(target.getSurface(), memory)))
            return 0xDEADBEEF;
        D3DLOCKED_RECT locked;
        EXPECT_EQ(memory->LockRect(locked, nullptr, D3DLOCK_READONLY), S_OK);
        // Pitch is in bytes and may be larger than width * 4, so the row is stepped to in bytes
        // and only then indexed in four-byte pixels. Pixel (4, 4) lies at byte 4 * Pitch + 16.
        const uint32_t pixel = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch)[x];
        memory->UnlockRect();
        memory->Release();
        return pixel;
    }

    CAppHarness harness;
    TDrawing drawing;
    TRenderContext* context = nullptr;
    CEngine* engine = nullptr;
    CRenderTarget* targetWhileDrawing = nullptr;
};

// One setting of the three switches, with the expected target and the expected number of active
// effects.
struct TSwitchCase {
    bool blur, blackAndWhite, postProcessBackBuffer;
    bool drawsIntoSceneTarget;
    size_t effects;
};

class FrameTargetChoice : public EngineFrameTest, public ::testing::WithParamInterface<TSwitchCase> {};

TEST_P(FrameTargetChoice, FollowsTheEffectSwitches)
{
    const TSwitchCase& switches = GetParam();
    context->r_blur = switches.blur;
    context->r_black_and_white = switches.blackAndWhite;
    context->r_post_process_backbuffer = switches.postProcessBackBuffer;
    showCleared(kEngineFrameRed);
    // One switch is enough to move the drawing into scene target A. The back buffer switch does so
    // without adding an effect, which is why its case on its own expects a count of 0.
    const CRenderTarget* expected = switches.drawsIntoSceneTarget ? static_cast<const CRenderTarget*>(engine->getSceneTargetA())
                                                                  : engine->getBackBufferTarget();
    EXPECT_EQ(targetWhileDrawing, expected);
    EXPECT_EQ(engine->getActiveEffects().size(), switches.effects);
    EXPECT_EQ(engine->getActiveEffects().count(engine->getMotionBlur()), switches.blur ? 1u : 0u);
    EXPECT_EQ(engine->getActiveEffects().count(engine->getBlackAndWhite()), switches.blackAndWhite ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Switches, FrameTargetChoice,
                         ::testing::Values(TSwitchCase{false, false, false, false, 0}, TSwitchCase{false, false, true, true, 0},
                                           TSwitchCase{true, false, false, true, 1}, TSwitchCase{false, true, false, true, 1},
                                           TSwitchCase{true, true, true, true, 2}));

TEST_F(EngineFrameTest, WithoutEffectsTheFrameGoesStraightToTheBackBuffer)
{
    EXPECT_TRUE(nearColour(showCleared(kOrange), kOrange, 1));
    // Nothing was drawn into the scene target on the way.
    EXPECT_FALSE(nearColour(texturePixel(*engine->getSceneTargetA(), 4, 4), kOrange, 1));
}

TEST_F(EngineFrameTest, BlackAndWhiteTurnsTheFrameGrey)
{
    context->r_black_and_white = true;
    const uint32_t shown = showCleared(kOrange);
    EXPECT_TRUE(nearColour(shown, grey(kOrange), 2)) << std::hex << shown;
    // The effect reads scene target A and writes elsewhere, so the target still holds the coloured
    // scene after the grey frame was shown.
    EXPECT_TRUE(nearColour(texturePixel(*engine->getSceneTargetA(), 4, 4), kOrange, 1));
    // Switched off, the next frame is in colour again.
    context->r_black_and_white = false;
    EXPECT_TRUE(nearColour(showCleared(kOrange), kOrange, 1));
}

TEST_F(EngineFrameTest, MotionBlurBlendsEachFrameIntoTheEarlierOnes)
{
    context->r_blur = true;
    // The first frame after switching on replaces what was accumulated.
    EXPECT_TRUE(nearColour(showCleared(kEngineFrameRed), kEngineFrameRed, 1));
    EXPECT_FALSE(engine->getMotionBlur()->isRestarting());
    // Then each frame is blended in by half (the default amount).
    EXPECT_TRUE(nearColour(showCleared(kEngineFrameBlue), 0xFF800080, 3)) << std::hex << harness.pixel(8, 8);
    // Half of 0x800080 plus half of blue gives red 64 and blue 192, or 0x4000C0. The tolerance
    // grows by one because rounding from the earlier blend is carried along.
    EXPECT_TRUE(nearColour(showCleared(kEngineFrameBlue), 0xFF4000C0, 4)) << std::hex << harness.pixel(8, 8);
    // Off and on again starts afresh.
    context->r_blur = false;
    // Had the old accumulation survived the pause, the blue frame below would come out near
    // 0x2000E0, far outside the tolerance of 1.
    showCleared(kEngineFrameRed);
    context->r_blur = true;
    EXPECT_TRUE(nearColour(showCleared(kEngineFrameBlue), kEngineFrameBlue, 1));
}

TEST_F(EngineFrameTest, TwoEffectsPassThroughTheSecondSceneTarget)
{
    context->r_blur = true;
    context->r_black_and_white = true;
    showCleared(kEngineFrameRed);
    const uint32_t shown = showCleared(kEngineFrameBlue);
    // The order of the effects does not matter here: the grey of the half-and-half blend is 53,
    // and blending the greys of red (76) and blue (29) gives 52.5.
    EXPECT_TRUE(nearColour(shown, grey(0xFF800080), 3)) << std::hex << shown;
    // Whichever effect runs first writes scene target B.
    const uint32_t intermediate = texturePixel(*engine->getSceneTargetB(), 4, 4);
    // With the blur first, target B holds the purple blend; with black and white first, it holds
    // the grey of the blue frame, level 29.
    EXPECT_TRUE(nearColour(intermediate, 0xFF800080, 3) || nearColour(intermediate, grey(kEngineFrameBlue), 2)) << std::hex << intermediate;
}

TEST_F(EngineFrameTest, PostProcessingTheBackBufferKeepsTheSceneForPresentSceneTarget)
{
    context->r_post_process_backbuffer = true;
    showCleared(kOrange);
    EXPECT_TRUE(nearColour(texturePixel(*engine->getSceneTargetA(), 4, 4), kOrange, 1));

    // A frame that does not draw the world shows the last scene again.
    drawing = [this](TRenderContext&) {
        engine->presentSceneTarget();
        // Read after the call, to show that presenting also switches drawing over to the back
        // buffer.
        targetWhileDrawing = engine->getCurrentTarget();
    };
    ASSERT_EQ(harness.runFrames(1), 1);
    EXPECT_EQ(targetWhileDrawing, engine->getBackBufferTarget());
    // The drawing function clears nothing in this frame, so the orange can only have come from the
    // kept scene.
    EXPECT_TRUE(nearColour(harness.pixel(10, 10), kOrange, 1)) << std::hex << harness.pixel(10, 10);
}

TEST_F(EngineFrameTest, PresentSceneTargetDoesNothingWhileDrawingIntoTheBackBuffer)
{
    drawing = [this](TRenderContext&) {
        clearTargetAndDepth(kEngineFrameRed);
        engine->presentSceneTarget();
        targetWhileDrawing = engine->getCurrentTarget();
        // No picture was presented: stage 1 keeps nothing bound.
        engine->bindSceneTexture(1);
    };
    ASSERT_EQ(harness.runFrames(1), 1);
    EXPECT_EQ(targetWhileDrawing, engine->getBackBufferTarget());
    EXPECT_TRUE(nearColour(harness.pixel(10, 10), kEngineFrameRed, 1));
    platform::Direct3DTexture9* bound = nullptr;
    EXPECT_EQ(context->device->GetTexture(1, &bound), S_OK);
    EXPECT_EQ(bound, nullptr);
}

TEST_F(EngineFrameTest, DeviceResetRemakesTheTargetsAtTheNewSize)
{
    context->r_blur = true;
    context->r_black_and_white = true;
    drawing = [](TRenderContext&) { clearTargetAndDepth(kEngineFrameBlue); };
    harness.pushWindowResize(320, 200);
    // Handling the resize may use up some of the three turns, so only one completed frame is
    // demanded.
    ASSERT_GE(harness.runFrames(3), 1);
    ASSERT_EQ(context->backBufferWidth, 320);
    for (CRenderTexture* target : {engine->getSceneTargetA(), engine->getSceneTargetB(), engine->getMotionBlur()->getAccumulation()}) {
        ASSERT_NE(target, nullptr);
        EXPECT_NE(target->getTexture(), nullptr);
        EXPECT_EQ(target->getWidth(), 320);
        EXPECT_EQ(target->getHeight(), 200);
    }
    // The chain runs on the new targets. The restore screen presented frames
    // of its own while the device was restored: the world is drawn a few
    // more times before its picture is looked at.
    ASSERT_EQ(harness.runFrames(3), 3);
    // Blending blue into an accumulation of blue leaves it blue, so the result does not depend on
    // how many frames ran before. Its grey is level 29.
    EXPECT_TRUE(nearColour(showCleared(kEngineFrameBlue), grey(kEngineFrameBlue), 2)) << std::hex << harness.pixel(8, 8);
}

TEST_F(EngineFrameTest, DefaultRenderStatesFilterTheFirstThreeStagesLinearly)
{
    platform::Direct3DDevice9* device = context->device;
    // Set to other values first, so that the checks below prove the call wrote these states and
    // did not just find them that way.
    for (DWORD stage = 0; stage < 3; ++stage) {
        device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    }
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    engine->setDefaultRenderStates();
    DWORD value = 0;
    for (DWORD stage = 0; stage < 3; ++stage) {
        for (auto [type, expected] : {std::pair{D3DSAMP_MINFILTER, D3DTEXF_LINEAR}, std::pair{D3DSAMP_MAGFILTER, D3DTEXF_LINEAR},
                                      std::pair{D3DSAMP_MIPFILTER, D3DTEXF_POINT}}) {
            ASSERT_EQ(device->GetSamplerState(stage, type, value), S_OK);
            EXPECT_EQ(value, DWORD(expected)) << "stage " << stage << " state " << type;
        }
    }
    ASSERT_EQ(device->GetRenderState(D3DRS_LIGHTING, value), S_OK);
    EXPECT_EQ(value, DWORD(FALSE));
    ASSERT_EQ(device->GetRenderState(D3DRS_COLORVERTEX, value), S_OK);
    EXPECT_EQ(value, DWORD(TRUE));
}

} // namespace
