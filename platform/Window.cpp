/*
 * Runs a Windows-style message system on top of SDL2. gatherEvents polls SDL and translates events
 * into one shared queue; peekMessage and getMessage take messages off it, and dispatchMessage
 * calls the window's procedure. Windows made by createWindow own an SDL window, while hosted ones
 * get their geometry from a WindowHost. A termination signal becomes WM_CLOSE at the next
 * gathering, or ends the process at once while a modal box is up. The window list and the queue
 * have no lock, so they must be used from one thread.
 */
#include "platform/Window.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include <SDL2/SDL.h>

#include "platform/Keyboard.h"

namespace platform {

// Either sdl or host is set, depending on which function created the window, and code that needs
// one of them has to check. A hosted window also has no procedure, so dispatching to it returns 0.
struct Window {
    SDL_Window* sdl = nullptr;
    WindowHost* host = nullptr;
    std::string className;
    std::string title;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    bool cursorClipped = false;
};

namespace {

std::map<std::string, WNDPROC> windowClasses;
// Owns the windows; an HWND is the raw pointer inside. Holding them by unique_ptr keeps handles
// valid when the vector grows or another window is erased.
std::vector<std::unique_ptr<Window>> windows;
std::deque<MSG> messageQueue;
std::atomic<bool> terminationRequested{false};
// The last termination signal received, 0 before any; never cleared, since a
// box opened while the game winds down after one would hold it up as well.
std::atomic<int> terminationSignal{0};
// Read by the signal handler: only lock-free atomics may be.
std::atomic<bool> modalBoxUp{false};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);
// Kept apart from the queue so that WM_QUIT is delivered only after every message already waiting.
bool quitPosted = false;
int quitCode = 0;
int cursorCount = 0;

// The signal's default action: the process ends as killed by it.
void endBySignal(int signal)
{
    // With the handler still installed, the raise would only run onTerminationSignal again.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Only async-signal-safe calls here.
void onTerminationSignal(int signal)
{
    // Stored before modalBoxUp is read, while CModalBoxScope sets that flag before it reads the
    // signal. Whichever side comes second sees the other's write, so a signal arriving as a box
    // opens is not missed.
    terminationSignal = signal;
    // Nothing would read the request before the box is closed.
    if (modalBoxUp)
        endBySignal(signal);
    terminationRequested = true;
}

HWND findWindow(Uint32 sdlWindowId)
{
    SDL_Window* sdl = SDL_GetWindowFromID(sdlWindowId);
    for (auto& window : windows)
        if (window->sdl == sdl)
            return window.get();
    // An event that matches no window still goes to the first one; null comes back only when there
    // are no windows.
    return windows.empty() ? nullptr : windows.front().get();
}

// Drops messages for a null window, so the translators can pass on the result of findWindow
// unchecked.
void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window)
        messageQueue.push_back({window, message, wParam, lParam});
}

