/*
 * Keeps the dialog's list of mission names in step with the game's mission manager: a handler that
 * adds, replaces or removes a mission changes both and then marks the document modified. New and
 * edited missions go through one loop, which reruns the mission dialog until its name clashes with
 * no other row or the user cancels; until then nothing stored is touched. The rows are sorted, so
 * an added mission is found again by name, not by position.
 */
#include "editor/EditorDlg.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

#include "editor/DlgMission.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMessageBox.h"
#include "editor/ScriptEditor.h"
#include "game/Game.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"

// The controls and the layout are children of the dialog, so Qt deletes them with it. Close only
// hides the dialog, which keeps its list for the next time it is shown.
CEditorDlg::CEditorDlg(CEditorDocument& document, QWidget* parent)
    : QDialog(parent), document(document), list(new QListWidget(this)), scripts(new QPushButton("Edi&t Scripts", this)),
      save(new QPushButton("&Save", this)), edit(new QPushButton("&Edit", this)),
      remove(new QPushButton("&Delete", this))
{
    setWindowTitle("Mission Editor");
    setModal(false);
    list->setSortingEnabled(true);
    auto* create = new QPushButton("&New", this);
    auto* load = new QPushButton("&Load", this);
    auto* close = new QPushButton("Close", this);
    close->setDefault(true);
    auto* layout = new QGridLayout(this);
    layout->addWidget(list, 0, 0, 7, 1);
    int row = 0;
    for (QPushButton* button : {create, edit, remove, scripts, load, save, close})
        layout->addWidget(button, row++, 1);
    connect(create, &QPushButton::clicked, this, &CEditorDlg::onNew);
    connect(edit, &QPushButton::clicked, this, &CEditorDlg::onEdit);
    connect(remove, &QPushButton::clicked, this, &CEditorDlg::onDelete);
    connect(scripts, &QPushButton::clicked, this, &CEditorDlg::onEditScripts);
    connect(load, &QPushButton::clicked, this, &CEditorDlg::onLoad);
    connect(save, &QPushButton::clicked, this, &CEditorDlg::onSave);
    connect(close, &QPushButton::clicked, this, &CEditorDlg::hide);
    connect(list, &QListWidget::itemDoubleClicked, this, &CEditorDlg::onEdit);
    updateButtons();
}

CMissionManager& CEditorDlg::missions()
{
    return *CGame::instance()->getMissionManager();
}

// Leaves the buttons alone, so a caller that fills or empties the list while the dialog is visible
// must follow with updateButtons, as onLoad does.
void CEditorDlg::refill()
{
    list->clear();
    for (const std::string& name : missions().getMissionNames())
        list->addItem(QString::fromStdString(name));
    if (list->count() > 0)
        list->setCurrentRow(0);
}

void CEditorDlg::updateButtons()
{
    const bool any = list->count() > 0;
    for (QPushButton* button : {save, scripts, edit, remove})
        button->setEnabled(any);
}

void CEditorDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    updateButtons();
}

int CEditorDlg::runDialog(CDlgMission& dialog)
{
    return dialog.exec();
}

void CEditorDlg::tell(const std::string& text)
{
    editorMessageBox(this, text, windowTitle().toStdString(), MB_OK);
}

// An `except` of -1 matches no row, so every entry counts. With "Attack" listed, "attack" is taken
// as well.
bool CEditorDlg::listed(const std::string& name, int except) const
{
    const QString wanted = QString::fromStdString(name);
    for (int row = 0; row < list->count(); ++row)
        if (row != except && list->item(row)->text().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CEditorDlg::runUntilNew(CDlgMission& dialog, int editedRow)
{
    while (runDialog(dialog) == QDialog::Accepted) {
        const std::string name = dialog.getMission()->name;
        if (!listed(name, editedRow))
            return true;
        tell("The mission < " + name.substr(0, 511) + " > is not new.");
    }
    return false;
}

void CEditorDlg::select(const std::string& name)
{
    const QList<QListWidgetItem*> found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
    if (!found.isEmpty())
        list->setCurrentItem(found.front());
}

void CEditorDlg::onNew()
{
    CDlgMission dialog(missions(), nullptr, this);
    if (!runUntilNew(dialog, -1))
        return;
    // The name is read back from the stored mission, so the new row shows what the manager holds.
    const std::string name = missions().addMission(dialog.takeMission()).name;
    list->addItem(QString::fromStdString(name));
    select(name);
    updateButtons();
    document.setModified(true);
}

void CEditorDlg::onEdit()
{
    QListWidgetItem* item = list->currentItem();
    if (!item)
        return;
    // Copied now because the item is deleted below, before the name is used for the last time.
    const std::string oldName = item->text().toStdString();
    CMissionManager& manager = missions();
    CDlgMission dialog(manager, manager.hasMission(oldName) ? manager.getMission(oldName) : nullptr, this);
    if (!runUntilNew(dialog, list->row(item)) || !dialog.changesMission())
        return;
    delete list->takeItem(list->row(item));
    // The old mission goes first: the edited one may keep its name, and removing by name
    // afterwards would hit the new one.
    manager.removeMission(oldName);
    const std::string name = manager.addMission(dialog.takeMission()).name;
    list->addItem(QString::fromStdString(name));
    select(name);
    document.setModified(true);
}

void CEditorDlg::onDelete()
{
    const int row = list->currentRow();
    if (row < 0)
        return;
    missions().removeMission(list->item(row)->text().toStdString());
    delete list->takeItem(row);
    updateButtons();
    // The entry that moved up is selected, or the first one when the last row went. Of three rows,
    // deleting row 1 selects row 1 again; deleting row 2 leaves two rows and selects row 0.
    if (list->count() > 0)
        list->setCurrentRow(row < list->count() ? row : 0);
    document.setModified(true);
}

std::string CEditorDlg::chooseFile(bool forSaving)
{
    const QString filter = "XML File (*.xml)";
    const QString path = forSaving ? QFileDialog::getSaveFileName(this, QString(), QString(), filter)
                                   : QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    // Only a name to write gets the extension: "a.XML" stays, "a.txt" becomes "a.txt.xml". An
    // empty path must stay empty, because the callers take it as a cancel.
    if (path.isEmpty() || !forSaving || path.endsWith(".xml", Qt::CaseInsensitive))
        return path.toStdString();
    return (path + ".xml").toStdString();
}

void CEditorDlg::onLoad()
{
    const std::string path = chooseFile(false);
    if (path.empty())
        return;
    missions().parseFile(path);
    refill();
    updateButtons();
    document.setModified(true);
}

void CEditorDlg::onSave()
{
    const std::string path = chooseFile(true);
    if (!path.empty())
        missions().writeToFile(path);
}

void CEditorDlg::openInEditor(const std::string& path)
{
    if (!launchScriptEditor(path))
        tell(scriptNotOpenedText(path));
}

// The script of the level as it is now named: after Save As the game still
// names the folder it loaded.
void CEditorDlg::onEditScripts()
{
    // The level folder ends with a separator, so the file name is simply appended: "levels/a/"
    // gives "levels/a/level.lua".
    openInEditor(absoluteScriptPath(document.getLevelFolder() + kLevelScript));
}
