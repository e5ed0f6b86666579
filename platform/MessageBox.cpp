#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <SDL2/SDL.h>

#include "platform/LogFile.h"
#include "platform/ModalBoxKeeper.h"
#include "platform/Window.h"

namespace platform {

namespace {

BoxWitness boxWitness = nullptr;

bool boxesWanted()
{
    const char* off = std::getenv("VELMORA_NO_MESSAGE_BOXES");
    if (off && *off && *off != '0')
        return false;
    return !isHeadless();
}

Uint32 sdlFlags(UINT flags)
{
    if ((flags & MB_ICONWARNING) == MB_ICONWARNING)
        return SDL_MESSAGEBOX_WARNING;
    if (flags & MB_ICONERROR)
        return SDL_MESSAGEBOX_ERROR;
    return SDL_MESSAGEBOX_INFORMATION;
}

int askYesNo(HWND owner, const std::string& text, const std::string& caption, UINT flags)
{
    if (!boxesWanted())
        return IDNO;
    const SDL_MessageBoxButtonData buttons[2] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
    };
    const std::string shown = boxText(text);
    const SDL_MessageBoxData box = {sdlFlags(flags), getSdlWindow(owner), caption.c_str(), shown.c_str(), 2, buttons,
                                    nullptr};
    int answer = IDNO;
    const CModalBoxScope up;
    const CModalBoxKeeper keeper;
    return SDL_ShowMessageBox(&box, &answer) == 0 && answer == IDYES ? IDYES : IDNO;
}

} // namespace

void writeLogEntry(const std::string& text, const std::string& caption)
{
    // Finished when the program ends, with the count of the last repeats.
    static CLogFile log("velmora.log");
    const std::string entry = "[" + caption + "] " + text;
    if (log.write(entry))
        std::fprintf(stderr, "%s\n", entry.c_str());
}

void setMessageBoxWitness(BoxWitness witness)
{
    boxWitness = witness;
}

int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags)
{
    writeLogEntry(text, caption);
    const bool yesNo = (flags & MB_YESNO) == MB_YESNO;
    if (boxWitness) {
        boxWitness(text, caption);
        return yesNo ? IDNO : IDOK;
    }
    if (yesNo)
        return askYesNo(owner, text, caption, flags);
    if (boxesWanted()) {
        const CModalBoxScope up;
        const CModalBoxKeeper keeper;
        SDL_ShowSimpleMessageBox(sdlFlags(flags), caption.c_str(), boxText(text).c_str(), getSdlWindow(owner));
    }
    return IDOK;
}

std::string boxText(const std::string& text)
{
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '\t', ' ');
    return shown;
}

} // namespace platform
