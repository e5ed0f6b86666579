#include "engine/app/GameApplication.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/Profiler/Profiler.h"
#include "engine/app/FileVersion.h"
#include "engine/app/GameConfig.h"
#include "engine/app/GroundHeight.h"
#include "engine/app/WarningGathering.h"
#include "engine/cameras/CameraLimits.h"
#include "engine/math/Color.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/ProcessorFeatures.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Texture.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Console.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/states/BootState.h"
#include "game/states/RestoreResourcesState.h"
#include "media/SoundManager.h"
#include "net/NetSession.h"
#include "net/Winsock.h"
#include "platform/Clipboard.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/ModalBoxKeeper.h"
#include "platform/System.h"
#include "scripting/LuaBindings.h"
#include "ui/ScreenManager.h"
#include "ui/ShortcutManager.h"

CGameApplication* CGameApplication::application = nullptr;

namespace {

const char kHardwareText[] = "Your hardware seems to be uncompatible with Velmora.\nMake sure you have checked the system requirements.";
constexpr int kWindowIconId = 7;
constexpr float kMaxFrameTime = 1.0f;
constexpr int kMaxSecondStepsPerFrame = 3600;
// The longest step of the game clock the world is moved by at once: a unit
// walks at most a few decimetres a step, so a slow frame carries nobody far
// past the band its approach aims at. A frame that takes more game time is
// moved in equal steps of at most this, up to a second's worth; beyond that
// (a stalled machine, an absurd time scale) the steps grow, so a slow frame
// never costs more steps than a second.
constexpr float kMaxGameStep = 0.1f;
constexpr int kMaxGameStepsPerFrame = 10;
// The main camera's lens: 60 degrees, 4:3, near 1, far 25000.
constexpr float kFieldOfView = 1.0471976f;
constexpr float kAspect = 1.33333f;
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 25000.0f;
constexpr WPARAM kEscapeCharacter = 27;
// Bit 30 of a key message's parameter: the key was down before this message.
constexpr LPARAM kPreviouslyDownFlag = LPARAM(1) << 30;
// A box over the frame keeps the network game's link up this often: the
// keep-alive's period.
constexpr double kLinkKeptPeriodSeconds = 1.0;

GameConfig& config()
{
    return *CEngine::instance()->getConfig();
}

// A warning's box waits for the player's OK with the frame stopped; the
// network game must not lose this machine meanwhile.
void keepNetworkLink()
{
    CGame* game = CGame::instance();
    if (CNetSession* session = game ? game->getSession() : nullptr)
        session->keepLinkWhileBlocked();
}

// Makes the program's folder the working folder and reads the program's
// version; both stay as they are when the path has no folder part.
std::string enterProgramFolder()
{
    const std::string path = platform::getModuleFileName();
    const size_t separator = path.find_last_of("\\/");
    if (path.empty() || separator == std::string::npos)
        return std::string();
    platform::setCurrentDirectory(path.substr(0, separator));
    CFileVersion version;
    version.read(path.substr(separator + 1));
    return version.text();
}

// Keys pressed with Alt held and Control not come as system keys on Windows,
// which the keyboard shortcuts never see.
bool isSystemKeyPress()
{
    return platform::getAsyncKeyState(VK_MENU) != 0 && platform::getAsyncKeyState(VK_CONTROL) == 0;
}

// The input devices see a wheel turn through the frame after its message; a
// zero delta counts as a turn down.
void reportMouseWheel(WPARAM wParam)
{
    const bool up = int16_t(HIWORD(wParam)) > 0;
    if (IOManager* input = CEngine::instance()->getInput())
        input->getMouse().setWheel(up ? Mouse::kWheelUp : Mouse::kWheelDown);
}

// The colour of the console and debug text lines: the user interface's, which
// each level may set; opaque white before the engine's device objects exist.
TColor getConsoleColour()
{
    const ScreenManager* screens = CEngine::instance() ? CEngine::instance()->getScreens() : nullptr;
    return screens ? screens->getConsoleColor() : TColor(1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace

int showWarningBox(const char* text, int)
{
    // A sender must not stop the game's frame until someone clicks.
    if (CNetworkReportScope::isActive()) {
        logNetwork("%s", text);
        return IDOK;
    }
    // Nor must a moment of busy play.
    if (isLogOnlyReport()) {
        platform::writeLogEntry(text, kLogOnlyCaption);
        return IDOK;
    }
    // A level loading: its faults are one box each, with their counts, once it is loaded.
    if (CWarningGathering::gather(text))
        return IDOK;
    // The box of the text was shown and closed long ago: a count coming
    // after it would be a box of its own, saying nothing new.
    if (isRepeatCount()) {
        platform::writeLogEntry(text, kWarningCaption);
        return IDOK;
    }
    const CGameApplication* app = CGameApplication::instance();
    return platform::messageBox(app ? app->getWindow() : nullptr, text, kWarningCaption, MB_OK);
}

CGameApplication::CGameApplication()
{
    iconId = kWindowIconId;
    platform::coInitialize();
    const std::string version = enterProgramFolder();
    CEngine::create();
    CGame::createInstance();
    setFrameRenderer(this);
    setWarningHandler(showWarningBox, 0);
    platform::CModalBoxKeeper::setTask(keepNetworkLink, kLinkKeptPeriodSeconds);
    // The animation library we link has no SSE switch, so the feature mask is
    // only read here.
    getCpuFeatures(nullptr);
    startWinsock();
    enumeration.appUsesDepthBuffer = true;
    enumeration.appMinDepthBits = 24;
    enumeration.appMinStencilBits = 0;

    GameConfig& settingsFile = config();
    settingsFile.parseFile(GameConfig::kFileName);
    settingsFile.version = version;
    windowTitle = "Velmora";
    creationWidth = uint32_t(settingsFile.screen_width);
    creationHeight = uint32_t(settingsFile.screen_height);
    windowed = settings.isWindowed = !settingsFile.fullscreen;
    startFullscreen = settingsFile.fullscreen;
    settings.vsync = settingsFile.vsync;
    renderContext.backBufferWidth = settingsFile.screen_width;
    renderContext.backBufferHeight = settingsFile.screen_height;
}

void CGameApplication::setWindowSize(int width, int height)
{
    creationWidth = uint32_t(width);
    creationHeight = uint32_t(height);
    renderContext.backBufferWidth = width;
    renderContext.backBufferHeight = height;
}

CGameApplication::~CGameApplication()
{
    platform::coUninitialize();
    if (application == this)
        application = nullptr;
    // Loading screens draw through the application while it lives.
    if (getFrameRenderer() == this)
        setFrameRenderer(nullptr);
}

bool CGameApplication::checkHardware()
{
    D3DCAPS9 deviceCaps;
    device->GetDeviceCaps(deviceCaps);
    const char* missing = nullptr;
    if (deviceCaps.VertexShaderVersion < D3DVS_VERSION(1, 1))
        missing = "\n\nVertex shader 1.1 is required";
    else if (deviceCaps.PixelShaderVersion < D3DPS_VERSION(1, 1))
        missing = "\n\nPixel shader 1.1 is required";
    else if (FAILED(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, nullptr)))
        missing = "Occlusion query not supported by the hardware";
    if (!missing)
        return true;
    logWarning("%s%s", kHardwareText, missing);
    return false;
}

HRESULT CGameApplication::InitDeviceObjects()
{
    if (!checkHardware())
        return -1;
    clearRenderHelpers();
    takeDevice();
    renderContext.camera = &mainCamera;
    CEngine::instance()->initDeviceObjects(renderContext, window);
    CGame* game = CGame::instance();
    game->init(window);
    register_lua_bindings(game->getScripter()->getState());
    CEngine::instance()->getTextures()->selectQualityLevel(config().texture_quality,
                                                           CEngine::instance()->getAvailableTextureMemory());
    CNetManager& net = *game->getNetManager();
    net.port = config().net_port;
    net.lanBroadcastAddress = config().net_lan_broadcast_address;
    net.userName = config().user_name;
    net.sendRate = config().net_rate;
    net.tcpBufferSize = config().net_tcp_buffer_size;
    net.udpBufferSize = config().net_udp_buffer_size;
    float* scanOffsets = game->getSettings().scanHeightOffsets;
    scanOffsets[SCAN_ORDER] = config().order_scan_height_offset;
    scanOffsets[SCAN_BOW] = config().bow_scan_height_offset;
    scanOffsets[SCAN_MAGIC] = config().magic_scan_height_offset;
    clearTargetAndDepth(0);
    Present();
    mainCamera.setProjection(kFieldOfView, kAspect, kNearPlane, kFarPlane);
    // A blend never takes the eye under the ground or into a walkable object.
    mainCamera.setEyeFloor([](const TPoint& point) { return getGroundHeight(point) + cameraLimits().minHeight; });
    renderContext.matrixStack->reset();
    game->getStateStack().push(new CBootState());
    return S_OK;
}

void CGameApplication::takeDevice()
{
    // The device layer's own reports (shader compiler logs, fonts) join the
    // game's warnings.
    device->setMessageHandler([](const std::string& text) { logWarning("%s", text.c_str()); });
    renderContext.device = device;
}

HRESULT CGameApplication::RestoreDeviceObjects()
{
    if (deviceReplaced) {
        takeDevice();
        CEngine::instance()->adoptDevice();
    }
    renderContext.backBufferWidth = int32_t(presentParams.BackBufferWidth);
    renderContext.backBufferHeight = int32_t(presentParams.BackBufferHeight);
    CEngine::instance()->restoreDeviceObjects();
    CEngine::instance()->setDefaultRenderStates();
    CGame* game = CGame::instance();
    game->getStateStack().pop();
    CNetSession& session = *game->getSession();
    session.gameResumed();
    session.flush();
    return S_OK;
}

HRESULT CGameApplication::InvalidateDeviceObjects()
{
    CGame* game = CGame::instance();
    CNetSession& session = *game->getSession();
    session.gamePaused();
    session.flush();
    CGameStateStack& stack = game->getStateStack();
    stack.push(new CRestoreResourcesState(stack.top() ? stack.top()->getKind() : 0));
    CEngine::instance()->invalidateDeviceObjects();
    return S_OK;
}

// Advances game time by the scaled step, calling the state's once-per-second
// step for every whole second crossed.
void CGameApplication::stepGameTime(CGameState& top, float dt)
{
    renderContext.frameTime = dt;
    top.preUpdate(dt);
    if (renderContext.frameTime > kMaxFrameTime)
        renderContext.frameTime = kMaxFrameTime;
    renderContext.elapsed = dt;
    renderContext.gameStep = dt * CEngine::instance()->getTimeScale();
    const float oldTime = renderContext.gameTime;
    const float newTime = oldTime + renderContext.gameStep;
    // A script may set an absurd time scale: the per-second step runs for at
    // most one game hour a frame, however many steps the frame takes, so the
    // frame cannot hang.
    const double crossed = std::floor(double(newTime)) - std::floor(double(oldTime));
    const int seconds = int(std::min(crossed, double(secondStepsLeft)));
    secondStepsLeft -= seconds;
    for (int i = 0; i < seconds; ++i) {
        top.onSecondElapsed(renderContext.gameTime);
        renderContext.gameTime += 1.0f;
    }
    renderContext.gameTime = newTime;
}

HRESULT CGameApplication::FrameMove()
{
    CGameStateStack& stack = CGame::instance()->getStateStack();
    renderContext.stats[0].reset();
    const float dt = float(frameTimer.lap());
    CGameState* const top = stack.top();
    const int steps = gameStepsOf(*top, dt);
    secondStepsLeft = kMaxSecondStepsPerFrame;
    for (int step = 0; step < steps; ++step) {
        const HRESULT result = moveOneStep(dt / float(steps));
        if (result != S_OK)
            return result;
        // The rest of the frame was the state's that stood at its start: a
        // menu or a level taking over starts with the next frame.
        if (stack.top() != top || top->isTimeStopped())
            break;
    }
    // What is drawn once a frame (the grass's sway) takes the frame's time.
    if (steps > 1)
        renderContext.frameTime = std::min(dt, kMaxFrameTime);
    return S_OK;
}

// A state that stops time is updated once a frame; otherwise the frame's game
// time is cut into steps no longer than the world may move by at once.
int CGameApplication::gameStepsOf(const CGameState& top, float dt)
{
    if (top.isTimeStopped())
        return 1;
    const float gameStep = dt * CEngine::instance()->getTimeScale();
    const float steps = std::ceil(gameStep / kMaxGameStep);
    return steps > 1.0f ? int(std::min(steps, float(kMaxGameStepsPerFrame))) : 1;
}

// One update of the top state by `dt` seconds, as a frame of that length
// would. The input's taps, the wheel and the mouse's movement are seen by the
// first step of a frame only: they are settled after it, and a second poll
// of the unmoved mouse reads no movement.
HRESULT CGameApplication::moveOneStep(float dt)
{
    CGameStateStack& stack = CGame::instance()->getStateStack();
    CGameState* top = stack.top();
    if (!top->isTimeStopped())
        stepGameTime(*top, dt);
    if (CEngine::instance()->mustExit)
        return -1;
    CGame::instance()->getScripter()->runQueuedScripts();
    stack.update(renderContext);
    if (CSoundManager* sounds = CGame::instance()->getSoundManager())
        sounds->updateStreams();
    // The wheel turn has been seen by every poll of this step.
    if (IOManager* input = CEngine::instance()->getInput())
        input->getMouse().setWheel(Mouse::kWheelNone);
    // So have the keys and buttons tapped between the last frame and this one.
    platform::settleKeyStates();
    // The state may have stopped time (or popped itself: popped states live
    // until the next update); the time spent stopped is not counted later.
    if (top->isTimeStopped())
        frameTimer.lap();
    return S_OK;
}

HRESULT CGameApplication::Render()
{
    CEngine* engine = CEngine::instance();
    engine->beginFrame();
    textLine = 0;
    if (renderContext.r_wireframe)
        setWireframeFill();
    else
        setSolidFill();
    CGameStateStack& stack = CGame::instance()->getStateStack();
    stack.render(renderContext);
    engine->applyPostEffects();
    engine->beginDeviceScene();
    if (CGameState* top = stack.top())
        top->postRender(renderContext);
    const CConsole* console = engine->getConsole();
    if (console && console->isOpen()) {
        printScreenText("%s", console->getPromptText().c_str());
        if (!console->getResultText().empty())
            printScreenText("%s", console->getResultText().c_str());
        printScreenText("V:%d I:%d T:%d", renderContext.vertexBufferBytes, renderContext.indexBufferBytes,
                        CTexture::memoryUsed);
    }
    engine->endDeviceScene();
    return S_OK;
}

bool CGameApplication::saveConfig(const std::string& path)
{
    return config().save(CGame::instance()->getConfigLiveValues(), path);
}

void CGameApplication::Present()
{
    CProfiler* profiler = CProfiler::instance();
    profiler->beginMark("Present");
    CD3DFramework::Present();
    profiler->endMark("Present");
}

void CGameApplication::printScreenText(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    formatDebugText(text, sizeof text, format, args);
    va_end(args);
    textLine += drawText(3, textLine, roundedColour(getConsoleColour()), "%s", text);
}

void CGameApplication::renderFrame()
{
    Render();
    Present();
}

void CGameApplication::OnClose()
{
    mainCamera.clearControllers();
    CGame::destroyInstance();
    CEngine::destroy();
}

std::vector<std::string> CGameApplication::getResolutions() const
{
    std::vector<std::string> sizes;
    const CEnumArray* adapters = enumeration.adapterInfos;
    for (uint32_t a = 0; adapters && a < adapters->count(); ++a) {
        const AdapterInfo& adapter = adapters->at<AdapterInfo>(a);
        for (uint32_t m = 0; m < adapter.displayModes.count(); ++m) {
            const auto& mode = adapter.displayModes.at<D3DDISPLAYMODE>(m);
            std::string size = std::to_string(mode.Width) + "x" + std::to_string(mode.Height);
            if (sizes.empty() || sizes.back() != size)
                sizes.push_back(size);
        }
    }
    return sizes;
}

LRESULT CGameApplication::onKeyDown(WPARAM virtualKey, LPARAM keyParameter)
{
    CConsole* console = CEngine::instance()->getConsole();
    if (config().can_use_console && console)
        console->keyDown(int(virtualKey));
    // Keys typed into the console must not drive the game.
    const bool consoleClosed = !console || !console->isOpen();
    CGame* game = CGame::instance();
    if (consoleClosed && game && !isSystemKeyPress())
        game->getShortcutManager()->onKeyDown(long(keyParameter));
    if (IOManager* input = CEngine::instance()->getInput())
        input->setEnabled(consoleClosed);
    return 0;
}

LRESULT CGameApplication::onChar(WPARAM character, LPARAM keyParameter)
{
    // Text inside the game is single-byte: Cyrillic takes its ISO 8859-5 code.
    if (character >= 0x400 && character <= 0x45F)
        character -= 0x360;
    CConsole* console = CEngine::instance()->getConsole();
    const bool consoleOpen = console && console->isOpen();
    std::string text;
    if (character == 0x16)
        text = platform::getClipboardText(window);
    else if (character == 3 && consoleOpen)
        platform::setClipboardText(console->getInputLine(), window);
    else if (character < 0x100)
        text = std::string(1, char(character));
    if (!consoleOpen) {
        // Escape held down repeats, but only its press counts: held through a
        // cancelled load it would go on to the screen the cancel returns to.
        const bool repeatedEscape = character == kEscapeCharacter && (keyParameter & kPreviouslyDownFlag);
        // The current screen takes every character typed in the frame, in order.
        ScreenManager* screens = CEngine::instance()->getScreens();
        if (screens && !repeatedEscape)
            screens->typeChar(int(character));
        return 0;
    }
    for (char c : text)
        if (console->charInput(static_cast<unsigned char>(c)))
            runConsoleCommand(*console);
    return 0;
}

void CGameApplication::runConsoleCommand(CConsole& console)
{
    CGame* game = CGame::instance();
    CScripter* scripter = game ? game->getScripter() : nullptr;
    if (!scripter)
        return;
    // What the line prints shows under the prompt, as its error would.
    std::string printed;
    scripter->capturePrints(&printed);
    const bool ran = scripter->execute(console.getLastCommand(), "From Console");
    scripter->capturePrints(nullptr);
    console.setResultText(ran ? printed : scripter->getLastErrorMessage());
}

LRESULT CGameApplication::MsgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_KEYDOWN:
        return onKeyDown(wParam, lParam);
    case WM_CHAR:
        return onChar(wParam, lParam);
    case WM_SYSCOMMAND:
        if (wParam == SC_KEYMENU && lParam == 13) {
            ToggleFullscreen();
            return 0;
        }
        break;
    case WM_MOUSEWHEEL:
        reportMouseWheel(wParam);
        break;
    default:
        break;
    }
    return CD3DFramework::MsgProc(hwnd, message, wParam, lParam);
}
