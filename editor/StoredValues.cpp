/*
 * Remembers, per control, the text a dialog opened with, so that OK can tell a kept value from a
 * typed one. The show overloads fill the control, record its text and collect a note if the value
 * breaks its bounds. The refusal overloads let recorded text pass and check the rest. Controls
 * serve only as map keys here, so show must come before refusal.
 */
#include "editor/StoredValues.h"

#include <algorithm>
#include <climits>

#include <QLineEdit>
#include <QSpinBox>

#include "editor/EditorMessageBox.h"

std::string CStoredValues::rangeRefusal(int minimum, int maximum)
{
    return QString("Enter an integer between %1 and %2.").arg(minimum).arg(maximum).toStdString();
}

std::string CStoredValues::lengthRefusal(int maxLength)
{
    return QString("Enter no more than %1 characters.").arg(maxLength).toStdString();
}

void CStoredValues::takeAnyNumber(QSpinBox* spin)
{
    spin->setRange(INT_MIN, INT_MAX);
}

void CStoredValues::show(QSpinBox* spin, const std::string& label, int value, int minimum, int maximum)
{
    // Widened before setValue, which would clamp. With bounds 0 to 100, a stored 300 is shown as
    // 300 and noted.
    takeAnyNumber(spin);
    spin->setValue(value);
    stored[spin] = std::to_string(value);
    if (value < minimum || value > maximum)
        notes.push_back(label + ": the stored value " + std::to_string(value) + " is not between " +
                        std::to_string(minimum) + " and " + std::to_string(maximum) +
                        ". It is kept unless you change it.");
}

void CStoredValues::show(QLineEdit* edit, const std::string& label, const std::string& text, int maxLength)
{
    const QString shown = QString::fromStdString(text);
    // With a limit of 10 and 14 stored characters the edit accepts 14; setText would otherwise cut
    // the text.
    edit->setMaxLength(std::max(maxLength, int(shown.size())));
    edit->setText(shown);
    stored[edit] = text;
    if (shown.size() > maxLength)
        notes.push_back(label + ": the stored text is longer than " + std::to_string(maxLength) +
                        " characters. It is kept unless you change it.");
}

void CStoredValues::clear()
{
    stored.clear();
    notes.clear();
    said = false;
}

// A control that was never shown counts as touched, so its value is checked.
bool CStoredValues::untouched(const QObject* control, const QString& now) const
{
    const auto found = stored.find(control);
    return found != stored.end() && found->second == now.toStdString();
}

std::string CStoredValues::refusal(const QSpinBox* spin, int minimum, int maximum) const
{
    // A box whose value was never set shows no text yet: it holds its value.
    const QString text = spin->cleanText().isEmpty() ? QString::number(spin->value()) : spin->cleanText().trimmed();
    if (untouched(spin, text))
        return std::string();
    bool number = false;
    // toInt fails on a lone minus or a number too large for int, which gives the same refusal as a
    // value out of range.
    const int value = text.toInt(&number);
    return number && value >= minimum && value <= maximum ? std::string() : rangeRefusal(minimum, maximum);
}

std::string CStoredValues::refusal(const QLineEdit* edit, int maxLength) const
{
    if (untouched(edit, edit->text()) || edit->text().size() <= maxLength)
        return std::string();
    return lengthRefusal(maxLength);
}

void CStoredValues::sayNotes(QWidget* dialog)
{
    if (said)
        return;
    // Set before the boxes open, so a call made meanwhile repeats nothing.
    said = true;
    for (const std::string& note : notes)
        editorMessageBox(dialog, note, dialog->windowTitle().toStdString(), MB_OK);
}
