/*
 * Runs the manager dialog around one piece of shared state, the document's current manager. The
 * combo box picks a kind, changeManager makes its manager current, and rebuildTree refills the
 * tree from that manager's core list. The button handlers then act on the current manager and on
 * the tree's current item, whose text is read back as a core or category name. Creating and
 * editing go to the core editor of the combo's kind, which asks isValidName about names. Handlers
 * that change cores mark the document modified and rebuild the tree.
 */
#include "editor/ManagersDlg.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTreeWidget>

#include "editor/Command.h"
#include "editor/CoreAnimatedMeshDlg.h"
#include "editor/CoreItemDlg.h"
#include "editor/CoreMeshDlg.h"
#include "editor/CoreTreeDlg.h"
#include "editor/CoreUnitDlg.h"
#include "editor/CoreVolumeDlg.h"
#include "editor/EditTools.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMessageBox.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Trees/Forest.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/items/ItemManager.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "models/animated/AnimatedMeshManager.h"

namespace {

// The combo box's entries, in the order it sorts them.
const std::pair<const char*, int> kKinds[] = {
    {"Animated Meshes", CManagersDlg::ANIMATED_MESHES}, {"Items", CManagersDlg::ITEMS},
    {"Meshes", CManagersDlg::MESHES},                   {"Trees", CManagersDlg::TREES},
    {"Units", CManagersDlg::UNITS},                     {"Volumes", CManagersDlg::VOLUMES},
    {"Waypoints", CManagersDlg::WAYPOINTS}};

// The letters a name may not carry: they do not survive the level's files.
const QString kAccented = QString::fromUtf8("\xc3\xa1\xc3\xa0\xc3\xa9\xc3\xa8\xc3\xad\xc3\xac\xc3\xb3\xc3\xb2\xc3\xba"
                                            "\xc3\xb9\xc3\xa4\xc3\xab\xc3\xaf\xc3\xb6\xc3\xbc\xc3\xa2\xc3\xaa\xc3\xae"
                                            "\xc3\xb4\xc3\xbb\xc3\xb1\xc3\x91");

// Brackets set a category apart from a core of the same name when findItem compares texts;
// selectedCategory strips them again.
QString bracketed(const std::string& category)
{
    return "[" + QString::fromStdString(category) + "]";
}

} // namespace

CManagersDlg::CManagersDlg(CEditorDocument& document, CEditTools* tools, QWidget* parent)
    : QDialog(parent), document(document), tools(tools), combo(new QComboBox(this)), tree(new QTreeWidget(this)),
      edit(new QPushButton("&Edit", this)), remove(new QPushButton("&Delete", this)),
      save(new QPushButton("&Save", this)), selectThis(new QPushButton("Sele&ct this", this)),
      assign(new QPushButton("&Assing Core", this))
{
    setWindowTitle("Manager Editor");
    setModal(false);
    // An editor sits at its kind minus one: MESHES (1) in slot 0, ANIMATED_MESHES (7) in slot 6. A
    // slot skipped below stays null, and editorOf hands that null to its callers.
    CEngine& engine = *CEngine::instance();
    CGame& game = *CGame::instance();
    // Without a device the engine has no static meshes nor forest to edit.
    if (StaticMeshManager* meshes = engine.getStaticMeshes())
        editors[MESHES - 1] = std::make_unique<CCoreMeshDlg>(*meshes, this);
    if (CForest* forest = engine.getForest())
        editors[TREES - 1] = std::make_unique<CCoreTreeDlg>(*forest, this);
    editors[UNITS - 1] = std::make_unique<CCoreUnitDlg>(*game.getArmyManager(), this);
    editors[VOLUMES - 1] = std::make_unique<CCoreVolumeDlg>(*game.getVolumeManager(), this);
    editors[WAYPOINTS - 1] = std::make_unique<CCoreWaypointDlg>(*game.getWaypointManager(), this);
    editors[ITEMS - 1] = std::make_unique<CCoreItemDlg>(*game.getItemManager(), this);
    editors[ANIMATED_MESHES - 1] = std::make_unique<CCoreAnimatedMeshDlg>(*game.getAnimatedMeshManager(), this);
    // The kind travels as item data, so the list's order is independent of the enum: "Meshes" is
    // the third entry but kind 1.
    for (const auto& [text, kind] : kKinds)
        combo->addItem(text, kind);
    tree->setHeaderHidden(true);
    // The tree sorts items by text itself, so rebuildTree can insert them in whatever order the
    // manager lists them.
    tree->setSortingEnabled(true);
    tree->sortByColumn(0, Qt::AscendingOrder);
    auto* create = new QPushButton("&New", this);
    auto* load = new QPushButton("&Load", this);
    auto* unused = new QPushButton("Delete Unused", this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(combo, 0, 0, 1, 2);
    layout->addWidget(tree, 1, 0, 9, 1);
    // The eight buttons take rows 1 to 8 beside the tree, which spans rows 1 to 9; more than nine
    // would run past it.
    int row = 1;
    for (QPushButton* button : {create, edit, remove, load, save, selectThis, assign, unused})
        layout->addWidget(button, row++, 1);
    connect(combo, &QComboBox::activated, this, &CManagersDlg::changeManager);
    connect(tree, &QTreeWidget::itemSelectionChanged, this, &CManagersDlg::updateButtons);
    // A category has no core name, so double-clicking one opens no editor.
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!getSelectedCoreName().empty())
            onEdit();
    });
    connect(create, &QPushButton::clicked, this, &CManagersDlg::onNew);
    connect(edit, &QPushButton::clicked, this, &CManagersDlg::onEdit);
    connect(remove, &QPushButton::clicked, this, &CManagersDlg::onDelete);
    connect(load, &QPushButton::clicked, this, &CManagersDlg::onLoad);
    connect(save, &QPushButton::clicked, this, &CManagersDlg::onSave);
    connect(selectThis, &QPushButton::clicked, this, &CManagersDlg::onSelectThis);
    connect(assign, &QPushButton::clicked, this, &CManagersDlg::onAssignCore);
    connect(unused, &QPushButton::clicked, this, &CManagersDlg::onDeleteUnused);
    // findChildren searches recursively, but only among what exists now, so this must follow the
    // creation of the controls. One added later would not pass on the digit keys.
    for (QWidget* control : findChildren<QWidget*>())
        control->installEventFilter(this);
    updateButtons();
}

