/*
 * Runs a modal dialog and turns failed input checks into message boxes. Each check answers true or
 * ends in refuse, whose answer is false, so checks chained with && stop at the first message.
 * storedValues decides the length and range refusals, while readNumber judges by itself.
 */
#include "editor/CheckedDlg.h"

#include <QLineEdit>
#include <QSpinBox>

#include "editor/EditorMessageBox.h"

CCheckedDlg::CCheckedDlg(QWidget* parent) : QDialog(parent) {}

QSpinBox* CCheckedDlg::digitsBox()
{
    auto* spin = new QSpinBox(this);
    CStoredValues::takeAnyNumber(spin);
    return spin;
}

bool CCheckedDlg::run()
{
    refusal.clear();
    return exec() == QDialog::Accepted;
}

bool CCheckedDlg::refuse(const std::string& message)
{
    refusal = message;
    editorMessageBox(this, message, windowTitle().toStdString(), MB_OK);
    return false;
}

void CCheckedDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    storedValues.sayNotes(this);
}

bool CCheckedDlg::checkLength(const QLineEdit* edit, int maxLength)
{
    const std::string refused = storedValues.refusal(edit, maxLength);
    return refused.empty() || refuse(refused);
}

bool CCheckedDlg::checkRange(const QSpinBox* spin)
{
    return checkRange(spin, 0, spin->maximum());
}

bool CCheckedDlg::checkRange(const QSpinBox* spin, int minimum, int maximum)
{
    const std::string refused = storedValues.refusal(spin, minimum, maximum);
    return refused.empty() || refuse(refused);
}

// `value` is written only on success. Both bounds are allowed, and "nan" parses but fails the
// comparisons, so it is refused.
bool CCheckedDlg::readNumber(const QLineEdit* edit, double minimum, double maximum, float& value)
{
    bool number = false;
    const double read = edit->text().trimmed().toDouble(&number);
    if (number && read >= minimum && read <= maximum) {
        value = float(read);
        return true;
    }
    return refuse(QString("Enter a number between %1 and %2.").arg(minimum).arg(maximum).toStdString());
}
