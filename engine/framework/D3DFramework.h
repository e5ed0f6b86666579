#pragma once
#include <string>

#include "engine/framework/DeviceEnumeration.h"
#include "platform/Direct3DTypes.h"

namespace platform {
class Direct3D9;
class Direct3DDevice9;
} // namespace platform

// The chosen device configuration: one choice for windowed and one for full
// screen; the "current" accessors follow isWindowed.
struct DeviceSettings {
    struct Choice {
        AdapterInfo* adapterInfo = nullptr;
        DeviceInfo* deviceInfo = nullptr;
        DeviceFormatCombo* deviceCombo = nullptr;
        D3DDISPLAYMODE displayMode;
        D3DFORMAT depthStencilFormat = D3DFMT_UNKNOWN;
        D3DMULTISAMPLE_TYPE multisampleType = D3DMULTISAMPLE_NONE;
        uint32_t multisampleQuality = 0;
        VertexProcessing vertexProcessing = SOFTWARE_VP;
    };

    uint32_t windowedPresentInterval = 0;
    uint32_t fullscreenPresentInterval = 0;
    bool vsync = false;
    bool isWindowed = true;
    Choice windowed;
    int32_t windowedWidth = 0;
    int32_t windowedHeight = 0;
    Choice fullscreen;

    Choice& current() { return isWindowed ? windowed : fullscreen; }
    const Choice& current() const { return isWindowed ? windowed : fullscreen; }
    uint32_t adapterOrdinal() const { return current().deviceCombo->adapterOrdinal; }
    D3DDEVTYPE devType() const { return current().deviceCombo->devType; }
    uint32_t presentInterval() const { return isWindowed ? windowedPresentInterval : fullscreenPresentInterval; }
};

// The window and device framework under the game application. It owns the
// main window, the graphics object and device, chooses adapter, mode and
// formats, runs the message loop and the frame timing, and turns window
// events (sizing, minimising, mode switches, a lost device) into calls of its
// virtual operations, which the application overrides.
//
// Device objects are created once by InitDeviceObjects (no restore right
// after creation), invalidated and restored around every device reset or
// replacement, and never deleted by the framework at close: OnClose runs
// first and the application takes its own objects down there.
class CD3DFramework {
public:
    CD3DFramework();
    virtual ~CD3DFramework();
    CD3DFramework(const CD3DFramework&) = delete;
    CD3DFramework& operator=(const CD3DFramework&) = delete;

    virtual void ReleaseDevice();
    virtual void OnClose() {}
    virtual HRESULT AdjustWindowForMode();
    virtual void UpdateStats();
    virtual HRESULT ConfirmDevice(const D3DCAPS9& caps, DWORD behaviour, D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat);
    virtual HRESULT OneTimeSceneInit() { return S_OK; }
    virtual HRESULT InitDeviceObjects() { return S_OK; }
    virtual HRESULT RestoreDeviceObjects() { return S_OK; }
    virtual HRESULT FrameMove() { return S_OK; }
    virtual HRESULT Render() { return S_OK; }
    virtual HRESULT InvalidateDeviceObjects() { return S_OK; }
    virtual HRESULT DeleteDeviceObjects() { return S_OK; }
    virtual HRESULT FinalCleanup() { return S_OK; }
    virtual HRESULT Create();
    virtual int Run();
    virtual LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    virtual void Pause(bool pause);
    virtual void Present();

    HRESULT Render3DEnvironment();
    // One turn of the message loop: handles one waiting message or, when none
    // waits, draws one frame. False once the quit message has been taken.
    bool RunOnce();
    HRESULT ToggleFullscreen();
    void ChangeResolution(uint32_t width, uint32_t height, bool fullscreen);
    HRESULT DisplayErrorMsg(HRESULT code, int kind);

    bool isWindowedMode() const { return windowed; }
    bool isActive() const { return active; }
    // Whether a frame is drawn and presented after the world moves (on unless
    // set): a run that looks at no picture may move the world alone, which
    // then goes exactly as it would have drawn.
    void setDrawsFrames(bool on) { drawsFrames = on; }
    // The frames run so far, drawn or not.
    unsigned framesRunSoFar() const { return framesRun; }
    HWND getWindow() const { return window; }
    platform::Direct3DDevice9* getDevice() const { return device; }
    const D3DPRESENT_PARAMETERS& getPresentParams() const { return presentParams; }
    int exitCode() const { return quitCode; }

