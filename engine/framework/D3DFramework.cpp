/*
 * Runs a Direct3D 9 application from device selection to shutdown. Create() enumerates devices,
 * makes the window, picks the settings and creates the device; Run() then repeats RunOnce(), which
 * handles one message or, when none waits, runs a frame. The flags deviceObjectsInited and
 * deviceObjectsRestored record which resource hooks have to be undone before the device is reset
 * or released. Pauses are counted, and the loop runs frames only while the count is zero. Mode
 * changes write to settings and `windowed` first, then go through switchDevice().
 */
#include "engine/framework/D3DFramework.h"

#include "engine/framework/FrameworkTimer.h"
#include "platform/Clock.h"
#include "platform/Direct3D9.h"
#include "platform/Direct3DDevice9.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

// The window procedure and the enumeration callback are static and carry no object pointer, so
// they reach the framework through this one.
CD3DFramework* CD3DFramework::instance = nullptr;
uint32_t CD3DFramework::pauseCount = 0;
bool CD3DFramework::fatalMessageShown = false;

namespace {

const char kWindowClass[] = "D3D Window";
constexpr UINT kSdkVersion = 32;

const char kNoDirect3DText[] =
    "Could not initialize Direct3D. You may\nwant to check that the latest version of\nDirectX is correctly installed on your\n"
    "system.  Also make sure that this program\nwas compiled with header files that match\nthe installed DirectX DLLs.";
const char kExitSuffix[] = "\n\nThis sample will now exit.";
const char kSwitchedToRefSuffix[] =
    "\n\nSwitching to the reference rasterizer,\na software device that implements the entire\nDirect3D feature set, but runs very slowly.";

std::string errorText(HRESULT code)
{
    switch (code) {
    case CD3DFramework::D3DAPPERR_NOCOMPATIBLEDEVICES:
        return "Could not find any compatible Direct3D\ndevices.";
    case CD3DFramework::D3DAPPERR_RESETFAILED:
        return "Could not reset the Direct3D device.";
    case CD3DFramework::D3DAPPERR_NULLREFDEVICE:
        return "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but your\ncomputer only has a "
               "reduced-functionality reference device\ninstalled.  Install the DirectX SDK to get the full\nreference device.\n";
    case E_OUTOFMEMORY:
        return "Not enough memory.";
    case D3DERR_OUTOFVIDEOMEMORY:
        return "Not enough video memory.";
    case D3DERR_DRIVERINTERNALERROR:
        return "A serious problem occured inside the display driver.";
    default:
        return "Generic application error. Enable\ndebug output for detailed information.";
    }
}

DWORD behaviourFlagsOf(VertexProcessing kind)
{
    switch (kind) {
    case SOFTWARE_VP:
        return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    case MIXED_VP:
        return D3DCREATE_MIXED_VERTEXPROCESSING;
    case HARDWARE_VP:
        return D3DCREATE_HARDWARE_VERTEXPROCESSING;
    case PURE_HARDWARE_VP:
        return D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
    default:
        return 0;
    }
}

// The list must hold at least one entry. Taking entry 0 makes the order of the enumeration's lists
// the order of preference.
template <typename T> const T& firstOf(const CEnumArray& list)
{
    return list.at<T>(0);
}

} // namespace

CD3DFramework::CD3DFramework()
{
    instance = this;
    // One framework lives in a process; a new one starts its pause count and
    // its fatal-message flag afresh.
    pauseCount = 0;
    fatalMessageShown = false;
    // Brings the count to 1, which keeps the loop from running frames until Create() succeeds and
    // releases this pause.
    Pause(true);
    clipCursorWhenFullscreen = true;
}

CD3DFramework::~CD3DFramework()
{
    if (device)
        device->Release();
    if (d3d)
        d3d->Release();
    // Closing the window normally has destroyed it already and cleared the handle, so it is
    // checked before being destroyed here.
    if (platform::isWindow(window))
        platform::destroyWindow(window);
    // A framework constructed later may have taken over the pointer; it must not be cleared for
    // that one.
    if (instance == this)
        instance = nullptr;
}

LRESULT CD3DFramework::staticMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return instance ? instance->MsgProc(window, message, wParam, lParam) : platform::defWindowProc(window, message, wParam, lParam);
}

// Turns the enumeration's vertex processing kind into creation flags before asking
// ConfirmDevice(). Without a framework the combination is refused.
bool CD3DFramework::confirmDeviceCallback(const D3DCAPS9& caps, VertexProcessing vertexProcessing, D3DFORMAT adapterFormat,
                                          D3DFORMAT backBufferFormat)
{
    return instance && SUCCEEDED(instance->ConfirmDevice(caps, behaviourFlagsOf(vertexProcessing), adapterFormat, backBufferFormat));
}

