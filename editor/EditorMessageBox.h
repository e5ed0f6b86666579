#pragma once
#include <string>

#include "platform/WinTypes.h"

class QWidget;

constexpr UINT MB_YESNOCANCEL = 0x00000003u;
constexpr int IDCANCEL = 2;

// Whether the editor's message boxes are shown: not under Qt's offscreen
// platform nor when VELMORA_NO_MESSAGE_BOXES is set, so no run can block on one.
bool editorBoxesShown();

// A modal Qt message box over the parent, with the Windows buttons of `flags`
// (MB_OK, MB_YESNO or MB_YESNOCANCEL); answers IDOK, IDYES, IDNO or IDCANCEL.
// Every box is also written to the log as the game's are; when boxes are not
// shown the answer is IDOK, IDNO for a question, and IDCANCEL when Cancel is
// offered (nothing is lost by a box nobody saw).
int editorMessageBox(QWidget* parent, const std::string& text, const std::string& caption, UINT flags);
