#pragma once
#include <string>

#include <QDialog>

class CDlgSquadron;
class CEditSideDlg;
class CEditorDocument;
class QComboBox;
class QListWidget;
class QPushButton;

// The modeless "Squadrons Editor": the sides of the level's army and the
// squadrons of one side. The squadron chosen in the list is the army's
// selected squadron, into which units placed in the level go. Squadrons are
// added, edited and deleted through "Squadron Properties" (a side always
// keeps one, and only an empty one can go), the level's selected units are
// given to a squadron, a squadron's units selected, the side's script
// opened, and new sides made through "New Side".
class CSquadronsDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kSelectFirst = "You must select a squadron first";
    static constexpr const char* kNoSide = "You must create a side first";
    static constexpr const char* kLastOfSide = "No se pueden borrar todos los esquadrones de un side";
    static constexpr const char* kNotEmpty = "El esquadron no est\xe1 vacio";

    explicit CSquadronsDlg(CEditorDocument& document, QWidget* parent = nullptr);

    // Lists the army's sides; the selected squadron's side and its
    // squadrons are shown (also after a level was opened).
    void refreshSides();
    // Lists the squadrons of the side at that index, selecting the first.
    void listSquadrons(int side);

    void onAdd();
    void onEdit();
    void onDelete();
    void onAssignSelection();
    void onSelectUnits();
    void onScripts();
    void onNewSide();

    // The controls, for the editor's tests.
    QComboBox* sideCombo() const { return sides; }
    QListWidget* squadronList() const { return list; }

protected:
    void showEvent(QShowEvent* event) override;
    // Run the modal dialogs; tests fill their controls instead.
    virtual int runSquadronDialog(CDlgSquadron& dialog);
    virtual int runSideDialog(CEditSideDlg& dialog);
    // A message box with an OK button.
    virtual void tell(const std::string& text);
    // Opens the file (an absolute path) in the desktop's editor, without
    // waiting for it; when the desktop has no program for it, says where the
    // file is.
    virtual void openInEditor(const std::string& path);

private:
    // The list's choice becomes the army's selected squadron.
    void squadronChosen();
    // The chosen squadron's name; empty (after telling so) when none is.
    std::string chosenSquadron();
    void showSquadron(int side, const std::string& name);
    QStringList listedNames() const;

    CEditorDocument& document;
    QComboBox* sides;
    QListWidget* list;
};
