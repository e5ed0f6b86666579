// The level dialogs on Qt's offscreen platform over the real game's level
// catalogue and rules: what they show, what OK takes and what it refuses.

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "editor/DlgEditName.h"
#include "editor/DlgLevelDescription.h"
#include "editor/DlgOpenLevel.h"
#include "editor/EditorQtApp.h"
#include "editor/SaveLevelAsDlg.h"
#include "game/Game.h"
#include "harness/SharedAppTest.h"
#include "net/NetManager.h"

namespace {

// The tests build each dialog on the stack and never run it with exec(): they set its widgets,
// call accept() directly and then read result() and the getters, so an OK that was refused can be
// told from one that was taken.
class LevelDialogsTest : public SharedAppTest {
protected:
    // Qt allows no widget before its application object exists, so this runs ahead of the test
    // body that builds the first dialog.
    void SetUp() override { editorQtApp(); }

    // A description within the dialog's bounds (a title of 11 characters against 32, 2 players
    // against 16), so OK takes it unless a test changes a field. The refusal tests also compare
    // against it to see that the dialog's copy was not touched.
    static CLevelDescription demoDescription()
    {
        CLevelDescription description;
        description.setLevelName("data/Levels/demo/");
        description.title = "Tarn Valley";
        description.author = "Velmora team";
        description.description = "A river valley.";
        description.max_players = 2;
        description.rules = "skirmish";
        return description;
    }

