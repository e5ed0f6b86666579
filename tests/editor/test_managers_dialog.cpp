// The "Manager Editor" over the demo level's managers, on Qt's offscreen
// platform: the kinds it offers, the tree of a manager's cores by category,
// the name rules it gives the core editors, and what New, Edit, Delete,
// Delete Unused, Select this and Assing Core do to the level, its selection,
// its undo history and its modified flag.

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "editor/Command.h"
#include "editor/CoreDialogFixture.h"
#include "editor/CoreTreeDlg.h"
#include "editor/CoreVolumeDlg.h"
#include "editor/ManagersDlg.h"
#include "game/Game.h"
#include "game/items/ItemManager.h"
#include "game/waypoints/WaypointManager.h"

namespace {

// Answers the questions as told and keeps what the dialog says.
class CAnsweredManagersDlg : public CManagersDlg {
public:
    using CManagersDlg::CManagersDlg;
    // The reply to each question until a test changes it; starting at true lets deletions go
    // through.
    bool yes = true;
    // Questions and plain messages are kept apart, so a test can tell a request for confirmation
    // from a report.
    std::vector<std::string> asked;
    std::vector<std::string> told;

protected:
    // Replies at once, so no message box waits for a click during the run.
    bool ask(const std::string& text) override
    {
        asked.push_back(text);
        return yes;
    }
    void tell(const std::string& text) override { told.push_back(text); }
};

class ManagersDialogTest : public CoreDialogFixture {
protected:
    static CItemManager& items() { return *CGame::instance()->getItemManager(); }
    static CWaypointManager& waypoints() { return *CGame::instance()->getWaypointManager(); }

    // The next modal core editor, once shown: `fill` on its name box, then OK.
    static void answerEditor(std::function<void(QLineEdit*)> fill, bool ok = true)
    {
        // Has to be called before onNew() or onEdit(), which do not return while the editor is
        // open. The timer fires inside the editor's own event loop, when it is the active modal
        // widget. The lambda copies its captures because this function has returned by then.
        QTimer::singleShot(0, [fill, ok] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            fill(dialog->findChild<QLineEdit*>());
            if (ok)
                dialog->accept();
            // accept() can leave the editor open when the name is refused. Rejecting it then, or
            // when no OK was wanted, ends its event loop; otherwise the call that opened it would
            // not return and the test would hang.
            if (dialog->isVisible())
                dialog->reject();
        });
    }

    // Root texts, each followed by its children's texts indented.
    QStringList treeTexts() const
    {
        QStringList texts;
        const QTreeWidget* tree = dialog->coreTree();
        // The tree has two levels, categories and their cores, so one nested loop covers it. The
        // texts keep the tree's order, which makes the comparisons check sorting too.
        for (int root = 0; root < tree->topLevelItemCount(); ++root) {
            texts << tree->topLevelItem(root)->text(0);
            for (int child = 0; child < tree->topLevelItem(root)->childCount(); ++child)
                texts << "  " + tree->topLevelItem(root)->child(child)->text(0);
        }
        return texts;
    }

    // The text must be written as the tree shows it: "[walls]" for a category, "fence_south" for a
    // core. A text that is not there gives a null item and leaves nothing selected.
    void select(const std::string& text) { dialog->coreTree()->setCurrentItem(dialog->findItem(text)); }

    void SetUp() override
    {
        // The base fixture is set up first because the dialog is built on its document.
        CoreDialogFixture::SetUp();
        dialog = std::make_unique<CAnsweredManagersDlg>(document, nullptr);
    }

    // A member of the derived class is destroyed before those of its base, so the dialog does not
    // outlive what CoreDialogFixture holds.
    std::unique_ptr<CAnsweredManagersDlg> dialog;
};

