#pragma once
#include <string>

#include <QDialog>

class QComboBox;
class QLineEdit;

// "New Side": a side of the level's army made from one of its side
// definitions, with its first squadron "Default - " + the side's name. OK
// closes only once the side and its squadron exist.
class CEditSideDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxName = 32;
    static constexpr const char* kDefaultSquadronPrefix = "Default - ";

    explicit CEditSideDlg(QWidget* parent = nullptr);

    // The controls, for the editor's tests.
    QLineEdit* nameEdit() const { return name; }
    QComboBox* armyDefCombo() const { return armyDef; }

public slots:
    void accept() override;

protected:
    // A message box with an OK button; tests read the texts.
    virtual void tell(const std::string& text);

private:
    QLineEdit* name;
    QComboBox* armyDef;
};
