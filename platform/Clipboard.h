#pragma once
#include "platform/WinTypes.h"

#include <string>

// The system clipboard in text form, over SDL. Texts pass through unchanged.
// SDL reaches the clipboard only while its video subsystem runs, and some video
// drivers have none; then the text is kept inside the process, so that copy
// and paste still work within the game. The window is accepted for the
// callers' sake; SDL's clipboard belongs to the whole program.
namespace platform {

// The clipboard's text; empty when it holds none.
std::string getClipboardText(HWND window);
// Puts the text on the clipboard (cut at its first zero byte, as a C text).
// True: a text SDL cannot take is kept inside the process instead.
bool setClipboardText(const std::string& text, HWND window);

} // namespace platform
