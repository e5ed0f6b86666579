// The "Squadrons Editor" and "Squadron Properties" over the demo level's
// armies, on Qt's offscreen platform: the sides and their squadrons listed,
// squadrons added, edited and deleted (a side keeps one, only an empty one
// goes), units given to and selected from a squadron, a new side made, the
// side's script opened; and what each does to the modified flag and the
// undo history.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "editor/Command.h"
#include "editor/CoreDialogFixture.h"
#include "editor/DlgSquadron.h"
#include "editor/EditSideDlg.h"
#include "editor/SquadronsDlg.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"

namespace {

// Fills the modal dialogs as a test tells and keeps what the editor says.
class CAnsweredSquadronsDlg : public CSquadronsDlg {
public:
    using CSquadronsDlg::CSquadronsDlg;
    // Works the controls and returns true for OK or false for Cancel. It must be set before a
    // command opens the dialog, because calling an empty std::function throws.
    std::function<bool(CDlgSquadron&)> fillSquadron;
    // Returns nothing, as the side dialog is always answered with OK. It too must be set before
    // the dialog is opened.
    std::function<void(CEditSideDlg&)> fillSide;
    std::vector<std::string> told;
    std::vector<std::string> opened;
    // What the last OK was refused for, empty if it was accepted. A cancelled dialog leaves the
    // earlier text in place.
    std::string refusal;

protected:
    // A refused accept() leaves the result at Rejected, so the caller sees the same as after a
    // Cancel. The refusal is what tells the two apart.
    int runSquadronDialog(CDlgSquadron& dialog) override
    {
        if (!fillSquadron(dialog))
            return QDialog::Rejected;
        dialog.accept();
        // Read here because the dialog is only lent for the call and a test cannot ask it
        // afterwards.
        refusal = dialog.getRefusal();
        return dialog.result();
    }
    int runSideDialog(CEditSideDlg& dialog) override
    {
        fillSide(dialog);
        dialog.accept();
        return dialog.result();
    }
    void tell(const std::string& text) override { told.push_back(text); }
    void openInEditor(const std::string& path) override { opened.push_back(path); }
};

// The squadrons dialog works on the fixture's document and on the game's army. Tests therefore
// check three places: the lists shown, the army itself, and the document's modified flag and
// history.
class SquadronsDialogTest : public CoreDialogFixture {
protected:
    static CArmyManager& army() { return *CGame::instance()->getArmyManager(); }

    static QStringList texts(const QComboBox* combo)
    {
        QStringList list;
        for (int index = 0; index < combo->count(); ++index)
            list << combo->itemText(index);
        return list;
    }
    // The names from top to bottom, so that comparisons check the order too.
    QStringList listed() const
    {
        QStringList names;
        for (int row = 0; row < dialog->squadronList()->count(); ++row)
            names << dialog->squadronList()->item(row)->text();
        return names;
    }
    // The squadron must be in the list now shown, since front() on an empty result is undefined.
    // Making it current also selects it in the army.
    void choose(const QString& squadron)
    {
        dialog->squadronList()->setCurrentItem(dialog->squadronList()->findItems(squadron, Qt::MatchExactly).front());
    }
    // An empty squadron of the raiders, as Add makes it.
    void addEmptyRaiders(const QString& name)
    {
        // Side 1 is the raiders. The sides must be filled before one can be chosen, and the
        // squadrons are then listed by a direct call for that side.
        dialog->refreshSides();
        dialog->sideCombo()->setCurrentIndex(1);
        dialog->listSquadrons(1);
        // The name is captured by value, because the function stays stored in the dialog after
        // this helper returns.
        dialog->fillSquadron = [name](CDlgSquadron& squadron) {
            squadron.nameEdit()->setText(name);
            return true;
        };
        dialog->onAdd();
    }

    // The base class prepares the document first, and only then is the dialog built on it.
    void SetUp() override
    {
        CoreDialogFixture::SetUp();
        dialog = std::make_unique<CAnsweredSquadronsDlg>(document);
    }

