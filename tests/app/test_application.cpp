#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/WarningRecorder.h"
#include "framework/FakeDirect3D.h"
#include "harness/AppHarness.h"
#include "engine/Engine/Engine.h"
#include "engine/Profiler/Profiler.h"
#include "engine/app/GameApplication.h"
#include "engine/app/GameConfig.h"
#include "engine/support/Console.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "net/NetManager.h"
#include "net/NetSession.h"
#include "platform/Clock.h"
#include "platform/Direct3DDevice9.h"
#include "platform/ModalBoxKeeper.h"
#include "platform/Window.h"
#include "ui/ShortcutManager.h"

namespace {

// A state on top of the stack that records its once-per-second calls.
class SecondsState : public CGameState {
public:
    SecondsState(bool frozen, std::vector<float>& calls) : frozen(frozen), calls(calls) {}
    bool isTimeStopped() const override { return frozen; }
    void update(TRenderContext& context) override
    {
        ++updates;
        steps.push_back(context.gameStep);
    }
    void render(TRenderContext&) override { ++renders; }
    void onSecondElapsed(float gameTime) override { calls.push_back(gameTime); }
    int getKind() const override { return 7; }
    const char* getName() const override { return "seconds"; }

    bool frozen;
    std::vector<float>& calls;
    int updates = 0;
    int renders = 0;
    // The game step each update was given.
    std::vector<float> steps;
};

int64_t fakeNow = 0;
int64_t fakeCounter()
{
    return fakeNow;
}
constexpr int64_t kSecond = 1000000000;
// Moves on by a millisecond at every reading, so every timed section takes time.
int64_t tickingCounter()
{
    return fakeNow += kSecond / 1000;
}

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.start()); }

    // Runs one frame step in which `seconds` of real time passed.
    void frameOf(double seconds)
    {
        fakeNow += int64_t(seconds * double(kSecond));
        harness.app().FrameMove();
    }
    void freezeClock()
    {
        fakeNow = platform::queryPerformanceCounter();
        platform::setCounterOverride(fakeCounter);
        harness.app().FrameMove(); // starts the frame timer from the frozen clock
    }
    void TearDown() override { platform::setCounterOverride(nullptr); }

    CAppHarness harness;
};

// The game's session, counting what a box over the frame asks of it.
class CKeptSession : public CNetSession {
public:
    void keepLinkWhileBlocked() override
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ++kept;
        }
        keptOnce.notify_one();
    }
    std::mutex mutex;
    std::condition_variable keptOnce;
    int kept = 0;
};

// A box over the frame (a warning waiting for the player's OK) keeps the
// network game's link up through the game's session while it is shown.
TEST_F(ApplicationTest, ABoxOverTheFrameKeepsTheGamesNetworkLinkUp)
{
    auto* session = new CKeptSession;
    CGame::instance()->setSession(session);
    {
        const platform::CModalBoxKeeper box;
        std::unique_lock<std::mutex> lock(session->mutex);
        // Bounded so that a broken keeper fails instead of hanging; the
        // first keep comes a second after the box opened.
        EXPECT_TRUE(session->keptOnce.wait_for(lock, std::chrono::seconds(60), [session] { return session->kept > 0; }));
    }
}

TEST_F(ApplicationTest, StartsTitledWithTheBootStateOnABlackFrame)
{
    EXPECT_EQ(platform::getWindowTitle(harness.app().getWindow()), "Velmora");
    EXPECT_EQ(platform::getWindowClassName(harness.app().getWindow()), "D3D Window");
    fakeNow = platform::queryPerformanceCounter();
    platform::setCounterOverride(tickingCounter);
    ASSERT_EQ(harness.runFrames(3), 3);
    CGameState* top = CGame::instance()->getStateStack().top();
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->getName(), "boot");
    // Device initialisation clears to black; the boot state draws nothing.
    // The back buffer has no alpha channel (X8R8G8B8): compare colour only.
    EXPECT_EQ(harness.pixel(0, 0) & 0xFFFFFFu, 0u);
    EXPECT_EQ(harness.pixel(639, 479) & 0xFFFFFFu, 0u);
    const TRenderContext& context = harness.app().getRenderContext();
    EXPECT_EQ(context.backBufferWidth, 640);
    EXPECT_EQ(context.device, harness.app().getDevice());
    // The main camera is the current one, with the game's lens.
    EXPECT_EQ(context.camera, &harness.app().getMainCamera());
    EXPECT_EQ(context.matrixStack, &CEngine::instance()->getMatrixStack());
    EXPECT_FLOAT_EQ(harness.app().getMainCamera().getFov(), 1.0471976f);
    EXPECT_FLOAT_EQ(harness.app().getMainCamera().getNearPlane(), 1.0f);
    EXPECT_FLOAT_EQ(harness.app().getMainCamera().getFarPlane(), 25000.0f);
    EXPECT_GT(CProfiler::instance()->getMarkTime("Present"), 0.0f);
}

