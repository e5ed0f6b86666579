// The main window's commands: which are enabled and checked as the level,
// the current manager and the selection change; what the accelerators run;
// the exit question.

#include <filesystem>
#include <map>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

#include "common/FileSizeLimit.h"
#include "common/WarningRecorder.h"
#include "editor/EditorDlg.h"
#include "editor/EditorFixture.h"
#include "editor/EditorView.h"
#include "editor/ManagersDlg.h"
#include "editor/SquadronsDlg.h"
#include "editor/WorldPropertiesDlg.h"
#include "editor/EditorMessageBox.h"
#include "editor/FakeEditables.h"
#include "editor/Command.h"
#include "engine/support/Log.h"
#include "game/army/ArmyManager.h"
#include "game/items/ItemManager.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Trees/Forest.h"
#include "models/animated/AnimatedMeshManager.h"
#include "game/level/MissionManager.h"
#include "game/script/Scripter.h"

namespace {

// Drives the editor's main window by command id and checks what follows in the QAction behind the
// id, in the document's state, and in the dialogs or questions that appear. Tests put the window
// in a state (level loaded, current manager, selection), run a command or send a key, then read
// the actions back through enabled() and checked(), which refresh them first. SetUp creates the
// window before each test body, while the engine and game are reached through their shared
// instance() accessors. A fake manager lives on the test's stack, so a test that hands one to the
// window detaches it before returning.
class MainWindowTest : public ::testing::Test, public EditorFixture {
protected:
    void SetUp() override { createWindow(); }