    // Held by pointer, because it can be built only once the base class's SetUp() has run, which
    // is later than the fixture's members are made.
    std::unique_ptr<CAnsweredSquadronsDlg> dialog;
};

TEST_F(SquadronsDialogTest, TheSidesAreNumberedAndTheSelectedSquadronsSideIsListed)
{
    // A squadron of side 1, so that the dialog has to leave the first side to show it.
    army().selectSquadron("raider_mages");
    dialog->refreshSides();
    EXPECT_EQ(texts(dialog->sideCombo()), QStringList({"0 - Tarnwick", "1 - Raiders"}));
    EXPECT_EQ(dialog->sideCombo()->currentIndex(), 1);
    EXPECT_EQ(listed(), QStringList({"raider_bows", "raider_horses", "raider_mages", "raider_riders", "raider_spears"}));
    // A squadron chosen in the list becomes the one units are placed in.
    choose("raider_spears");
    EXPECT_EQ(army().getSelectedSquadron(), army().findSquadron("raider_spears"));

    // Without a selected squadron the first side's squadrons are listed.
    army().selectSquadron("");
    dialog->refreshSides();
    EXPECT_EQ(dialog->sideCombo()->currentIndex(), 0);
    EXPECT_EQ(listed(), QStringList({"tarnwick_bows", "tarnwick_guard", "tarnwick_hero", "tarnwick_wizards"}));
}

TEST_F(SquadronsDialogTest, AddMakesTheSquadronWithTheDialogsValuesAndRefusesATakenName)
{
    army().selectSquadron("tarnwick_bows");
    dialog->refreshSides();
    // The expectations run inside the open dialog, before any control is changed, and so check the
    // values a new squadron starts with.
    dialog->fillSquadron = [](CDlgSquadron& squadron) {
        EXPECT_TRUE(squadron.nameEdit()->isEnabled());
        EXPECT_EQ(squadron.sideCombo()->currentText(), "Tarnwick");
        EXPECT_EQ(squadron.apertureEdit()->value(), 90);
        EXPECT_EQ(squadron.depthEdit()->value(), 20);
        EXPECT_EQ(squadron.radiusEdit()->value(), 5);
        EXPECT_EQ(squadron.combatRadiusEdit()->value(), 10);
        EXPECT_TRUE(squadron.persecutorCheck()->isChecked());
        EXPECT_FALSE(squadron.searchRaidersCheck()->isChecked());
        EXPECT_TRUE(squadron.ridableCheck()->isChecked());
        EXPECT_EQ(squadron.iconCombo()->currentText(), "archers");
        squadron.nameEdit()->setText("tarnwick_pikes");
        squadron.apertureEdit()->setValue(120);
        squadron.combatRadiusEdit()->setValue(40);
        squadron.weaponCombo()->setCurrentText("spear");
        squadron.throwEventsCheck()->setChecked(true);
        return true;
    };
    dialog->onAdd();
    const CSquadron* pikes = army().findSquadron("tarnwick_pikes");
    ASSERT_NE(pikes, nullptr);
    EXPECT_EQ(pikes->side, 0);
    EXPECT_FLOAT_EQ(pikes->getVisionAperture(), 120.0f);
    EXPECT_FLOAT_EQ(pikes->getFullPerceptionRadiusInCombat(), 40.0f);
    EXPECT_EQ(pikes->weaponPictureName, "spear");
    // The icon was not touched, so the value the dialog opened with is stored.
    EXPECT_EQ(pikes->pictureName, "archers");
    EXPECT_TRUE(pikes->throwEvents);
    EXPECT_TRUE(document.isModified());
    EXPECT_EQ(dialog->squadronList()->currentItem()->text(), "tarnwick_pikes");

    // The shown side's names are refused by the dialog in any case; a name
    // of the other side by the army, and that squadron keeps its settings.
    const size_t squadrons = army().getSquadrons().size();
    dialog->fillSquadron = [](CDlgSquadron& squadron) {
        squadron.nameEdit()->setText("TARNWICK_BOWS");
        return true;
    };
    dialog->onAdd();
    EXPECT_EQ(dialog->refusal, CDlgSquadron::kNameTaken);
    dialog->fillSquadron = [](CDlgSquadron& squadron) {
        squadron.nameEdit()->setText("raider_bows");
        // Differs from the 90 that raider_bows has, so settings written to the existing squadron
        // by mistake would show in the last check.
        squadron.apertureEdit()->setValue(10);
        return true;
    };
    dialog->onAdd();
    EXPECT_EQ(army().getSquadrons().size(), squadrons);
    EXPECT_EQ(army().findSquadron("raider_bows")->side, 1);
    EXPECT_FLOAT_EQ(army().findSquadron("raider_bows")->getVisionAperture(), 90.0f);
}

TEST_F(SquadronsDialogTest, TheSquadronDialogRefusesBadValuesAndSaysWhy)
{
    // The numbers and the long name lie one above their bounds: 65 characters for 64, 181 for 180
    // and 501 for 500. The side case uses no text and instead leaves the combo box without a
    // current entry.
    const struct {
        const char* control;
        std::string text;
        std::string refusal;
    } cases[] = {
        {"name", "", CDlgSquadron::kNameEmpty},
        {"name", std::string(65, 's'), "Enter no more than 64 characters."},
        {"aperture", "181", "Enter an integer between 0 and 180."},
        {"depth", "501", "Enter an integer between 0 and 500."},
        {"side", "", CDlgSquadron::kNoSide},
    };
    army().selectSquadron("tarnwick_bows");
    dialog->refreshSides();
    for (const auto& test : cases) {
        // Traced by the refusal and not by the control, since two cases share the name control.
        SCOPED_TRACE(test.refusal);
        const size_t squadrons = army().getSquadrons().size();
        dialog->fillSquadron = [&test](CDlgSquadron& squadron) {
            const QString text = QString::fromStdString(test.text);
            const std::string control = test.control;
            // A valid name first, so that the control under test is the only thing wrong. The name
            // cases then overwrite it.
            squadron.nameEdit()->setText("tarnwick_pikes");
            if (control == "name")
                squadron.nameEdit()->setText(text);
            else if (control == "aperture")
                squadron.apertureEdit()->findChild<QLineEdit*>()->setText(text);
            else if (control == "depth")
                squadron.depthEdit()->findChild<QLineEdit*>()->setText(text);
            else
                squadron.sideCombo()->setCurrentIndex(-1);
            return true;
        };
        dialog->onAdd();
        EXPECT_EQ(dialog->refusal, test.refusal);
        EXPECT_EQ(army().getSquadrons().size(), squadrons);
    }
    // Checked once for all cases: a refused dialog never marks the level as changed.
    EXPECT_FALSE(document.isModified());
}

TEST_F(SquadronsDialogTest, EditShowsTheSquadronKeepsItsNameAndSideAndWritesTheRestBack)
{
    army().selectSquadron("tarnwick_guard");
    dialog->refreshSides();
    choose("tarnwick_guard");
    dialog->fillSquadron = [](CDlgSquadron& squadron) {
        // Name and side can be set only when a squadron is added. In an edit both are locked.
        EXPECT_FALSE(squadron.nameEdit()->isEnabled());
        EXPECT_FALSE(squadron.sideCombo()->isEnabled());
        EXPECT_EQ(squadron.nameEdit()->text(), "tarnwick_guard");
        EXPECT_EQ(squadron.radiusEdit()->value(), 20);
        EXPECT_EQ(squadron.combatRadiusEdit()->value(), 50);
        EXPECT_EQ(squadron.weaponCombo()->currentText(), "sword");
        EXPECT_EQ(squadron.iconCombo()->currentText(), "soldiers");
        squadron.radiusEdit()->setValue(30);
        squadron.neutralCheck()->setChecked(true);
        squadron.persecutorCheck()->setChecked(false);
        return true;
    };
    dialog->onEdit();
    // Looked up after the edit, so the checks read what the army now holds and not what the dialog
    // showed.
    const CSquadron& guard = *army().findSquadron("tarnwick_guard");
    EXPECT_FLOAT_EQ(guard.getFullPerceptionRadius(), 30.0f);
    EXPECT_TRUE(guard.is_neutral());
    EXPECT_FALSE(guard.isPersecutor);
    EXPECT_EQ(guard.side, 0);
    EXPECT_TRUE(document.isModified());
}

// OK on what a squadron holds leaves the level unmodified; a change, also
// the flags the dialog clears for a vehicle's squadron, modifies it.
TEST_F(SquadronsDialogTest, OkWithoutAChangeLeavesTheLevelUnmodified)
{
    // Set directly in the army, so that the dialog has a flag to clear for this squadron.
    army().findSquadron("raider_horses")->searchRaiders = true;
    // The order matters for raider_horses. The first OK clears the flag set above and so modifies
    // the level, and the second finds nothing left to clear and does not.
    const struct {
        const char* squadron;
        std::function<void(CDlgSquadron&)> fill;
        bool modifies;
    } cases[] = {
        {"tarnwick_guard", [](CDlgSquadron&) {}, false},
        {"raider_bows", [](CDlgSquadron&) {}, false},
        {"tarnwick_guard", [](CDlgSquadron& squadron) { squadron.depthEdit()->setValue(squadron.depthEdit()->value() + 1); },
         true},
        {"raider_bows", [](CDlgSquadron& squadron) { squadron.throwEventsCheck()->toggle(); }, true},
        {"raider_horses", [](CDlgSquadron&) {}, true},
        {"raider_horses", [](CDlgSquadron&) {}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.squadron) + (test.modifies ? " changed" : " untouched"));
        const CSquadron& squadron = *army().findSquadron(test.squadron);
        army().selectSquadron(test.squadron);
        dialog->refreshSides();
        choose(test.squadron);
        // Reset as the last step before the edit, so that neither the previous case nor the
        // selecting above counts as a change.
        document.setModified(false);
        dialog->fillSquadron = [&test](CDlgSquadron& shown) {
            test.fill(shown);
            return true;
        };
        dialog->onEdit();
        // Without this check, a refused OK would look like an edit that changed nothing.
        EXPECT_TRUE(dialog->refusal.empty()) << dialog->refusal;
        EXPECT_EQ(document.isModified(), test.modifies);
        EXPECT_FALSE(squadron.searchRaiders);
    }
}

