/*
 * Turns menu choices, keys and mouse events into editor commands and keeps the menus, dialogs and
 * camera in step with the result. Menu actions and accelerators both end in runCommand, which
 * first asks isCommandEnabled and then hands the work to the edit tools, the level files, the
 * command stack or a dialog. An idle timer drives updateCommands and redrawing, so menu states
 * follow the data without being told. Events of the view come in through eventFilter, which offers
 * a key to the accelerator table before the camera tags and the console see it. Timers have to
 * stop, and the OpenGL context has to be current, before the device is released.
 */
#include "editor/MainWnd.h"

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include "editor/Command.h"
#include "editor/DlgProgress.h"
#include "editor/EditorDlg.h"
#include "editor/InstanceDlgs.h"
#include "editor/ManagersDlg.h"
#include "editor/SquadronsDlg.h"
#include "editor/EditorMessageBox.h"
#include "editor/EditorView.h"
#include "editor/FirstPersonController.h"
#include "editor/Ortho3DController.h"
#include "editor/WorldPropertiesDlg.h"
#include "engine/Engine/EditableManager.h"
#include "engine/Engine/Engine.h"
#include "engine/Terrain/Pvs.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Trees/Forest.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/FileVersion.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Console.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/items/ItemManager.h"
#include "game/orders/VolumeManager.h"
#include "game/script/Scripter.h"
#include "game/waypoints/WaypointManager.h"
#include "models/animated/AnimatedMeshManager.h"
#include "editor/KeyState.h"

