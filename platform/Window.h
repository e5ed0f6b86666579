#pragma once
#include <string>

#include "platform/WinTypes.h"

struct SDL_Window;

// Windows, the message queue and the cursor, over SDL2. Window events, keys,
// typed text and the mouse arrive as window messages through the same queue,
// so the framework keeps its message-procedure shape. SIGTERM and SIGINT
// arrive as WM_CLOSE, so the program leaves through its normal clean-up.
namespace platform {

// Starts the video and event subsystems once; false when no video driver works.
bool initializeVideo();
// SIGINT and SIGTERM become a close request of every window, read at the next
// pump of messages: one that comes while the program starts is kept until then.
void installTerminationHandlers();

// The video driver is SDL's offscreen one: no display, no message boxes.
bool isHeadless();

// Marks a modal box as up while it lives. The box blocks the thread that
// would see the close request SIGTERM and SIGINT make, so while one is up
// these signals end the process at once, as their default action does; a
// box opened after one of them has come ends the process the same way.
class CModalBoxScope {
public:
    CModalBoxScope();
    ~CModalBoxScope();
    CModalBoxScope(const CModalBoxScope&) = delete;
    CModalBoxScope& operator=(const CModalBoxScope&) = delete;
};

// A window that another toolkit owns (the level editor's Qt view): it made the
// OpenGL context the device draws with, shows the device's pictures itself
// and knows its own size, focus and cursor. The device layer asks it instead
// of SDL; no message of the queue ever goes to it.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // Makes the host's context current; false when it has none.
    virtual bool makeContextCurrent() = 0;
    // The framebuffer object that Present copies the back buffer into (0 is
    // the window system's own) and its size in pixels.
    virtual unsigned framebuffer() const = 0;
    virtual void drawableSize(int& width, int& height) const = 0;
    // The client area in the window system's units, as getClientRect gives it.
    virtual void clientSize(int& width, int& height) const = 0;
    virtual bool hasKeyboardFocus() const = 0;
    // The window's top-left corner on the screen.
    virtual POINT screenOrigin() const = 0;
    virtual bool cursorScreenPos(POINT& point) const = 0;
    virtual void setCursorScreenPos(int x, int y) = 0;
};

// Wraps a host as a window of ours; the host must outlive it.
HWND createHostedWindow(const std::string& title, WindowHost* host);
// The host of a hosted window; null for our own windows.
WindowHost* getWindowHost(HWND window);

bool registerWindowClass(const std::string& className, WNDPROC procedure);
// Creates an OpenGL-capable window whose client area has the given size.
HWND createWindow(const std::string& className, const std::string& title, DWORD style, int clientWidth, int clientHeight);
void destroyWindow(HWND window);
bool isWindow(HWND window);
std::string getWindowClassName(HWND window);
std::string getWindowTitle(HWND window);
SDL_Window* getSdlWindow(HWND window);

DWORD getWindowStyle(HWND window);
void setWindowStyle(HWND window, DWORD style);
bool getWindowRect(HWND window, RECT& rect);
bool getClientRect(HWND window, RECT& rect);
// Frame and client coincide here: the window system draws the frame outside.
RECT adjustWindowRect(const RECT& client, DWORD style);
void setWindowPos(HWND window, int x, int y, int width, int height);
void showWindow(HWND window);
// Enters or leaves the full-screen display mode of the window.
bool setWindowFullscreen(HWND window, bool fullscreen, int width, int height, int refreshRate);
bool isWindowMinimized(HWND window);

// The message queue. peekMessage gathers pending window-system events first.
bool peekMessage(MSG& message, bool remove);
bool getMessage(MSG& message);
LRESULT dispatchMessage(const MSG& message);
bool postMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void postQuitMessage(int exitCode);
LRESULT defWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Cursor.
int showCursor(bool show);
void clipCursor(HWND window, bool clip);
POINT screenToClient(HWND window, POINT point);

} // namespace platform
