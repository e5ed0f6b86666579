#pragma once
#include <memory>
#include <string>

#include <QDialog>

#include "editor/CoreEditor.h"

class CEditableManager;
class CEditorDocument;
class CEditTools;
class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The modeless "Manager Editor": the cores of one manager at a time in a
// tree grouped by category, created and edited through that manager's core
// editor, deleted one by one, by category or when unused, read from and
// written to XML files; the level's instances of a core selected, and the
// selected instances given another core. The manager shown is the
// document's current manager. It also judges the names the core editors
// are given.
class CManagersDlg : public QDialog, public CCoreEditor::CNameValidator {
    Q_OBJECT
public:
    // Kinds of manager, as the combo box's item data and the menu number them.
    enum EKind { MESHES = 1, TREES, UNITS, VOLUMES, WAYPOINTS, ITEMS, ANIMATED_MESHES, NONE };
    static constexpr int kKindCount = 7;
    static constexpr const char* kEditing = "Editing...";
    static constexpr const char* kLostEdit = "NO DEBERIAS LLEGAR AQUI!! LLAMA A UN PROGRAMADOR Y NO TOQUES NADA!";

    // The editors are made for the engine's and the game's managers, which
    // must exist. `tools` (may be null) takes the translate tool whenever
    // another manager is shown.
    CManagersDlg(CEditorDocument& document, CEditTools* tools, QWidget* parent = nullptr);
    ~CManagersDlg() override;

    // The engine's or the game's manager of a kind; null for NONE and
    // without the engine or the game.
    static CEditableManager* managerOfKind(int kind);

    // NONE hides the dialog and leaves no manager current; any other kind
    // shows its manager.
    void showManager(int kind);
    // The selected core's name; empty when a category or nothing is selected.
    std::string getSelectedCoreName() const;
    // Refuses empty names, accented letters, a leading "_" and every text
    // the tree shows; remembers the last name accepted.
    bool isValidName(const std::string& name) override;
    // The core editor of the kind; null without its manager.
    CCoreEditor* editorOf(int kind) const;

    void onNew();
    void onEdit();
    void onDelete();
    void onDeleteUnused();
    void onSelectThis();
    void onAssignCore();
    void onLoad();
    void onSave();

    // The controls, for the editor's tests.
    QComboBox* managerCombo() const { return combo; }
    QTreeWidget* coreTree() const { return tree; }
    QPushButton* editButton() const { return edit; }
    QPushButton* deleteButton() const { return remove; }
    QPushButton* saveButton() const { return save; }
    QPushButton* selectButton() const { return selectThis; }
    QPushButton* assignButton() const { return assign; }
    // The first item, roots before their children, showing the text.
    QTreeWidgetItem* findItem(const std::string& text) const;

public slots:
    // Enter hides the dialog as its close box does.
    void accept() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Keys 1 to 7 reach the dialog from whichever of its controls has the
    // focus, before the tree's keyboard search takes the digit.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A Yes/No question with the warning icon; true on Yes.
    virtual bool ask(const std::string& text);
    // A message box with an OK button.
    virtual void tell(const std::string& text);
    // The XML file to read (or to write); empty when cancelled.
    virtual std::string chooseFile(bool forSaving);

private:
    // Keys 1 to 7 show the managers of those kinds; false for other keys.
    bool switchKindByKey(const QKeyEvent* event);
    void changeManager();
    void rebuildTree();
    void updateButtons();
    void select(const std::string& text);
    std::string selectedCategory() const;
    void hideManager();
    // The cores changed under the selection and the undo history.
    void coresRemoved();

    CEditorDocument& document;
    CEditTools* tools;
    std::unique_ptr<CCoreDlg> editors[kKindCount];
    std::string lastValidName;
    QComboBox* combo;
    QTreeWidget* tree;
    QPushButton* edit;
    QPushButton* remove;
    QPushButton* save;
    QPushButton* selectThis;
    QPushButton* assign;
};
