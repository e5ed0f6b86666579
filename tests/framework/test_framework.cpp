/*
 * Runs CD3DFramework through its start, frame loop, device loss, mode switches, window messages
 * and fatal errors. RecordingFramework overrides the framework's hooks so that each logs its name
 * in a shared list, and the tests compare that list, the present parameters and the window state
 * with what they expect. A test sets the start options with configure, calls Create, and usually
 * empties the list before the part it measures. Tests that depend on particular display modes,
 * depth formats or device types pass in a FakeDirect3D; the others use the framework's own
 * Direct3D.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeDirect3D.h"
#include "engine/framework/D3DFramework.h"
#include "platform/Clock.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Window.h"

namespace {

// A framework that records the order of its frame steps.
class RecordingFramework : public CD3DFramework {
public:
    // Without fake hardware, createDirect3D falls back on the base class.
    explicit RecordingFramework(FakeDirect3D* hardware = nullptr) : fake(hardware) {}

    HRESULT FrameMove() override { return record("FrameMove", frameMoveResult); }
    HRESULT Render() override { return record("Render", S_OK); }
    void UpdateStats() override
    {
        // Logged before the base call, so the step keeps its place ahead of anything the base
        // class triggers.
        record("UpdateStats", S_OK);
        CD3DFramework::UpdateStats();
    }
    void Present() override
    {
        record("Present", S_OK);
        CD3DFramework::Present();
    }
    void OnClose() override { record("OnClose", S_OK); }
    HRESULT InvalidateDeviceObjects() override { return record("Invalidate", S_OK); }
    HRESULT RestoreDeviceObjects() override { return record("Restore", S_OK); }

    platform::Direct3D9* createDirect3D() override { return fake ? fake : CD3DFramework::createDirect3D(); }

    // Must run before Create. The window mode is held in three fields that have to agree:
    // startFullscreen is the opposite of both windowed and settings.isWindowed. The depth limit of
    // 24 bits rules out 16-bit depth formats.
    void configure(bool fullscreen, bool vsync, uint32_t width, uint32_t height)
    {
        startFullscreen = fullscreen;
        windowed = settings.isWindowed = !fullscreen;
        settings.vsync = vsync;
        creationWidth = width;
        creationHeight = height;
        enumeration.appUsesDepthBuffer = true;
        enumeration.appMinDepthBits = 24;
    }

    // Hands the result back so that an override can log its step and answer in one expression.
    HRESULT record(const char* step, HRESULT result)
    {
        steps.push_back(step);
        return result;
    }

    FakeDirect3D* fake;
    std::vector<std::string> steps;
    // What FrameMove answers; a test sets a failure here after Create to make the next frame fail.
    HRESULT frameMoveResult = S_OK;
};

// Kept at namespace scope because the counter override is a plain function and cannot carry a
// test's local state.
int64_t frozenNow = 0;
int64_t frozenCounter()
{
    return frozenNow;
}

TEST(Framework, WindowedStartUsesTheConfiguredClientSize)
{
    RecordingFramework framework;
    framework.configure(false, false, 320, 240);
    ASSERT_EQ(framework.Create(), S_OK);
    EXPECT_TRUE(framework.isWindowedMode());
    EXPECT_TRUE(framework.isActive());
    EXPECT_EQ(platform::getWindowClassName(framework.getWindow()), "D3D Window");
    const D3DPRESENT_PARAMETERS& params = framework.getPresentParams();
    EXPECT_EQ(params.BackBufferWidth, 320u);
    EXPECT_EQ(params.BackBufferHeight, 240u);
    EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
    // D24X8 has 24 depth bits, which just meets the minimum set by configure.
    EXPECT_EQ(params.AutoDepthStencilFormat, D3DFMT_D24X8);
    // With vsync off, a present does not wait for the vertical blank; the full-screen test covers
    // the other case.
    EXPECT_EQ(params.PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
}

TEST(Framework, FullScreenTakesTheConfiguredSizeAndTheDesktopRefreshRate)
{
    FakeDirect3D* fake = FakeDirect3D::make();
    // The list holds larger and faster modes as well, so taking the first, largest or fastest
    // entry by mistake shows up; 800x600 is offered at 60 Hz only.
    fake->modes = {{800, 600, 60, D3DFMT_X8R8G8B8}, {1024, 768, 75, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    RecordingFramework framework(fake);
    framework.configure(true, true, 800, 600);
    ASSERT_EQ(framework.Create(), S_OK);
    EXPECT_FALSE(framework.isWindowedMode());
    const D3DPRESENT_PARAMETERS& params = framework.getPresentParams();
    EXPECT_FALSE(params.Windowed);
    EXPECT_EQ(params.BackBufferWidth, 800u);
    EXPECT_EQ(params.BackBufferHeight, 600u);
    EXPECT_EQ(params.FullScreen_RefreshRateInHz, 60u);
    EXPECT_EQ(params.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
}

TEST(Framework, FrameStepsRunInOrder)
{
    RecordingFramework framework;
    framework.configure(false, false, 64, 64);
    ASSERT_EQ(framework.Create(), S_OK);
    framework.steps.clear();
    // Counts steps rather than turns, because a turn in which no time has passed logs nothing. Two
    // frames of four steps make eight.
    while (framework.steps.size() < 8)
        ASSERT_TRUE(framework.RunOnce());
    const std::vector<std::string> frame = {"FrameMove", "Render", "UpdateStats", "Present"};
    EXPECT_EQ(std::vector<std::string>(framework.steps.begin(), framework.steps.begin() + 4), frame);
    // Compares up to the end of the list, so an extra step after the second frame fails the test
    // too.
    EXPECT_EQ(std::vector<std::string>(framework.steps.begin() + 4, framework.steps.end()), frame);
}

TEST(Framework, NoFrameWhileNoTimePasses)
{
    RecordingFramework framework;
    framework.configure(false, false, 64, 64);
    ASSERT_EQ(framework.Create(), S_OK);
    // Freezes at the real counter's present value, so time does not jump backwards from what
    // Create has already read.
    frozenNow = platform::queryPerformanceCounter();
    platform::setCounterOverride(frozenCounter);
    framework.RunOnce(); // takes the time of the last real frame
    framework.steps.clear();
    framework.RunOnce();
    framework.RunOnce();
    EXPECT_TRUE(framework.steps.empty());
    // Moves the frozen clock on by 16 ms, the counter being in nanoseconds, which is enough for
    // exactly one frame of four steps.
    frozenNow += 16000000;
    framework.RunOnce();
    // The override is global to the process, so it has to go before other tests run.
    platform::setCounterOverride(nullptr);
    EXPECT_EQ(framework.steps.size(), 4u);
}

TEST(Framework, FailingFrameClosesTheWindow)
{
    RecordingFramework framework;
    framework.configure(false, false, 64, 64);
    ASSERT_EQ(framework.Create(), S_OK);
    framework.frameMoveResult = E_FAIL;
    // Run returns 0 even though the frame failed: the failure ends the loop by closing the window,
    // not through the exit code.
    EXPECT_EQ(framework.Run(), 0);
    EXPECT_EQ(framework.getWindow(), nullptr);
    EXPECT_EQ(framework.steps.back(), "OnClose");
}

TEST(Framework, LostDeviceIsResetBetweenInvalidateAndRestore)
{
    RecordingFramework framework;
    framework.configure(false, false, 64, 64);
    ASSERT_EQ(framework.Create(), S_OK);
    framework.getDevice()->simulateDeviceLoss();
    framework.steps.clear();
    for (int turn = 0; turn < 6; ++turn)
        framework.RunOnce();
    // The present that found the device lost, one turn still lost, then the
    // reset with its invalidate and restore, then normal frames.
    ASSERT_GE(framework.steps.size(), 6u);
    // Steps 0 to 3 are the frame whose present finds the loss. Invalidate follows directly at 4,
    // so the turn that is still lost logs nothing.
    EXPECT_EQ(framework.steps[3], "Present");
    EXPECT_EQ(framework.steps[4], "Invalidate");
    EXPECT_EQ(framework.steps[5], "Restore");
}

// A mode switch that lands on another device type gets a new device: the
// device objects, made once, are invalidated and restored on it.
TEST(Framework, ASwitchOntoAnotherDeviceTypeRestoresTheDeviceObjectsOnTheNewDevice)
{
    class CountingFramework : public RecordingFramework {
    public:
        using RecordingFramework::RecordingFramework;
        HRESULT InitDeviceObjects() override { return record("Init", S_OK); }
        HRESULT RestoreDeviceObjects() override
        {
            // Samples the flag while the restore is running, since that is when an override would
            // need to know whether its device is new.
            restoredOnNewDevice.push_back(deviceReplaced);
            return RecordingFramework::RestoreDeviceObjects();
        }
        D3DDEVTYPE deviceType() const { return settings.devType(); }
        std::vector<bool> restoredOnNewDevice;
    };
    FakeDirect3D* fake = FakeDirect3D::make();
    fake->modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}};
    fake->deviceTypes = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF};
    // HAL works only in full screen here, so a windowed start has to settle on REF and the toggle
    // has to change type.
    fake->fullscreenOnlyTypes = {D3DDEVTYPE_HAL};
    CountingFramework framework(fake);
    framework.configure(false, false, 320, 240);
    ASSERT_EQ(framework.Create(), S_OK);
    EXPECT_EQ(framework.deviceType(), D3DDEVTYPE_REF);
    EXPECT_EQ(framework.steps, std::vector<std::string>({"Init"}));
    framework.steps.clear();

    ASSERT_EQ(framework.ToggleFullscreen(), S_OK);
    EXPECT_EQ(framework.deviceType(), D3DDEVTYPE_HAL);
    EXPECT_EQ(fake->devicesCreated, 2);
    EXPECT_NE(framework.getDevice(), nullptr);
    // No second Init: the new device gets only the invalidate and restore pair.
    EXPECT_EQ(framework.steps, std::vector<std::string>({"Invalidate", "Restore"}));
    EXPECT_EQ(framework.restoredOnNewDevice, std::vector<bool>({true}));

    // Back, and a plain reset on the same type restores on the same device.
    framework.ChangeResolution(320, 240, false);
    EXPECT_EQ(framework.deviceType(), D3DDEVTYPE_REF);
    framework.ChangeResolution(400, 300, false);
    // One device each from Create, the toggle and the return to a window; the change to 400x300
    // stays on REF and reuses the third.
    EXPECT_EQ(fake->devicesCreated, 3);
    EXPECT_EQ(framework.steps, std::vector<std::string>({"Invalidate", "Restore", "Invalidate", "Restore", "Invalidate",
                                                         "Restore"}));
    EXPECT_EQ(framework.restoredOnNewDevice, std::vector<bool>({true, true, false}));
}

TEST(Framework, SizeChangeResetsTheDeviceOnceAtTheEndOfTheDrag)
{
    RecordingFramework framework;
    framework.configure(false, false, 64, 64);
    ASSERT_EQ(framework.Create(), S_OK);
    HWND window = framework.getWindow();
    // Resized before the list is cleared, so only the messages below are measured. They carry a
    // zero size, so the 100x80 expected later has to come from the window itself.
    platform::setWindowPos(window, 0, 0, 100, 80);
    framework.steps.clear();
    framework.MsgProc(window, WM_ENTERSIZEMOVE, 0, 0);
    framework.MsgProc(window, WM_SIZE, SIZE_RESTORED, 0);
    framework.MsgProc(window, WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_TRUE(framework.steps.empty());
    framework.MsgProc(window, WM_EXITSIZEMOVE, 0, 0);
    // Two size messages within one drag give a single reset.
    EXPECT_EQ(framework.steps, (std::vector<std::string>{"Invalidate", "Restore"}));
    EXPECT_EQ(framework.getPresentParams().BackBufferWidth, 100u);
    D3DSURFACE_DESC desc;
    // Asks the device as well, so the framework's parameters and the real back buffer are both
    // checked.
    framework.getDevice()->GetBackBufferDesc(desc);
    EXPECT_EQ(desc.Height, 80u);
    EXPECT_TRUE(framework.isActive());
}

TEST(Framework, MinimisingPausesAndRestoringResumes)
{
    RecordingFramework framework;
    framework.configure(false, false, 64, 64);
    ASSERT_EQ(framework.Create(), S_OK);
    HWND window = framework.getWindow();
    framework.MsgProc(window, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_FALSE(framework.isActive());
    // Maximising and restoring are separate ways out of the minimised state, and each must resume.
    framework.MsgProc(window, WM_SIZE, SIZE_MAXIMIZED, 0);
    EXPECT_TRUE(framework.isActive());
    framework.MsgProc(window, WM_SIZE, SIZE_MINIMIZED, 0);
    framework.MsgProc(window, WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_TRUE(framework.isActive());
}

TEST(Framework, OnlyTheFirstFatalErrorShowsABox)
{
    RecordingFramework framework;
    framework.configure(false, false, 64, 64);
    ASSERT_EQ(framework.Create(), S_OK);
    ::testing::internal::CaptureStderr();
    // The error code comes back unchanged, so a caller can show the message and return it in one
    // statement.
    EXPECT_EQ(framework.DisplayErrorMsg(CD3DFramework::D3DAPPERR_RESETFAILED, CD3DFramework::MSG_FATAL),
              CD3DFramework::D3DAPPERR_RESETFAILED);
    framework.DisplayErrorMsg(E_OUTOFMEMORY, CD3DFramework::MSG_FATAL);
    const std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Could not reset the Direct3D device.\n\nThis sample will now exit."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Not enough memory."), std::string::npos);
    // The fatal box closes the window.
    EXPECT_EQ(framework.getWindow(), nullptr);
}

TEST(Framework, NoCompatibleDeviceIsFatal)
{
    FakeDirect3D* fake = FakeDirect3D::make();
    // Leaves only a 16-bit depth format, below the required 24, so no device combination
    // qualifies.
    fake->depthFormats = {D3DFMT_D16};
    RecordingFramework framework(fake);
    framework.configure(false, false, 64, 64);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(framework.Create(), CD3DFramework::D3DAPPERR_NOCOMPATIBLEDEVICES);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Could not find any compatible Direct3D\ndevices."), std::string::npos);
}

} // namespace