HRESULT CD3DFramework::ConfirmDevice(const D3DCAPS9&, DWORD, D3DFORMAT, D3DFORMAT)
{
    return S_OK;
}

platform::Direct3D9* CD3DFramework::createDirect3D()
{
    return platform::Direct3D9::create(kSdkVersion);
}

// Undoes the set-up in reverse: invalidate, delete, then release, because the hooks may still need
// the device. Each flag is cleared before its hook runs, so a nested call would not run that hook
// twice.
void CD3DFramework::ReleaseDevice()
{
    if (!device)
        return;
    if (deviceObjectsRestored) {
        deviceObjectsRestored = false;
        InvalidateDeviceObjects();
    }
    if (deviceObjectsInited) {
        deviceObjectsInited = false;
        DeleteDeviceObjects();
    }
    device->Release();
    device = nullptr;
}

// Releases Direct3D before showing the message: a fatal message sends WM_CLOSE, and handleClose()
// would otherwise find d3d still set and release it as well. Either way the caller gets its own
// result code back.
HRESULT CD3DFramework::failCreate(HRESULT result, bool withMessage)
{
    if (d3d) {
        d3d->Release();
        d3d = nullptr;
    }
    return withMessage ? DisplayErrorMsg(result, MSG_FATAL) : result;
}

HRESULT CD3DFramework::Create()
{
    d3d = createDirect3D();
    if (!d3d) {
        if (!fatalMessageShown) {
            fatalMessageShown = true;
            platform::messageBox(nullptr, std::string(kNoDirect3DText) + kExitSuffix, windowTitle, MB_ICONERROR);
            if (window)
                platform::sendMessage(window, WM_CLOSE, 0, 0);
        }
        return D3DAPPERR_NODIRECT3D;
    }
    enumeration.d3d = d3d;
    // Must be set before Enumerate(), which uses it to ask whether a device combination is
    // acceptable.
    enumeration.confirmDevice = confirmDeviceCallback;
    HRESULT result = enumeration.Enumerate();
    if (FAILED(result))
        return failCreate(result, true);

    // A window set before Create() is kept, and so is a focus window. The style and rectangles are
    // read back below, so both kinds of window are treated alike from there on.
    if (!window)
        createMainWindow();
    if (!window)
        return failCreate(E_FAIL, true);
    if (!focusWindow)
        focusWindow = window;
    windowStyle = platform::getWindowStyle(window);
    // Has to come before ChooseInitialSettings(), which copies the client size into the windowed
    // settings.
    readWindowRects();

    result = ChooseInitialSettings();
    if (FAILED(result))
        return failCreate(result, true);
    frameworkTimer(TIMER_START);
    result = OneTimeSceneInit();
    if (FAILED(result))
        return failCreate(result, true);
    result = InitializeDevice();
    if (FAILED(result))
        return failCreate(result, false);
    // Releases the pause taken in the constructor. The failure returns above skip this, so the
    // framework stays paused after them.
    Pause(false);
    return S_OK;
}

void CD3DFramework::createMainWindow()
{
    platform::registerWindowClass(kWindowClass, staticMsgProc);
    windowStyle = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    // The creation size is meant for the client area, so the outer window is enlarged by its
    // borders and caption.
    const RECT frame = platform::adjustWindowRect({0, 0, int32_t(creationWidth), int32_t(creationHeight)}, windowStyle);
    window = platform::createWindow(kWindowClass, windowTitle, windowStyle, frame.width(), frame.height());
}

void CD3DFramework::readWindowRects()
{
    platform::getWindowRect(window, windowBounds);
    platform::getClientRect(window, clientRect);
}

HRESULT CD3DFramework::ChooseInitialSettings()
{
    // Each successful search sets settings.isWindowed to its own mode. Searching windowed last
    // makes that the default when both succeed; startFullscreen then turns it back. If fullscreen
    // is asked for but only a windowed mode exists, the program starts in a window.
    const bool fullOk = FindBestFullscreenMode(false, false);
    const bool winOk = FindBestWindowedMode(false, false);
    if (startFullscreen && fullOk)
        settings.isWindowed = false;
    if (!winOk && fullOk)
        settings.isWindowed = false;
    if (!fullOk && !winOk)
        return D3DAPPERR_NOCOMPATIBLEDEVICES;
    return S_OK;
}