CManagersDlg::~CManagersDlg() = default;

CEditableManager* CManagersDlg::managerOfKind(int kind)
{
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    if (!engine || !game)
        return nullptr;
    switch (kind) {
    case MESHES:
        return engine->getStaticMeshes();
    case TREES:
        return engine->getForest();
    case UNITS:
        return game->getArmyManager();
    case VOLUMES:
        return game->getVolumeManager();
    case WAYPOINTS:
        return game->getWaypointManager();
    case ITEMS:
        return game->getItemManager();
    case ANIMATED_MESHES:
        return game->getAnimatedMeshManager();
    default:
        return nullptr;
    }
}

CCoreEditor* CManagersDlg::editorOf(int kind) const
{
    // Keeps kind - 1 inside the seven slots. NONE (8) and 0, which toInt gives for a combo without
    // a current entry, yield null.
    return kind >= MESHES && kind <= ANIMATED_MESHES ? editors[kind - 1].get() : nullptr;
}

void CManagersDlg::showManager(int kind)
{
    if (kind < MESHES || kind > ANIMATED_MESHES) {
        hideManager();
        return;
    }
    // Setting the index from code does not emit activated, so changeManager has to be called
    // explicitly below.
    combo->setCurrentIndex(combo->findData(kind));
    show();
    changeManager();
}

// Shared by accept, closeEvent and showManager for a kind outside the seven, so each of them
// leaves the document without a current manager.
void CManagersDlg::hideManager()
{
    hide();
    // The base's setter: the window's own would ask this dialog again.
    document.CEditorDocument::setCurrentManager(nullptr);
}

void CManagersDlg::accept()
{
    hideManager();
}

void CManagersDlg::closeEvent(QCloseEvent* event)
{
    hideManager();
    event->accept();
}