namespace {

// The blend value serves both directions of the top view, the push and the pop, so entering and
// leaving take the same setting.
constexpr float kTopViewSpeed = 200.0f;
constexpr float kTopViewBlend = 5.0f;
// Control characters carry the letter's place in the alphabet: V is the 22nd letter and C the 3rd.
// onChar compares typed text with them.
constexpr int kCtrlV = 22;
constexpr int kCtrlC = 3;
// The count must exceed this, so creation without a context happens on the 11th idle turn.
constexpr int kIdleTicksBeforeCreation = 10;
// The managers dialog's kind that hides it and leaves no manager current.
constexpr int kNoManagerPage = 8;
// The one page that leaves the squadrons dialog alone; it must stay equal to the kind the units
// command passes.
constexpr int kUnitsPage = 3;

// A key with the exact Ctrl and Shift state it needs. Letters and digits are given by their
// upper-case character code, which is also their virtual key code.
struct TAccelerator {
    int key;
    bool ctrl;
    bool shift;
    int command;
};

// Windows virtual key codes, the numbering that CEditorView::virtualKeyOf has to deliver for the
// table to match.
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_F6 = 0x75;

// The accelerator table in its order: the first entry of a key wins.
const TAccelerator kAccelerators[] = {
    {'7', false, false, ID_EDIT_ANIMATED_MESHES},
    {'D', true, false, ID_EDIT_CLONE},
    {VK_INSERT, true, false, ID_EDIT_COPY},
    {VK_DELETE, false, true, ID_EDIT_CUT},
    {VK_DELETE, false, false, ID_EDIT_DELETE},
    {'N', true, false, ID_EDIT_INSTANCE_NAME},
    {'6', false, false, ID_EDIT_ITEMS},
    {'1', false, false, ID_EDIT_MESHES},
    {'9', false, false, ID_EDIT_MISSIONS},
    {VK_INSERT, false, true, ID_EDIT_PASTE},
    {'Y', true, false, ID_EDIT_REDO},
    {'8', false, false, ID_EDIT_SQUADRONS},
    {'2', false, false, ID_EDIT_TREES},
    {'Z', true, false, ID_EDIT_UNDO},
    {'3', false, false, ID_EDIT_UNITS},
    {'4', false, false, ID_EDIT_VOLUMES},
    {'5', false, false, ID_EDIT_WAYPOINTS},
    {'O', true, false, ID_FILE_OPEN},
    {VK_F6, false, false, ID_NEXT_PANE},
    {VK_F6, false, true, ID_PREV_PANE},
    {'P', false, true, ID_PVS_RECOMPUTE_SELECTED},
    {'P', true, true, ID_PVS_RECOMPUTE_CELL},
    {'Y', false, true, ID_TRANSFORM_OFFSET_Y},
    {'E', false, true, ID_TRANSFORM_ROTATE_Y},
    {'B', false, true, ID_TRANSFORM_SNAP},
    {'T', false, true, ID_TRANSFORM_TRANSLATE},
    {'S', false, true, ID_TRANSFORM_UNIFORM_SCALE},
    {'7', true, false, ID_VIEW_SHOW_MESHES + SHOW_ANIMATED_MESHES},
    {'C', true, true, ID_VIEW_COLLISIONS},
    {'F', true, true, ID_VIEW_FOG},
    {'6', true, false, ID_VIEW_SHOW_MESHES + SHOW_ITEMS},
    {'1', true, false, ID_VIEW_SHOW_MESHES + SHOW_MESHES},
    {'L', true, false, ID_VIEW_OUTPUT_CONSOLE},
    {'F', true, false, ID_VIEW_REFRESH_COLLISIONS},
    {'8', true, false, ID_VIEW_SHOW_SQUADRON_NAMES},
    {'T', true, true, ID_VIEW_TOP_VIEW},
    {'2', true, false, ID_VIEW_SHOW_MESHES + SHOW_TREES},
    {'3', true, false, ID_VIEW_SHOW_MESHES + SHOW_UNITS},
    {'4', true, false, ID_VIEW_SHOW_MESHES + SHOW_VOLUMES},
    {'5', true, false, ID_VIEW_SHOW_MESHES + SHOW_WAYPOINTS},
    {'W', true, false, ID_VIEW_WIREFRAME},
    // The menus show these keys: a shown key that did nothing would mislead.
    {'S', true, false, ID_FILE_SAVE},
    {'9', true, false, ID_VIEW_UNIT_VISION_PARAMS},
    {'G', true, true, ID_VIEW_GLARE},
};

// Exact comparison is enough here: the tool axes come from runCommand as whole numbers such as (0,
// 1, 0), not from a calculation.
bool sameAxis(const TPoint& a, const TPoint& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

// One menu line. For a separator the id is 0 and the text may be null, since addMenu tests the id
// before it touches the text.
struct CMainWnd::TCommandItem {
    int id; // 0: a separator
    const char* text;
    bool checkable;
};

// The tools and the level files receive this window while it is still being built, so their
// constructors cannot rely on the view, the menus or the question handler, which are set up in the
// body below.
CMainWnd::CMainWnd() : tools(*this, camera), levelFiles(*this)
{
    setWindowTitle(kTitle);
    view = new CEditorView(this);
    setCentralWidget(view);
    view->installEventFilter(this);
    // Menus and dialogs closing anywhere give the view its keys back.
    qApp->installEventFilter(this);
    // Two paths can start the editor, this one and the idle timer's; both test the created flag so
    // that the one coming second does nothing.
    view->setContextReadyHandler([this] {
        if (!created)
            create();
    });
    view->setFrameHandler([this] { renderFrame(); });
    view->setResizeHandler([this](int width, int height) { resizeView(width, height); });
    // showMessage and exitEditor both ask through this member, so replacing it changes where their
    // answers come from.
    question = [this](const std::string& text, const std::string& caption, unsigned flags) {
        return editorMessageBox(this, text, caption, flags);
    };
    buildMenus();
    // Idle rendering: a frame whenever the event queue is empty. Without an
    // OpenGL context the view never comes up: after a few idle turns the
    // editor starts without a device.
    idleTimer = new QTimer(this);
    idleTimer->setInterval(0);
    // The tick counter lives inside the lambda, which is why it is mutable. It stops counting once
    // the editor is created, because the first test then ends the condition.
    connect(idleTimer, &QTimer::timeout, this, [this, idleTicks = 0]() mutable {
        if (!created && ++idleTicks > kIdleTicksBeforeCreation)
            create();
        updateCommands();
        // Only requests a repaint; the drawing itself happens later, in the view's frame handler.
        view->update();
    });
    idleTimer->start();
}

// The view is a child widget and is destroyed by the base classes after this body, so it and its
// context can still be used here.
CMainWnd::~CMainWnd()
{
    if (secondTimer)
        secondTimer->stop();
    // Releasing OpenGL objects needs their context to be current. There is no context when the
    // editor came up without a device.
    if (view && view->context())
        view->makeCurrent();
    releaseDevice();
}

// The text behind each tab is only shown: it does not bind the key. A key works through
// kAccelerators, so a changed shortcut has to be changed in both places.
void CMainWnd::buildMenus()
{
    // This menu is kept because the recent folders are inserted into it later, in front of the
    // ID_FILE_MRU_FILE1 entry.
    fileMenu = addMenu("&File", {{ID_FILE_OPEN, "&Open...\tCtrl+O", false},
                      {ID_FILE_SAVE, "Save...\tCtrl+S", false},
                      {ID_FILE_SAVE_AS, "Save as...", false},
                      {0, nullptr, false},
                      {ID_FILE_MRU_FILE1, "Recent", false},
                      {0, nullptr, false},
                      {ID_APP_EXIT_EDITOR, "E&xit", false}});
    addMenu("&Edit", {{ID_EDIT_UNDO, "&Undo\tCtrl+Z", false},
                      {ID_EDIT_REDO, "Redo\tCtrl+Y", false},
                      {ID_EDIT_DELETE, "Delete\tSup", false},
                      {ID_EDIT_CLONE, "Clone\tCtrl+D", false},
                      {0, nullptr, false},
                      {ID_EDIT_MESHES, "M&eshes...\t1", false},
                      {ID_EDIT_TREES, "&Trees...\t2", false},
                      {ID_EDIT_UNITS, "&Units...\t3", false},
                      {ID_EDIT_VOLUMES, "&Volumes...\t4", false},
                      {ID_EDIT_WAYPOINTS, "&Waypoints...\t5", false},
                      {ID_EDIT_ITEMS, "&Items...\t6", false},
                      {ID_EDIT_ANIMATED_MESHES, "Animated Meshes...\t7", false},
                      {ID_EDIT_SQUADRONS, "&Squadrons...\t8", false},
                      {ID_EDIT_MISSIONS, "&Missions...\t9", false},
                      {ID_EDIT_WORLD, "World...", false},
                      {ID_EDIT_LEVEL_PROPERTIES, "Level &Properties...", false},
                      {0, nullptr, false},
                      {ID_EDIT_INSTANCE_NAME, "Instance &Name\tCtrl+N", false}});
    addMenu("&View", {{ID_VIEW_WIREFRAME, "&Wireframe\tCtrl+W", true},
                      {ID_VIEW_TOP_VIEW, "Top View\tCtrl+Shift+T", true},
                      {ID_VIEW_OUTPUT_CONSOLE, "Output Conso&le\tCtrl+L", false},
                      {0, nullptr, false},
                      {ID_VIEW_SHOW_MESHES + SHOW_MESHES, "&Meshes\tCtrl+1", true},
                      {ID_VIEW_SHOW_MESHES + SHOW_TREES, "&Trees\tCtrl+2", true},
                      {ID_VIEW_SHOW_MESHES + SHOW_UNITS, "&Units\tCtrl+3", true},
                      {ID_VIEW_SHOW_MESHES + SHOW_VOLUMES, "&Volumes\tCtrl+4", true},
                      {ID_VIEW_SHOW_MESHES + SHOW_WAYPOINTS, "W&aypoints\tCtrl+5", true},
                      {ID_VIEW_SHOW_MESHES + SHOW_ITEMS, "Items\tCtrl+6", true},
                      {ID_VIEW_SHOW_MESHES + SHOW_ANIMATED_MESHES, "Animated Meshes...\tCtrl+7", true},
                      {ID_VIEW_SHOW_SQUADRON_NAMES, "&Squadron Names\tCtrl+8", true},
                      {ID_VIEW_UNIT_VISION_PARAMS, "Unit Vision Params\tCtrl+9", true},
                      {0, nullptr, false},
                      {ID_VIEW_REFRESH_COLLISIONS, "Refresh Collisions\tCtrl+F", false},
                      {ID_VIEW_COLLISIONS, "&Collisions\tCtrl+Shift+C", true},
                      {ID_VIEW_FOG, "&Fog\tCtrl+Shift+F", true},
                      {ID_VIEW_GLARE, "Glare\tCtrl+Shift+G", true}});
    addMenu("&Transform", {{ID_TRANSFORM_TRANSLATE, "&Translate\tShift+T", true},
                           {ID_TRANSFORM_OFFSET_Y, "Of&fset Y\tShift+Y", true},
                           {ID_TRANSFORM_ROTATE_X, "Rotate &X", true},
                           {ID_TRANSFORM_ROTATE_Y, "Rotate &Y\tShift+E", true},
                           {ID_TRANSFORM_ROTATE_Z, "Rotate &Z", true},
                           {ID_TRANSFORM_ROTATE_Y_GROUP, "Rotate Y &Group", true},
                           {ID_TRANSFORM_SCALE_X, "&Scale X", true},
                           {ID_TRANSFORM_SCALE_Y, "S&cale Y", true},
                           {ID_TRANSFORM_SCALE_Z, "Sc&ale Z", true},
                           {ID_TRANSFORM_UNIFORM_SCALE, "&Uniform Scale\tShift+S", true},
                           {0, nullptr, false},
                           // Ctrl+Shift+T is the top view's.
                           {ID_TRANSFORM_ADJUST_TO_SLOPE, "Adjust To Terrain Slope", false},
                           {ID_TRANSFORM_FLIP_X, "Flip X Axis", false},
                           {ID_TRANSFORM_FLIP_Z, "Flip Z Axis", false},
                           {0, nullptr, false},
                           {ID_TRANSFORM_SNAP, "Snap\tShift+B", true}});
    addMenu("&Help", {{ID_APP_ABOUT, "&About", false}});
    // Needs the file menu and its placeholder entry, so it cannot move above the first addMenu
    // call.
    refreshRecentMenu();
    // The visibility-set commands have no place in the frame's menu; their
    // accelerators and runCommand reach them. They exist as actions so that
    // their enabled state is kept like the others'.
    for (int id : {ID_PVS_COMPUTE, ID_PVS_RECOMPUTE_SELECTED, ID_PVS_RECOMPUTE_CELL, ID_PVS_SAVE, ID_PVS_RELOAD}) {
        auto* action = new QAction(this);
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        commands[id] = action;
    }
}

// Builds a menu and registers its actions by id, which is how updateCommands and findCommand reach
// them later. An id used twice would leave just the later action in the map.
QMenu* CMainWnd::addMenu(const char* title, const std::vector<TCommandItem>& items)
{
    QMenu* menu = menuBar()->addMenu(title);
    for (const TCommandItem& item : items) {
        if (!item.id) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.text));
        action->setCheckable(item.checkable);
        // The lambda outlives the item list, which is a temporary of the caller, so it captures a
        // copy of the id and no reference to the item.
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id); });
        commands[id] = action;
    }
    // Refreshing here makes the menu correct at the moment it opens, whatever has changed since
    // the last idle turn.
    connect(menu, &QMenu::aboutToShow, this, &CMainWnd::updateCommands);
    return menu;
}