// Searches for a combination in the desktop's format, since a window shares the desktop's display
// mode. On success it fills settings.windowed and selects windowed mode; on failure the settings
// stay untouched. createDevice() uses requireREF to find its software fallback.
bool CD3DFramework::FindBestWindowedMode(bool requireHAL, bool requireREF)
{
    D3DDISPLAYMODE desktop;
    d3d->GetAdapterDisplayMode(0, desktop);
    AdapterInfo* bestAdapter = nullptr;
    DeviceInfo* bestDevice = nullptr;
    DeviceFormatCombo* bestCombo = nullptr;

    for (uint32_t a = 0; a < enumeration.adapterInfos->count(); ++a) {
        auto& adapter = enumeration.adapterInfos->at<AdapterInfo>(a);
        for (uint32_t d = 0; d < adapter.deviceInfos.count(); ++d) {
            auto& deviceInfo = adapter.deviceInfos.at<DeviceInfo>(d);
            if ((requireHAL && deviceInfo.devType != D3DDEVTYPE_HAL) || (requireREF && deviceInfo.devType != D3DDEVTYPE_REF))
                continue;
            for (uint32_t c = 0; c < deviceInfo.deviceCombos.count(); ++c) {
                auto& combo = deviceInfo.deviceCombos.at<DeviceFormatCombo>(c);
                if (!combo.isWindowed || combo.adapterFormat != desktop.Format)
                    continue;
                const bool isHal = combo.devType == D3DDEVTYPE_HAL;
                const bool formatsMatch = combo.backBufferFormat == combo.adapterFormat;
                // For example, a reference device found first is replaced by the first hardware
                // one. A later hardware combination replaces that only if its back buffer format
                // equals the adapter format, and such a match ends the search.
                if (!bestCombo || (bestCombo->devType != D3DDEVTYPE_HAL && isHal) || (isHal && formatsMatch)) {
                    bestAdapter = &adapter;
                    bestDevice = &deviceInfo;
                    bestCombo = &combo;
                    if (isHal && formatsMatch)
                        goto found;
                }
            }
        }
    }
found:
    if (!bestCombo)
        return false;
    auto& choice = settings.windowed;
    choice.adapterInfo = bestAdapter;
    choice.deviceInfo = bestDevice;
    choice.deviceCombo = bestCombo;
    choice.displayMode = desktop;
    settings.windowedWidth = clientRect.width();
    settings.windowedHeight = clientRect.height();
    if (enumeration.appUsesDepthBuffer)
        choice.depthStencilFormat = firstOf<D3DFORMAT>(bestCombo->depthStencilFormats);
    choice.multisampleType = firstOf<D3DMULTISAMPLE_TYPE>(bestCombo->multisampleTypes);
    choice.multisampleQuality = 0;
    choice.vertexProcessing = firstOf<VertexProcessing>(bestCombo->vertexProcessingKinds);
    settings.windowedPresentInterval = firstOf<uint32_t>(bestCombo->presentIntervals);
    settings.isWindowed = true;
    return true;
}