TEST_F(ApplicationTest, RenderContextStartsWithItsDefaults)
{
    const TRenderContext& context = harness.app().getRenderContext();
    EXPECT_TRUE(context.r_mesh);
    EXPECT_FALSE(context.r_wireframe);
    EXPECT_TRUE(context.s_enable_sounds);
    EXPECT_FALSE(context.r_display_fps);
    EXPECT_EQ(context.spareIndex, -1);
    EXPECT_TRUE(context.cellFlags.empty());
}

TEST_F(ApplicationTest, GameTimeFollowsTheScaledStepAndCallsEverySecond)
{
    std::vector<float> seconds;
    CGame::instance()->getStateStack().push(new SecondsState(false, seconds));
    freezeClock();
    TRenderContext& context = harness.app().getRenderContext();

    // Time scale 2: a 0.3 s frame from 9.8 crosses one second, within the
    // step of a tenth of a game second that reaches it.
    CEngine::instance()->setTimeScale(2.0f);
    context.gameTime = 9.8f;
    seconds.clear();
    frameOf(0.3);
    EXPECT_NEAR(context.gameTime, 10.4f, 1e-4f);
    ASSERT_EQ(seconds.size(), 1u);
    EXPECT_GT(seconds[0], 9.85f);
    EXPECT_LT(seconds[0], 10.05f);

    // A stall of 3.5 s: moved in a second's worth of steps, each 0.35 s
    // long; the frame time is capped, game time is not.
    CEngine::instance()->setTimeScale(1.0f);
    context.gameTime = 0.2f;
    seconds.clear();
    frameOf(3.5);
    EXPECT_FLOAT_EQ(context.frameTime, 1.0f);
    EXPECT_NEAR(context.elapsed, 0.35f, 1e-4f);
    EXPECT_NEAR(context.gameTime, 3.7f, 1e-4f);
    ASSERT_EQ(seconds.size(), 3u);
    EXPECT_NEAR(seconds[0], 0.9f, 1e-4f);
    EXPECT_NEAR(seconds[1], 1.95f, 1e-4f);
    EXPECT_NEAR(seconds[2], 3.0f, 1e-4f);
}

// A frame whose game step is longer than a tenth of a second moves the world
// in equal steps of at most a tenth, up to ten of them: a frame at five
// frames a second is two updates of a tenth, as two frames at ten would be;
// at sixty frames a second and at ten each frame is one update.
TEST_F(ApplicationTest, ASlowFrameMovesTheWorldInStepsOfATenthOfAGameSecondAtMost)
{
    std::vector<float> seconds;
    auto* state = new SecondsState(false, seconds);
    CGame::instance()->getStateStack().push(state);
    freezeClock();
    const struct {
        double frame;
        float timeScale;
        int updates;
    } cases[] = {
        {1.0 / 60.0, 1.0f, 1}, {0.1, 1.0f, 1}, {0.2, 1.0f, 2}, {0.25, 1.0f, 3},
        {0.1, 2.0f, 2},        {0.5, 0.1f, 1}, {3.5, 1.0f, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame << " s at time scale " << c.timeScale);
        CEngine::instance()->setTimeScale(c.timeScale);
        state->steps.clear();
        const float before = harness.app().getRenderContext().gameTime;
        frameOf(c.frame);
        ASSERT_EQ(state->steps.size(), size_t(c.updates));
        for (const float step : state->steps)
            EXPECT_NEAR(step, c.frame * c.timeScale / c.updates, 1e-6);
        EXPECT_NEAR(harness.app().getRenderContext().gameTime - before, c.frame * c.timeScale, 1e-4);
    }
    CEngine::instance()->setTimeScale(1.0f);
}

// The harness's clock moves by the frame step for every frame it runs, not
// for the loop's turns that handle a message in between (the pointer's
// recentring sends one every frame of play): a frame of a tenth of a second
// is one update of a tenth, keys pressed or not.
TEST_F(ApplicationTest, AFrameTakesTheFrameStepWhateverMessagesCameBeforeIt)
{
    std::vector<float> seconds;
    auto* state = new SecondsState(false, seconds);
    CGame::instance()->getStateStack().push(state);
    harness.setFrameStep(0.1);
    harness.runFrames(1);
    const float before = harness.app().getRenderContext().gameTime;
    const int updatesBefore = state->updates;
    for (int frame = 0; frame < 5; ++frame) {
        harness.pushKey(SDL_SCANCODE_A, frame % 2 == 0);
        ASSERT_EQ(harness.runFrames(1), 1);
    }
    EXPECT_NEAR(harness.app().getRenderContext().gameTime - before, 0.5f, 1e-4f);
    EXPECT_EQ(state->updates - updatesBefore, 5) << "one update a frame";
}