// Null for an id that has no action, for example one known just to the accelerator table.
QAction* CMainWnd::findCommand(int id) const
{
    const auto found = commands.find(id);
    return found == commands.end() ? nullptr : found->second;
}

// Recomputes the state of all registered actions from the current data instead of tracking
// changes. setChecked does not emit triggered, so setting a mark here cannot run the command
// again.
void CMainWnd::updateCommands()
{
    for (const auto& [id, action] : commands) {
        action->setEnabled(isCommandEnabled(id));
        if (action->isCheckable())
            action->setChecked(isCommandChecked(id));
    }
}

// The modifiers must match exactly: T with Shift gives the translate tool, T with Ctrl and Shift
// gives the top view, and T alone gives 0, which means no command.
int CMainWnd::acceleratorCommand(int virtualKey, bool ctrl, bool shift, bool alt)
{
    // No table entry uses Alt, so every combination with it is left to others.
    if (alt)
        return 0;
    for (const TAccelerator& accelerator : kAccelerators)
        if (accelerator.key == virtualKey && accelerator.ctrl == ctrl && accelerator.shift == shift)
            return accelerator.command;
    return 0;
}

// Decides both the graying of menu entries and whether runCommand acts at all, so a key cannot run
// what the menu refuses. An id without a case counts as enabled.
bool CMainWnd::isCommandEnabled(int id) const
{
    const CEditableManager* manager = getCurrentManager();
    const VInstances& selection = getSelection();
    const bool selected = !selection.empty();
    switch (id) {
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_EDIT_MESHES:
    case ID_EDIT_TREES:
    case ID_EDIT_UNITS:
    case ID_EDIT_VOLUMES:
    case ID_EDIT_WAYPOINTS:
    case ID_EDIT_ITEMS:
    case ID_EDIT_ANIMATED_MESHES:
    case ID_EDIT_SQUADRONS:
    case ID_EDIT_MISSIONS:
    case ID_EDIT_WORLD:
    case ID_EDIT_LEVEL_PROPERTIES:
    case ID_VIEW_TOP_VIEW:
    case ID_PVS_COMPUTE:
    case ID_PVS_RECOMPUTE_SELECTED:
    case ID_PVS_RECOMPUTE_CELL:
    case ID_PVS_SAVE:
    case ID_PVS_RELOAD:
        return levelCommandEnabled();
    // The placeholder of the recent list is a label and never runs anything.
    case ID_FILE_MRU_FILE1:
        return false;
    case ID_EDIT_UNDO:
        return getCommandStack().canUndo();
    case ID_EDIT_REDO:
        return getCommandStack().canRedo();
    case ID_EDIT_DELETE:
        return manager && selected;
    case ID_EDIT_CLONE:
        return manager && manager->canClone() && selected;
    case ID_EDIT_INSTANCE_NAME:
        // A name belongs to a single instance, so with two or more selected the command is off.
        return manager && manager->canRename() && selection.size() == 1;
    case ID_TRANSFORM_OFFSET_Y:
        return manager && manager->canOffsetY();
    case ID_TRANSFORM_ROTATE_X:
        return manager && manager->canRotateX();
    case ID_TRANSFORM_ROTATE_Y:
        return manager && manager->canRotateY();
    case ID_TRANSFORM_ROTATE_Z:
        return manager && manager->canRotateZ();
    case ID_TRANSFORM_ROTATE_Y_GROUP:
        return managerCommandEnabled();
    case ID_TRANSFORM_SCALE_X:
        return manager && manager->canScaleX();
    case ID_TRANSFORM_SCALE_Y:
        return manager && manager->canScaleY();
    case ID_TRANSFORM_SCALE_Z:
        return manager && manager->canScaleZ();
    case ID_TRANSFORM_UNIFORM_SCALE:
        return manager && manager->canScaleUniform();
    case ID_TRANSFORM_ADJUST_TO_SLOPE: {
        const CEngine* engine = CEngine::instance();
        // Just trees can follow the slope. The forest is converted to its base class first, so
        // that both sides of the comparison are the same kind of pointer; a missing forest cannot
        // match, as the manager has been tested.
        return manager && engine && manager == static_cast<const CEditableManager*>(engine->getForest()) && selected;
    }
    case ID_TRANSFORM_FLIP_X:
        return manager && manager->canFlipX() && selected;
    case ID_TRANSFORM_FLIP_Z:
        return manager && manager->canFlipZ() && selected;
    case ID_EDIT_COPY:
    case ID_EDIT_CUT:
    case ID_EDIT_PASTE:
    case ID_NEXT_PANE:
    case ID_PREV_PANE:
        // They stay in the accelerator table, so their keys are still consumed although nothing
        // runs.
        return false; // no handler
    default:
        return true;
    }
}