void translateWindowEvent(const SDL_WindowEvent& event)
{
    HWND window = findWindow(event.windowID);
    switch (event.event) {
    case SDL_WINDOWEVENT_CLOSE:
        post(window, WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // A resize reaches us finished: report it as a whole sizing loop.
        post(window, WM_ENTERSIZEMOVE, 0, 0);
        // The client size travels in lParam: 640 by 480 becomes 0x01E00280.
        post(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(event.data1, event.data2));
        post(window, WM_EXITSIZEMOVE, 0, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // lParam is 0 for this and the next two cases; only SIZE_CHANGED packs a size into it.
        post(window, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        post(window, WM_SIZE, SIZE_MAXIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        post(window, WM_SIZE, SIZE_RESTORED, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        post(window, WM_PAINT, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys released while another window has the focus never reach us.
        if (!isHeadless())
            clearKeyStates();
        break;
    default:
        break;
    }
}

// Characters the window system derives from key presses rather than from text.
int controlCharacter(const SDL_KeyboardEvent& event)
{
    const SDL_Keycode key = event.keysym.sym;
    if (key == SDLK_RETURN || key == SDLK_KP_ENTER)
        return 13;
    if (key == SDLK_BACKSPACE)
        return 8;
    if (key == SDLK_ESCAPE)
        return 27;
    if (key == SDLK_TAB)
        return 9;
    // Ctrl+A gives 1, Ctrl+C gives 3 and Ctrl+Z gives 26.
    if ((event.keysym.mod & KMOD_CTRL) && key >= SDLK_a && key <= SDLK_z)
        return int(key - SDLK_a) + 1;
    // No control character. Printable ones arrive as SDL_TEXTINPUT, and returning them here as
    // well would type them twice.
    return 0;
}

void translateKeyEvent(const SDL_KeyboardEvent& event)
{
    HWND window = findWindow(event.windowID);
    const int virtualKey = scancodeToVirtualKey(event.keysym.scancode);
    const bool down = event.type == SDL_KEYDOWN;
    // Must be read before setKeyDown overwrites the state; it tells a first press from the repeats
    // of a held key.
    const bool wasDown = getAsyncKeyState(virtualKey) != 0;
    setKeyDown(virtualKey, down);
    // Laid out as in Windows: repeat count 1 in the low bits, bit 30 when the key was already
    // down, bit 31 on release. A first press has neither high bit, a repeat has bit 30, and the
    // release of a held key has both.
    const LPARAM lParam = keyParameterOf(event.keysym.scancode) | 1 | (wasDown ? 1L << 30 : 0) | (down ? 0 : 1L << 31);
    // Alt+Enter turns into a system command carrying 13 and posts neither WM_KEYDOWN nor WM_CHAR.
    // The key state is already recorded by now, and the release still posts its WM_KEYUP.
    if (down && virtualKey == VK_RETURN && (event.keysym.mod & KMOD_ALT)) {
        post(window, WM_SYSCOMMAND, SC_KEYMENU, 13);
        return;
    }
    // A key without a virtual code posts no key message but may still produce a character below.
    if (virtualKey != 0)
        post(window, down ? WM_KEYDOWN : WM_KEYUP, WPARAM(virtualKey), lParam);
    if (down) {
        const int character = controlCharacter(event);
        if (character)
            post(window, WM_CHAR, WPARAM(character), lParam);
    }
}

// Typed text comes as UTF-8; each code point becomes one WM_CHAR.
void translateTextEvent(const SDL_TextInputEvent& event)
{
    HWND window = findWindow(event.windowID);
    const unsigned char* text = reinterpret_cast<const unsigned char*>(event.text);
    for (size_t i = 0; text[i];) {
        unsigned codePoint = text[i];
        int length = 1;
        // The lead byte gives the sequence length, tested from the longest down because each
        // threshold also admits the longer forms. The mask strips the length bits.
        if (codePoint >= 0xF0) {
            codePoint &= 0x07;
            length = 4;
        } else if (codePoint >= 0xE0) {
            codePoint &= 0x0F;
            length = 3;
        } else if (codePoint >= 0xC0) {
            codePoint &= 0x1F;
            length = 2;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 << 6 | 0x29 gives 0xE9.
        // The test for zero stops a cut-off sequence at the terminator.
        for (int k = 1; k < length && text[i + size_t(k)]; ++k)
            codePoint = (codePoint << 6) | (text[i + size_t(k)] & 0x3F);
        i += size_t(length);
        // A code point above 0xFFFF goes out whole in wParam, not as a surrogate pair.
        post(window, WM_CHAR, codePoint, 1);
    }
}

int mouseButtonCode(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT:
        return VK_LBUTTON;
    case SDL_BUTTON_RIGHT:
        return VK_RBUTTON;
    case SDL_BUTTON_MIDDLE:
        return VK_MBUTTON;
    default:
        return 0;
    }
}

void translateMouseButton(const SDL_MouseButtonEvent& event)
{
    HWND window = findWindow(event.windowID);
    const int code = mouseButtonCode(event.button);
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    setKeyDown(code, down);
    static const std::map<int, std::pair<UINT, UINT>> messages = {
        {VK_LBUTTON, {WM_LBUTTONDOWN, WM_LBUTTONUP}},
        {VK_RBUTTON, {WM_RBUTTONDOWN, WM_RBUTTONUP}},
        {VK_MBUTTON, {WM_MBUTTONDOWN, WM_MBUTTONUP}},
    };
    // Buttons other than left, right and middle have code 0, are not in the table and post
    // nothing.
    auto found = messages.find(code);
    if (found != messages.end())
        post(window, down ? found->second.first : found->second.second, 0, MAKELPARAM(event.x, event.y));
}

void translateEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        // A quit request asks each window to close instead of posting WM_QUIT, so the procedures
        // decide whether the program ends.
        for (auto& window : windows)
            post(window.get(), WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        translateWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translateKeyEvent(event.key);
        break;
    case SDL_TEXTINPUT:
        translateTextEvent(event.text);
        break;
    case SDL_MOUSEMOTION:
        post(findWindow(event.motion.windowID), WM_MOUSEMOVE, 0, MAKELPARAM(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        translateMouseButton(event.button);
        break;
    case SDL_MOUSEWHEEL: {
        const int delta = event.wheel.y * 120;
        // The casts keep the sign within 16 bits: one notch back is -120, or 0xFF88, and wParam
        // becomes 0xFF880000.
        post(findWindow(event.wheel.windowID), WM_MOUSEWHEEL, WPARAM(uint32_t(uint16_t(int16_t(delta))) << 16), 0);
        break;
    }
    default:
        break;
    }
}

void gatherEvents()
{
    // Reads and clears in one step, so a signal arriving in between is kept for the next call.
    // Several signals before this point give a single round of WM_CLOSE.
    if (terminationRequested.exchange(false))
        for (auto& window : windows)
            post(window.get(), WM_CLOSE, 0, 0);
    // With hosted windows alone, SDL's events may never have been started; posted messages still
    // work then.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    SDL_Event event;
    while (SDL_PollEvent(&event))
        translateEvent(event);
}

bool takeMessage(MSG& message, bool remove)
{
    if (messageQueue.empty()) {
        if (!quitPosted)
            return false;
        // Peeking without removal leaves the quit pending, so a later call reports it again.
        message = {nullptr, WM_QUIT, WPARAM(quitCode), 0};
        if (remove)
            quitPosted = false;
        return true;
    }
    message = messageQueue.front();
    if (remove)
        messageQueue.pop_front();
    return true;
}

} // namespace

bool initializeVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    // Our own handlers turn SIGINT and SIGTERM into a close request.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The hint has to be in place before this call, since SDL would install its signal handlers
    // while starting up.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return false;
    installTerminationHandlers();
    return true;
}

void installTerminationHandlers()
{
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
}

// Marks the time in which no message loop of ours would read a termination request. A signal
// received earlier, even one already turned into WM_CLOSE, ends the process here instead of
// letting the box wait for an answer.
CModalBoxScope::CModalBoxScope()
{
    modalBoxUp = true;
    // Set first: a signal from here on finds the box up.
    if (const int signal = terminationSignal)
        endBySignal(signal);
}

CModalBoxScope::~CModalBoxScope()
{
    modalBoxUp = false;
}

bool isHeadless()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    // No driver is current before video starts, so the environment variable answers for the one
    // requested.
    if (!driver)
        driver = SDL_getenv("SDL_VIDEODRIVER");
    return driver && std::strcmp(driver, "offscreen") == 0;
}

bool registerWindowClass(const std::string& className, WNDPROC procedure)
{
    windowClasses[className] = procedure;
    return procedure != nullptr;
}

HWND createWindow(const std::string& className, const std::string& title, DWORD style, int clientWidth, int clientHeight)
{
    auto found = windowClasses.find(className);
    if (found == windowClasses.end() || !initializeVideo())
        return nullptr;
    // These attributes shape the window's pixel format and context, so they must be set before
    // SDL_CreateWindow.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (!(style & WS_VISIBLE))
        flags |= SDL_WINDOW_HIDDEN;
    SDL_Window* sdl = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, clientWidth, clientHeight, flags);
    if (!sdl)
        return nullptr;
    auto window = std::make_unique<Window>();
    window->sdl = sdl;
    window->className = className;
    window->title = title;
    // Copied from the class, so registering the class again affects only windows created later.
    window->procedure = found->second;
    window->style = style;
    windows.push_back(std::move(window));
    return windows.back().get();
}

// Wraps a surface managed elsewhere. The host is not owned and must stay alive as long as the
// window is listed, because geometry queries call into it.
HWND createHostedWindow(const std::string& title, WindowHost* host)
{
    if (!host)
        return nullptr;
    auto window = std::make_unique<Window>();
    window->host = host;
    window->title = title;
    windows.push_back(std::move(window));
    return windows.back().get();
}

WindowHost* getWindowHost(HWND window)
{
    return isWindow(window) ? window->host : nullptr;
}

void destroyWindow(HWND window)
{
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (it->get() != window)
            continue;
        if (window->sdl)
            SDL_DestroyWindow(window->sdl);
        // Frees the Window. From here on the handle serves only as a value to compare with and
        // must not be dereferenced.
        windows.erase(it);
        break;
    }
    // Messages for a window that is gone must not reach its procedure.
    for (auto it = messageQueue.begin(); it != messageQueue.end();)
        it = it->hwnd == window ? messageQueue.erase(it) : it + 1;
}

// Compares addresses without dereferencing the handle, so a destroyed or null one can be passed.
// The accessors below rely on this check before they read the window.
bool isWindow(HWND window)
{
    for (auto& existing : windows)
        if (existing.get() == window)
            return true;
    return false;
}

std::string getWindowClassName(HWND window)
{
    return isWindow(window) ? window->className : std::string();
}

std::string getWindowTitle(HWND window)
{
    return isWindow(window) ? window->title : std::string();
}

SDL_Window* getSdlWindow(HWND window)
{
    return isWindow(window) ? window->sdl : nullptr;
}

DWORD getWindowStyle(HWND window)
{
    return isWindow(window) ? window->style : 0;
}

void setWindowStyle(HWND window, DWORD style)
{
    // Null for both unknown and hosted windows, so this one test covers both.
    if (!getSdlWindow(window))
        return;
    window->style = style;
    SDL_SetWindowBordered(window->sdl, (style & WS_POPUP) ? SDL_FALSE : SDL_TRUE);
}

bool getWindowRect(HWND window, RECT& rect)
{
    if (!isWindow(window))
        return false;
    if (window->host) {
        const POINT origin = window->host->screenOrigin();
        int width = 0, height = 0;
        window->host->clientSize(width, height);
        rect = {origin.x, origin.y, origin.x + width, origin.y + height};
        return true;
    }
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &width, &height);
    // SDL reports the client area's position and size without borders. The rectangle therefore has
    // the same size as the one from getClientRect, and adjustWindowRect has nothing to add.
    rect = {x, y, x + width, y + height};
    return true;
}

bool getClientRect(HWND window, RECT& rect)
{
    if (!isWindow(window))
        return false;
    int width = 0, height = 0;
    if (window->host)
        window->host->clientSize(width, height);
    else
        SDL_GetWindowSize(window->sdl, &width, &height);
    rect = {0, 0, width, height};
    return true;
}

RECT adjustWindowRect(const RECT& client, DWORD)
{
    return client;
}

void setWindowPos(HWND window, int x, int y, int width, int height)
{
    if (!getSdlWindow(window))
        return;
    SDL_SetWindowPosition(window->sdl, x, y);
    SDL_SetWindowSize(window->sdl, width, height);
}

void showWindow(HWND window)
{
    if (getSdlWindow(window))
        SDL_ShowWindow(window->sdl);
}

bool setWindowFullscreen(HWND window, bool fullscreen, int width, int height, int refreshRate)
{
    if (!isWindow(window))
        return false;
    // A hosted window's toolkit decides its size; it is never full screen.
    if (window->host)
        return !fullscreen;
    if (fullscreen) {
        // The wanted mode is matched to the nearest one the display offers; if none fits, the
        // window keeps its earlier display mode.
        SDL_DisplayMode mode{SDL_PIXELFORMAT_RGB888, width, height, refreshRate, nullptr};
        SDL_DisplayMode closest{};
        if (SDL_GetClosestDisplayMode(SDL_GetWindowDisplayIndex(window->sdl), &mode, &closest))
            SDL_SetWindowDisplayMode(window->sdl, &closest);
    }
    return SDL_SetWindowFullscreen(window->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN : 0) == 0;
}

bool isWindowMinimized(HWND window)
{
    return getSdlWindow(window) && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED);
}

