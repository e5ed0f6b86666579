#pragma once
#include <string>

#include <QDialog>

class QComboBox;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// "Select Weapon": composes a unit core's short- or long-distance weapon set,
// the prop names a unit carries together in its hands and shield slot,
// joined by ",". A double-clicked prop joins the set only when a fresh unit
// can take the whole set, each prop into hand slots no earlier prop holds.
class CSelectWeaponSetDlg : public QDialog {
    Q_OBJECT
public:
    // The kinds of set, as the unit cores number them.
    enum ESetKind { SHORT_DISTANCE = 0, LONG_DISTANCE = 1 };
    static constexpr const char* kInvalidSet = "Configuraci\xf3n inv\xe1lida!!";

    CSelectWeaponSetDlg(int setKind, const std::string& set, QWidget* parent = nullptr);

    // The set composed; the caller reads it after OK.
    const std::string& getSet() const { return setText; }
    // Whether a fresh unit carries every prop of the set at once.
    static bool isCarriable(const std::string& set);
    // The last refusal's text; empty while none was made.
    const std::string& getRefusal() const { return refusal; }

    // The controls, for the editor's tests.
    QLineEdit* setEdit() const { return setBox; }
    QPushButton* clearButton() const { return clear; }
    QComboBox* typeCombo() const { return types; }
    QListWidget* propList() const { return props; }

private:
    void listProps();
    void addProp(const QListWidgetItem* item);
    void clearSet();

    int setKind;
    std::string setText;
    std::string refusal;
    QLineEdit* setBox;
    QPushButton* clear;
    QComboBox* types;
    QListWidget* props;
};
