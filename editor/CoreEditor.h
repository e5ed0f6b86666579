#pragma once
#include <string>

#include <QDialog>

class QLineEdit;
class QSpinBox;

// What the managers dialog asks of the editor of a manager's definitions
// ("cores"), whatever their kind: make a new one, maybe from a template, or
// edit one in place. Both answer true when the manager's cores changed.
class CCoreEditor {
public:
    // Judges the names typed in a core editor.
    class CNameValidator {
    public:
        virtual ~CNameValidator() = default;
        virtual bool isValidName(const std::string& name) = 0;
    };

    virtual ~CCoreEditor() = default;
    // The template's name may be empty: the kind's defaults.
    virtual bool createCore(const std::string& templateName) = 0;
    virtual bool editCore(const std::string& coreName) = 0;

    // Not owned; set by the managers dialog.
    CNameValidator* nameValidator = nullptr;
};

// The modal dialog shared by the core editors: the checks OK makes before
// the dialog closes, each refusal said in a message box and kept for the
// editor's tests, the dialog staying open.
class CCoreDlg : public QDialog, public CCoreEditor {
public:
    static constexpr int kMaxName = 64;
    static constexpr const char* kNameRefused = "El nombre ya existe o no es valido";

    explicit CCoreDlg(QWidget* parent = nullptr);

    // The last refusal's text; empty after a dialog that closed with OK.
    const std::string& getRefusal() const { return refusal; }

protected:
    // Shows the dialog modally; true on OK.
    bool run();
    // An existing file chosen in an open-file dialog; empty on Cancel.
    QString chooseFile(const QString& filter, const QString& suffix);
    bool refuse(const std::string& message);
    // The edit's text within the length, else refused.
    bool checkLength(const QLineEdit* edit, int maxLength);
    // The spin box's text an integer within its range, else refused.
    bool checkRange(const QSpinBox* spin);
    // The edit's text a number within the range, read into `value`, else refused.
    bool readNumber(const QLineEdit* edit, double minimum, double maximum, float& value);
    // The file readable (names resolved as the game resolves them), else refused.
    bool checkFile(const std::string& path);
    // The validator's answer on the name, refused when false.
    bool checkName(const std::string& name);

private:
    std::string refusal;
};