    // Kinds of DisplayErrorMsg.
    static constexpr int MSG_WARNING = 0;
    static constexpr int MSG_FATAL = 1;
    static constexpr int MSG_SWITCHED_TO_REF = 2;

    // Failure codes of the framework.
    static constexpr HRESULT D3DAPPERR_NODIRECT3D = int32_t(0x82000001u);
    static constexpr HRESULT D3DAPPERR_NOCOMPATIBLEDEVICES = int32_t(0x82000003u);
    static constexpr HRESULT D3DAPPERR_RESETFAILED = int32_t(0x8200000Cu);
    static constexpr HRESULT D3DAPPERR_NULLREFDEVICE = int32_t(0x8200000Du);

protected:
    HRESULT ChooseInitialSettings();
    bool FindBestWindowedMode(bool requireHAL, bool requireREF);
    bool FindBestFullscreenMode(bool requireHAL, bool requireREF);
    void BuildPresentParams();
    HRESULT InitializeDevice();
    HRESULT ResetDevice();
    // The device on the current adapter and device type, with the window,
    // capabilities and cursor clip that go with it; no device objects.
    HRESULT createDevice();
    HRESULT HandlePossibleSizeChange();
    // The graphics object; tests describe other hardware by overriding it.
    virtual platform::Direct3D9* createDirect3D();

    CDeviceEnumeration enumeration;
    DeviceSettings settings;
    bool windowed = true;
    bool active = false;
    bool deviceLost = false;
    bool minimized = false;
    bool maximized = false;
    bool ignoreSizeChange = false;
    bool deviceObjectsInited = false;
    bool deviceObjectsRestored = false;
    // True while RestoreDeviceObjects runs on a new device that replaced the
    // one the objects were made on (a mode switch onto another adapter or
    // device type): what lives on the device itself must be made again.
    bool deviceReplaced = false;
    bool frameMoving = true;
    bool singleStep = false;
    bool drawsFrames = true;
    unsigned framesRun = 0;
    D3DPRESENT_PARAMETERS presentParams;
    HWND window = nullptr;
    HWND focusWindow = nullptr;
    platform::Direct3D9* d3d = nullptr;
    platform::Direct3DDevice9* device = nullptr;
    D3DCAPS9 caps;
    D3DSURFACE_DESC backBufferDesc;
    DWORD createFlags = 0;
    DWORD windowStyle = 0;
    RECT windowBounds;
    RECT clientRect;
    int32_t iconId = 0;
    float time = 0.0f;
    float elapsedTime = 0.0f;
    float fps = 0.0f;
    std::string windowTitle = "D3D9 Application";
    uint32_t creationWidth = 400;
    uint32_t creationHeight = 300;
    bool showCursorWhenFullscreen = false;
    bool clipCursorWhenFullscreen = true;
    bool startFullscreen = false;

private:
    // The framework instance of the process: the window procedure reaches it.
    static CD3DFramework* instance;
    // Nested pauses (sizing, menus, minimising, mode switches each add one).
    static uint32_t pauseCount;
    // Set once a fatal error box has been shown; later errors stay silent.
    static bool fatalMessageShown;

    static LRESULT staticMsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static bool confirmDeviceCallback(const D3DCAPS9& caps, VertexProcessing vertexProcessing, D3DFORMAT adapterFormat,
                                      D3DFORMAT backBufferFormat);
    HRESULT failCreate(HRESULT result, bool withMessage);
    void createMainWindow();
    void readWindowRects();
    void showWindowAt(const RECT& bounds);
    void applyCursorClip();
    void handleClose();
    HRESULT handleSizeMessage(WPARAM kind);
    HRESULT switchDevice(uint32_t previousAdapter, D3DDEVTYPE previousType);
    static HRESULT resetFailureCode(HRESULT result);

    MSG lastMessage;
    int quitCode = 0;
    uint32_t frameCount = 0;
    float lastStatsTime = 0.0f;
};