bool peekMessage(MSG& message, bool remove)
{
    gatherEvents();
    return takeMessage(message, remove);
}

bool getMessage(MSG& message)
{
    while (!peekMessage(message, true)) {
        // Passing null leaves the event in SDL's queue for the next peekMessage. The 100 ms limit
        // lets the loop notice a termination signal or a posted message even when SDL has no
        // events.
        if (SDL_WasInit(SDL_INIT_EVENTS))
            SDL_WaitEventTimeout(nullptr, 100);
        else
            SDL_Delay(10);
    }
    // The message is filled in for WM_QUIT too, so the caller can read the exit code from wParam
    // after the loop ends.
    return message.message != WM_QUIT;
}

LRESULT dispatchMessage(const MSG& message)
{
    // Covers WM_QUIT, whose window is null, as well as windows destroyed since the message was
    // taken.
    if (!isWindow(message.hwnd) || !message.hwnd->procedure)
        return 0;
    return message.hwnd->procedure(message.hwnd, message.message, message.wParam, message.lParam);
}

bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!isWindow(window))
        return false;
    post(window, message, wParam, lParam);
    return true;
}

LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Bypasses the queue: the procedure runs before messages already waiting, and its result is
    // returned.
    return dispatchMessage({window, message, wParam, lParam});
}