// Finds a device combination first and a display mode for it second. As in the windowed search,
// the settings are written only after a combination was found.
bool CD3DFramework::FindBestFullscreenMode(bool requireHAL, bool requireREF)
{
    AdapterInfo* bestAdapter = nullptr;
    DeviceInfo* bestDevice = nullptr;
    DeviceFormatCombo* bestCombo = nullptr;
    D3DDISPLAYMODE bestDesktop;

    for (uint32_t a = 0; a < enumeration.adapterInfos->count(); ++a) {
        auto& adapter = enumeration.adapterInfos->at<AdapterInfo>(a);
        D3DDISPLAYMODE desktop;
        d3d->GetAdapterDisplayMode(adapter.adapterOrdinal, desktop);
        for (uint32_t d = 0; d < adapter.deviceInfos.count(); ++d) {
            auto& deviceInfo = adapter.deviceInfos.at<DeviceInfo>(d);
            if ((requireHAL && deviceInfo.devType != D3DDEVTYPE_HAL) || (requireREF && deviceInfo.devType != D3DDEVTYPE_REF))
                continue;
            for (uint32_t c = 0; c < deviceInfo.deviceCombos.count(); ++c) {
                auto& combo = deviceInfo.deviceCombos.at<DeviceFormatCombo>(c);
                if (combo.isWindowed)
                    continue;
                const bool matchesBB = combo.backBufferFormat == combo.adapterFormat;
                const bool matchesDesktop = combo.adapterFormat == desktop.Format;
                const bool isHal = combo.devType == D3DDEVTYPE_HAL;
                // Ranks hardware over other devices, then the desktop's format over other formats.
                // With a 32-bit X8R8G8B8 desktop, a hardware R5G6B5 combination taken first gives
                // way to X8R8G8B8 with an A8R8G8B8 back buffer, and that one to X8R8G8B8 for both,
                // which ends the search.
                const bool take = !bestCombo || (bestCombo->devType != D3DDEVTYPE_HAL && deviceInfo.devType == D3DDEVTYPE_HAL) ||
                                  (isHal && bestCombo->adapterFormat != bestDesktop.Format && matchesDesktop) ||
                                  (isHal && matchesDesktop && matchesBB);
                if (!take)
                    continue;
                bestAdapter = &adapter;
                bestDevice = &deviceInfo;
                bestCombo = &combo;
                // Kept together with the combination, because adapters can have different desktop
                // modes and the mode search below compares with the chosen adapter's.
                bestDesktop = desktop;
                if (isHal && matchesDesktop && matchesBB)
                    goto found;
            }
        }
    }
found:
    if (!bestCombo)
        return false;

    // The first exact desktop match, else the last mode of the desktop's width,
    // else the first mode of the right format.
    D3DDISPLAYMODE bestMode;
    bool haveMode = false;
    for (uint32_t m = 0; m < bestAdapter->displayModes.count(); ++m) {
        const auto& mode = bestAdapter->displayModes.at<D3DDISPLAYMODE>(m);
        if (mode.Format != bestCombo->adapterFormat)
            continue;
        if (mode.Width == bestDesktop.Width && mode.Height == bestDesktop.Height && mode.RefreshRate == bestDesktop.RefreshRate) {
            bestMode = mode;
            haveMode = true;
            break;
        }
        // Traced for a 1280x1024 desktop at 60 Hz: 640x480 is held as the first mode, 1280x720
        // replaces it by width, and 1280x1024 at 75 Hz replaces that. If 1280x1024 at 60 Hz
        // follows, the exact match above takes it and stops.
        if (mode.Width == bestDesktop.Width || !haveMode) {
            bestMode = mode;
            haveMode = true;
        }
    }
    auto& choice = settings.fullscreen;
    choice.adapterInfo = bestAdapter;
    choice.deviceInfo = bestDevice;
    choice.deviceCombo = bestCombo;
    choice.displayMode = bestMode;
    if (enumeration.appUsesDepthBuffer)
        choice.depthStencilFormat = firstOf<D3DFORMAT>(bestCombo->depthStencilFormats);
    choice.multisampleType = firstOf<D3DMULTISAMPLE_TYPE>(bestCombo->multisampleTypes);
    choice.multisampleQuality = 0;
    choice.vertexProcessing = firstOf<VertexProcessing>(bestCombo->vertexProcessingKinds);
    settings.isWindowed = false;
    return true;
}

// Rebuilds the parameters from defaults, so nothing of the previous mode survives.
// settings.isWindowed and `windowed` must agree beforehand: the first picks the mode's settings
// and the Windowed flag, the second the buffer size.
void CD3DFramework::BuildPresentParams()
{
    const auto& choice = settings.current();
    presentParams = D3DPRESENT_PARAMETERS();
    presentParams.Windowed = settings.isWindowed;
    presentParams.BackBufferCount = 1;
    presentParams.MultiSampleType = choice.multisampleType;
    presentParams.MultiSampleQuality = choice.multisampleQuality;
    // With this swap effect the back buffer's content is undefined after presenting, so a frame
    // cannot build on the one before.
    presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParams.EnableAutoDepthStencil = enumeration.appUsesDepthBuffer;
    presentParams.hDeviceWindow = window;
    if (enumeration.appUsesDepthBuffer) {
        presentParams.Flags = D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
        presentParams.AutoDepthStencilFormat = choice.depthStencilFormat;
    }
    presentParams.BackBufferFormat = choice.deviceCombo->backBufferFormat;
    // A window's buffer follows its client area, and Direct3D demands a refresh rate of 0 there.
    // Fullscreen takes the requested size, but the refresh rate of the chosen display mode.
    if (windowed) {
        presentParams.BackBufferWidth = UINT(clientRect.width());
        presentParams.BackBufferHeight = UINT(clientRect.height());
        presentParams.FullScreen_RefreshRateInHz = 0;
    } else {
        presentParams.BackBufferWidth = creationWidth;
        presentParams.BackBufferHeight = creationHeight;
        presentParams.FullScreen_RefreshRateInHz = choice.displayMode.RefreshRate;
    }
    presentParams.PresentationInterval = settings.vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
}

void CD3DFramework::showWindowAt(const RECT& bounds)
{
    platform::setWindowPos(window, bounds.left, bounds.top, bounds.width(), bounds.height());
    platform::showWindow(window);
}

// Runs after each successful creation or reset, so the cursor is confined on entering fullscreen
// and set free again on returning to a window.
void CD3DFramework::applyCursorClip()
{
    if (clipCursorWhenFullscreen)
        platform::clipCursor(window, !windowed);
}

