#pragma once
#include <string>

#include <QDialog>

class CDlgMission;
class CEditorDocument;
class CMissionManager;
class QListWidget;
class QPushButton;

// The modeless "Mission Editor": the level's missions by name, created,
// edited and deleted through the mission dialog, read from and written to
// XML files, and the level's script opened in the desktop's editor. The list
// always names exactly the missions the game's mission manager holds: a
// mission the dialog builds replaces the stored one only once its name is
// accepted, so a Cancel leaves every stored mission as it was. Every change
// to the missions marks the document's level modified.
class CEditorDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kLevelScript = "level.lua";

    explicit CEditorDlg(CEditorDocument& document, QWidget* parent = nullptr);

    // Empties the list and lists every mission of the manager, selecting
    // the first.
    void refill();
    // Save, Edit Scripts, Edit and Delete serve only a list with entries.
    void updateButtons();

    void onNew();
    void onEdit();
    void onDelete();
    void onLoad();
    void onSave();
    void onEditScripts();

    // The controls, for the editor's tests.
    QListWidget* missionList() const { return list; }
    QPushButton* editButton() const { return edit; }
    QPushButton* deleteButton() const { return remove; }
    QPushButton* saveButton() const { return save; }
    QPushButton* scriptsButton() const { return scripts; }

protected:
    void showEvent(QShowEvent* event) override;
    // Runs the mission dialog; tests fill its controls instead.
    virtual int runDialog(CDlgMission& dialog);
    // A message box with an OK button.
    virtual void tell(const std::string& text);
    // The XML file to read (or to write); empty when cancelled.
    virtual std::string chooseFile(bool forSaving);
    // Opens the file (an absolute path) in the desktop's editor, without
    // waiting for it; when
    // the desktop has no program for it, says where the file is.
    virtual void openInEditor(const std::string& path);

private:
    static CMissionManager& missions();
    // Whether an entry other than `except` shows the name, regardless of case.
    bool listed(const std::string& name, int except) const;
    // Runs the dialog until its mission has a name no other entry shows;
    // false on Cancel.
    bool runUntilNew(CDlgMission& dialog, int editedRow);
    void select(const std::string& name);

    CEditorDocument& document;
    QListWidget* list;
    QPushButton* scripts;
    QPushButton* save;
    QPushButton* edit;
    QPushButton* remove;
};