TEST_F(SquadronsDialogTest, ASquadronHoldingAVehicleNeitherSearchesRaidersNorCarriesPlayers)
{
    CSquadron& horses = *army().findSquadron("raider_horses");
    horses.searchRaiders = true;
    army().selectSquadron("raider_horses");
    dialog->refreshSides();
    choose("raider_horses");
    // The flag is true in the army, yet the box is shown unchecked and locked. The function
    // changes nothing, so the values checked after the edit come from how the dialog itself set
    // its controls.
    dialog->fillSquadron = [](CDlgSquadron& squadron) {
        EXPECT_FALSE(squadron.searchRaidersCheck()->isEnabled());
        EXPECT_FALSE(squadron.searchRaidersCheck()->isChecked());
        EXPECT_FALSE(squadron.ridableCheck()->isChecked());
        return true;
    };
    dialog->onEdit();
    EXPECT_FALSE(horses.searchRaiders);
    EXPECT_FALSE(horses.canBeRidedByPlayers);
}

TEST_F(SquadronsDialogTest, OnlyAnEmptySquadronThatIsNotItsSidesLastCanBeDeleted)
{
    addEmptyRaiders("raider_reserve");
    ASSERT_NE(army().findSquadron("raider_reserve"), nullptr);
    // Adding the reserve modified the level. The flag is cleared so that the check at the end
    // speaks for the deletion.
    document.setModified(false);
    choose("raider_mages");
    dialog->onDelete();
    EXPECT_EQ(dialog->told, std::vector<std::string>({CSquadronsDlg::kNotEmpty}));
    EXPECT_NE(army().findSquadron("raider_mages"), nullptr);

    choose("raider_reserve");
    // Puts a command into the history. Without it, the later check that nothing can be undone
    // would hold even if the deletion left the history alone.
    document.getCommandStack().execute(new CCmdSelect(), false);
    dialog->onDelete();
    EXPECT_EQ(army().findSquadron("raider_reserve"), nullptr);
    EXPECT_EQ(listed(), QStringList({"raider_bows", "raider_horses", "raider_mages", "raider_riders", "raider_spears"}));
    // The entry after the deleted one is chosen.
    EXPECT_EQ(dialog->squadronList()->currentItem()->text(), "raider_riders");
    EXPECT_EQ(army().getSelectedSquadron(), army().findSquadron("raider_riders"));
    EXPECT_FALSE(document.getCommandStack().canUndo());
    EXPECT_TRUE(document.isModified());

    // The pilgrims' only squadron stays.
    dialog->fillSide = [](CEditSideDlg& side) { side.nameEdit()->setText("Pilgrims"); };
    // A new side comes with one squadron of its own. That squadron is refused here for being the
    // side's last, not for holding units.
    dialog->onNewSide();
    dialog->sideCombo()->setCurrentIndex(2);
    dialog->listSquadrons(2);
    dialog->onDelete();
    // Only the last message is read, as the refusal for raider_mages is still in the list.
    EXPECT_EQ(dialog->told.back(), CSquadronsDlg::kLastOfSide);
    EXPECT_NE(army().findSquadron("Default - Pilgrims"), nullptr);
}

