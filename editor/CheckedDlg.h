#pragma once
#include <string>

#include <QDialog>

#include "editor/StoredValues.h"

class QLineEdit;
class QSpinBox;

// A modal dialog whose OK checks what was typed before it closes: each
// refusal is said in a message box and kept for the editor's tests, the
// dialog staying open.
class CCheckedDlg : public QDialog {
public:
    explicit CCheckedDlg(QWidget* parent = nullptr);

    // The last refusal's text; empty after a dialog that closed with OK.
    const std::string& getRefusal() const { return refusal; }
    // What the dialog said on opening about stored values beyond its bounds.
    const std::vector<std::string>& getNotes() const { return storedValues.getNotes(); }

protected:
    // A box of digits only; the limits are OK's to check (checkRange with
    // bounds), so a stored value beyond them shows as it is.
    QSpinBox* digitsBox();
    // Shows the dialog modally; true on OK.
    bool run();
    bool refuse(const std::string& message);
    // The edit's text within the length (or its stored text untouched),
    // else refused.
    bool checkLength(const QLineEdit* edit, int maxLength);
    // The spin box's text a whole number from 0 to the box's maximum, else
    // refused.
    bool checkRange(const QSpinBox* spin);
    // The same within the bounds: a box may show a stored value beyond them
    // (storedValues), which OK keeps while it is untouched.
    bool checkRange(const QSpinBox* spin, int minimum, int maximum);
    // The edit's text a number within the range, read into `value`, else refused.
    bool readNumber(const QLineEdit* edit, double minimum, double maximum, float& value);

    void showEvent(QShowEvent* event) override;

    CStoredValues storedValues;

private:
    std::string refusal;
};
