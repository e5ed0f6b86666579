/*
 * Handles keyboard focus and the cursor's screen position for a window. Each function asks the
 * window's WindowHost first, if it has one, and otherwise turns to SDL. A headless SDL window
 * works with window-relative positions, converted through its bounds.
 */
#include "platform/Cursor.h"

#include <SDL2/SDL.h>

#include "platform/Window.h"

namespace platform {

bool hasKeyboardFocus(HWND window)
{
    if (WindowHost* host = getWindowHost(window))
        return host->hasKeyboardFocus();
    SDL_Window* sdl = getSdlWindow(window);
    if (!sdl)
        return false;
    // When headless, an existing SDL window counts as focused without asking SDL.
    return isHeadless() || SDL_GetKeyboardFocus() == sdl;
}

bool getCursorScreenPos(HWND window, POINT& point)
{
    if (WindowHost* host = getWindowHost(window))
        return host->cursorScreenPos(point);
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    if (!isHeadless() || !getSdlWindow(window)) {
        SDL_GetGlobalMouseState(&point.x, &point.y);
        return true;
    }
    RECT bounds;
    getWindowRect(window, bounds);
    SDL_GetMouseState(&point.x, &point.y);
    // SDL's position is relative to the window: x 20 in a window whose left edge is at 100 gives
    // 120.
    point.x += bounds.left;
    point.y += bounds.top;
    return true;
}

void setCursorScreenPos(HWND window, int x, int y)
{
    if (WindowHost* host = getWindowHost(window)) {
        host->setCursorScreenPos(x, y);
        return;
    }
    SDL_Window* sdl = getSdlWindow(window);
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return;
    if (!isHeadless() || !sdl) {
        SDL_WarpMouseGlobal(x, y);
        return;
    }
    RECT bounds;
    getWindowRect(window, bounds);
    // Takes off the origin that getCursorScreenPos adds, so both speak screen coordinates.
    SDL_WarpMouseInWindow(sdl, x - bounds.left, y - bounds.top);
}

} // namespace platform