bool CMainWnd::isCommandChecked(int id) const
{
    // The show commands are numbered in a row, and the distance from the first is the index of the
    // flag: ID_VIEW_SHOW_MESHES + SHOW_TREES reads showFlags[SHOW_TREES]. The flag array must
    // cover the whole range.
    if (id >= ID_VIEW_SHOW_MESHES && id <= ID_VIEW_UNIT_VISION_PARAMS)
        return showFlags[id - ID_VIEW_SHOW_MESHES];
    switch (id) {
    case ID_VIEW_WIREFRAME:
        return renderContext.r_wireframe;
    case ID_VIEW_TOP_VIEW:
        return topView;
    case ID_VIEW_COLLISIONS:
        return renderContext.r_collisions;
    case ID_VIEW_FOG:
        return renderContext.r_fog;
    case ID_VIEW_GLARE:
        return renderContext.r_glare;
    case ID_TRANSFORM_SNAP:
        return tools.settings.snapEnabled;
    default:
        break;
    }
    // The three rotations share one mode and the four scales another, so mode and axis have to
    // agree before an entry is marked. Translate and offset need the mode alone.
    const int toolMode = tools.getToolMode();
    const TPoint& toolAxis = tools.getToolAxis();
    switch (id) {
    case ID_TRANSFORM_TRANSLATE:
        return toolMode == CEditTools::kTranslate;
    case ID_TRANSFORM_OFFSET_Y:
        return toolMode == CEditTools::kOffsetY;
    case ID_TRANSFORM_ROTATE_X:
        return toolMode == CEditTools::kRotate && sameAxis(toolAxis, TPoint(1, 0, 0));
    case ID_TRANSFORM_ROTATE_Y:
        return toolMode == CEditTools::kRotate && sameAxis(toolAxis, TPoint(0, 1, 0));
    case ID_TRANSFORM_ROTATE_Z:
        return toolMode == CEditTools::kRotate && sameAxis(toolAxis, TPoint(0, 0, 1));
    case ID_TRANSFORM_ROTATE_Y_GROUP:
        return toolMode == CEditTools::kRotateGroup && sameAxis(toolAxis, TPoint(0, 1, 0));
    case ID_TRANSFORM_SCALE_X:
        return toolMode == CEditTools::kScale && sameAxis(toolAxis, TPoint(1, 0, 0));
    case ID_TRANSFORM_SCALE_Y:
        return toolMode == CEditTools::kScale && sameAxis(toolAxis, TPoint(0, 1, 0));
    case ID_TRANSFORM_SCALE_Z:
        return toolMode == CEditTools::kScale && sameAxis(toolAxis, TPoint(0, 0, 1));
    case ID_TRANSFORM_UNIFORM_SCALE:
        // Uniform scaling is the scale tool with all three axes set, which keeps it apart from the
        // single-axis entries.
        return toolMode == CEditTools::kScale && sameAxis(toolAxis, TPoint(1, 1, 1));
    default:
        return false;
    }
}