// Undrawn, a frame moves the world and draws and presents nothing; the
// harness still counts it.
TEST(AppHarnessTest, AnUndrawnFrameMovesTheWorldAlone)
{
    CAppHarness harness(CAppHarness::kUndrawn);
    ASSERT_TRUE(harness.start());
    std::vector<float> seconds;
    auto* state = new SecondsState(false, seconds);
    CGame::instance()->getStateStack().push(state);
    harness.setFrameStep(0.1);
    const unsigned presents = harness.app().getDevice()->presentCount();
    EXPECT_EQ(harness.runFrames(3), 3);
    EXPECT_EQ(state->updates, 3);
    EXPECT_EQ(state->renders, 0);
    EXPECT_EQ(harness.app().getDevice()->presentCount(), presents);
}

TEST_F(ApplicationTest, AnAbsurdTimeScaleCannotHangTheFrame)
{
    std::vector<float> seconds;
    CGame::instance()->getStateStack().push(new SecondsState(false, seconds));
    freezeClock();
    CEngine::instance()->setTimeScale(1e30f);
    seconds.clear();
    frameOf(0.5);
    EXPECT_EQ(seconds.size(), 3600u);
    EXPECT_GT(harness.app().getRenderContext().gameTime, 1e28f);
}

TEST_F(ApplicationTest, FrozenStateStopsGameTimeAndTheNextFrameStartsAfterIt)
{
    std::vector<float> seconds;
    auto* frozen = new SecondsState(true, seconds);
    CGameStateStack& stack = CGame::instance()->getStateStack();
    stack.push(frozen);
    freezeClock();
    TRenderContext& context = harness.app().getRenderContext();
    context.gameTime = 5.0f;
    frameOf(2.0);
    EXPECT_FLOAT_EQ(context.gameTime, 5.0f);
    EXPECT_TRUE(seconds.empty());
    EXPECT_EQ(frozen->updates, 2);

    stack.pop();
    frameOf(0.1);
    EXPECT_NEAR(context.elapsed, 0.1f, 1e-4f);
    EXPECT_NEAR(context.gameTime, 5.1f, 1e-4f);
}

TEST_F(ApplicationTest, MustExitEndsTheProgramThroughANormalClose)
{
    harness.runFrames(1);
    CEngine::instance()->mustExit = true;
    harness.runFrames(5);
    EXPECT_FALSE(harness.isRunning());
    EXPECT_EQ(CEngine::instance(), nullptr);
    EXPECT_EQ(CGame::instance(), nullptr);
}

TEST_F(ApplicationTest, ResizeRestoresDeviceObjectsBehindTheRestoreState)
{
    harness.runFrames(1);
    harness.pushWindowResize(320, 200);
    harness.runFrames(2);
    const TRenderContext& context = harness.app().getRenderContext();
    EXPECT_EQ(context.backBufferWidth, 320);
    EXPECT_EQ(context.backBufferHeight, 200);
    EXPECT_STREQ(CGame::instance()->getStateStack().top()->getName(), "boot");
    EXPECT_EQ(CGame::instance()->getStateStack().size(), 1u);
}

TEST_F(ApplicationTest, LostDevicePushesAndPopsTheRestoreState)
{
    harness.runFrames(1);
    harness.app().getDevice()->simulateDeviceLoss();
    harness.runFrames(1); // the present that finds the device lost
    harness.app().RunOnce();
    harness.app().RunOnce(); // reset: invalidate pushes, restore pops
    EXPECT_EQ(CGame::instance()->getStateStack().size(), 1u);
    EXPECT_EQ(harness.runFrames(2), 2);
}

TEST_F(ApplicationTest, ConsoleKeyOpensTheConsoleAndTypedTextGoesToIt)
{
    CConsole* console = CEngine::instance()->getConsole();
    ASSERT_NE(console, nullptr);
    harness.pushKey(SDL_SCANCODE_GRAVE, true);
    harness.pushKey(SDL_SCANCODE_GRAVE, false);
    harness.runFrames(2);
    ASSERT_TRUE(console->isOpen());
    harness.pushText("g_get(\"r_fog\")");
    harness.runFrames(2);
    EXPECT_EQ(console->getInputLine(), "g_get(\"r_fog\")");
    harness.pushKey(SDL_SCANCODE_RETURN, true);
    harness.runFrames(2);
    EXPECT_EQ(console->getLastCommand(), "g_get(\"r_fog\")");
}