HRESULT CD3DFramework::InitializeDevice()
{
    HRESULT result = createDevice();
    if (FAILED(result))
        return result;
    // RestoreDeviceObjects() is not called on this path although both flags are set below, so
    // InitDeviceObjects() is relied on to leave the objects ready for drawing as well.
    result = InitDeviceObjects();
    if (FAILED(result)) {
        DeleteDeviceObjects();
        return result;
    }
    deviceObjectsInited = true;
    deviceObjectsRestored = true;
    return S_OK;
}

// Creates the device for the current settings without touching the device objects, which lets
// switchDevice() use it to replace a device. The order matters: `windowed` is copied first because
// the window style and the present parameters depend on it.
HRESULT CD3DFramework::createDevice()
{
    windowed = settings.isWindowed;
    AdjustWindowForMode();
    BuildPresentParams();
    if (settings.current().deviceInfo->caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE)
        DisplayErrorMsg(D3DAPPERR_NULLREFDEVICE, MSG_WARNING);
    const DWORD behaviour = behaviourFlagsOf(settings.current().vertexProcessing);
    presentParams.PresentationInterval = settings.vsync ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;

    HRESULT result = d3d->CreateDevice(settings.adapterOrdinal(), settings.devType(), focusWindow, behaviour, presentParams, &device);
    if (FAILED(result)) {
        // A failed hardware device is retried on a windowed reference device. The search has then
        // changed the settings to the reference type, so a second failure does not pass this test
        // and the recursion ends after one step.
        if (settings.devType() == D3DDEVTYPE_HAL && FindBestWindowedMode(false, true)) {
            windowed = true;
            AdjustWindowForMode();
            showWindowAt(windowBounds);
            DisplayErrorMsg(result, MSG_SWITCHED_TO_REF);
            return createDevice();
        }
        return result;
    }
    if (windowed)
        showWindowAt(windowBounds);
    device->GetDeviceCaps(caps);
    createFlags = behaviour;
    device->GetBackBufferDesc(backBufferDesc);
    applyCursorClip();
    return S_OK;
}

HRESULT CD3DFramework::ResetDevice()
{
    // Direct3D refuses to reset a device while resources in default memory still exist, so they
    // are dropped first. The flag stays false if anything below fails, which keeps WM_PAINT from
    // drawing and a later attempt from invalidating twice.
    if (deviceObjectsRestored) {
        deviceObjectsRestored = false;
        InvalidateDeviceObjects();
    }
    HRESULT result = device->Reset(presentParams);
    if (FAILED(result))
        return result;
    device->GetBackBufferDesc(backBufferDesc);
    applyCursorClip();
    result = RestoreDeviceObjects();
    if (FAILED(result)) {
        // A restore that failed midway may have made some of the objects; this drops them again.
        InvalidateDeviceObjects();
        return result;
    }
    deviceObjectsRestored = true;
    if (!frameMoving) {
        // Draw one paused frame.
        singleStep = true;
        frameworkTimer(TIMER_START);
        frameworkTimer(TIMER_STOP);
    }
    return S_OK;
}

HRESULT CD3DFramework::Render3DEnvironment()
{
    if (deviceLost) {
        HRESULT result = device->TestCooperativeLevel();
        // The device cannot be reset yet. Reporting success keeps RunOnce() from closing the
        // window while it waits.
        if (result == D3DERR_DEVICELOST)
            return S_OK;
        if (result == D3DERR_DEVICENOTRESET) {
            // The desktop's format may have changed while the device was lost, and the windowed
            // back buffer has to follow it.
            if (windowed) {
                d3d->GetAdapterDisplayMode(settings.adapterOrdinal(), settings.windowed.displayMode);
                presentParams.BackBufferFormat = settings.windowed.displayMode.Format;
            }
            return ResetDevice();
        }
        if (FAILED(result))
            return result;
        // A successful reset returns above with deviceLost still set. The next call finds the
        // device usable, arrives here and resumes drawing.
        deviceLost = false;
    }
    const float appTime = frameworkTimer(TIMER_GET_APP_TIME);
    const float elapsed = frameworkTimer(TIMER_GET_ELAPSED_TIME);
    // No time has passed since the last frame, so a moving scene would not change; the frame is
    // skipped without counting it.
    if (elapsed == 0.0f && frameMoving)
        return S_OK;
    // With frameMoving off the scene is still drawn but not advanced, except for one move when
    // singleStep is set. A failed move leaves singleStep set.
    if (frameMoving || singleStep) {
        time = appTime;
        elapsedTime = elapsed;
        const HRESULT result = FrameMove();
        if (FAILED(result))
            return result;
        singleStep = false;
    }
    // Counted before the drawing test, so frames that are only moved count too.
    ++framesRun;
    if (!drawsFrames)
        return S_OK;
    const HRESULT result = Render();
    if (FAILED(result))
        return result;
    UpdateStats();
    Present();
    return S_OK;
}