TEST_F(SquadronsDialogTest, AssignSelectionMovesTheUnitsAndModifiesTheLevel)
{
    addEmptyRaiders("raider_reserve");
    document.setModified(false);
    const std::vector<CUnitInstance*> mages = army().getUnitsOfSquadron("raider_mages");
    // Without any units, the comparisons below would hold trivially.
    ASSERT_FALSE(mages.empty());
    document.getSelection().assign(mages.begin(), mages.end());
    choose("raider_reserve");
    dialog->onAssignSelection();
    // The same pointers in the same order: the units themselves change squadron and are not made
    // anew.
    EXPECT_EQ(army().getUnitsOfSquadron("raider_reserve"), mages);
    EXPECT_TRUE(army().getUnitsOfSquadron("raider_mages").empty());
    EXPECT_TRUE(document.isModified());

    // Emptied, so that the selection checked below can come only from onSelectUnits().
    document.getSelection().clear();
    dialog->onSelectUnits();
    EXPECT_EQ(document.getSelection(), CCommand::VInstances(mages.begin(), mages.end()));
    // rfind() with position 0 can match only at the start, so this checks how the newest entry's
    // text begins and leaves the rest of it open.
    EXPECT_EQ(document.getCommandStack().getUndoList().back()->text.rfind(
                  "Selection of " + std::to_string(mages.size()) + " items", 0),
              0u);
}