TEST_F(ManagersDialogTest, TheKindsAreListedByNameAndAKindShowsItsCoresByCategory)
{
    // The box lists the kinds alphabetically, which differs from the order of the digit keys: a
    // row's position is not its kind, and code needing the kind reads the row's data.
    QStringList kinds;
    for (int index = 0; index < dialog->managerCombo()->count(); ++index)
        kinds << dialog->managerCombo()->itemText(index);
    EXPECT_EQ(kinds, QStringList({"Animated Meshes", "Items", "Meshes", "Trees", "Units", "Volumes", "Waypoints"}));

    dialog->showManager(CManagersDlg::WAYPOINTS);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(document.getCurrentManager(), &waypoints());
    EXPECT_EQ(dialog->managerCombo()->currentText(), "Waypoints");
    EXPECT_EQ(treeTexts(), QStringList({"[limits]", "  east_bank", "  village_limits", "[patrols]",
                                        "  village_patrol", "[roads]", "  village_road", "[walls]",
                                        "  fence_north_east", "  fence_north_west", "  fence_south"}));
    // The kind's editor asks this dialog about names.
    EXPECT_EQ(dialog->editorOf(CManagersDlg::WAYPOINTS)->nameValidator, dialog.get());

    // NONE is the way to close the dialog: it hides it and leaves no manager current.
    dialog->showManager(CManagersDlg::NONE);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(document.getCurrentManager(), nullptr);
}

TEST_F(ManagersDialogTest, TheButtonsServeACoreAndOnlyDeleteServesACategory)
{
    dialog->showManager(CManagersDlg::WAYPOINTS);
    // Gives the states in the order Save, Edit, Select this, Assing Core, Delete, read anew at
    // each call.
    const auto enabled = [this] {
        return std::vector<bool>{dialog->saveButton()->isEnabled(), dialog->editButton()->isEnabled(),
                                 dialog->selectButton()->isEnabled(), dialog->assignButton()->isEnabled(),
                                 dialog->deleteButton()->isEnabled()};
    };
    // Showing a kind selects nothing in the tree, so no button has anything to work on yet.
    EXPECT_EQ(enabled(), std::vector<bool>({false, false, false, false, false}));
    select("[walls]");
    // A category counts as no core and gives an empty name, which leaves Delete as the only button
    // with a target.
    EXPECT_EQ(dialog->getSelectedCoreName(), "");
    EXPECT_EQ(enabled(), std::vector<bool>({false, false, false, false, true}));
    select("fence_south");
    EXPECT_EQ(dialog->getSelectedCoreName(), "fence_south");
    EXPECT_EQ(enabled(), std::vector<bool>({true, true, true, true, true}));
}