// Only notes the loss of the device; recovery is left to the next Render3DEnvironment().
void CD3DFramework::Present()
{
    if (device && device->Present() == D3DERR_DEVICELOST)
        deviceLost = true;
}

bool CD3DFramework::RunOnce()
{
    // An active program only peeks, so idle time goes to frames; a paused one blocks until a
    // message comes. Fetching WM_QUIT makes getMessage() report false, hence the extra test that
    // counts it as a message.
    const bool gotMessage = active ? platform::peekMessage(lastMessage, true) : platform::getMessage(lastMessage) ||
                                                                                    lastMessage.message == WM_QUIT;
    if (lastMessage.message == WM_QUIT && gotMessage) {
        quitCode = int(lastMessage.wParam);
        return false;
    }
    if (gotMessage) {
        platform::dispatchMessage(lastMessage);
        return true;
    }
    // Limits the attempts to recover a lost device to about ten per second.
    if (deviceLost)
        platform::sleepMilliseconds(100);
    // A failed frame ends the program by the normal route: WM_CLOSE leads to handleClose(), which
    // posts the quit message that stops Run().
    if (active && FAILED(Render3DEnvironment()))
        platform::sendMessage(window, WM_CLOSE, 0, 0);
    return true;
}

int CD3DFramework::Run()
{
    lastMessage = MSG();
    platform::peekMessage(lastMessage, false);
    while (RunOnce()) {
    }
    return quitCode;
}

void CD3DFramework::UpdateStats()
{
    ++frameCount;
    const float now = frameworkTimer(TIMER_GET_ABSOLUTE_TIME);
    // The rate is an average over slightly more than a second, not a single frame's value: 120
    // frames in 1.5 seconds give 80.
    if (now - lastStatsTime > 1.0f) {
        fps = float(frameCount) / (now - lastStatsTime);
        frameCount = 0;
        lastStatsTime = now;
    }
}

// Pauses nest, so calls must pair up. Opening a menu and then minimising gives a count of 2, and
// restoring the window brings it to 1, still paused. The timer is stopped on the step from 0 to 1
// and started at 0; it is left alone while frameMoving is off.
void CD3DFramework::Pause(bool pause)
{
    if (pause)
        ++pauseCount;
    else if (pauseCount > 0)
        --pauseCount;
    active = pauseCount == 0;
    if (pause && pauseCount == 1 && frameMoving)
        frameworkTimer(TIMER_STOP);
    if (pauseCount == 0 && frameMoving)
        frameworkTimer(TIMER_START);
}

// Reads `windowed`, which must be updated first. Fullscreen uses a bare popup style; going back to
// a window restores the remembered windowStyle.
HRESULT CD3DFramework::AdjustWindowForMode()
{
    platform::setWindowStyle(window, windowed ? windowStyle : WS_POPUP | WS_SYSMENU | WS_VISIBLE);
    return S_OK;
}

// Resets the device when the client size really changed. A window that was only moved gets its
// stored rectangles refreshed and nothing more. The new size goes into presentParams before the
// reset that reads it.
HRESULT CD3DFramework::HandlePossibleSizeChange()
{
    if (ignoreSizeChange)
        return S_OK;
    const RECT oldClient = clientRect;
    readWindowRects();
    if (oldClient.width() == clientRect.width() && oldClient.height() == clientRect.height())
        return S_OK;
    Pause(true);
    presentParams.BackBufferWidth = UINT(clientRect.width());
    presentParams.BackBufferHeight = UINT(clientRect.height());
    if (device) {
        const HRESULT result = ResetDevice();
        if (FAILED(result)) {
            DisplayErrorMsg(resetFailureCode(result), MSG_FATAL);
            Pause(false);
            return result;
        }
    }
    Pause(false);
    return S_OK;
}

// Running out of video memory keeps its own code because errorText() has a specific message for
// it; other failures become the general reset error.
HRESULT CD3DFramework::resetFailureCode(HRESULT result)
{
    return result == D3DERR_OUTOFVIDEOMEMORY ? result : D3DAPPERR_RESETFAILED;
}