// The common end of menu actions and accelerators. The enabled test is repeated here because a key
// arrives without passing through a grayed menu entry.
void CMainWnd::runCommand(int id)
{
    if (!isCommandEnabled(id))
        return;
    // These ids are handled by their offset and return before the updateCommands call at the end;
    // the next idle turn or the opening of a menu brings their marks up to date.
    if (id >= ID_VIEW_SHOW_MESHES && id <= ID_VIEW_UNIT_VISION_PARAMS) {
        toggleShowFlag(id - ID_VIEW_SHOW_MESHES);
        return;
    }
    switch (id) {
    case ID_FILE_OPEN:
        levelFiles.openLevel(std::string(), this);
        break;
    case ID_FILE_SAVE:
        levelFiles.saveLevel(getLevelFolder());
        break;
    case ID_FILE_SAVE_AS:
        levelFiles.saveLevelAs(this);
        break;
    case ID_EDIT_UNDO:
        getCommandStack().undo();
        // Undo and redo can change instances without going through the tools, so the collisions
        // are refreshed here.
        refreshCollisions();
        break;
    case ID_EDIT_REDO:
        getCommandStack().redo();
        refreshCollisions();
        break;
    case ID_EDIT_DELETE:
        tools.deleteSelection();
        break;
    case ID_EDIT_CLONE:
        tools.cloneSelection();
        break;
    case ID_TRANSFORM_FLIP_X:
        tools.flipSelection(0);
        break;
    case ID_TRANSFORM_FLIP_Z:
        tools.flipSelection(1);
        break;
    case ID_TRANSFORM_ADJUST_TO_SLOPE:
        tools.adjustToTerrainSlope();
        break;
    case ID_EDIT_INSTANCE_NAME:
        tools.editInstanceName(this);
        break;
    case ID_EDIT_LEVEL_PROPERTIES:
        levelFiles.editLevelDescription(this);
        break;
    case ID_APP_EXIT_EDITOR:
        // The close event asks, as the close box's does.
        close();
        break;
    case ID_EDIT_MESHES:
        showManagerPage(1, SHOW_MESHES);
        break;
    case ID_EDIT_TREES:
        showManagerPage(2, SHOW_TREES);
        break;
    case ID_EDIT_UNITS:
        showManagerPage(3, SHOW_UNITS);
        break;
    case ID_EDIT_VOLUMES:
        showManagerPage(4, SHOW_VOLUMES);
        break;
    case ID_EDIT_WAYPOINTS:
        showManagerPage(5, SHOW_WAYPOINTS);
        break;
    case ID_EDIT_ITEMS:
        showManagerPage(6, SHOW_ITEMS);
        break;
    case ID_EDIT_ANIMATED_MESHES:
        showManagerPage(7, SHOW_ANIMATED_MESHES);
        break;
    case ID_EDIT_SQUADRONS:
        // Squadrons are edited with the units manager current, hence the units page. The -1 leaves
        // the show flags as the user set them.
        showManagerPage(3, -1);
        if (squadronsDialog)
            squadronsDialog->show();
        break;
    case ID_EDIT_MISSIONS:
        // The no-manager page hides none of the side dialogs by itself; showOnly does that in the
        // next step.
        showManagerPage(kNoManagerPage, -1);
        showOnly(missionEditor);
        break;
    case ID_EDIT_WORLD:
        showManagerPage(kNoManagerPage, -1);
        showOnly(worldDialog);
        break;
    case ID_VIEW_WIREFRAME:
        renderContext.r_wireframe = !renderContext.r_wireframe;
        break;
    case ID_VIEW_TOP_VIEW:
        toggleTopView();
        break;
    case ID_VIEW_OUTPUT_CONSOLE:
        if (console)
            console->show();
        break;
    case ID_VIEW_REFRESH_COLLISIONS:
        refreshCollisions();
        break;
    case ID_VIEW_COLLISIONS:
        renderContext.r_collisions = !renderContext.r_collisions;
        break;
    case ID_VIEW_FOG:
        renderContext.r_fog = !renderContext.r_fog;
        break;
    case ID_VIEW_GLARE:
        renderContext.r_glare = !renderContext.r_glare;
        break;
    case ID_TRANSFORM_TRANSLATE:
        tools.setTool(CEditTools::kTranslate);
        break;
    case ID_TRANSFORM_OFFSET_Y:
        tools.setTool(CEditTools::kOffsetY);
        break;
    case ID_TRANSFORM_ROTATE_X:
        tools.setTool(CEditTools::kRotate, TPoint(1, 0, 0));
        break;
    case ID_TRANSFORM_ROTATE_Y:
        tools.setTool(CEditTools::kRotate, TPoint(0, 1, 0));
        break;
    case ID_TRANSFORM_ROTATE_Z:
        tools.setTool(CEditTools::kRotate, TPoint(0, 0, 1));
        break;
    case ID_TRANSFORM_ROTATE_Y_GROUP:
        tools.setTool(CEditTools::kRotateGroup, TPoint(0, 1, 0));
        break;
    case ID_TRANSFORM_SCALE_X:
        tools.setTool(CEditTools::kScale, TPoint(1, 0, 0));
        break;
    case ID_TRANSFORM_SCALE_Y:
        tools.setTool(CEditTools::kScale, TPoint(0, 1, 0));
        break;
    case ID_TRANSFORM_SCALE_Z:
        tools.setTool(CEditTools::kScale, TPoint(0, 0, 1));
        break;
    case ID_TRANSFORM_UNIFORM_SCALE:
        tools.setTool(CEditTools::kScale, TPoint(1, 1, 1));
        break;
    case ID_TRANSFORM_SNAP:
        tools.toggleSnap();
        break;
    case ID_PVS_COMPUTE:
    case ID_PVS_RECOMPUTE_SELECTED:
    case ID_PVS_RECOMPUTE_CELL:
    case ID_PVS_SAVE:
    case ID_PVS_RELOAD:
        runPvsCommand(id);
        break;
    case ID_APP_ABOUT:
        showAbout();
        break;
    default:
        break;
    }
    // Qt flips a checkable action by itself when it is chosen. Choosing the tool that is already
    // active would therefore clear its mark; this call restores the mark from the real state.
    updateCommands();
}

// The army gets the current vision cone flag after every toggle, whichever flag changed, so no
// index needs a special case. Without a game just the flag itself changes.
void CMainWnd::toggleShowFlag(int index)
{
    showFlags[index] = !showFlags[index];
    if (CGame* game = CGame::instance())
        if (CArmyManager* army = game->getArmyManager())
            army->setShowVisionCones(showFlags[SHOW_UNIT_VISION_PARAMS]);
}

// The managers dialog shows the manager of a kind (1 to 7); until that
// dialog exists, the page makes the manager current itself. Kind 8 hides the
// dialog and leaves no manager current. Every manager page hides the world
// and mission dialogs; all but the units' also hide the squadrons dialog,
// which edits the units' squadrons beside them.
void CMainWnd::showManagerPage(int kind, int showFlag)
{
    // Kind 5 hides all three dialogs, kind 3 puts null in place of the squadrons dialog and so
    // leaves it as it is, and kind 8 skips the loop. Dialogs that do not exist are null and are
    // passed over.
    if (kind != kNoManagerPage)
        for (QDialog* dialog : {static_cast<QDialog*>(worldDialog), static_cast<QDialog*>(missionEditor),
                                kind == kUnitsPage ? nullptr : static_cast<QDialog*>(squadronsDialog)})
            if (dialog)
                dialog->hide();
    // A page switches its own kind of object on, so that what is about to be edited can be seen; a
    // negative value means no flag.
    if (showFlag >= 0)
        showFlags[showFlag] = true;
    // The qualified call is needed: this class's own setCurrentManager calls showManagerPage, and
    // the two would call each other without end.
    if (managersDialog)
        managersDialog->showManager(kind);
    else
        CEditorDocument::setCurrentManager(CManagersDlg::managerOfKind(kind));
}

