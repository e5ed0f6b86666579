// The weapon-set dialog over the demo level's props, on Qt's offscreen
// platform: the prop types of each kind of set, what a double click adds or
// refuses (keeping the set), "Clear", and what OK and Cancel hand back.

#include <string>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include "editor/EditorDocument.h"
#include "editor/EditorQtApp.h"
#include "editor/LevelFiles.h"
#include "editor/SelectWeaponSetDlg.h"
#include "harness/SharedAppTest.h"

namespace {

// Loads the demo level anew for each test. The dialogs are given only a kind and a set, never the
// document, so the level has to be loaded before one is built.
class WeaponSetDialogTest : public SharedAppTest {
protected:
    void SetUp() override
    {
        // Comes first because Qt widgets need an application object before they are constructed.
        editorQtApp();
        CLevelFiles files(document);
        // A fatal failure in SetUp makes the test framework skip the test body, so no dialog is
        // opened over a level that did not load.
        ASSERT_TRUE(files.loadLevel("data/Levels/demo/"));
    }

    // Keeps the order of the entries, so comparing with a list checks their order and number as
    // well as their names.
    static QStringList texts(const QComboBox* combo)
    {
        QStringList list;
        for (int index = 0; index < combo->count(); ++index)
            list << combo->itemText(index);
        return list;
    }

    static QStringList texts(const QListWidget* list)
    {
        QStringList names;
        for (int row = 0; row < list->count(); ++row)
            names << list->item(row)->text();
        return names;
    }

    // A double click on the prop, after choosing its type.
    static void doubleClick(CSelectWeaponSetDlg& dialog, const QString& type, const QString& prop)
    {
        // The type must be chosen first: the list holds only the props of the current type, and a
        // shield would not be found under "One hand".
        dialog.typeCombo()->setCurrentText(type);
        const QList<QListWidgetItem*> items = dialog.propList()->findItems(prop, Qt::MatchExactly);
        // On failure this leaves only the helper and not the calling test, but it does so before
        // front() is used on an empty list.
        ASSERT_EQ(items.size(), 1) << prop.toStdString();
        // Emits the list's own signal, so the dialog's handler runs without a mouse event or a
        // visible window.
        emit dialog.propList()->itemDoubleClicked(items.front());
    }

    // A member, because the level must outlast SetUp, while the loader that fills it is a local
    // there.
    CEditorDocument document;
};

// The list follows the chosen type and not the set being edited: "sword,shield" is given, yet "One
// hand" lists just the sword. A type without props, such as "Twins", is still offered and shows an
// empty list.
TEST_F(WeaponSetDialogTest, EachKindOfSetOffersItsPropTypesAndListsTheirProps)
{
    CSelectWeaponSetDlg shortSet(CSelectWeaponSetDlg::SHORT_DISTANCE, "sword,shield");
    EXPECT_EQ(shortSet.windowTitle(), "Select Weapon");
    EXPECT_EQ(texts(shortSet.typeCombo()), QStringList({"One hand", "Two hands", "Spears", "Shields", "Twins"}));
    EXPECT_EQ(shortSet.typeCombo()->currentText(), "One hand");
    EXPECT_EQ(texts(shortSet.propList()), QStringList({"sword"}));
    EXPECT_EQ(shortSet.setEdit()->text(), "sword,shield");
    EXPECT_TRUE(shortSet.setEdit()->isReadOnly());
    shortSet.typeCombo()->setCurrentText("Two hands");
    EXPECT_EQ(texts(shortSet.propList()), QStringList({"staff"}));
    shortSet.typeCombo()->setCurrentText("Twins");
    EXPECT_TRUE(texts(shortSet.propList()).isEmpty());

    CSelectWeaponSetDlg longSet(CSelectWeaponSetDlg::LONG_DISTANCE, "");
    EXPECT_EQ(texts(longSet.typeCombo()), QStringList({"Long distance"}));
    EXPECT_EQ(texts(longSet.propList()), QStringList({"bow"}));
}

// A null `expected` marks a refusal. The pairs are tried in both orders where order could matter:
// a staff accepts a shield and a shield accepts a staff, each added at the end of the set.
TEST_F(WeaponSetDialogTest, ADoubleClickAddsAPropOnlyWhenAUnitCarriesTheWholeSet)
{
    const struct {
        const char* set;
        const char* type;
        const char* prop;
        const char* expected;
    } cases[] = {
        {"", "One hand", "sword", "sword"},
        {"sword", "Shields", "shield", "sword,shield"},
        {"shield", "One hand", "sword", "shield,sword"},
        // Hands without a core hold a shield beside a big weapon.
        {"staff", "Shields", "shield", "staff,shield"},
        {"shield", "Two hands", "staff", "shield,staff"},
        // The right hand is full.
        {"sword", "One hand", "sword", nullptr},
        {"sword,shield", "Spears", "spear", nullptr},
        {"staff", "One hand", "sword", nullptr},
        // The spear would drop the shield.
        {"shield", "Spears", "spear", nullptr},
        // A set already holding a prop no unit takes stays as it is.
        {"axe", "One hand", "sword", nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.set) + " + " + test.prop);
        CSelectWeaponSetDlg dialog(CSelectWeaponSetDlg::SHORT_DISTANCE, test.set);
        doubleClick(dialog, test.type, test.prop);
        // On a refusal the set must stay as given: "sword" plus a second sword leaves "sword" in
        // both getSet() and the field, with the refusal text set. An accepted prop leaves that
        // text empty.
        const std::string expected = test.expected ? test.expected : test.set;
        EXPECT_EQ(dialog.getSet(), expected);
        EXPECT_EQ(dialog.setEdit()->text().toStdString(), expected);
        EXPECT_EQ(dialog.getRefusal(), test.expected ? "" : CSelectWeaponSetDlg::kInvalidSet);
    }
}

TEST_F(WeaponSetDialogTest, TheDemoUnitsWeaponSetsAreCarriable)
{
    // The empty set can be carried, but the trailing comma in "sword," below spoils a set. A spear
    // alone is fine, though it was refused beside a shield.
    for (const char* set : {"sword,shield", "spear", "sword", "bow,arrow", "staff", ""})
        EXPECT_TRUE(CSelectWeaponSetDlg::isCarriable(set)) << set;
    for (const char* set : {"sword,sword", "sword,", "potion", "bow,bow"})
        EXPECT_FALSE(CSelectWeaponSetDlg::isCarriable(set)) << set;
}

TEST_F(WeaponSetDialogTest, ClearThenOkGivesAnEmptySetAndCancelIsRejected)
{
    CSelectWeaponSetDlg dialog(CSelectWeaponSetDlg::LONG_DISTANCE, "bow,arrow");
    // exec() blocks until the dialog closes, so the clicks are queued beforehand and run once its
    // event loop starts.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.clearButton()->click();
        EXPECT_EQ(dialog.setEdit()->text(), "");
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.getSet(), "");

    CSelectWeaponSetDlg cancelled(CSelectWeaponSetDlg::SHORT_DISTANCE, "sword");
    QTimer::singleShot(0, &cancelled, [&cancelled] {
        // The set is changed before Cancel, so the rejection is tested on a dialog that has
        // something to discard.
        doubleClick(cancelled, "Shields", "shield");
        cancelled.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    EXPECT_EQ(cancelled.exec(), QDialog::Rejected);
    EXPECT_FALSE(cancelled.isVisible());
}

} // namespace