// Re-creates the device when the new mode lives on another adapter or device
// type; otherwise resets it. The old device is released first, so that no
// device is left behind. The device objects were made once, on the first
// device: they are invalidated with the old device and restored on the new
// one (with deviceReplaced set), never made a second time.
HRESULT CD3DFramework::switchDevice(uint32_t previousAdapter, D3DDEVTYPE previousType)
{
    if (settings.adapterOrdinal() == previousAdapter && settings.devType() == previousType) {
        BuildPresentParams();
        return ResetDevice();
    }
    // No device objects exist that could be carried over, so the new device goes through the full
    // first-time initialisation.
    if (!deviceObjectsInited) {
        ReleaseDevice();
        return InitializeDevice();
    }
    if (deviceObjectsRestored) {
        deviceObjectsRestored = false;
        InvalidateDeviceObjects();
    }
    // Released directly rather than through ReleaseDevice(), which would also delete the device
    // objects that are to be restored on the new device.
    device->Release();
    device = nullptr;
    HRESULT result = createDevice();
    if (FAILED(result))
        return result;
    // Set only during this hook, so that it can tell a new device from one that was merely reset.
    deviceReplaced = true;
    result = RestoreDeviceObjects();
    deviceReplaced = false;
    if (FAILED(result)) {
        InvalidateDeviceObjects();
        return result;
    }
    deviceObjectsRestored = true;
    return S_OK;
}

HRESULT CD3DFramework::ToggleFullscreen()
{
    // Read before the mode flips, because the windowed and fullscreen settings may name different
    // adapters or device types.
    const uint32_t previousAdapter = settings.adapterOrdinal();
    const D3DDEVTYPE previousType = settings.devType();
    Pause(true);
    // Changing the style and size of the window can send size messages, and their handler would
    // reset the device in the middle of the switch.
    ignoreSizeChange = true;
    windowed = !windowed;
    settings.isWindowed = windowed;
    AdjustWindowForMode();
    const HRESULT result = switchDevice(previousAdapter, previousType);
    if (FAILED(result)) {
        const HRESULT code = resetFailureCode(result);
        ignoreSizeChange = false;
        // The move to fullscreen failed, so the window is brought back before the message is
        // shown.
        if (!windowed) {
            windowed = settings.isWindowed = true;
            AdjustWindowForMode();
            showWindowAt(windowBounds);
        }
        return DisplayErrorMsg(code, MSG_FATAL);
    }
    ignoreSizeChange = false;
    if (windowed)
        showWindowAt(windowBounds);
    Pause(false);
    return S_OK;
}

void CD3DFramework::ChangeResolution(uint32_t width, uint32_t height, bool fullscreen)
{
    // Stored first because BuildPresentParams() takes the fullscreen buffer size from these
    // fields. Without a device, the new size and mode are recorded but no device is reset or
    // created.
    creationWidth = width;
    creationHeight = height;
    const uint32_t previousAdapter = settings.adapterOrdinal();
    const D3DDEVTYPE previousType = settings.devType();
    Pause(true);
    // The two flags are opposites, so equal values mean the wanted mode differs from the current
    // one: fullscreen true while windowed is true asks to leave the window.
    if (fullscreen == windowed) {
        windowed = settings.isWindowed = !windowed;
        AdjustWindowForMode();
    }
    if (windowed) {
        // The requested size is the client area's. The outer rectangle grows by the frame while
        // the top left corner stays where it was.
        const RECT frame = platform::adjustWindowRect({0, 0, int32_t(width), int32_t(height)}, windowStyle);
        AdjustWindowForMode();
        showWindowAt({windowBounds.left, windowBounds.top, windowBounds.left + frame.width(), windowBounds.top + frame.height()});
        // The system may not grant the size asked for, so the back buffer takes the client size
        // actually reached.
        readWindowRects();
        presentParams.BackBufferWidth = UINT(clientRect.width());
        presentParams.BackBufferHeight = UINT(clientRect.height());
    } else {
        presentParams.BackBufferWidth = width;
        presentParams.BackBufferHeight = height;
    }
    if (device) {
        const HRESULT result = switchDevice(previousAdapter, previousType);
        if (FAILED(result))
            DisplayErrorMsg(resetFailureCode(result), MSG_FATAL);
    }
    Pause(false);
}

// Being minimised holds one pause, and the minimised flag makes sure that maximising or restoring
// releases it only when it was taken.
HRESULT CD3DFramework::handleSizeMessage(WPARAM kind)
{
    if (kind == SIZE_MINIMIZED) {
        if (clipCursorWhenFullscreen && !windowed)
            platform::clipCursor(window, false);
        Pause(true);
        minimized = true;
        maximized = false;
    } else if (kind == SIZE_MAXIMIZED) {
        if (minimized)
            Pause(false);
        minimized = false;
        maximized = true;
        HandlePossibleSizeChange();
    } else if (kind == SIZE_RESTORED) {
        // A restore with neither flag set changes nothing here. This happens while a border is
        // dragged; WM_EXITSIZEMOVE then handles the final size once instead of resetting the
        // device at each step.
        if (maximized) {
            maximized = false;
            HandlePossibleSizeChange();
        } else if (minimized) {
            Pause(false);
            minimized = false;
            HandlePossibleSizeChange();
        }
    }
    return S_OK;
}