TEST_F(ManagersDialogTest, TheNameRulesRefuseWhatTheTreeShowsAndNamesTheFilesCannotKeep)
{
    // The rules compare a name with the texts in the tree, so a kind has to be shown before names
    // are tried.
    dialog->showManager(CManagersDlg::WAYPOINTS);
    // A name is refused when it is empty, starts with an underscore, holds a character outside
    // ASCII or equals a text in the tree. That comparison is exact: "Fence_South" is free beside
    // "fence_south", and "walls" is free because the tree shows "[walls]". The literal is split
    // before its last "a" because a hex escape takes in every hex digit that follows, and the "a"
    // would become part of it.
    const struct {
        const char* name;
        bool valid;
    } cases[] = {
        {"", false},
        {"_hidden", false},
        {"fence_south", false},
        {"[walls]", false},
        {"Fence_South", true},
        {"camino_de_\xc3\xa1vila", false},
        {"espa\xc3\xb1" "a", false},
        {"\xc3\x91u", false},
        {"inner_ring", true},
        {"walls", true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(dialog->isValidName(test.name), test.valid) << test.name;
}

TEST_F(ManagersDialogTest, NewCreatesTheCoreSelectsItAndModifiesTheLevel)
{
    dialog->showManager(CManagersDlg::WAYPOINTS);
    // Cancelling comes first, while the level is still unmodified, to show that a typed name alone
    // creates nothing.
    answerEditor([](QLineEdit* name) { name->setText("inner_ring"); }, false);
    dialog->onNew();
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(waypoints().findWaypoint("inner_ring"), nullptr);

    answerEditor([](QLineEdit* name) { name->setText("inner_ring"); });
    dialog->onNew();
    EXPECT_TRUE(document.isModified());
    EXPECT_NE(waypoints().findWaypoint("inner_ring"), nullptr);
    EXPECT_EQ(dialog->getSelectedCoreName(), "inner_ring");

    // A name the tree shows is refused by the editor, which stays open.
    document.setModified(false);
    // OK is refused here, so answerEditor() closes the editor by rejecting it, and onNew() returns
    // without having created a core.
    answerEditor([](QLineEdit* name) { name->setText("fence_south"); });
    dialog->onNew();
    EXPECT_FALSE(document.isModified());
}

TEST_F(ManagersDialogTest, EditKeepingTheNameIsAcceptedAndALostPlaceholderIsReported)
{
    dialog->showManager(CManagersDlg::WAYPOINTS);
    select("fence_south");
    // Puts an entry in the history, so that finding nothing to undo afterwards shows that the edit
    // emptied it.
    document.getCommandStack().execute(new CCmdSelect(), false);
    // The name box is left alone, so OK sends back "fence_south". The name rules refuse that text
    // for a new core, but an edit must be able to keep its own name.
    answerEditor([](QLineEdit*) {});
    dialog->onEdit();
    EXPECT_TRUE(document.isModified());
    EXPECT_TRUE(dialog->told.empty());
    EXPECT_EQ(dialog->getSelectedCoreName(), "fence_south");
    EXPECT_FALSE(document.getCommandStack().canUndo());

    // A core named as the placeholder stays in the tree after any edit.
    waypoints().createWaypoint(CManagersDlg::kEditing, "", 0, false, false, false, false);
    dialog->showManager(CManagersDlg::WAYPOINTS);
    select("village_road");
    answerEditor([](QLineEdit*) {}, false);
    dialog->onEdit();
    // This edit was cancelled and the report still came, so the search for a leftover placeholder
    // does not depend on how the editor was closed.
    EXPECT_EQ(dialog->told, std::vector<std::string>({CManagersDlg::kLostEdit}));
}

TEST_F(ManagersDialogTest, DeletingACoreOrACategoryAsksFirstThenEmptiesTheSelectionAndTheHistory)
{
    dialog->showManager(CManagersDlg::ITEMS);
    select("healing_herb");
    // The core must have instances to begin with, or finding none after the deletion would prove
    // nothing.
    const size_t herbs = items().instancesOfCore("healing_herb").size();
    ASSERT_GT(herbs, 0u);
    dialog->yes = false;
    dialog->onDelete();
    EXPECT_EQ(dialog->asked, std::vector<std::string>({"Are you sure to delete the core 'healing_herb'?"}));
    EXPECT_TRUE(items().hasCore("healing_herb"));
    EXPECT_FALSE(document.isModified());

    dialog->yes = true;
    // Selection and history both get content first, so finding them empty afterwards is the
    // deletion's work. The history entry refers to the herbs about to be deleted; if it were kept,
    // undoing could lead back to elements that are gone.
    document.getSelection() = items().instancesOfCore("field_banner");
    document.getCommandStack().execute(new CCmdSelect(items().instancesOfCore("healing_herb")), false);
    dialog->onDelete();
    EXPECT_FALSE(items().hasCore("healing_herb"));
    EXPECT_TRUE(items().instancesOfCore("healing_herb").empty());
    EXPECT_TRUE(document.getSelection().empty());
    EXPECT_FALSE(document.getCommandStack().canUndo());
    EXPECT_TRUE(document.isModified());
    EXPECT_EQ(dialog->findItem("healing_herb"), nullptr);

    dialog->showManager(CManagersDlg::WAYPOINTS);
    select("[walls]");
    dialog->onDelete();
    // The question names the category without the brackets the tree puts around it.
    EXPECT_EQ(dialog->asked.back(), "Are you sure to delete the whole category 'walls'?");
    EXPECT_EQ(waypoints().findWaypoint("fence_south"), nullptr);
    EXPECT_EQ(dialog->findItem("[walls]"), nullptr);
    // Only the cores of the chosen category go: village_road is under "[roads]" and must remain.
    EXPECT_NE(waypoints().findWaypoint("village_road"), nullptr);
}

TEST_F(ManagersDialogTest, SelectThisSelectsTheCoresInstancesAndAssingCoreGivesThemAnother)
{
    dialog->showManager(CManagersDlg::ITEMS);
    select("healing_herb");
    dialog->onSelectThis();
    // A copy taken now, because the core has no instances left after the assignment and their
    // number is still needed below.
    const CEditableManager::VInstances herbs = items().instancesOfCore("healing_herb");
    EXPECT_EQ(document.getSelection(), herbs);
    ASSERT_TRUE(document.getCommandStack().canUndo());
    // rfind() with position 0 can match only at the start, so this checks how the text begins and
    // leaves the rest of it open.
    EXPECT_EQ(document.getCommandStack().getUndoList().back()->text.rfind("Selection of 4 items", 0), 0u);
    // Selecting can be undone but is no change to the level. Assigning a core below is the
    // opposite: it modifies the level and empties the history.
    EXPECT_FALSE(document.isModified());

    // Choosing another core in the tree leaves the level's selection alone, so the herbs are still
    // selected and receive the core chosen here.
    select("field_banner");
    dialog->onAssignCore();
    EXPECT_EQ(dialog->asked.back(), "Are you sure?");
    EXPECT_TRUE(items().instancesOfCore("healing_herb").empty());
    // The 4 herbs join the single banner already placed, which makes 5.
    EXPECT_EQ(items().instancesOfCore("field_banner").size(), herbs.size() + 1);
    EXPECT_TRUE(document.isModified());
    EXPECT_FALSE(document.getCommandStack().canUndo());
}

TEST_F(ManagersDialogTest, DeleteUnusedKeepsTheCoresThatInstancesUse)
{
    dialog->showManager(CManagersDlg::ITEMS);
    dialog->onDeleteUnused();
    EXPECT_TRUE(items().hasCore("healing_herb"));
    EXPECT_TRUE(items().hasCore("field_banner"));
    // No instance uses drop_item, so it goes, while the two cores with placed instances stay.
    EXPECT_FALSE(items().hasCore("drop_item"));
    EXPECT_EQ(dialog->findItem("drop_item"), nullptr);
    EXPECT_TRUE(document.isModified());
}

TEST_F(ManagersDialogTest, AnotherKindEmptiesTheSelectionUndoablyAndTheSameKindDoesNot)
{
    dialog->showManager(CManagersDlg::ITEMS);
    // Going from no kind to Items already counts as a change and leaves one entry. Showing Items
    // again must add none and keep the selection.
    ASSERT_EQ(document.getCommandStack().getUndoList().size(), 1u);
    document.getSelection() = items().instancesOfCore("healing_herb");
    dialog->showManager(CManagersDlg::ITEMS);
    EXPECT_EQ(document.getCommandStack().getUndoList().size(), 1u);
    EXPECT_FALSE(document.getSelection().empty());

    dialog->showManager(CManagersDlg::WAYPOINTS);
    EXPECT_TRUE(document.getSelection().empty());
    ASSERT_EQ(document.getCommandStack().getUndoList().size(), 2u);
    // The entry that empties the selection is marked to be grouped with the command that follows
    // it.
    EXPECT_TRUE(document.getCommandStack().getUndoList().back()->groupWithNext);
}

// Keys 1 to 7 show the kinds in the menu's order while the dialog has the focus.
TEST_F(ManagersDialogTest, DigitKeysSwitchTheKind)
{
    dialog->showManager(CManagersDlg::ITEMS);
    // The digits do not follow the box's alphabetical order, where the fifth row is Units: 5
    // stands for Waypoints and 6 for Items.
    QTest::keyClick(dialog.get(), Qt::Key_5);
    EXPECT_EQ(dialog->managerCombo()->currentText(), "Waypoints");
    EXPECT_EQ(document.getCurrentManager(), &waypoints());
    QTest::keyClick(dialog.get(), Qt::Key_6);
    EXPECT_EQ(document.getCurrentManager(), &items());
}

// The digits work wherever the focus is in the dialog: typed in the core
// tree or the kind box, they switch the kind rather than search the list.
TEST_F(ManagersDialogTest, DigitKeysSwitchTheKindFromTheFocusedControl)
{
    const struct {
        const char* control;
        Qt::Key key;
        const char* kind;
    } cases[] = {
        {"tree", Qt::Key_5, "Waypoints"},
        {"tree", Qt::Key_1, "Meshes"},
        {"kind box", Qt::Key_7, "Animated Meshes"},
        {"kind box", Qt::Key_6, "Items"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.control) + " " + test.kind);
        // Volumes is not the expected kind of any row, so a key that had no effect would fail the
        // check.
        dialog->showManager(CManagersDlg::VOLUMES);
        // The two controls have different pointer types, and the conditional operator needs a
        // common one, hence the casts to QWidget.
        QWidget* focused = std::string(test.control) == "tree" ? static_cast<QWidget*>(dialog->coreTree())
                                                               : static_cast<QWidget*>(dialog->managerCombo());
        focused->setFocus();
        QTest::keyClick(focused, test.key);
        EXPECT_EQ(dialog->managerCombo()->currentText(), test.kind);
        // The kind is read from the row's data, because the position in the sorted box says
        // nothing about it.
        EXPECT_EQ(document.getCurrentManager(), CManagersDlg::managerOfKind(dialog->managerCombo()->currentData().toInt()));
    }
}

// The core dialogs the Manager Editor opens are its children: the digits
// typed into one of their fields are the field's, and the kind stays.
TEST_F(ManagersDialogTest, DigitsTypedIntoACoreDialogsFieldReachTheField)
{
    dialog->showManager(CManagersDlg::TREES);
    select("oak");
    QString typed;
    // Scheduled before onEdit(), which blocks until the core dialog is closed.
    QTimer::singleShot(0, [&typed] {
        auto* tree = qobject_cast<CCoreTreeDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(tree, nullptr);
        tree->sizeEdit()->setFocus();
        tree->sizeEdit()->clear();
        // The digits include 1, 2 and 3, which switch the kind when the Manager Editor gets them.
        // A key taken by the parent would be missing from the field or change the kind.
        QTest::keyClicks(tree->sizeEdit(), "128903");
        // The text is copied out while the dialog is still open, since it is checked only after
        // onEdit() has returned.
        typed = tree->sizeEdit()->text();
        tree->reject();
    });
    dialog->onEdit();
    EXPECT_EQ(typed, "128903");
    EXPECT_EQ(dialog->managerCombo()->currentText(), "Trees");
    EXPECT_EQ(document.getCurrentManager(), CManagersDlg::managerOfKind(CManagersDlg::TREES));
}

// Tree or item properties closed with OK and nothing changed leave the
// level as it was: not modified; a change modifies it.
TEST_F(ManagersDialogTest, CorePropertiesOkWithoutAChangeLeavesTheLevelUnmodified)
{
    // Typing the same name again must not count as a change. The renaming row comes last because
    // it takes away the healing_herb core that the row before it needs.
    const struct {
        int kind;
        const char* core;
        const char* name;
        bool modifies;
    } cases[] = {
        {CManagersDlg::TREES, "oak", "oak", false},
        {CManagersDlg::ITEMS, "field_banner", "field_banner", false},
        {CManagersDlg::ITEMS, "healing_herb", "healing_herb", false},
        {CManagersDlg::ITEMS, "healing_herb", "herb", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.core) + " as " + test.name);
        dialog->showManager(test.kind);
        select(test.core);
        // Cleared in each row just before the edit, so the flag read afterwards is due to that
        // edit alone.
        document.setModified(false);
        const QString name = test.name;
        answerEditor([name](QLineEdit* edit) { edit->setText(name); });
        dialog->onEdit();
        EXPECT_EQ(document.isModified(), test.modifies);
        // The tree must show the core under the name it has now, which for the last row is the new
        // one.
        EXPECT_NE(dialog->findItem(test.name), nullptr);
    }
}

// Animated-mesh cores are grouped by their category, not by their file.
TEST_F(ManagersDialogTest, AnimatedMeshCoresAreGroupedByCategory)
{
    dialog->showManager(CManagersDlg::ANIMATED_MESHES);
    // The three cores share one category, so a single root is expected, with its cores in
    // alphabetical order.
    EXPECT_EQ(treeTexts(), QStringList({"[village]", "  banner", "  village_gate", "  windmill"}));
}

} // namespace