    // OK in the dialog: refused with the text, the dialog staying open, or
    // taken when the text is empty.
    static void acceptExpecting(QDialog& dialog, const char* refusal)
    {
        // QDialog uses 0 for Rejected and 1 for Accepted, and a new dialog already reads 0.
        // Starting from -1 tells a dialog that was never finished from one that was closed by a
        // cancel.
        dialog.setResult(-1);
        if (*refusal) {
            // The answer has to be ready before accept(), because a modal message box holds up
            // that call until somebody answers it. Its text is read afterwards to see which
            // refusal was shown.
            CMessageBoxAnswer answer(QMessageBox::Ok);
            dialog.accept();
            EXPECT_EQ(answer.text, refusal);
            EXPECT_EQ(dialog.result(), -1) << "the dialog stays open";
        } else {
            dialog.accept();
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        }
    }
};

TEST_F(LevelDialogsTest, TheDescriptionDialogShowsTheCopyAndOkTakesTheFields)
{
    CDlgLevelDescription dialog(demoDescription());
    EXPECT_EQ(dialog.windowTitle(), "Level Description");
    EXPECT_EQ(dialog.titleEdit()->text(), "Tarn Valley");
    EXPECT_EQ(dialog.authorEdit()->text(), "Velmora team");
    EXPECT_EQ(dialog.descriptionEdit()->toPlainText(), "A river valley.");
    EXPECT_EQ(dialog.playersEdit()->value(), 2);
    EXPECT_EQ(dialog.rulesCombo()->currentText(), "skirmish");
    EXPECT_EQ(dialog.titleEdit()->maxLength(), 32);
    EXPECT_EQ(dialog.authorEdit()->maxLength(), 32);

    dialog.titleEdit()->setText("Ford at Dusk");
    // 16 is the highest count the dialog takes, so this also checks that the upper bound is
    // inclusive.
    dialog.playersEdit()->setValue(16);
    dialog.authorEdit()->setText("A designer");
    dialog.descriptionEdit()->setPlainText("The ford at dusk.");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const CLevelDescription& edited = dialog.getDescription();
    EXPECT_EQ(edited.title, "Ford at Dusk");
    EXPECT_EQ(edited.max_players, 16);
    EXPECT_EQ(edited.author, "A designer");
    EXPECT_EQ(edited.description, "The ford at dusk.");
    EXPECT_EQ(edited.rules, "skirmish");
    // The test changes neither the folder nor the rules, so both must come through the edit as
    // they went in. A dialog that built a fresh description from its fields would lose the folder.
    EXPECT_EQ(edited.getLevelName(), "data/Levels/demo/");
}

TEST_F(LevelDialogsTest, TheDescriptionDialogRefusesAnEmptyTitleAndALongDescriptionAndStaysOpen)
{
    // Each case breaks one rule and keeps the other: an empty title with a short description, then
    // a good title with a description of 256 characters, one more than is allowed.
    const struct {
        const char* title;
        std::string description;
        const char* message;
    } cases[] = {
        {"", "short", "The title is required"},
        {"Titled", std::string(256, 'd'), "Enter no more than 255 characters."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.message);
        CDlgLevelDescription dialog(demoDescription());
        dialog.titleEdit()->setText(test.title);
        dialog.descriptionEdit()->setPlainText(QString::fromStdString(test.description));
        dialog.setResult(-1);
        CMessageBoxAnswer answer(QMessageBox::Ok);
        dialog.accept();
        EXPECT_EQ(answer.text, test.message);
        EXPECT_EQ(dialog.result(), -1) << "the dialog stays open";
        // A refused OK writes nothing into the copy. In the second case "Titled" is a valid title,
        // yet the old one must still be there, so the checks have to come before the first field
        // is taken.
        EXPECT_EQ(dialog.getDescription().title, "Tarn Valley");
    }
    // The other side of the bound: 255 characters are taken, where 256 were refused above.
    CDlgLevelDescription dialog(demoDescription());
    dialog.descriptionEdit()->setPlainText(QString::fromStdString(std::string(255, 'd')));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A player count typed beyond 1 to 16 shows as typed and OK refuses it with
// the range, as every checked dialog does; one within takes.
TEST_F(LevelDialogsTest, TheDescriptionDialogRefusesAPlayerCountTypedBeyondItsBounds)
{
    const struct {
        const char* typed;
        const char* refusal;
        int players;
    } cases[] = {
        {"40", "Enter an integer between 1 and 16.", 2},
        {"0", "Enter an integer between 1 and 16.", 2},
        // A minus is taken as typed, and refused, never dropped.
        {"-3", "Enter an integer between 1 and 16.", 2},
        {"16", "", 16},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        CDlgLevelDescription dialog(demoDescription());
        // The keys go to the line edit inside the spin box, because setValue() would clamp 40 to
        // the range and the refusal could not be reached.
        QLineEdit* edit = dialog.playersEdit()->findChild<QLineEdit*>();
        // With the old "2" selected the first key replaces it. Otherwise the digits would join it,
        // and "40" could become "240".
        edit->selectAll();
        QTest::keyClicks(edit, test.typed);
        // A plain QSpinBox with the range 1 to 16 drops a key that takes the number past its
        // maximum, so "40" would end as "4" and pass as a valid count. The text must match the
        // keys before OK judges it.
        EXPECT_EQ(edit->text(), test.typed);
        acceptExpecting(dialog, test.refusal);
        EXPECT_EQ(dialog.getDescription().max_players, test.players);
    }
}

// A stored title, author or player count beyond the dialog's bounds shows
// as it is, is said, and OK keeps it while it is untouched; what the
// designer types beyond the bounds is refused.
TEST_F(LevelDialogsTest, TheDescriptionDialogKeepsStoredValuesBeyondItsBoundsUntilChanged)
{
    CLevelDescription stored = demoDescription();
    // QLineEdit cuts what setText() gives it to maxLength(), so these 40 characters can show whole
    // only if the dialog does not hold the field to the usual 32.
    stored.title = std::string(40, 't');
    stored.author = std::string(40, 'a');
    stored.max_players = 32;
    // Each case after the first changes one field and leaves the other two beyond their bounds, so
    // the refusal can come only from the changed one. The new values lie nearer the bound than the
    // stored ones (33 characters against 40, 17 players against 32) and are refused all the same:
    // only the untouched value is excused.
    const struct {
        const char* name;
        std::function<void(CDlgLevelDescription&)> type;
        const char* refusal;
    } cases[] = {
        {"untouched", [](CDlgLevelDescription&) {}, ""},
        {"a longer title", [](CDlgLevelDescription& d) { d.titleEdit()->setText(QString(33, 'u')); },
         "Enter no more than 32 characters."},
        {"a longer author", [](CDlgLevelDescription& d) { d.authorEdit()->setText(QString(33, 'a')); },
         "Enter no more than 32 characters."},
        {"17 players", [](CDlgLevelDescription& d) { d.playersEdit()->findChild<QLineEdit*>()->setText("17"); },
         "Enter an integer between 1 and 16."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CDlgLevelDescription dialog(stored);
        // One note for each stored value out of bounds: the title, the author and the player
        // count.
        EXPECT_EQ(dialog.getNotes().size(), 3u);
        EXPECT_EQ(dialog.titleEdit()->text().toStdString(), stored.title);
        EXPECT_EQ(dialog.authorEdit()->text().toStdString(), stored.author);
        EXPECT_EQ(dialog.playersEdit()->value(), 32);
        test.type(dialog);
        acceptExpecting(dialog, test.refusal);
        // These hold for both outcomes: the untouched dialog is taken with its stored values, and
        // a refused one leaves the copy alone.
        EXPECT_EQ(dialog.getDescription().title, stored.title);
        EXPECT_EQ(dialog.getDescription().author, stored.author);
        EXPECT_EQ(dialog.getDescription().max_players, 32);
    }
}

// "Change Instance Name" keeps a longer stored name untouched and refuses a
// longer typed one.
TEST_F(LevelDialogsTest, TheInstanceNameDialogKeepsALongerStoredNameUntilChanged)
{
    const std::string stored(40, 'n');
    // The empty string means that nothing is typed and the stored 40 characters stay; 33
    // characters are one too many; "house" fits and replaces the stored name.
    for (const QString& typed : {QString(), QString(33, 'm'), QString("house")}) {
        SCOPED_TRACE(typed.toStdString());
        CDlgEditName dialog(stored);
        EXPECT_EQ(dialog.nameEdit()->text().toStdString(), stored);
        EXPECT_EQ(dialog.getNotes().size(), 1u);
        if (!typed.isEmpty())
            dialog.nameEdit()->setText(typed);
        dialog.setResult(-1);
        // No message box answer is prepared here, as this test reads the refusal from the dialog
        // through getRefusal().
        dialog.accept();
        const bool refused = typed.size() > 32;
        EXPECT_EQ(dialog.getRefusal(), refused ? "Enter no more than 32 characters." : "");
        EXPECT_EQ(dialog.result(), refused ? -1 : int(QDialog::Accepted));
        if (!refused) {
            EXPECT_EQ(dialog.getName(), typed.isEmpty() ? stored : typed.toStdString());
        }
    }
}

TEST_F(LevelDialogsTest, TheOpenLevelDialogListsTheCatalogueAndTakesTheSelectedLevel)
{
    CDlgOpenLevel dialog;
    EXPECT_EQ(dialog.windowTitle(), "Open Level");
    ASSERT_GE(dialog.rulesCombo()->count(), 2);
    EXPECT_EQ(dialog.rulesCombo()->itemText(0), "All");
    // The position matters: the test later picks this filter by index 1.
    EXPECT_EQ(dialog.rulesCombo()->findText("skirmish"), 1);
    const size_t levels = CGame::instance()->getNetManager()->getLevels().size();
    EXPECT_EQ(size_t(dialog.levelList()->count()), levels);
    EXPECT_FALSE(dialog.okButton()->isEnabled());

    // OK without a level keeps the dialog open.
    dialog.setResult(-1);
    // Calling accept() goes past the disabled button, so the dialog itself must refuse when no
    // level is selected.
    dialog.accept();
    EXPECT_EQ(dialog.result(), -1);
    EXPECT_EQ(dialog.getSelectedFolder(), "");

    dialog.rulesCombo()->setCurrentIndex(1);
    EXPECT_EQ(size_t(dialog.levelList()->count()),
              CGame::instance()->getNetManager()->findLevelsByName("skirmish").size());
    // The items are looked up after the filter is set, so that the pointer belongs to the list as
    // it now stands. The size check guards found[0] below.
    const auto found = dialog.levelList()->findItems("Tarn Valley", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    dialog.levelList()->setCurrentItem(found[0]);
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    EXPECT_EQ(dialog.informationText()->toPlainText().toStdString(),
              "Players: 2\t Author: Velmora team\nRules: skirmish\ndata/Levels/demo/\nA river valley at the edge of "
              "the Tarn: a village and its windmill by the forest, and the field where a banner stands in a ring of "
              "stones. Hold the crossing.");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.getSelectedFolder(), "data/Levels/demo/");
}

TEST_F(LevelDialogsTest, SaveAsAsksBeforeOverwritingALevelAndMakesANewFolderOtherwise)
{
    // An empty question means that no message box may appear, and the answer given for that case
    // goes unused. Only Yes lets an existing level through; after No the dialog stays open for
    // another name.
    const struct {
        const char* name;
        QMessageBox::StandardButton answer;
        const char* question;
        int result;
        bool createFolder;
    } cases[] = {
        {"demo", QMessageBox::No, "Level data/Levels/demo/ already exists. Do you want to overwrite?", -1, false},
        {"demo", QMessageBox::Yes, "Level data/Levels/demo/ already exists. Do you want to overwrite?",
         QDialog::Accepted, false},
        {"fresh_valley", QMessageBox::Ok, "", QDialog::Accepted, true},
        {"../outside", QMessageBox::Ok, "Enter the name of a folder.", -1, false},
        {"", QMessageBox::Ok, "Enter the name of a folder.", -1, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CSaveLevelAsDlg dialog("data/Levels/", "data/Levels/demo/");
        EXPECT_EQ(dialog.windowTitle(), "Save level as...");
        // The suggested name is the last folder of the current level's path, "demo" from
        // "data/Levels/demo/".
        EXPECT_EQ(dialog.nameEdit()->text(), "demo");
        EXPECT_EQ(dialog.nameEdit()->maxLength(), 128);
        dialog.nameEdit()->setText(test.name);
        dialog.setResult(-1);
        CMessageBoxAnswer answer(test.answer);
        dialog.accept();
        EXPECT_EQ(answer.text, test.question);
        EXPECT_EQ(dialog.result(), test.result);
        // True only for an accepted name whose folder does not exist yet. Overwriting "demo" is
        // accepted too, but there is no folder to make.
        EXPECT_EQ(dialog.isCreateFolder(), test.createFolder);
        if (test.result == QDialog::Accepted) {
            EXPECT_EQ(dialog.getFolder(), "data/Levels/" + std::string(test.name) + "/");
        }
    }
}

// Save As refuses the names of the levels the level lists leave out, and
// only those: a level saved as "ford.saving" would be missing from Open
// Level, and the next Save As to "ford" would remove it unasked.
TEST_F(LevelDialogsTest, SaveAsRefusesTheNamesTheLevelListsLeaveOut)
{
    const std::string levels = "data/test_editor_unlisted_names/";
    // Near misses mark out the rule: ".saving" counts only at the very end and in lower case, so
    // "ford.saving.1", "ford.SAVING" and "ford.saving " with its trailing space are listed. "." is
    // refused because it names the levels folder itself.
    const struct {
        const char* name;
        bool listed;
    } cases[] = {
        {"ford.saving", false}, {".saving", false}, {".", false},
        {"ford", true}, {"saving", true}, {"ford.saving.1", true}, {".ford", true}, {"ford.SAVING", true},
        {"ford.saving ", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string("'") + test.name + "'");
        // Each case starts from an empty folder, so a level from the case before can neither be
        // listed nor bring up the question.
        std::filesystem::remove_all(levels);
        std::filesystem::create_directories(levels + test.name);
        std::ofstream(levels + test.name + "/index.xml") << "<level_description title=\"Ford\" />\n";
        CNetManager& lists = *CGame::instance()->getNetManager();
        // This points the running game's shared catalogue at the scratch folder, which is why it
        // has to be scanned again at the end of the test.
        lists.scanLevels(levels);
        // The same flag drives this check and the dialog's below, so a change to the naming rule
        // on one side alone fails the test.
        EXPECT_EQ(lists.findLevelByFolder(levels + test.name + "/") != nullptr, test.listed);

        CSaveLevelAsDlg dialog(levels, "data/Levels/demo/");
        dialog.nameEdit()->setText(test.name);
        dialog.setResult(-1);
        // The folder was made above, so a listed name brings up the overwrite question and needs
        // Yes, while a refused name shows only a message with OK.
        CMessageBoxAnswer answer(test.listed ? QMessageBox::Yes : QMessageBox::Ok);
        dialog.accept();
        if (test.listed) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(answer.text, std::string("Open Level would not list a level named \"") + test.name +
                                       "\". Enter another name.");
            EXPECT_EQ(dialog.result(), -1);
        }
    }
    std::filesystem::remove_all(levels);
    // The other tests count and select levels in this same catalogue, so the game's own levels are
    // scanned back in. The loop uses EXPECT throughout: a failed ASSERT would leave the test
    // before this line.
    CGame::instance()->getNetManager()->scanLevels();
}

// A folder the level catalogue does not list (a copy of a level without its
// index.xml) is not overwritten without the question either.
TEST_F(LevelDialogsTest, SaveAsAsksBeforeOverwritingAnyFolder)
{
    const std::string levels = "data/test_editor_save_as_dialog/";
    // The folder stays empty, without an index.xml, so the question must come from the folder
    // being on disk and not from the catalogue.
    std::filesystem::create_directories(levels + "loose_copy/");
    CSaveLevelAsDlg dialog(levels, "data/Levels/demo/");
    dialog.nameEdit()->setText("loose_copy");
    dialog.setResult(-1);
    {
        CMessageBoxAnswer answer(QMessageBox::No);
        dialog.accept();
        EXPECT_EQ(answer.text, "Level " + levels + "loose_copy/ already exists. Do you want to overwrite?");
    }
    EXPECT_EQ(dialog.result(), -1);
    std::filesystem::remove_all(levels);
}

} // namespace
