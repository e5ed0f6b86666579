/*
 * Asks the user through a modal Qt box, or answers for them when boxes are turned off, so that
 * callers get a Windows button code either way.
 */
#include "editor/EditorMessageBox.h"

#include <cstdlib>

#include <QGuiApplication>
#include <QMessageBox>

#include "platform/MessageBox.h"

bool editorBoxesShown()
{
    const char* off = std::getenv("VELMORA_NO_MESSAGE_BOXES");
    // Only the first character counts: unset, empty or starting with 0 does not turn the boxes
    // off, while "1" does.
    if (off && *off && *off != '0')
        return false;
    return QGuiApplication::platformName() != "offscreen";
}

int editorMessageBox(QWidget* parent, const std::string& text, const std::string& caption, UINT flags)
{
    // The low four bits hold the button set; any other flag bits play no part here.
    const UINT buttons = flags & 0xF;
    if (!editorBoxesShown()) {
        // The platform layer logs the box and shows nothing in this state.
        platform::messageBox(nullptr, text, caption, buttons == MB_YESNO ? MB_YESNO : MB_OK);
        return buttons == MB_YESNOCANCEL ? IDCANCEL : buttons == MB_YESNO ? IDNO : IDOK;
    }
    QMessageBox box(parent);
    box.setWindowTitle(QString::fromLatin1(caption.c_str()));
    box.setText(QString::fromLatin1(platform::boxText(text).c_str()));
    box.setIcon(buttons == MB_OK ? QMessageBox::Warning : QMessageBox::Question);
    QMessageBox::StandardButtons standard = QMessageBox::Ok;
    if (buttons == MB_YESNO)
        standard = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == MB_YESNOCANCEL)
        standard = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    box.setStandardButtons(standard);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    // A box with just an OK button ends here, whichever way it is closed.
    default:
        return IDOK;
    }
}
