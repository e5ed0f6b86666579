/*
 * Copies and pastes text through SDL's clipboard, with one process-wide string as the fallback.
 * The `newest` flag chooses between them: a copy SDL does not take sets it, one SDL takes clears
 * it.
 */
#include "platform/Clipboard.h"

#include <SDL.h>

namespace platform {

namespace {

// The text copied while SDL could not take it; it stands until SDL takes a
// newer one.
struct TLocalClipboard {
    std::string text;
    bool newest = false;
};

TLocalClipboard& localClipboard()
{
    static TLocalClipboard clipboard;
    return clipboard;
}

bool sdlClipboardAvailable()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

std::string readSdlClipboard()
{
    if (!SDL_HasClipboardText())
        return std::string();
    char* text = SDL_GetClipboardText();
    std::string result = text ? text : "";
    // SDL allocated the text, so it is copied out first and then released by SDL's own function.
    SDL_free(text);
    return result;
}

} // namespace

std::string getClipboardText(HWND)
{
    const TLocalClipboard& local = localClipboard();
    // The kept text wins even if SDL has become available since it was copied.
    if (local.newest)
        return local.text;
    return sdlClipboardAvailable() ? readSdlClipboard() : std::string();
}

bool setClipboardText(const std::string& text, HWND)
{
    TLocalClipboard& local = localClipboard();
    std::string cText = text.c_str();
    if (sdlClipboardAvailable() && SDL_SetClipboardText(cText.c_str()) == 0) {
        local.newest = false;
        return true;
    }
    local.text = cText;
    local.newest = true;
    return true;
}

} // namespace platform
