#pragma once
#include <string>

#include "editor/CheckedDlg.h"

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

// The modal dialog shared by the core editors.
class CCoreDlg : public CCheckedDlg, public CCoreEditor {
public:
    static constexpr int kMaxName = 64;
    static constexpr const char* kNameRefused = "El nombre ya existe o no es valido";

    explicit CCoreDlg(QWidget* parent = nullptr);

protected:
    // An existing file chosen in an open-file dialog; empty on Cancel.
    QString chooseFile(const QString& filter, const QString& suffix);
    // The file readable (names resolved as the game resolves them), else refused.
    bool checkFile(const std::string& path);
    // The validator's answer on the name, refused when false.
    bool checkName(const std::string& name);
};
