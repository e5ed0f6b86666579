#pragma once
#include <map>
#include <string>
#include <vector>

class QLineEdit;
class QObject;
class QSpinBox;
class QString;
class QWidget;

// The values a dialog opened with, as they were stored. A control shows its
// stored value whole, never clipped: its limits widen to take a value beyond
// the bounds OK checks, and such a value is noted for the dialog to say when
// it opens. OK keeps a value the designer left untouched and refuses one typed
// beyond the bounds, with the refusal texts every checked dialog uses.
class CStoredValues {
public:
    static std::string rangeRefusal(int minimum, int maximum);
    static std::string lengthRefusal(int maxLength);
    // A spin box takes any whole number typed into it, a minus too: its own
    // limits would drop a number or a sign beyond them unsaid, while OK
    // refuses it with the range.
    static void takeAnyNumber(QSpinBox* spin);

    void show(QSpinBox* spin, const std::string& label, int value, int minimum, int maximum);
    void show(QLineEdit* edit, const std::string& label, const std::string& text, int maxLength);
    // Empty when OK may take the control's value; otherwise the refusal.
    std::string refusal(const QSpinBox* spin, int minimum, int maximum) const;
    std::string refusal(const QLineEdit* edit, int maxLength) const;

    // A dialog that opens again on other values forgets those it showed.
    void clear();

    // One note per stored value beyond its bounds.
    const std::vector<std::string>& getNotes() const { return notes; }
    // Says the notes in message boxes over the dialog, once.
    void sayNotes(QWidget* dialog);

private:
    bool untouched(const QObject* control, const QString& now) const;

    std::map<const QObject*, std::string> stored;
    std::vector<std::string> notes;
    bool said = false;
};
