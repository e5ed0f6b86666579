#pragma once
#include <cstddef>
#include <string>

#include "platform/WinTypes.h"

namespace platform {

// A modal message box. Every box is also written to stderr and to the log file
// "velmora.log" in the working folder (a box repeating the one before only
// counted, and the log capped: see CLogFile); no box is shown under the offscreen
// driver or when VELMORA_NO_MESSAGE_BOXES is set, so no run can block on one.
// Answers IDOK; a MB_YESNO box answers IDYES or IDNO, and IDNO when no box
// can be shown.
// While a box is up a termination signal ends the process (CModalBoxScope),
// and the program's keeper task goes on (CModalBoxKeeper).
int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);

// What the program tells its log without a box: "[<caption>] <text>" in
// "velmora.log" and on stderr, as a box's entry is written.
void writeLogEntry(const std::string& text, const std::string& caption);

// Tests of a windowed game see the boxes it asks for: while a witness is
// installed, each box is logged and told to it instead of being shown, and
// answered as a box that cannot be shown is. Null removes it.
using BoxWitness = void (*)(const std::string& text, const std::string& caption);
void setMessageBoxWitness(BoxWitness witness);

// The text as the box shows it: the box's font draws a tab as a backslash, so
// each tab becomes a blank, and a line longer than kBoxTextColumns is broken
// into lines of at most that many characters, at blanks where it has them, so
// the box stays narrower than the screen. The log keeps the text as it was.
constexpr size_t kBoxTextColumns = 80;
std::string boxText(const std::string& text);

} // namespace platform
