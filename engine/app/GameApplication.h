#pragma once
#include <string>
#include <vector>

#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/framework/D3DFramework.h"
#include "engine/support/Timer.h"
#include "game/FrameRenderer.h"

class CConsole;

// The game program's application: it sits on the window and device framework.
// The constructor prepares everything that needs no device (working folder,
// engine and game singletons, warning box, processor features, networking,
// configuration); device initialisation brings the engine and the game up on
// the device and pushes the "boot" state; each frame steps game time and the
// state stack, then draws the states with the console overlay; the window
// procedure feeds keys and text to the console and the game; the close step
// takes the game and the engine down before the window goes.
class CGameApplication : public CD3DFramework, public CFrameRenderer {
public:
    CGameApplication();
    ~CGameApplication() override;

    void OnClose() override;
    HRESULT InitDeviceObjects() override;
    HRESULT RestoreDeviceObjects() override;
    HRESULT FrameMove() override;
    HRESULT Render() override;
    HRESULT InvalidateDeviceObjects() override;
    LRESULT MsgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void Present() override;

    void renderFrame() override;
    bool checkHardware();
    // Before Create: the window and back buffer get this size instead of the
    // configuration's (which save_config keeps writing as the player set it).
    void setWindowSize(int width, int height);
    std::vector<std::string> getResolutions() const;
    // The Lua function save_config: the configuration with the live volumes
    // and scan height offsets, written to "data/config.xml".
    bool saveConfig(const std::string& path = "data/config.xml");
    // A debug text line at the left edge, below the lines already printed in
    // this frame, in the console colour.
    void printScreenText(const char* format, ...) __attribute__((format(printf, 2, 3)));

    TRenderContext& getRenderContext() { return renderContext; }
    float getFramesPerSecond() const { return fps; }
    CCamera& getMainCamera() { return mainCamera; }
    // The application of the process, set by the entry function.
    static CGameApplication* instance() { return application; }
    static void setInstance(CGameApplication* app) { application = app; }

private:
    // The framework's device becomes the one everything draws on.
    void takeDevice();
    static int gameStepsOf(const class CGameState& top, float dt);
    HRESULT moveOneStep(float dt);
    void stepGameTime(class CGameState& top, float dt);
    LRESULT onKeyDown(WPARAM virtualKey, LPARAM lParam);
    LRESULT onChar(WPARAM character, LPARAM keyParameter);
    // The line just entered in the console runs as a Lua chunk named "From
    // Console"; the console shows its error, if any.
    void runConsoleCommand(CConsole& console);

    static CGameApplication* application;

    int32_t textLine = 0;
    CCamera mainCamera;
    TRenderContext renderContext;
    CTimer frameTimer;
    // The once-a-second steps the frame may still take.
    int secondStepsLeft = 0;
};

// The warning handler of the game: a modal "Warning" box over the main window;
// a warning about what another machine sent (CNetworkReportScope) is a line
// of the network log instead, on a windowed game as on a headless one, and a
// notice (logNotice) an entry of the game's log under kLogOnlyCaption. While
// a level loads its warnings are gathered (CWarningGathering). The
// count of a text's repeats that comes after its box (isRepeatCount) is an
// entry of the game's log under kWarningCaption, never a box of its own.
int showWarningBox(const char* text, int user);
constexpr const char* kLogOnlyCaption = "Note";
constexpr const char* kWarningCaption = "Warning";