// The way in for code that has a manager and not a page number: it stores the manager in the
// document, then finds the page and show flag that belong to it by comparing pointers.
void CMainWnd::setCurrentManager(CEditableManager* manager)
{
    CEngine* engine = CEngine::instance();
    CGame* game = CGame::instance();
    CEditorDocument::setCurrentManager(manager);
    // Without an engine or a game there is nothing to compare with, so these cases are settled
    // before the pointers are used.
    if (!manager || !engine || !game)
        showManagerPage(kNoManagerPage, -1);
    else if (manager == engine->getStaticMeshes())
        showManagerPage(1, SHOW_MESHES);
    else if (manager == engine->getForest())
        showManagerPage(2, SHOW_TREES);
    else if (manager == game->getVolumeManager())
        showManagerPage(4, SHOW_VOLUMES);
    else if (manager == game->getArmyManager())
        showManagerPage(3, SHOW_UNITS);
    else if (manager == game->getWaypointManager())
        showManagerPage(5, SHOW_WAYPOINTS);
    else if (manager == game->getAnimatedMeshManager())
        showManagerPage(7, SHOW_ANIMATED_MESHES);
    else
        showManagerPage(kNoManagerPage, -1);
}

// Turns the camera towards the middle of the selection without moving it.
void CMainWnd::focusSelection()
{
    const VInstances& selection = getSelection();
    // Leaving here also keeps the division by the selection's size away from zero.
    if (selection.empty())
        return;
    TPoint centre;
    for (const CSpatialElem* element : selection)
        centre = centre + element->get_position();
    // The sum becomes the mean position: elements at x 10 and x 30 give a centre at x 20.
    centre = centre * (1.0f / float(selection.size()));
    camera.lookAt(camera.getPosition(), centre);
}

// The top view is a second controller on top of the free one, so each push must be matched by one
// pop. The topView flag keeps the two in turn.
void CMainWnd::toggleTopView()
{
    topView = !topView;
    if (topView) {
        // Taken before the push, while the camera still holds the free view. The look-at point is
        // the position plus the front vector, so for an eye at (5, 2, 0) with front (0, 0, 1) it
        // is (5, 2, 1).
        viewBeforeTopView = {camera.getPosition(), camera.getPosition() + camera.getFront()};
        camera.pushControllerBlended(new COrtho3DController(cameraWorld, TPoint(0, -1, 0), kTopViewSpeed), kTopViewBlend);
    } else {
        camera.popControllerBlended(kTopViewBlend);
        // The controller the view now blends back to is on top.
        if (auto* free = dynamic_cast<CFirstPersonController*>(camera.getCurrentController()))
            free->resumeView(viewBeforeTopView.position, viewBeforeTopView.lookAt);
    }
}

// Needs both the visibility set and the terrain, even for saving and reloading; if either is
// absent, nothing happens.
void CMainWnd::runPvsCommand(int id)
{
    CEngine* engine = CEngine::instance();
    CPVS* pvs = engine ? engine->getPVS() : nullptr;
    CTerrain* terrain = engine ? engine->getTerrain() : nullptr;
    if (!pvs || !terrain)
        return;
    int column = 0, row = 0;
    switch (id) {
    case ID_PVS_COMPUTE: {
        // computeAll is given the render context, so the user's eye and target are kept aside
        // first, then set and applied again afterwards.
        const TPoint eye = camera.getPosition();
        const TPoint target = camera.getTarget();
        pvs->computeAll(renderContext);
        camera.lookAt(eye, target);
        camera.apply(renderContext, false);
        break;
    }
    case ID_PVS_RECOMPUTE_SELECTED:
        // Resets the entry between the camera's place and the last picked point, then computes the
        // block the camera stands in. The reset comes first so that the computation starts from
        // it.
        pvs->resetPair(camera.getPosition(), tools.getPickedPoint());
        terrain->getBlockCoords(camera.getPosition(), column, row);
        pvs->computeBlock(renderContext, column, row);
        break;
    case ID_PVS_RECOMPUTE_CELL:
        // Like the case above, but the reset covers the camera's whole block instead of one pair.
        pvs->resetBlock(camera.getPosition());
        terrain->getBlockCoords(camera.getPosition(), column, row);
        pvs->computeBlock(renderContext, column, row);
        break;
    case ID_PVS_SAVE:
        pvs->writeFile();
        break;
    case ID_PVS_RELOAD:
        pvs->readFile();
        break;
    default:
        break;
    }
}

// The output console doubles as the progress display, so the end of a load also hides a console
// the user had opened.
void CMainWnd::showLoadProgress(bool shown)
{
    if (console)
        console->setVisible(shown);
}

// Hides the other side dialogs and shows the given one. Passing null, as happens when the wanted
// dialog does not exist, hides all that do.
void CMainWnd::showOnly(QDialog* shown)
{
    for (QDialog* dialog : {static_cast<QDialog*>(worldDialog), static_cast<QDialog*>(missionEditor),
                            static_cast<QDialog*>(squadronsDialog)})
        if (dialog && dialog != shown)
            dialog->hide();
    if (shown)
        shown->show();
}

// Dialogs that list level data hold their own copy on screen, so they are refilled here once the
// data has changed.
void CMainWnd::levelContentsChanged()
{
    if (missionEditor) {
        missionEditor->refill();
        missionEditor->updateButtons();
    }
    if (squadronsDialog)
        squadronsDialog->refreshSides();
}

// Empty when there is no managers dialog to ask.
std::string CMainWnd::getSelectedCoreName() const
{
    return managersDialog ? managersDialog->getSelectedCoreName() : std::string();
}

// The arguments are both the values the dialog starts with and the variables handed to edit for
// the result.
bool CMainWnd::editAnimatedMeshInstance(std::string& name, const std::vector<std::string>& states, std::string& state)
{
    CAnimatedMeshInstanceDlg dialog(name, states, state, this);
    return dialog.edit(name, state);
}