void postQuitMessage(int exitCode)
{
    // A second call before WM_QUIT is taken replaces the exit code without adding another message.
    quitPosted = true;
    quitCode = exitCode;
}

LRESULT defWindowProc(HWND window, UINT message, WPARAM, LPARAM)
{
    // An unhandled close destroys the window, so its handle is no longer valid when this returns.
    if (message == WM_CLOSE)
        destroyWindow(window);
    return 0;
}

int showCursor(bool show)
{
    // Calls are counted, not just switched: after two hides the count is -2, and two shows are
    // needed to bring the cursor back at 0.
    cursorCount += show ? 1 : -1;
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return cursorCount;
}

void clipCursor(HWND window, bool clip)
{
    if (!getSdlWindow(window))
        return;
    window->cursorClipped = clip;
    SDL_SetWindowGrab(window->sdl, clip ? SDL_TRUE : SDL_FALSE);
}

POINT screenToClient(HWND window, POINT point)
{
    RECT bounds;
    // The window rectangle starts at the client area, so subtracting its corner is enough: with
    // the window at 100, 50 the point 130, 70 becomes 30, 20. An unknown window leaves the point
    // unchanged.
    if (getWindowRect(window, bounds)) {
        point.x -= bounds.left;
        point.y -= bounds.top;
    }
    return point;
}

} // namespace platform