// OnClose() runs while the device still exists, FinalCleanup() after the device and Direct3D are
// gone. The quit message carries 0, which Run() returns as its exit code.
void CD3DFramework::handleClose()
{
    OnClose();
    if (device) {
        if (device->Release() > 0)
            device->Reset(presentParams);
        device = nullptr;
    }
    if (d3d) {
        d3d->Release();
        d3d = nullptr;
    }
    FinalCleanup();
    platform::destroyWindow(window);
    platform::postQuitMessage(0);
    // Code that reports an error later tests this handle before sending WM_CLOSE, so clearing it
    // prevents a second close.
    window = nullptr;
}

// Cases that break still get the system's default handling below; those that return replace it.
LRESULT CD3DFramework::MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        // While paused the frame loop does not draw, so an uncovered window is repainted here.
        // Both object flags are required because drawing needs the restored resources.
        if (device && !active && windowed && deviceObjectsInited && deviceObjectsRestored) {
            Render();
            device->Present();
        }
        break;
    case WM_ENTERSIZEMOVE:
    case WM_ENTERMENULOOP:
        Pause(true);
        break;
    case WM_EXITMENULOOP:
        Pause(false);
        break;
    case WM_EXITSIZEMOVE:
        Pause(false);
        HandlePossibleSizeChange();
        break;
    case WM_SIZE:
        // Taken only in windowed mode, so the popup style of fullscreen does not overwrite the
        // style to go back to.
        if (windowed)
            windowStyle = platform::getWindowStyle(hwnd);
        handleSizeMessage(wParam);
        break;
    case WM_SETCURSOR:
        // Claims the message as handled, which stops the default procedure from putting the window
        // class's cursor over a fullscreen picture.
        if (active && !windowed)
            return 1;
        break;
    case WM_MOUSEMOVE:
        // The halves of lParam are signed: 0xFFFF means -1, as can occur left of the main monitor,
        // not 65535.
        if (active && device)
            device->SetCursorPosition(int16_t(LOWORD(uintptr_t(lParam))), int16_t(HIWORD(uintptr_t(lParam))), 0);
        break;
    case WM_NCHITTEST:
        // In fullscreen the whole window counts as client area, so no border or caption can be
        // grabbed.
        if (!windowed)
            return HTCLIENT;
        break;
    case WM_POWERBROADCAST:
        if (wParam == PBT_APMQUERYSUSPEND || wParam == PBT_APMRESUMESUSPEND)
            return 1;
        break;
    case WM_SYSCOMMAND:
        // Swallows the commands that would move, resize or maximise a fullscreen window, open its
        // menu by key or switch the monitor to power saving.
        if (!windowed && (wParam == SC_MOVE || wParam == SC_SIZE || wParam == SC_MAXIMIZE || wParam == SC_KEYMENU ||
                          wParam == SC_MONITORPOWER))
            return 1;
        break;
    case WM_CLOSE:
        handleClose();
        // The window is destroyed already, so the default handling, which would destroy it, is
        // skipped.
        return 0;
    default:
        break;
    }
    return platform::defWindowProc(hwnd, message, wParam, lParam);
}

// Returns the code it was given, so callers can report and return in one statement. Once a fatal
// message has been shown, later errors are passed on without a box.
HRESULT CD3DFramework::DisplayErrorMsg(HRESULT code, int kind)
{
    if (fatalMessageShown)
        return code;
    std::string text = errorText(code);
    // An internal driver error is fatal even when reported as a warning or as a switch to the
    // reference device.
    if (kind == MSG_FATAL || code == D3DERR_DRIVERINTERNALERROR) {
        // Set before the box opens, because messages are still dispatched while it is up and a
        // further error would otherwise open another.
        fatalMessageShown = true;
        platform::messageBox(nullptr, text + kExitSuffix, windowTitle, MB_ICONERROR);
        if (window)
            platform::sendMessage(window, WM_CLOSE, 0, 0);
    } else {
        if (kind == MSG_SWITCHED_TO_REF)
            text += kSwitchedToRefSuffix;
        platform::messageBox(nullptr, text, windowTitle, MB_ICONWARNING);
    }
    return code;
}
