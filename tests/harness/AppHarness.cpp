#include "harness/AppHarness.h"

#include <atomic>
#include <cstdlib>

#include <SDL2/SDL.h>

#include "engine/app/GameApplication.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "net/NetManager.h"
#include "platform/Clock.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Window.h"

namespace {

constexpr int kMaxLoopTurnsPerFrame = 1000;

// The counter the harness drives, in the real counter's units (nanoseconds).
// It starts a second in, as a running machine's counter would be past zero.
std::atomic<int64_t> harnessCounter{platform::queryPerformanceFrequency()};

int64_t readHarnessCounter()
{
    return harnessCounter.load();
}

void useHeadlessDefaults()
{
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("VELMORA_NO_MESSAGE_BOXES", "1", 0);
}

// A level started for several players (a hosted level, a saved game of
// one) serves on a loopback port the system picks, never on the game's
// port for every address, so test programs running side by side never meet.
void keepServersOnLoopback()
{
    CNetManager& manager = *CGame::instance()->getNetManager();
    manager.setPort(0);
    manager.serverBindAddress = "127.0.0.1";
}

Uint32 mainWindowId(CGameApplication& app)
{
    SDL_Window* window = platform::getSdlWindow(app.getWindow());
    return window ? SDL_GetWindowID(window) : 0;
}

} // namespace

CAppHarness::CAppHarness(TWindowSize window) : frameStep(platform::queryPerformanceFrequency() / 60)
{
    useHeadlessDefaults();
    platform::setCounterOverride(readHarnessCounter);
    application = std::make_unique<CGameApplication>();
    // Pixel tests are written for 640x480, whatever size the player's
    // configuration opens the game with.
    application->setWindowSize(window.width, window.height);
    application->setDrawsFrames(!window.undrawn);
    CGameApplication::setInstance(application.get());
}

CAppHarness::~CAppHarness()
{
    if (isRunning())
        close();
    application.reset();
    CGameApplication::setInstance(nullptr);
    platform::setCounterOverride(nullptr);
}

void CAppHarness::setFrameStep(double seconds)
{
    frameStep = int64_t(seconds * double(platform::queryPerformanceFrequency()));
}

bool CAppHarness::runLoopTurn()
{
    // A turn that handles a waiting message (the pointer's recentring makes
    // one every frame of play) runs no frame, so takes no time.
    MSG waiting;
    if (!platform::peekMessage(waiting, false))
        harnessCounter += frameStep;
    if (application->RunOnce())
        return true;
    quit = true;
    exitCode = application->exitCode();
    return false;
}

bool CAppHarness::start(bool runStartupScript)
{
    if (FAILED(application->Create()))
        return false;
    keepServersOnLoopback();
    CGame::instance()->getScripter()->runString(runStartupScript ? "start_demo = true" : "startup_done = true",
                                                "harness");
    return true;
}

bool CAppHarness::startAtTitle()
{
    if (FAILED(application->Create()))
        return false;
    keepServersOnLoopback();
    return true;
}

bool CAppHarness::isRunning() const
{
    return !quit && application->getWindow();
}

int CAppHarness::runFrames(int frames)
{
    int run = 0;
    int turns = 0;
    while (run < frames && !quit && turns < frames * kMaxLoopTurnsPerFrame) {
        const unsigned before = application->framesRunSoFar();
        if (!runLoopTurn())
            break;
        if (application->framesRunSoFar() > before)
            ++run;
        ++turns;
    }
    return run;
}

int CAppHarness::close()
{
    if (!quit && application->getWindow())
        platform::postMessage(application->getWindow(), WM_CLOSE, 0, 0);
    for (int turns = 0; !quit && turns < kMaxLoopTurnsPerFrame; ++turns)
        runLoopTurn();
    return exitCode;
}

void CAppHarness::pushKey(SDL_Scancode key, bool down, uint16_t modifiers)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.windowID = mainWindowId(*application);
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = key;
    event.key.keysym.sym = SDL_GetKeyFromScancode(key);
    event.key.keysym.mod = modifiers;
    SDL_PushEvent(&event);
}

void CAppHarness::pushText(const std::string& utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    event.text.windowID = mainWindowId(*application);
    SDL_strlcpy(event.text.text, utf8.c_str(), sizeof event.text.text);
    SDL_PushEvent(&event);
}

void CAppHarness::pushLeftButton(bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.windowID = mainWindowId(*application);
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    SDL_PushEvent(&event);
}

void CAppHarness::pushWindowResize(int width, int height)
{
    SDL_Window* window = platform::getSdlWindow(application->getWindow());
    SDL_SetWindowSize(window, width, height);
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    event.window.windowID = mainWindowId(*application);
    event.window.data1 = width;
    event.window.data2 = height;
    SDL_PushEvent(&event);
}

bool CAppHarness::readFrame(std::vector<uint32_t>& pixels, unsigned& width, unsigned& height) const
{
    platform::Direct3DDevice9* device = application->getDevice();
    return device && device->readBackBuffer(pixels, width, height);
}

uint32_t CAppHarness::pixel(unsigned x, unsigned y) const
{
    std::vector<uint32_t> pixels;
    unsigned width = 0, height = 0;
    if (!readFrame(pixels, width, height) || x >= width || y >= height)
        return 0xDEADBEEF;
    return pixels[size_t(y) * width + x];
}
