/*
 * Puts up the program's modal message boxes through SDL and decides their answers when no box may
 * appear. A request is logged first, then answered by the witness if there is one, and otherwise
 * shown as a question or a plain notice. The witness and the log get the raw text, while SDL gets
 * the copy with tabs replaced and long lines wrapped.
 */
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
    // Unset, empty or starting with '0' leaves boxes on; only the first character counts, so "1"
    // and "yes" both turn them off.
    const char* off = std::getenv("VELMORA_NO_MESSAGE_BOXES");
    if (off && *off && *off != '0')
        return false;
    return !isHeadless();
}

Uint32 sdlFlags(UINT flags)
{
    // The warning value (0x30 on Windows) contains the error bit (0x10), so it is compared whole
    // and tested first; otherwise a warning would show as an error.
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
    // Starting from IDNO, and accepting only IDYES below, makes a failed call or a box closed
    // without a button count as a refusal.
    int answer = IDNO;
    const CModalBoxScope up;
    // Declared last, so destroyed first: the keeper's thread is joined before the scope above it
    // ends.
    const CModalBoxKeeper keeper;
    return SDL_ShowMessageBox(&box, &answer) == 0 && answer == IDYES ? IDYES : IDNO;
}

} // namespace

void writeLogEntry(const std::string& text, const std::string& caption)
{
    // Finished when the program ends, with the count of the last repeats.
    static CLogFile log("velmora.log");
    const std::string entry = "[" + caption + "] " + text;
    // A repeated entry returns false and stays off stderr too. A full log still returns true, so
    // stderr goes on receiving new entries.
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

namespace {

// The system's box is as wide as its longest line, however wide the screen:
// a longer line is broken at its last blank within the width, or at the
// width when it has none (a path, a long word).
void appendWrapped(std::string& shown, const std::string& line)
{
    size_t start = 0;
    while (line.size() - start > kBoxTextColumns) {
        // The search starts one past the width, so a blank at offset 80 still gives a full line of
        // 80. A blank at the start itself is refused, since breaking there would add an empty
        // line. With no blank, 200 characters become 80, 80 and 40.
        const size_t blank = line.rfind(' ', start + kBoxTextColumns);
        const bool atBlank = blank != std::string::npos && blank > start;
        const size_t end = atBlank ? blank : start + kBoxTextColumns;
        shown.append(line, start, end - start).push_back('\n');
        start = atBlank ? end + 1 : end;
    }
    shown.append(line, start, std::string::npos);
}

} // namespace

std::string boxText(const std::string& text)
{
    std::string plain = text;
    // Done before wrapping, so that a former tab can serve as a break point.
    std::replace(plain.begin(), plain.end(), '\t', ' ');
    std::string shown;
    size_t start = 0;
    for (size_t end; (end = plain.find('\n', start)) != std::string::npos; start = end + 1) {
        appendWrapped(shown, plain.substr(start, end - start));
        shown.push_back('\n');
    }
    // The piece after the last line feed gets none of its own, so text without one stays without
    // one.
    appendWrapped(shown, plain.substr(start));
    return shown;
}

} // namespace platform