bool CManagersDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The core dialogs are this dialog's children too: keys typed into their
    // fields are the fields'.
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // Returning true ends the event here, so the focused control does not handle the digit as
    // well.
    if (event->type() == QEvent::KeyPress && widget && widget->window() == this &&
        switchKindByKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool CManagersDlg::switchKindByKey(const QKeyEvent* event)
{
    const int key = event->key();
    // Digits with a modifier are left alone. That includes the numeric keypad, whose keys carry
    // Qt's keypad modifier.
    if (key < Qt::Key_1 || key > Qt::Key_7 || event->modifiers() != Qt::NoModifier)
        return false;
    // Key 3 gives 1 + 2 = 3, which is UNITS.
    showManager(MESHES + key - Qt::Key_1);
    return true;
}

void CManagersDlg::keyPressEvent(QKeyEvent* event)
{
    if (!switchKindByKey(event))
        QDialog::keyPressEvent(event);
}

void CManagersDlg::changeManager()
{
    const int kind = combo->currentData().toInt();
    CEditableManager* manager = managerOfKind(kind);
    // Choosing the manager that is already current keeps the selection and the tool and only
    // refreshes the tree. On a real change the selection is emptied first, while the manager it
    // belongs to is still current.
    if (manager != document.getCurrentManager()) {
        // Undone together with whatever the designer does next.
        document.getCommandStack().execute(new CCmdSelect(), true);
        if (tools)
            tools->setTool(CEditTools::kTranslate);
    }
    // Uses the base's setter for the reason given in hideManager. It must come before rebuildTree,
    // which takes the manager from the document.
    document.CEditorDocument::setCurrentManager(manager);
    // The validator must be in place before onNew or onEdit opens this editor, so that its names
    // are checked against this tree.
    if (CCoreEditor* editor = editorOf(kind))
        editor->nameValidator = this;
    rebuildTree();
    updateButtons();
}

void CManagersDlg::rebuildTree()
{
    // Deletes every item, so item pointers obtained earlier are dead afterwards and the current
    // item is lost; callers that want one selected must select it again.
    tree->clear();
    CEditableManager* manager = document.getCurrentManager();
    if (!manager)
        return;
    // A category's root is made when its first core turns up, so it never stands empty. Cores oak
    // and pine of category "trees" and rock without one give the root "[trees]" with two children,
    // and the root "rock".
    for (const auto& [name, category] : manager->getCoreFiles()) {
        QTreeWidgetItem* parent = nullptr;
        if (!category.empty()) {
            parent = findItem(bracketed(category).toStdString());
            if (!parent)
                parent = new QTreeWidgetItem(tree, QStringList(bracketed(category)));
        }
        const QStringList text(QString::fromStdString(name));
        if (parent)
            new QTreeWidgetItem(parent, text);
        else
            new QTreeWidgetItem(tree, text);
    }
    tree->expandAll();
}

QTreeWidgetItem* CManagersDlg::findItem(const std::string& text) const
{
    const QString wanted = QString::fromStdString(text);
    // Two levels are as deep as rebuildTree nests. The comparison is exact, including case.
    for (int root = 0; root < tree->topLevelItemCount(); ++root) {
        QTreeWidgetItem* item = tree->topLevelItem(root);
        if (item->text(0) == wanted)
            return item;
        for (int child = 0; child < item->childCount(); ++child)
            if (item->child(child)->text(0) == wanted)
                return item->child(child);
    }
    return nullptr;
}

void CManagersDlg::select(const std::string& text)
{
    if (QTreeWidgetItem* item = findItem(text))
        tree->setCurrentItem(item);
}

std::string CManagersDlg::getSelectedCoreName() const
{
    const QTreeWidgetItem* item = tree->currentItem();
    // A childless item must be a core, because rebuildTree creates a category only together with a
    // child.
    return item && item->childCount() == 0 ? item->text(0).toStdString() : std::string();
}

std::string CManagersDlg::selectedCategory() const
{
    const QTreeWidgetItem* item = tree->currentItem();
    if (!item || item->childCount() == 0)
        return std::string();
    const QString text = item->text(0);
    // Drops the brackets: "[trees]" has 7 characters, so the 5 from index 1 remain, "trees".
    return text.mid(1, text.size() - 2).toStdString();
}

void CManagersDlg::updateButtons()
{
    const bool core = !getSelectedCoreName().empty();
    for (QPushButton* button : {save, edit, selectThis, assign})
        button->setEnabled(core);
    // Deleting works on categories as well as cores, so any current item will do; the four buttons
    // above need a core.
    remove->setEnabled(tree->currentItem() != nullptr);
}

bool CManagersDlg::isValidName(const std::string& name)
{
    const QString text = QString::fromStdString(name);
    if (text.isEmpty() || text.startsWith('_') || findItem(name))
        return false;
    for (const QChar letter : text)
        if (kAccented.contains(letter))
            return false;
    // createCore reports only success, so onNew relies on this to find and select the core just
    // created.
    lastValidName = name;
    return true;
}

void CManagersDlg::onNew()
{
    CCoreEditor* editor = editorOf(combo->currentData().toInt());
    // The editor is given the selected core's name, or an empty one if a category or nothing is
    // selected. If it returns false, the document and tree stay as they were.
    if (!document.getCurrentManager() || !editor || !editor->createCore(getSelectedCoreName()))
        return;
    document.setModified(true);
    rebuildTree();
    select(lastValidName);
    updateButtons();
}

void CManagersDlg::onEdit()
{
    CEditableManager* manager = document.getCurrentManager();
    CCoreEditor* editor = editorOf(combo->currentData().toInt());
    QTreeWidgetItem* item = tree->currentItem();
    const std::string name = getSelectedCoreName();
    if (!manager || !editor || !item || name.empty())
        return;
    if (!manager->hasCore(name)) {
        tell("El core '" + name + "' no existe!!");
        return;
    }
    // The core's own name must not block the check of the name it keeps.
    item->setText(0, kEditing);
    if (editor->editCore(name))
        document.setModified(true);
    // Needed after a cancelled edit too, since it replaces the placeholder text with the core's
    // name. The item pointer is invalid from here on.
    rebuildTree();
    // The rebuilt tree shows the placeholder only if the manager itself lists a core or category
    // under that text. The method then stops, leaving the undo history uncleared.
    if (findItem(kEditing)) {
        tell(kLostEdit);
        return;
    }
    select(name);
    document.getCommandStack().clear();
    document.refreshCollisions();
}

void CManagersDlg::coresRemoved()
{
    // Selection and undo history may still refer to what was removed, so both are emptied.
    // onDeleteUnused does not come through here and keeps them.
    document.getSelection().clear();
    document.setModified(true);
    rebuildTree();
    updateButtons();
    document.getCommandStack().clear();
    document.refreshCollisions();
}

void CManagersDlg::onDelete()
{
    CEditableManager* manager = document.getCurrentManager();
    if (!manager || !tree->currentItem())
        return;
    // At most one of the two names is filled, depending on whether the current item has children.
    // Both are copied out before the tree is rebuilt and its items deleted.
    const std::string category = selectedCategory();
    const std::string core = getSelectedCoreName();
    if (!category.empty()) {
        if (!ask("Are you sure to delete the whole category '" + category + "'?"))
            return;
        manager->removeCoresOfFile(category);
    } else {
        if (!ask("Are you sure to delete the core '" + core + "'?"))
            return;
        manager->removeCore(core);
    }
    coresRemoved();
}

void CManagersDlg::onDeleteUnused()
{
    CEditableManager* manager = document.getCurrentManager();
    if (!manager || !ask("Are you sure?"))
        return;
    manager->removeUnusedCores();
    document.setModified(true);
    rebuildTree();
    updateButtons();
}

void CManagersDlg::onSelectThis()
{
    CEditableManager* manager = document.getCurrentManager();
    const std::string core = getSelectedCoreName();
    // Selecting through the command stack makes it undoable. The false, where changeManager passes
    // true, keeps it from being joined to the next command.
    if (manager && !core.empty())
        document.getCommandStack().execute(new CCmdSelect(manager->instancesOfCore(core)), false);
}

void CManagersDlg::onAssignCore()
{
    CEditableManager* manager = document.getCurrentManager();
    const std::string core = getSelectedCoreName();
    if (!manager || core.empty() || !ask("Are you sure?"))
        return;
    // Changes the instances directly rather than through a command, so it cannot be undone, and
    // the earlier history is dropped with it.
    manager->setCoreOfInstances(core, document.getSelection());
    document.setModified(true);
    document.getCommandStack().clear();
}

void CManagersDlg::onLoad()
{
    CEditableManager* manager = document.getCurrentManager();
    // Without a manager no file dialog opens and the path stays empty, so the one check below
    // covers both cases. onSave does the same.
    const std::string path = manager ? chooseFile(false) : std::string();
    if (path.empty())
        return;
    manager->load(path);
    // If the combo's manager is still current, this refreshes the tree and buttons without
    // touching the tool.
    changeManager();
    document.setModified(true);
    document.getCommandStack().clear();
    document.getSelection().clear();
    rebuildTree();
}

void CManagersDlg::onSave()
{
    CEditableManager* manager = document.getCurrentManager();
    const std::string path = manager ? chooseFile(true) : std::string();
    if (!path.empty())
        manager->save(path);
}

bool CManagersDlg::ask(const std::string& text)
{
    // Any answer other than Yes counts as a refusal.
    return editorMessageBox(this, text, windowTitle().toStdString(), MB_YESNO) == IDYES;
}

void CManagersDlg::tell(const std::string& text)
{
    editorMessageBox(this, text, windowTitle().toStdString(), MB_OK);
}

std::string CManagersDlg::chooseFile(bool forSaving)
{
    const QString filter = "XML File (*.xml)";
    QFileDialog dialog(this, windowTitle(), QString(), filter);
    // Added to a name typed without an extension: "units" is saved as "units.XML".
    dialog.setDefaultSuffix("XML");
    if (forSaving) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return dialog.selectedFiles().front().toStdString();
}
