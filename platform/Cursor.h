#pragma once
#include "platform/WinTypes.h"

// The keyboard focus and the cursor as the input devices see them. Cursor
// positions are screen pixels in the frame of getWindowRect on every video
// driver: SDL's offscreen driver has no screen-wide pointer and keeps the
// pointer relative to a window, so there these functions translate through the
// window's place on the screen.
namespace platform {

// Whether `window` has the keyboard focus. The offscreen driver gives no window
// the focus; there a live window counts as focused, as the game's own window is
// while the game runs in front.
bool hasKeyboardFocus(HWND window);

// The cursor's screen position; false (point unchanged) without video.
bool getCursorScreenPos(HWND window, POINT& point);
// Moves the cursor to a screen position.
void setCursorScreenPos(HWND window, int x, int y);

} // namespace platform