bool CMainWnd::editItemSide(std::string& sideName)
{
    CItemInstanceDlg dialog(sideName, this);
    return dialog.edit(sideName);
}

// Moves the folder to the front instead of listing it twice: with A, B, C stored, adding B gives
// B, A, C. The oldest entries drop off the end once the list is too long.
void CMainWnd::addRecentFolder(const std::string& folder)
{
    QSettings settings;
    QStringList recent = settings.value("recent").toStringList();
    // Folder names are converted as Latin-1 in both directions here and in the menu, so that a
    // name read back compares equal to the one stored.
    const QString entry = QString::fromLatin1(folder.c_str());
    recent.removeAll(entry);
    recent.prepend(entry);
    while (recent.size() > kRecentFileCount)
        recent.removeLast();
    settings.setValue("recent", recent);
    refreshRecentMenu();
}

void CMainWnd::openRecentFolder(const std::string& folder)
{
    // Loading a folder that is gone would only report its missing files, one
    // box each, and close the level that is open.
    std::error_code error;
    // The overload with an error code answers false on failure instead of throwing.
    if (!std::filesystem::is_directory(folder, error)) {
        // The folder is a reference to the string held by the menu entry's own lambda. It is still
        // valid for the message below because refreshRecentMenu deletes that entry later, not at
        // once.
        removeRecentFolder(folder);
        showMessage("The level folder " + folder + " no longer exists: it leaves the Recent list.");
        return;
    }
    levelFiles.openLevel(folder, this);
}

void CMainWnd::removeRecentFolder(const std::string& folder)
{
    QSettings settings;
    QStringList recent = settings.value("recent").toStringList();
    recent.removeAll(QString::fromLatin1(folder.c_str()));
    settings.setValue("recent", recent);
    refreshRecentMenu();
}

// Rebuilds the entries from the stored settings, so callers write the list first and then call
// this. The entries are kept apart from the command map, since they carry a folder and have no
// command id.
void CMainWnd::refreshRecentMenu()
{
    // The entry chosen may be the one running this: it goes once it returns.
    for (QAction* entry : recentEntries) {
        fileMenu->removeAction(entry);
        entry->deleteLater();
    }
    // Must follow the loop, since the pointers would otherwise be handed to deleteLater a second
    // time on the next call.
    recentEntries.clear();
    QAction* placeholder = findCommand(ID_FILE_MRU_FILE1);
    const QStringList recent = QSettings().value("recent").toStringList();
    // Settings may hold more entries than are shown, so the limit is applied again here.
    for (int i = 0; i < recent.size() && i < kRecentFileCount; ++i) {
        // The ampersand makes the number the entry's menu key; the first folder reads "&1"
        // followed by its name.
        auto* entry = new QAction(QString("&%1 %2").arg(i + 1).arg(recent[i]), this);
        const std::string folder = recent[i].toLatin1().toStdString();
        connect(entry, &QAction::triggered, this, [this, folder] { openRecentFolder(folder); });
        // Each entry goes directly in front of the placeholder, so the list keeps the stored
        // order, newest first.
        fileMenu->insertAction(placeholder, entry);
        recentEntries.push_back(entry);
    }
    // The placeholder stands, grayed, until the list has entries.
    placeholder->setVisible(recentEntries.empty());
}

void CMainWnd::showAbout()
{
    CFileVersion version;
    version.read("Editor");
    QMessageBox about(this);
    about.setWindowTitle("Acerca de Velmora - Editor");
    about.setText(QString::asprintf("Velmora Editor v%s", version.text().c_str()));
    about.setInformativeText("A level editor for Velmora.");
    about.addButton("Aceptar", QMessageBox::AcceptRole);
    // exec waits for an answer, so it is skipped when the editor's boxes are turned off.
    if (editorBoxesShown())
        about.exec();
}

// True when the editor may close. An unmodified level passes without a question.
bool CMainWnd::exitEditor()
{
    if (isModified()) {
        const int answer = question("Do you want to save changes?", kTitle, MB_YESNOCANCEL);
        if (answer == IDCANCEL)
            return false;
        // The result of the save decides, so a save that reports failure keeps the editor open.
        // The answer No falls through to true.
        if (answer == IDYES)
            return levelFiles.saveLevel(getLevelFolder());
    }
    return true;
}

// Brings the window to rest before the level and the device are taken down; with the timers
// stopped, no idle turn asks for another frame in between.
void CMainWnd::prepareShutdown()
{
    if (idleTimer)
        idleTimer->stop();
    if (secondTimer)
        secondTimer->stop();
    // The selection holds plain pointers to instances, so it is emptied while they still exist;
    // the undo history goes as well.
    getCommandStack().clear();
    getSelection().clear();
    // What is released after this call may own OpenGL objects, which need the current context.
    if (view->context())
        view->makeCurrent();
}

// Handles the close box as well as the Exit command. An ignored event leaves the window open and
// the timers running.
void CMainWnd::closeEvent(QCloseEvent* event)
{
    if (!exitEditor()) {
        event->ignore();
        return;
    }
    // Stopped just after the user has agreed, because a refused close has to go on rendering.
    if (idleTimer)
        idleTimer->stop();
    if (secondTimer)
        secondTimer->stop();
    event->accept();
}

// handleKeyPress sends a key here just when no accelerator took it. Space turns the camera to the
// selection; the tag keys store a camera place with Ctrl held and recall it without.
void CMainWnd::onKeyDown(int virtualKey)
{
    if (virtualKey == VK_SPACE) {
        focusSelection();
        return;
    }
    if (virtualKey >= kFirstTagKey && virtualKey <= kLastTagKey) {
        if (isKeyHeld(VK_CONTROL))
            insertCameraTag(virtualKey);
        else
            selectCameraTag(virtualKey);
    }
}