// Key presses reach the game's shortcuts unless the console takes them or
// Alt without Control makes them system keys.
TEST_F(ApplicationTest, KeyPressesReachTheShortcutsWhileTheConsoleIsClosed)
{
    std::istringstream file("<shortcuts><F5>ran = (ran or '') .. '5'</F5>"
                            "<ALT_F5>ran = (ran or '') .. 'a'</ALT_F5>"
                            "<CTRL_ALT_F5>ran = (ran or '') .. 'ca'</CTRL_ALT_F5></shortcuts>");
    ASSERT_TRUE(CGame::instance()->getShortcutManager()->load(file, "keys"));
    auto tap = [&](std::vector<SDL_Scancode> keys) {
        // The key states follow the events a frame takes in: the keys are
        // held through one frame and let go in the next.
        for (SDL_Scancode key : keys)
            harness.pushKey(key, true);
        harness.runFrames(1);
        for (SDL_Scancode key : keys)
            harness.pushKey(key, false);
        harness.runFrames(1);
    };
    auto ran = [] { return CGame::instance()->getScripter()->evaluate("return ran or ''", "test"); };
    tap({SDL_SCANCODE_F5});
    EXPECT_EQ(ran(), "5");
    tap({SDL_SCANCODE_LALT, SDL_SCANCODE_F5});
    EXPECT_EQ(ran(), "5") << "Alt alone makes a system key";
    tap({SDL_SCANCODE_LCTRL, SDL_SCANCODE_LALT, SDL_SCANCODE_F5});
    EXPECT_EQ(ran(), "5ca");
    tap({SDL_SCANCODE_GRAVE});
    ASSERT_TRUE(CEngine::instance()->getConsole()->isOpen());
    tap({SDL_SCANCODE_F5});
    EXPECT_EQ(ran(), "5ca") << "the console takes the keys";
}

TEST_F(ApplicationTest, ResolutionsListEachSizeOnce)
{
    const std::vector<std::string> sizes = harness.app().getResolutions();
    ASSERT_FALSE(sizes.empty());
    for (size_t i = 1; i < sizes.size(); ++i)
        EXPECT_NE(sizes[i], sizes[i - 1]);
    EXPECT_NE(sizes[0].find('x'), std::string::npos);
}

TEST(ApplicationConfiguration, ConsoleKeyIsIgnoredWhenTheConsoleIsForbidden)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    CEngine::instance()->getConfig()->can_use_console = false;
    harness.pushKey(SDL_SCANCODE_GRAVE, true);
    harness.runFrames(2);
    EXPECT_FALSE(CEngine::instance()->getConsole()->isOpen());
}

// Two copies of the game on one machine find each other with the LAN query
// sent to the loopback address.
TEST(ApplicationConfiguration, TheLanBroadcastAddressReachesTheNetworkManager)
{
    CAppHarness harness;
    CEngine::instance()->getConfig()->net_lan_broadcast_address = "127.0.0.1";
    ASSERT_TRUE(harness.start());
    EXPECT_EQ(CGame::instance()->getNetManager()->lanBroadcastAddress, "127.0.0.1");
}

} // namespace

namespace {

size_t countOf(const std::vector<std::string>& texts, const std::string& text)
{
    return size_t(std::count(texts.begin(), texts.end(), text));
}

// The warnings about the fonts file; the boot state also retries the other
// start-up files, which this bare folder lacks as well.
size_t fontWarnings(const std::vector<std::string>& texts)
{
    return size_t(std::count_if(texts.begin(), texts.end(), [](const std::string& text) {
        return text.find("fonts") != std::string::npos;
    }));
}

// The boot state retries the fonts file every frame; here it runs in a folder
// without the game's data.
TEST_F(ApplicationTest, TheBootStateReportsAMissingFontsFileOnceUntilItIsBack)
{
    namespace fs = std::filesystem;
    const fs::path bare = fs::temp_directory_path() / ("velmora_no_data_" + std::to_string(getpid()));
    fs::create_directories(bare);
    const fs::path previous = fs::current_path();
    fs::current_path(bare);
    const std::string missing = "XML File data/ui/fonts/fonts.xml not found";
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
            harness.app().FrameMove();
    };
    auto writeFonts = [](const std::string& text) {
        fs::create_directories("data/ui/fonts");
        std::ofstream("data/ui/fonts/fonts.xml") << text;
    };