    // Action states are brought up to date by updateCommands(), so it runs before the action is
    // read; without it a test could see the state from before its last change. An id with no
    // action records a failure and counts as disabled instead of dereferencing null.
    bool enabled(int id)
    {
        window->updateCommands();
        QAction* action = window->findCommand(id);
        EXPECT_NE(action, nullptr) << id;
        return action && action->isEnabled();
    }
    // Unlike enabled(), this records no failure for an id without an action. An EXPECT_FALSE on
    // the result therefore also passes when the command does not exist.
    bool checked(int id)
    {
        window->updateCommands();
        QAction* action = window->findCommand(id);
        return action && action->isChecked();
    }
};

// Needs a loaded level and nothing more: the tests expect each of these to be disabled in a new
// window and enabled after setLevelLoaded(true), with no manager and no selection. A command that
// also depends on a selection does not belong here.
const int kLevelCommands[] = {ID_FILE_SAVE,          ID_FILE_SAVE_AS,      ID_EDIT_MESHES,         ID_EDIT_TREES,
                              ID_EDIT_UNITS,         ID_EDIT_VOLUMES,      ID_EDIT_WAYPOINTS,      ID_EDIT_ITEMS,
                              ID_EDIT_ANIMATED_MESHES, ID_EDIT_SQUADRONS,  ID_EDIT_MISSIONS,       ID_EDIT_WORLD,
                              ID_EDIT_LEVEL_PROPERTIES, ID_VIEW_TOP_VIEW,  ID_PVS_COMPUTE,         ID_PVS_RECOMPUTE_SELECTED,
                              ID_PVS_RECOMPUTE_CELL, ID_PVS_SAVE,          ID_PVS_RELOAD};

// Expected to be enabled before a level is loaded and without a current manager.
const int kAlwaysEnabled[] = {ID_FILE_OPEN,       ID_APP_EXIT_EDITOR,         ID_VIEW_WIREFRAME,
                              ID_VIEW_OUTPUT_CONSOLE, ID_VIEW_SHOW_MESHES,    ID_VIEW_SHOW_SQUADRON_NAMES,
                              ID_VIEW_UNIT_VISION_PARAMS, ID_VIEW_REFRESH_COLLISIONS, ID_VIEW_COLLISIONS,
                              ID_VIEW_FOG,        ID_VIEW_GLARE,              ID_TRANSFORM_TRANSLATE,
                              ID_TRANSFORM_SNAP,  ID_APP_ABOUT};

// Enabled only with a current manager (that allows it) and the selection the
// command works on.
const int kManagerCommands[] = {ID_EDIT_DELETE, ID_EDIT_CLONE, ID_EDIT_INSTANCE_NAME, ID_TRANSFORM_OFFSET_Y,
                                ID_TRANSFORM_ROTATE_X, ID_TRANSFORM_ROTATE_Y, ID_TRANSFORM_ROTATE_Z,
                                ID_TRANSFORM_ROTATE_Y_GROUP, ID_TRANSFORM_SCALE_X, ID_TRANSFORM_SCALE_Y,
                                ID_TRANSFORM_SCALE_Z, ID_TRANSFORM_UNIFORM_SCALE, ID_TRANSFORM_FLIP_X,
                                ID_TRANSFORM_FLIP_Z, ID_TRANSFORM_ADJUST_TO_SLOPE};

// The window is used just as SetUp leaves it, so this also pins the start state: no level, no
// current manager, nothing selected and nothing to undo or redo.
TEST_F(MainWindowTest, WithoutALevelOnlyTheLevelFreeCommandsAreEnabled)
{
    // EXPECT lets the loop go on after a failure, and the id is streamed, so one run names each
    // command in the wrong state.
    for (int id : kLevelCommands)
        EXPECT_FALSE(enabled(id)) << id;
    for (int id : kManagerCommands)
        EXPECT_FALSE(enabled(id)) << id;
    for (int id : kAlwaysEnabled)
        EXPECT_TRUE(enabled(id)) << id;
    EXPECT_FALSE(enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(enabled(ID_EDIT_REDO));
}

TEST_F(MainWindowTest, AnOpenLevelEnablesTheLevelCommands)
{
    // No manager is made current here, so the level commands must not depend on one.
    window->setLevelLoaded(true);
    for (int id : kLevelCommands)
        EXPECT_TRUE(enabled(id)) << id;
}

TEST_F(MainWindowTest, ManagerCommandsFollowTheManagersCapabilitiesAndTheSelection)
{
    CFakeManager manager; // rotates about y and clones, nothing else
    // Naming CEditorDocument explicitly skips virtual dispatch, so the document takes the fake
    // without the window's own handling of a manager change. The unqualified call can end
    // differently: in the last test of this file it leaves no manager current.
    window->CEditorDocument::setCurrentManager(&manager);
    EXPECT_TRUE(enabled(ID_TRANSFORM_ROTATE_Y));
    // Both y rotations are enabled with nothing selected, because they choose a tool that the
    // manager has to allow. Delete and Clone below act on elements and so wait for a selection.
    EXPECT_TRUE(enabled(ID_TRANSFORM_ROTATE_Y_GROUP));
    EXPECT_FALSE(enabled(ID_TRANSFORM_ROTATE_X));
    EXPECT_FALSE(enabled(ID_TRANSFORM_UNIFORM_SCALE));
    EXPECT_FALSE(enabled(ID_TRANSFORM_OFFSET_Y));
    EXPECT_FALSE(enabled(ID_EDIT_DELETE)) << "nothing selected";
    EXPECT_FALSE(enabled(ID_EDIT_CLONE)) << "nothing selected";

    // This element is the only change since the checks above, so Delete and Clone becoming enabled
    // is due to the selection alone. Commands the fake does not support must stay disabled even
    // now.
    window->getSelection().push_back(manager.add(TPoint(1, 0, 2)));
    EXPECT_TRUE(enabled(ID_EDIT_DELETE));
    EXPECT_TRUE(enabled(ID_EDIT_CLONE));
    EXPECT_FALSE(enabled(ID_EDIT_INSTANCE_NAME)) << "the manager cannot rename";
    EXPECT_FALSE(enabled(ID_TRANSFORM_FLIP_X));
    EXPECT_FALSE(enabled(ID_TRANSFORM_ADJUST_TO_SLOPE)) << "only for the forest";
    // The selection refers to an element of the fake and the document to the fake itself. Both are
    // let go here because the window lives longer than this local manager.
    window->getSelection().clear();
    window->CEditorDocument::setCurrentManager(nullptr);
}

// Follows one deletion through the stack: one instance, then none with Undo enabled, then one
// again with Redo enabled instead.
TEST_F(MainWindowTest, DeleteThenUndoAndRedoFollowTheCommandStack)
{
    CFakeManager manager;
    window->CEditorDocument::setCurrentManager(&manager);
    CSpatialElem* crate = manager.add(TPoint(1, 0, 2));
    window->getSelection().push_back(crate);
    window->runCommand(ID_EDIT_DELETE);
    EXPECT_TRUE(manager.instances.empty());
    EXPECT_TRUE(window->isModified());
    EXPECT_TRUE(enabled(ID_EDIT_UNDO));
    EXPECT_FALSE(enabled(ID_EDIT_REDO));

    window->CEditorDocument::setCurrentManager(&manager);
    window->runCommand(ID_EDIT_UNDO);
    ASSERT_EQ(manager.instances.size(), 1u);
    // Addresses are compared: undo has to bring back the same object, not an equal copy of it.
    EXPECT_EQ(manager.instances[0], crate);
    EXPECT_FALSE(enabled(ID_EDIT_UNDO));
    EXPECT_TRUE(enabled(ID_EDIT_REDO));
    // The undone deletion is still on the redo side and concerns an element of the fake, so the
    // stack is emptied along with the selection before the fake goes out of scope.
    window->getCommandStack().clear();
    window->getSelection().clear();
    window->CEditorDocument::setCurrentManager(nullptr);
}

// A tool's check mark depends on mode and axis together. Rotate Y and Rotate Y Group share the
// axis, so comparing the axis alone would check both.
TEST_F(MainWindowTest, ToolCommandsCheckTheirModeAndExactAxis)
{
    CFakeManager manager;
    window->CEditorDocument::setCurrentManager(&manager);
    // Translate is the tool in use before any command has run.
    EXPECT_TRUE(checked(ID_TRANSFORM_TRANSLATE));
    window->runCommand(ID_TRANSFORM_ROTATE_Y);
    EXPECT_EQ(window->getTools().getToolMode(), CEditTools::kRotate);
    EXPECT_TRUE(checked(ID_TRANSFORM_ROTATE_Y));
    EXPECT_FALSE(checked(ID_TRANSFORM_TRANSLATE));
    window->runCommand(ID_TRANSFORM_ROTATE_Y_GROUP);
    EXPECT_TRUE(checked(ID_TRANSFORM_ROTATE_Y_GROUP));
    EXPECT_FALSE(checked(ID_TRANSFORM_ROTATE_Y)) << "same axis, other mode";
    // A command its manager refuses changes nothing.
    window->runCommand(ID_TRANSFORM_ROTATE_X);
    // The fake does not rotate about x, so runCommand() must have no effect for that id, and the
    // mode is still the one the group rotation set.
    EXPECT_EQ(window->getTools().getToolMode(), CEditTools::kRotateGroup);
    window->CEditorDocument::setCurrentManager(nullptr);
}

TEST_F(MainWindowTest, ToggleCommandsSwitchTheirFlagsAndCheckMarks)
{
    // The flag is a function so that each call reads the current value; a plain bool would keep
    // the value from when the table was built.
    struct Toggle {
        int id;
        std::function<bool()> flag;
    };
    TRenderContext& context = window->getRenderContext();
    // A show command's id is ID_VIEW_SHOW_MESHES plus the index of its show flag, as the
    // SHOW_TREES row relies on. Inserting a flag or an id in the middle of one sequence without
    // the other would make a command switch the wrong flag.
    const std::vector<Toggle> toggles = {
        {ID_VIEW_WIREFRAME, [&] { return context.r_wireframe; }},
        {ID_VIEW_COLLISIONS, [&] { return context.r_collisions; }},
        {ID_VIEW_FOG, [&] { return context.r_fog; }},
        {ID_VIEW_GLARE, [&] { return context.r_glare; }},
        {ID_TRANSFORM_SNAP, [&] { return window->getTools().settings.snapEnabled; }},
        {ID_VIEW_SHOW_MESHES + SHOW_TREES, [&] { return window->showFlags[SHOW_TREES]; }},
        {ID_VIEW_UNIT_VISION_PARAMS, [&] { return window->showFlags[SHOW_UNIT_VISION_PARAMS]; }},
    };
    for (const Toggle& toggle : toggles) {
        // The starting value is read, not assumed, because some flags may start on. With false at
        // first, the row expects an unchecked action, then after one run a true flag and a checked
        // action.
        const bool before = toggle.flag();
        EXPECT_EQ(checked(toggle.id), before) << toggle.id;
        window->runCommand(toggle.id);
        EXPECT_NE(toggle.flag(), before) << toggle.id;
        EXPECT_EQ(checked(toggle.id), !before) << toggle.id;
    }
    // The loop switched the unit vision flag once, from off to on, and the switch must also have
    // reached the army manager, which keeps its own setting.
    EXPECT_TRUE(CGame::instance()->getArmyManager()->getShowVisionCones());
}

// acceleratorCommand() is static, so the table is tested without sending keys to the window. Where
// two entries share a key the earlier one decides, which makes the order of the table part of its
// meaning.
TEST_F(MainWindowTest, AcceleratorsFollowTheTableFirstEntryWinning)
{
    struct Case {
        int key;
        bool ctrl;
        bool shift;
        int command;
    };
    // Modifiers have to match exactly: 1 alone edits the meshes, Ctrl+1 shows or hides them, and
    // Shift+1 has no entry and gives 0, the value for no command.
    const Case cases[] = {
        {'T', true, true, ID_VIEW_TOP_VIEW}, // never Adjust To Terrain Slope
        {'1', false, false, ID_EDIT_MESHES},
        {'9', false, false, ID_EDIT_MISSIONS},
        {'1', true, false, ID_VIEW_SHOW_MESHES},
        {'Z', true, false, ID_EDIT_UNDO},
        {'Y', true, false, ID_EDIT_REDO},
        {'Y', false, true, ID_TRANSFORM_OFFSET_Y},
        {'P', true, true, ID_PVS_RECOMPUTE_CELL},
        // Keys the menus show: Save, Glare and Unit Vision Params.
        {'S', true, false, ID_FILE_SAVE},
        {'G', true, true, ID_VIEW_GLARE},
        {'9', true, false, ID_VIEW_UNIT_VISION_PARAMS},
        {'1', false, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainWnd::acceleratorCommand(c.key, c.ctrl, c.shift, false), c.command)
            << char(c.key) << " ctrl " << c.ctrl << " shift " << c.shift;
}

// The key a menu item shows ("Ctrl+Shift+T", a digit, "Sup" for Delete) as
// a virtual key with its modifiers.
struct TShownKey {
    // Stays 0 when the text names no key that shownKey() understands; the menu test treats that as
    // a failure.
    int key = 0;
    bool ctrl = false;
    bool shift = false;
};

// Splits the text at each plus sign: "Ctrl+Shift+T" sets both modifiers and leaves T as the key.
// Letters are raised to upper case because a letter's virtual key code equals its upper-case
// character. A longer part it does not know, such as "F5", is ignored and leaves the key at 0, so
// a menu that starts to show such a key needs a branch here.
TShownKey shownKey(const QString& text)
{
    TShownKey shown;
    for (const QString& part : text.split('+')) {
        if (part == "Ctrl")
            shown.ctrl = true;
        else if (part == "Shift")
            shown.shift = true;
        else if (part == "Sup")
            shown.key = 0x2E;
        else if (part.size() == 1)
            shown.key = part[0].toUpper().unicode();
    }
    return shown;
}

// No two menu items show the same key, and every key a menu item shows runs
// that item's command.
TEST_F(MainWindowTest, NoMenuItemShowsAKeyThatRunsAnotherCommand)
{
    // Keeps the first id that showed each key text, so that a clash can name both items.
    std::map<QString, int> shownBy;
    int shownKeys = 0;
    // Trying each id from 1 to 65535 finds the menu items without a list to maintain, so a new
    // item is covered as soon as it has an action in that range.
    for (int id = 1; id < 65536; ++id) {
        const QAction* action = window->findCommand(id);
        // The label and the key are separated by a tab in the action's text. In "Undo\tCtrl+Z" the
        // tab is at 4, so mid(5) gives "Ctrl+Z". A missing action also yields -1, and one test
        // then skips both ids without an action and items without a key.
        const qsizetype tab = action ? action->text().indexOf('\t') : -1;
        if (tab < 0)
            continue;
        const QString text = action->text().mid(tab + 1);
        // emplace() does not overwrite: for a text already present it reports false and the map
        // keeps the earlier id, which the message prints beside the new one.
        EXPECT_TRUE(shownBy.emplace(text, id).second) << text.toStdString() << " shown by " << shownBy[text]
                                                       << " and " << id;
        const TShownKey key = shownKey(text);
        // A text that shownKey() cannot read stops the test here, since looking up key 0 would say
        // nothing about the item.
        ASSERT_NE(key.key, 0) << text.toStdString();
        const int command = CMainWnd::acceleratorCommand(key.key, key.ctrl, key.shift, false);
        EXPECT_EQ(command, id) << text.toStdString() << " runs " << command << ", not " << id;
        ++shownKeys;
    }
    // Keeps the loop from passing with nothing checked: if the ids stopped resolving or the texts
    // lost their tabs, each round would be skipped and no expectation would fail.
    EXPECT_GT(shownKeys, 30);
    // Ctrl+Shift+T runs Top View, so this item must not show it: its whole text is the label,
    // without a tab.
    EXPECT_EQ(window->findCommand(ID_TRANSFORM_ADJUST_TO_SLOPE)->text(), "Adjust To Terrain Slope");
}

TEST_F(MainWindowTest, ExitAsksOnlyWithUnsavedChangesAndCancelKeepsTheEditor)
{
    std::vector<std::string> asked;
    // Captured by reference in the question below, so assigning a new value changes the next reply
    // without installing the question again.
    int answer = IDCANCEL;
    window->setQuestion([&](const std::string& text, const std::string&, unsigned) {
        asked.push_back(text);
        return answer;
    });
    // Without changes the exit is granted and the question is not called at all.
    EXPECT_TRUE(window->exitEditor());
    EXPECT_TRUE(asked.empty());

    window->setModified(true);
    EXPECT_FALSE(window->exitEditor());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Do you want to save changes?");
    answer = IDNO;
    // Answering No grants the exit but does not clear the modified flag, since nothing was
    // written.
    EXPECT_TRUE(window->exitEditor());
    EXPECT_TRUE(window->isModified()) << "No drops the changes without saving";
}

// The close box and the window manager ask as File > Exit does; a change
// in the mission editor is an unsaved change.
TEST_F(MainWindowTest, TheCloseBoxAsksAboutAMissionChangeAsExitDoes)
{
    // The missions come from a string, so no level file is needed. levelContentsChanged() then
    // brings the mission editor up to date, which gives onDelete() a current mission to remove.
    std::istringstream missions("<missions><timeout name=\"hold\"/></missions>");
    CGame::instance()->getMissionManager()->readFromStream(missions);
    window->levelContentsChanged();
    std::vector<std::string> asked;
    window->setQuestion([&](const std::string& text, const std::string&, unsigned) {
        asked.push_back(text);
        return IDCANCEL;
    });
    // The window has to be on screen first: the check that it is still visible after the refused
    // close could not hold for a window that was never shown.
    window->show();
    window->getMissionEditor()->onDelete();
    EXPECT_TRUE(window->isModified());
    EXPECT_FALSE(window->close());
    EXPECT_EQ(asked, std::vector<std::string>({"Do you want to save changes?"}));
    EXPECT_TRUE(window->isVisible());
    // Clearing the flag lets the second close succeed without a question, so the count of
    // questions stays at 1.
    window->setModified(false);
    EXPECT_TRUE(window->close());
    EXPECT_EQ(asked.size(), 1u) << "nothing to ask without changes";
}

// A save that fails at Exit or at the close box keeps the editor open on the
// level, still modified.
TEST_F(MainWindowTest, AFailedSaveAtExitKeepsTheEditorOpenAndModified)
{
    // Removed before the test as well as after it, so files left by an interrupted run cannot
    // affect the result.
    const std::string folder = "data/test_editor_exit/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    window->setLevelFolder(folder);
    // Yes sends both ways of leaving into the save, which is the step that has to fail.
    window->setQuestion([](const std::string&, const std::string&, unsigned) { return IDYES; });
    window->show();
    {
        // The limit lasts as long as this block and makes the save's writing fail. The clean-up
        // after the block runs without it.
        const CFileSizeLimit full;
        for (bool closeBox : {false, true}) {
            SCOPED_TRACE(closeBox ? "close box" : "File > Exit");
            // Set again in each round, so the close box starts from the same state as File > Exit
            // whatever the first round did.
            window->setModified(true);
            if (closeBox)
                EXPECT_FALSE(window->close());
            else
                EXPECT_FALSE(window->exitEditor());
            EXPECT_TRUE(window->isModified());
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->getLevelFolder(), folder);
        }
    }
    window->setModified(false);
    std::filesystem::remove_all(folder);
}

// A Recent entry whose folder was deleted since: one message, the entry
// leaves the list, and the level that is open stays open.
TEST_F(MainWindowTest, ARecentFolderThatIsGoneIsOneMessageAndKeepsTheOpenLevel)
{
    const std::string gone = "data/Levels/test_editor_gone_level/";
    std::filesystem::remove_all(gone);
    // The test's own settings, never a designer's list.
    const QString organization = QCoreApplication::organizationName();
    // A QSettings built without arguments takes its organization from QCoreApplication, so this
    // name redirects the settings of the window as well as those read here.
    QCoreApplication::setOrganizationName("Velmora tests");
    QSettings().remove("recent");
    // The folder and the loaded flag are the state that must outlive the failed attempt to open
    // the other level.
    window->setLevelFolder("data/Levels/demo/");
    window->setLevelLoaded(true);
    window->addRecentFolder(gone);
    std::vector<std::string> told;
    window->setQuestion([&](const std::string& text, const std::string&, unsigned) {
        told.push_back(text);
        return IDOK;
    });
    // Created after the setup, so the warnings it holds can only come from triggering the entry.
    const WarningRecorder warnings;

    // The entry is looked up by the end of its text, which leaves room for something in front of
    // the path. Triggering its action takes the same route as choosing it in the menu.
    QAction* entry = nullptr;
    for (QAction* action : window->findChildren<QAction*>())
        if (action->text().endsWith(QString::fromStdString(gone)))
            entry = action;
    ASSERT_NE(entry, nullptr);
    entry->trigger();

    EXPECT_EQ(told, std::vector<std::string>({"The level folder " + gone +
                                              " no longer exists: it leaves the Recent list."}));
    // The message box is the only report: the missing folder must not also be logged as a warning.
    EXPECT_EQ(warnings.all(), std::vector<std::string>());
    EXPECT_TRUE(window->isLevelLoaded());
    EXPECT_EQ(window->getLevelFolder(), "data/Levels/demo/");
    EXPECT_FALSE(QSettings().value("recent").toStringList().contains(QString::fromStdString(gone)));
    // The list is removed while the test's organization is still set. Restoring the name first
    // would delete the Recent list of the real settings instead.
    QSettings().remove("recent");
    QCoreApplication::setOrganizationName(organization);
}

TEST_F(MainWindowTest, SpaceWithAnEmptySelectionKeepsTheCamera)
{
    CCamera& camera = window->getCamera();
    camera.lookAt(TPoint(0, 100, 0), TPoint(50, 0, 50));
    const TPoint target = camera.getTarget();
    window->onKeyDown(VK_SPACE);
    EXPECT_EQ(camera.getTarget().x, target.x);
    EXPECT_EQ(camera.getTarget().z, target.z);

    CFakeManager manager;
    // Points (10, 0, 0) and (30, 0, 20) have their centre at (20, 0, 10), the point Space must
    // turn the camera to.
    window->getSelection() = {manager.add(TPoint(10, 0, 0)), manager.add(TPoint(30, 0, 20))};
    window->onKeyDown(VK_SPACE);
    const TPoint front = camera.getFront();
    // The camera still stands at (0, 100, 0), so the way to the centre is (20, 0, 10) minus that,
    // (20, -100, 10). The front vector has length 1 and is scaled by this length, about 102.5,
    // before the components are compared.
    const TPoint toCentre = TPoint(20, -100, 10);
    EXPECT_NEAR(front.x * toCentre.length(), toCentre.x, 1e-3f);
    EXPECT_NEAR(front.z * toCentre.length(), toCentre.z, 1e-3f);
    window->getSelection().clear();
}

// Keys typed into the view run the accelerators the menus show.
TEST_F(MainWindowTest, CtrlNineAndCtrlShiftGTypedInTheViewToggleTheirViews)
{
    QWidget* view = window->getView();
    const bool glare = window->getRenderContext().r_glare;
    // The key goes to the view and not to the window, so the test covers the path from the view's
    // key handling to the accelerator table.
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_NE(window->getRenderContext().r_glare, glare);
    // The unit vision flag starts off and the glare key must not touch it, so the change below
    // belongs to Ctrl+9.
    EXPECT_FALSE(window->showFlags[SHOW_UNIT_VISION_PARAMS]);
    QTest::keyClick(view, Qt::Key_9, Qt::ControlModifier);
    EXPECT_TRUE(window->showFlags[SHOW_UNIT_VISION_PARAMS]);
    EXPECT_TRUE(checked(ID_VIEW_UNIT_VISION_PARAMS));
}

// The editor plays none of the game's sounds, which its levels' scripts
// load for the game: a unit's step says nothing.
TEST_F(MainWindowTest, TheEditorPlaysNoSoundsAndWarnsOfNone)
{
    EXPECT_FALSE(window->getRenderContext().s_enable_sounds);
    // Created once the window exists, so warnings from start-up are not counted against the sound.
    CWarningRecorder recorder;
    CFakeManager manager;
    CSpatialElem* walker = manager.add(TPoint(0, 0, 0));
    EXPECT_EQ(CGame::instance()->play3DSound("footstep", *walker, 0), nullptr);
    // The streamed message is evaluated only when the expectation fails, that is when there is a
    // warning, so index 0 exists whenever it is read.
    EXPECT_TRUE(recorder.warnings().empty()) << recorder.warnings()[0];
}

TEST_F(MainWindowTest, StartUpSetsTheEditorModeAndRunsTheEditorScript)
{
    EXPECT_TRUE(CEngine::instance()->inEditor);
    CScripter* scripter = CGame::instance()->getScripter();
    // These two functions being defined shows that the editor's script ran during start-up.
    EXPECT_TRUE(scripter->isFunctionDefined("look"));
    EXPECT_TRUE(scripter->isFunctionDefined("camera_view"));
    // The four binding groups of the editor, nothing else.
    EXPECT_TRUE(scripter->isFunctionDefined("get_camera"));
    EXPECT_FALSE(scripter->isFunctionDefined("get_animated_mesh_by_id"));
    // The folder ends in a slash, so a file name can be appended directly. It is also held in
    // upper case, so a path compared with it has to be raised to upper case first.
    EXPECT_EQ(window->programFolder.back(), '/');
    EXPECT_EQ(window->programFolder, toUpper(window->programFolder));
}

// The Missions command shows the mission editor, which lists the missions of
// a level as it is opened.
TEST_F(MainWindowTest, TheMissionEditorListsTheOpenedLevelsMissions)
{
    std::istringstream missions("<missions><timeout name=\"hold\"/><vehicle name=\"ride\"/></missions>");
    CGame::instance()->getMissionManager()->readFromStream(missions);
    window->levelContentsChanged();
    CEditorDlg* editor = window->getMissionEditor();
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->missionList()->count(), 2);
    // The first mission becomes current without a click, which is why the Edit button is already
    // enabled.
    EXPECT_EQ(editor->missionList()->currentItem()->text(), "hold");
    EXPECT_TRUE(editor->editButton()->isEnabled());
    // Missions is one of the level commands, so running it needs the level marked as loaded.
    window->setLevelLoaded(true);
    window->runCommand(ID_EDIT_MISSIONS);
    EXPECT_TRUE(editor->isVisible());
}

// The Edit menu's manager commands show the managers dialog on their kind
// and hide the other modeless dialogs; Squadrons shows its dialog over the
// army manager; Missions and World leave no manager current.
TEST_F(MainWindowTest, TheEditMenuShowsTheManagersAndSquadronsDialogs)
{
    // The Edit commands used below are level commands and would be refused without this.
    window->setLevelLoaded(true);
    CManagersDlg* managers = window->getManagersDialog();
    CSquadronsDlg* squadrons = window->getSquadronsDialog();
    ASSERT_NE(managers, nullptr);
    ASSERT_NE(squadrons, nullptr);
    CGame* game = CGame::instance();
    const struct {
        int command;
        const char* kind;
        CEditableManager* manager;
        // The units' page edits beside the squadrons dialog.
        bool squadronsStay;
    } cases[] = {
        {ID_EDIT_MESHES, "Meshes", CEngine::instance()->getStaticMeshes(), false},
        {ID_EDIT_TREES, "Trees", CEngine::instance()->getForest(), false},
        {ID_EDIT_UNITS, "Units", game->getArmyManager(), true},
        {ID_EDIT_ITEMS, "Items", game->getItemManager(), false},
        {ID_EDIT_ANIMATED_MESHES, "Animated Meshes", game->getAnimatedMeshManager(), false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.kind);
        // Each row starts with the squadrons dialog on screen. Otherwise a dialog hidden by the
        // row before would pass as hidden by this row's command.
        window->runCommand(ID_EDIT_SQUADRONS);
        ASSERT_TRUE(squadrons->isVisible());
        window->runCommand(test.command);
        EXPECT_TRUE(managers->isVisible());
        EXPECT_EQ(squadrons->isVisible(), test.squadronsStay);
        EXPECT_EQ(managers->managerCombo()->currentText(), test.kind);
        EXPECT_EQ(window->getCurrentManager(), test.manager);
    }
    // The last row left Animated Meshes chosen, so Squadrons itself has to switch both the current
    // manager and the kind box to the units.
    window->runCommand(ID_EDIT_SQUADRONS);
    EXPECT_EQ(window->getCurrentManager(), game->getArmyManager());
    EXPECT_EQ(managers->managerCombo()->currentText(), "Units");
    // Undoing or redoing a unit command makes the army manager current again.
    window->setCurrentManager(game->getArmyManager());
    EXPECT_TRUE(squadrons->isVisible());
    window->runCommand(ID_EDIT_WORLD);
    EXPECT_TRUE(window->getWorldDialog()->isVisible());
    EXPECT_FALSE(squadrons->isVisible());
    EXPECT_FALSE(managers->isVisible());
    EXPECT_EQ(window->getCurrentManager(), nullptr);
    window->runCommand(ID_EDIT_MISSIONS);
    EXPECT_TRUE(window->getMissionEditor()->isVisible());
    EXPECT_FALSE(window->getWorldDialog()->isVisible());
    EXPECT_EQ(window->getCurrentManager(), nullptr);
    // Making the item manager current, as undoing an item command does,
    // shows no manager.
    window->runCommand(ID_EDIT_ITEMS);
    window->setCurrentManager(game->getItemManager());
    EXPECT_FALSE(managers->isVisible());
    EXPECT_EQ(window->getCurrentManager(), nullptr);
}

} // namespace