// Passes typed text to the engine's console and runs each command it completes as a script. Does
// nothing without an engine or its console.
void CMainWnd::onChar(const std::string& typed)
{
    CEngine* engine = CEngine::instance();
    CConsole* engineConsole = engine ? engine->getConsole() : nullptr;
    if (!engineConsole)
        return;
    std::string text = typed;
    // Ctrl+V arrives as a single control character and is replaced by the clipboard's text, which
    // then goes through the same loop as if it had been typed.
    if (text.size() == 1 && text[0] == char(kCtrlV)) {
        text = QApplication::clipboard()->text().toLatin1().toStdString();
    } else if (text.size() == 1 && text[0] == char(kCtrlC)) {
        // With the console closed the copy is not done, and the character goes on to the console
        // like other input.
        if (engineConsole->isOpen()) {
            QApplication::clipboard()->setText(QString::fromLatin1(engineConsole->getInputLine().c_str()));
            return;
        }
    }
    // charInput answers true when a command is complete, so a pasted text can run several, one
    // after the other. The cast keeps bytes above 127 from turning negative.
    for (char character : text)
        if (engineConsole->charInput(static_cast<unsigned char>(character)))
            if (CGame* game = CGame::instance())
                game->getScripter()->execute(engineConsole->getLastCommand(), "From Console");
}

// Starts steering with the mouse: the input system gets the mouse and the cursor is locked for as
// long as the button is down.
void CMainWnd::onRButtonDown()
{
    if (IOManager* input = CEngine::instance() ? CEngine::instance()->getInput() : nullptr) {
        input->getMouse().setEnabled(true);
        input->getMouse().setCursorLocked(true);
    }
    // Holding the mouse makes the button's release reach the view even when the pointer has left
    // it; onRButtonUp depends on that.
    view->grabMouse();
}

// Undoes onRButtonDown in reverse: the cursor is unlocked before the mouse is disabled, and the
// grab is given back even without an engine.
void CMainWnd::onRButtonUp()
{
    if (IOManager* input = CEngine::instance() ? CEngine::instance()->getInput() : nullptr) {
        input->getMouse().setCursorLocked(false);
        input->getMouse().setEnabled(false);
    }
    view->releaseMouse();
}

// Picking under the pointer is done here when it has been requested, and not on each mouse move,
// which limits it to one pick per timer tick.
void CMainWnd::onTimer()
{
    tickFps();
    if (tools.isHoverRequested())
        tools.hoverPick();
}

// The view may have been resized since the last click, so the tools get its present size before
// they interpret the position.
void CMainWnd::onLButtonDown(int x, int y, unsigned modifiers)
{
    tools.setClientSize(view->width(), view->height());
    tools.OnLButtonDown(x, y, modifiers);
}

void CMainWnd::onLButtonUp(int x, int y)
{
    tools.OnLButtonUp(x, y);
}

void CMainWnd::onMouseMove(int x, int y)
{
    tools.OnMouseMove(x, y);
}

// Goes through the same handler as the questions do; the answer is of no interest with only an OK
// button.
void CMainWnd::showMessage(const std::string& text)
{
    question(text, kTitle, MB_OK);
}

// True means that the key is used up. That holds for an accelerator even when its command is
// disabled, as runCommand then just returns.
bool CMainWnd::handleKeyPress(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int key = CEditorView::virtualKeyOf(event->key());
    // A key without a virtual code gives 0, which no table entry has, so it cannot match.
    if (const int command = acceleratorCommand(key, modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier,
                                               modifiers & Qt::AltModifier)) {
        runCommand(command);
        return true;
    }
    // Both calls may follow from one key press: the first sees the key, the second the character
    // it produced. Keys without a character, such as the function keys, stop after the first.
    if (key)
        onKeyDown(key);
    if (!event->text().isEmpty())
        onChar(event->text().toLatin1().toStdString());
    return false;
}

// The right button steers and the left one works with the tools; others are ignored. The caller
// passes presses and releases only, so what is not a press is a release.
void CMainWnd::onMouseButton(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (event->button() == Qt::RightButton) {
        if (press)
            onRButtonDown();
        else
            onRButtonUp();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // A release needs just the position, so it leaves before the modifiers are collected.
    if (!press) {
        onLButtonUp(point.x(), point.y());
        return;
    }
    const Qt::KeyboardModifiers held = event->modifiers();
    unsigned modifiers = 0;
    if (held & Qt::ShiftModifier)
        modifiers |= CEditTools::kShift;
    if (held & Qt::ControlModifier)
        modifiers |= CEditTools::kCtrl;
    if (held & Qt::AltModifier)
        modifiers |= CEditTools::kAlt;
    // On a press, buttons() already contains the left button, so it is masked out; what remains
    // are buttons that were held before.
    if (event->buttons() & ~Qt::LeftButton)
        modifiers |= CEditTools::kOtherButton;
    onLButtonDown(point.x(), point.y(), modifiers);
}

void CMainWnd::restoreViewFocus()
{
    // Another menu, a modal box or another of the editor's windows in use
    // keeps the keys.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    // Without this test the view would take the keyboard from another window that the user has
    // moved on to.
    if (QApplication::activeWindow() == this)
        view->setFocus(Qt::OtherFocusReason);
}

// Installed on the view for its input and on the application for the closing of menus and dialogs,
// so it sees events of objects of many kinds and has to check the target first.
bool CMainWnd::eventFilter(QObject* watched, QEvent* event)
{
    // The target need not be a widget, in which case the cast gives null. Child widgets hide along
    // with their parents, so only windows of their own are considered.
    if (event->type() == QEvent::Hide && watched != this) {
        const auto* widget = qobject_cast<const QWidget*>(watched);
        // Once the menu bar or the dialog's own handling is done with the
        // closing (Escape leaves the menu bar holding the keys).
        if (widget && widget->isWindow() && (qobject_cast<const QMenu*>(widget) || qobject_cast<const QDialog*>(widget)))
            QTimer::singleShot(0, this, &CMainWnd::restoreViewFocus);
    }
    if (watched == view) {
        // One cast covers all kinds of mouse event, so the pointer is tracked before the cases
        // below act on the event.
        if (auto* mouse = dynamic_cast<QMouseEvent*>(event))
            view->trackPointer(*mouse);
        switch (event->type()) {
        case QEvent::KeyPress:
            // Returning true keeps an accelerator's key from the view; other keys and the mouse
            // events go on to the base class and the view as usual.
            if (handleKeyPress(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            onMouseButton(static_cast<QMouseEvent*>(event));
            break;
        case QEvent::MouseMove: {
            const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
            onMouseMove(point.x(), point.y());
            break;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