    CWarningRecorder warnings;
    frames(5);
    EXPECT_EQ(countOf(warnings.warnings(), missing), 1u);
    EXPECT_EQ(fontWarnings(warnings.warnings()), 1u);

    // Other faults are still reported every time (the channel starting
    // afresh for each: the same text within a second is reported once).
    writeFonts("<fonts>");
    for (int frame = 0; frame < 3; ++frame) {
        warnings.clear();
        frames(1);
        EXPECT_EQ(fontWarnings(warnings.warnings()), 1u) << "frame " << frame;
        EXPECT_EQ(countOf(warnings.warnings(), missing), 0u);
    }

    writeFonts("<fonts/>");
    warnings.clear();
    frames(3);
    EXPECT_EQ(fontWarnings(warnings.warnings()), 0u);

    // Gone again: reported once more.
    fs::remove("data/ui/fonts/fonts.xml");
    frames(5);
    EXPECT_EQ(countOf(warnings.warnings(), missing), 1u);
    EXPECT_EQ(fontWarnings(warnings.warnings()), 1u);

    fs::current_path(previous);
    fs::remove_all(bare);
}

} // namespace

namespace {

TEST_F(ApplicationTest, TheFollowCamerasTakeTheConfiguredScanOffsetsAndSavingWritesTheLiveOnes)
{
    const GameConfig& config = *CEngine::instance()->getConfig();
    TCameraSettings& cameras = CGame::instance()->getSettings();
    EXPECT_EQ(cameras.scanHeightOffsets[SCAN_ORDER], config.order_scan_height_offset);
    EXPECT_EQ(cameras.scanHeightOffsets[SCAN_BOW], config.bow_scan_height_offset);
    EXPECT_EQ(cameras.scanHeightOffsets[SCAN_MAGIC], config.magic_scan_height_offset);

    cameras.scanHeightOffsets[SCAN_BOW] = 3.75f;
    const std::string path = ::testing::TempDir() + "saved_config.xml";
    ASSERT_TRUE(harness.app().saveConfig(path));
    GameConfig saved;
    ASSERT_TRUE(saved.parseFile(path));
    EXPECT_EQ(saved.bow_scan_height_offset, 3.75f);
    EXPECT_EQ(saved.order_scan_height_offset, config.order_scan_height_offset);
    EXPECT_EQ(saved.volume, config.volume);
    EXPECT_EQ(saved.texture_quality, config.texture_quality);
    std::remove(path.c_str());
}

} // namespace

namespace {

// The application on hardware whose windowed mode runs on the reference
// device and whose full screen runs on the hardware one.
class CFakeHardwareApplication : public CGameApplication {
public:
    explicit CFakeHardwareApplication(FakeDirect3D* hardware) : hardware(hardware) {}
    platform::Direct3D9* createDirect3D() override { return hardware; }

private:
    FakeDirect3D* hardware;
};

TEST(ApplicationModeSwitch, OntoAnotherDeviceTypeRestoresTheGameOnTheNewDevice)
{
    FakeDirect3D* fake = FakeDirect3D::make();
    fake->modes = {{640, 480, 60, D3DFMT_X8R8G8B8}};
    fake->deviceTypes = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
    fake->fullscreenOnlyTypes = {D3DDEVTYPE_HAL};
    CFakeHardwareApplication app(fake);
    CGameApplication::setInstance(&app);
    ASSERT_EQ(app.Create(), S_OK);
    ASSERT_EQ(fake->devicesCreated, 1);

    CWarningRecorder warnings;
    ASSERT_EQ(app.ToggleFullscreen(), S_OK);
    EXPECT_EQ(fake->devicesCreated, 2);
    EXPECT_FALSE(warnings.any("once per engine")) << warnings.warnings()[0];
    const CGameStateStack& stack = CGame::instance()->getStateStack();
    EXPECT_EQ(stack.size(), 1u);
    EXPECT_STREQ(stack.top()->getName(), "boot");
    EXPECT_EQ(app.getRenderContext().device, app.getDevice());

    // Frames go on, drawn and shown on the new device.
    for (int turn = 0; turn < 20; ++turn)
        ASSERT_TRUE(app.RunOnce());
    EXPECT_GT(app.getDevice()->presentCount(), 0u);
    EXPECT_TRUE(warnings.warnings().empty()) << warnings.warnings()[0];

    platform::postMessage(app.getWindow(), WM_CLOSE, 0, 0);
    for (int turn = 0; turn < 100 && app.RunOnce(); ++turn) {
    }
    CGameApplication::setInstance(nullptr);
}

} // namespace