TEST_F(SquadronsDialogTest, WithoutAChosenSquadronTheButtonsSaySo)
{
    dialog->refreshSides();
    // Emptied after the refresh, so that there is no current entry for the commands to work on.
    dialog->squadronList()->clear();
    dialog->onEdit();
    dialog->onDelete();
    dialog->onAssignSelection();
    dialog->onSelectUnits();
    // One message from each of the four commands, with nothing else told.
    EXPECT_EQ(dialog->told, std::vector<std::string>(4, CSquadronsDlg::kSelectFirst));
    EXPECT_FALSE(document.isModified());
}

// Scripts opens the side's script in the level's folder, by its absolute path.
TEST_F(SquadronsDialogTest, ANewSideIsListedAndScriptsOpensTheSidesScript)
{
    dialog->refreshSides();
    dialog->fillSide = [](CEditSideDlg& side) { side.nameEdit()->setText("Pilgrims"); };
    dialog->onNewSide();
    EXPECT_EQ(texts(dialog->sideCombo()), QStringList({"0 - Tarnwick", "1 - Raiders", "2 - Pilgrims"}));
    // The new side is shown at once, and its first squadron is listed without a further refresh.
    EXPECT_EQ(dialog->sideCombo()->currentIndex(), 2);
    EXPECT_EQ(listed(), QStringList({"Default - Pilgrims"}));
    EXPECT_TRUE(document.isModified());
    // The script is named after the side now shown, here the one just made.
    dialog->onScripts();
    EXPECT_EQ(dialog->opened,
              std::vector<std::string>({std::filesystem::absolute("data/Levels/demo/Pilgrims.lua").string()}));
}

} // namespace
