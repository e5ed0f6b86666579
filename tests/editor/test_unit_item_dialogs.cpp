// The unit and item core editors over the demo level's armies and items, on
// Qt's offscreen platform: what a dialog shows for no template, a template or
// a core, what OK creates or changes (a new unit core takes every value the
// dialog shows), the weapon-set buttons, and what is refused, keeping the old
// definition.

#include <functional>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

#include "editor/CoreDialogFixture.h"
#include "editor/CoreItemDlg.h"
#include "editor/CoreUnitDlg.h"
#include "editor/SelectWeaponSetDlg.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"

namespace {

// Stands in for the editor's name check: a name passes when it is not empty and is either the
// edited core's own or unused in the manager. With own set to "healing_herb", "healing_herb" and
// "herb" pass, while "field_banner" fails because the demo level already has that core.
class CUnitItemDialogsUnusedNames : public CCoreEditor::CNameValidator {
public:
    // The manager is held by reference and must outlive the validator; the own name is moved in.
    // Tests that create a core leave own at its default, so no existing name is exempt.
    explicit CUnitItemDialogsUnusedNames(const CEditableManager& manager, std::string own = std::string())
        : manager(manager), own(std::move(own))
    {
    }
    bool isValidName(const std::string& name) override
    {
        // The empty test comes first, so an empty name fails even when own is empty too and the
        // two would compare equal.
        return !name.empty() && (name == own || !manager.hasCore(name));
    }

private:
    // A reference rather than a list of names, so each check asks the manager for its cores as
    // they are at that moment.
    const CEditableManager& manager;
    std::string own;
};

// Tests call answer() before createCore or editCore, handing it a lambda that works the dialog's
// controls once the dialog is open. Several tests rename or change the demo's cores and others
// look them up under their old names, so each test needs the level in its initial state.
class UnitItemDialogsTest : public CoreDialogFixture {
protected:
    // Both accessors go through the game's singleton on each call, so they need a game with its
    // managers in place.
    static CArmyManager& army() { return *CGame::instance()->getArmyManager(); }
    static CItemManager& items() { return *CGame::instance()->getItemManager(); }

    // "..." of the set's kind, with the weapon-set dialog given `set` by
    // double clicks after "Clear".
    static void chooseSet(CCoreUnitDlg& dialog, int kind, const QStringList& props)
    {
        // Queued before chooseWeaponSet because that call blocks in the modal weapon-set dialog;
        // the zero timer fires from that dialog's event loop. The props are captured by value, so
        // the lambda does not depend on the caller's list.
        QTimer::singleShot(0, [props] {
            // The core dialog is open underneath, but the active modal widget is the topmost one.
            // If it is of another type the cast gives null, and ASSERT_NE then leaves only this
            // lambda, not the test.
            auto* sets = qobject_cast<CSelectWeaponSetDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(sets, nullptr);
            // Emitting the button's signal runs its connected slots without a mouse event.
            // Clearing first makes the result depend on props alone, even for a core that already
            // has a set, such as the militiaman's "sword".
            emit sets->clearButton()->clicked();
            for (const QString& prop : props)
                for (int type = 0; type < sets->typeCombo()->count(); ++type) {
                    // The caller does not say which type holds a prop, so the types are tried in
                    // turn and the list is searched again after each switch.
                    sets->typeCombo()->setCurrentIndex(type);
                    // Only an item with the whole text counts, so a longer name that merely
                    // contains "bow" is not taken for it. A prop found under no type is skipped
                    // without a word here; the check on the set's text shows it.
                    const QList<QListWidgetItem*> found = sets->propList()->findItems(prop, Qt::MatchExactly);
                    if (!found.isEmpty()) {
                        emit sets->propList()->itemDoubleClicked(found.front());
                        // Ends the search through the types only. The next prop starts again from
                        // type 0, so the props are added in the order given: "sword" then "shield"
                        // reads "sword,shield".
                        break;
                    }
                }
            // Closes the modal dialog, which lets chooseWeaponSet return.
            sets->accept();
        });
        dialog.chooseWeaponSet(kind);
    }

    // A unit core the editor may change, made as a level's file would.
    static CCoreUnit& editableCore()
    {
        // These values come back in the edit test: life 90 as the slider's 90, and the short set
        // "sword" as the text of its box.
        CXMLAttributes attributes;
        attributes.setString("name", "militiaman");
        attributes.setString("category", "infantry");
        attributes.setString("meshName", "militia");
        attributes.setFloat("life", 90.0f);
        attributes.setString("short_weapon_set_name", "sword");
        CCoreUnit* core = army().registerCoreUnit(attributes);
        // EXPECT rather than ASSERT, since the ASSERT macros return without a value and so compile
        // only in functions returning void.
        EXPECT_NE(core, nullptr);
        return *core;
    }
};

// Unit cores.

TEST_F(UnitItemDialogsTest, ANewUnitCoreStartsFromTheDefaultsAndTakesEveryValueShown)
{
    CCoreUnitDlg dialog(army());
    CUnitItemDialogsUnusedNames names(army());
    // The dialog gets a plain pointer, so the validator has to stay alive while createCore runs.
    dialog.nameValidator = &names;
    // The lambda runs later, inside createCore, and holds the locals by reference. It checks the
    // defaults before it touches a control, since afterwards they could no longer be told from the
    // typed values.
    answer(dialog, [&] {
        EXPECT_EQ(dialog.nameEdit()->text(), "");
        EXPECT_EQ(dialog.lifeSlider()->value(), 100);
        EXPECT_EQ(dialog.levelEdit()->value(), 0);
        EXPECT_EQ(dialog.attackEdit()->value(), 10);
        EXPECT_EQ(dialog.defenseEdit()->value(), 50);
        EXPECT_EQ(dialog.idleEdit()->value(), 10);
        EXPECT_EQ(dialog.strafeEdit()->value(), 10);
        EXPECT_EQ(dialog.orbitEdit()->value(), 50);
        EXPECT_EQ(dialog.initialSetCombo()->currentText(), "Short Distance");
        EXPECT_FALSE(dialog.friendlyFireCheck()->isChecked());
        EXPECT_FALSE(dialog.throwEventsCheck()->isChecked());
        // The empty vehicle sorts first and is chosen.
        EXPECT_EQ(dialog.vehicleCombo()->itemText(0), "");
        EXPECT_EQ(dialog.vehicleCombo()->currentIndex(), 0);
        // findText gives -1 for a missing text and index 0 is the empty vehicle, so at least 1
        // means the horse is offered as an entry of its own.
        EXPECT_GE(dialog.vehicleCombo()->findText("horse"), 1);
        EXPECT_EQ(dialog.meshCombo()->currentIndex(), 0);
        EXPECT_GE(dialog.meshCombo()->findText("militia"), 0);

        dialog.nameEdit()->setText("pikeman");
        dialog.categoryEdit()->setText("infantry");
        dialog.meshCombo()->setCurrentText("militia");
        dialog.lifeSlider()->setValue(70);
        dialog.levelEdit()->setValue(3);
        dialog.defenseEdit()->setValue(30);
        dialog.orbitEdit()->setValue(80);
        dialog.friendlyFireCheck()->setChecked(true);
        dialog.throwEventsCheck()->setChecked(true);
        chooseSet(dialog, CSelectWeaponSetDlg::SHORT_DISTANCE, {"sword", "shield"});
        chooseSet(dialog, CSelectWeaponSetDlg::LONG_DISTANCE, {"bow"});
        EXPECT_EQ(dialog.shortSetEdit()->text(), "sword,shield");
        EXPECT_EQ(dialog.longSetEdit()->text(), "bow");
        // Index 0 is "Short Distance", the default checked above; index 1 has to come out as
        // LONG_WEAPON_SET in the created core.
        dialog.initialSetCombo()->setCurrentIndex(1);
    });
    ASSERT_TRUE(dialog.createCore(""));
    const CCoreUnit* pikeman = army().findCoreUnit("pikeman");
    ASSERT_NE(pikeman, nullptr);
    const CUnitStats& stats = pikeman->getDefaultStats();
    EXPECT_EQ(pikeman->category, "infantry");
    EXPECT_EQ(pikeman->meshName, "militia");
    // The slider works in whole numbers and the stored life is a float, so 70 arrives as 70.0.
    EXPECT_FLOAT_EQ(stats.life, 70.0f);
    EXPECT_EQ(stats.level, 3);
    EXPECT_EQ(stats.defenseRatio, 30);
    EXPECT_EQ(stats.orbitRatio, 80);
    EXPECT_TRUE(pikeman->answerToFriendlyFire);
    EXPECT_TRUE(pikeman->throwEvents);
    EXPECT_EQ(stats.shortWeaponSet, "sword,shield");
    EXPECT_EQ(stats.longWeaponSet, "bow");
    EXPECT_EQ(pikeman->getInitialWeaponSet(), CCoreUnit::LONG_WEAPON_SET);
    // No control was set for these two. The attack box is not stats.attack, though both hold 10
    // here: the template test compares that box with attackRatio.
    EXPECT_FLOAT_EQ(stats.attack, 10.0f);
    EXPECT_FLOAT_EQ(stats.longDistanceAttack, 5.0f);
    EXPECT_FALSE(pikeman->readOnly);
}

TEST_F(UnitItemDialogsTest, ATemplateGivesItsValuesButNotItsName)
{
    CCoreUnitDlg dialog(army());
    const CCoreUnit& archer = *army().findCoreUnit("archer");
    // The last argument, false, goes with a dialog that is looked at but not confirmed: createCore
    // is expected to return false afterwards.
    answer(
        dialog,
        [&] {
            EXPECT_EQ(dialog.nameEdit()->text(), "");
            EXPECT_EQ(dialog.categoryEdit()->text(), "archers");
            EXPECT_EQ(dialog.meshCombo()->currentText(), "archer");
            // The cast drops any fraction of the float life, as the slider can hold only whole
            // numbers.
            EXPECT_EQ(dialog.lifeSlider()->value(), int(archer.getDefaultStats().life));
            EXPECT_EQ(dialog.shortSetEdit()->text().toStdString(), archer.getDefaultStats().shortWeaponSet);
            EXPECT_EQ(dialog.longSetEdit()->text().toStdString(), archer.getDefaultStats().longWeaponSet);
            EXPECT_EQ(dialog.initialSetCombo()->currentText(), "Long Distance");
            EXPECT_EQ(dialog.orbitEdit()->value(), 60);
            EXPECT_EQ(dialog.attackEdit()->value(), archer.getDefaultStats().attackRatio);
        },
        false);
    EXPECT_FALSE(dialog.createCore("archer"));
    // The hero's life passes the slider's usual reach and is kept.
    const float heroLife = army().findCoreUnit("hero")->getDefaultStats().life;
    // A QSlider clamps a value to its range, so the two can be equal only if the dialog has raised
    // the maximum to at least the hero's life. The same dialog object is opened a second time, and
    // must show the hero's values rather than the archer's.
    answer(dialog, [&] { EXPECT_EQ(dialog.lifeSlider()->value(), int(heroLife)); }, false);
    EXPECT_FALSE(dialog.createCore("hero"));
}

TEST_F(UnitItemDialogsTest, AReadOnlyUnitCoreIsRefusedWithoutOpeningTheDialog)
{
    CCoreUnitDlg dialog(army());
    // Set only from inside the opened dialog. If it is still false after editCore, the refusal
    // came before the dialog was shown.
    bool opened = false;
    answer(dialog, [&] { opened = true; }, false);
    EXPECT_FALSE(dialog.editCore("soldier"));
    EXPECT_FALSE(opened);
    EXPECT_EQ(dialog.getRefusal(), CCoreUnitDlg::kReadOnly);
}

TEST_F(UnitItemDialogsTest, AnEditedUnitCoreStoresWhatTheDialogShowsAndItsUnitsFollow)
{
    CCoreUnit& core = editableCore();
    army().selectSquadron("tarnwick_guard");
    // The unit is placed before the edit, with the core's set still "sword", so that the checks at
    // the end can see it follow the change.
    CUnitInstance* unit = army().insertUnit(TPoint(-70.0f, 35.0f, 35.0f), "militiaman");
    ASSERT_NE(unit, nullptr);
    CCoreUnitDlg dialog(army());
    // The core's own name is exempt, so leaving it unchanged would pass; "guardsman" passes
    // because no core uses it.
    CUnitItemDialogsUnusedNames names(army(), "militiaman");
    dialog.nameValidator = &names;
    answer(dialog, [&] {
        EXPECT_EQ(dialog.nameEdit()->text(), "militiaman");
        EXPECT_EQ(dialog.lifeSlider()->value(), 90);
        EXPECT_EQ(dialog.shortSetEdit()->text(), "sword");
        dialog.nameEdit()->setText("guardsman");
        dialog.lifeSlider()->setValue(60);
        dialog.orbitEdit()->setValue(20);
        dialog.friendlyFireCheck()->setChecked(true);
        dialog.vehicleCombo()->setCurrentText("horse");
        chooseSet(dialog, CSelectWeaponSetDlg::SHORT_DISTANCE, {"sword", "shield"});
    });
    ASSERT_TRUE(dialog.editCore("militiaman"));
    // Comparing addresses shows that the core was renamed in place and not replaced, so the
    // reference taken before the edit still refers to the live core.
    EXPECT_EQ(army().findCoreUnit("guardsman"), &core);
    EXPECT_FLOAT_EQ(core.getDefaultStats().life, 60.0f);
    EXPECT_EQ(core.getDefaultStats().orbitRatio, 20);
    EXPECT_EQ(core.getDefaultStats().shortWeaponSet, "sword,shield");
    EXPECT_TRUE(core.answerToFriendlyFire);
    EXPECT_EQ(core.vehicleDefName, "horse");
    // The unit re-applied its core: it carries the new set.
    EXPECT_EQ(unit->get_core_name(), "guardsman");
    // Read from the unit's own stats, not the core's, so it proves that the change reached a unit
    // already placed.
    EXPECT_EQ(unit->getStats()->shortWeaponSet, "sword,shield");
}

TEST_F(UnitItemDialogsTest, AUnitDialogRefusesBadInputSaysWhyAndKeepsTheCores)
{
    // The control name selects the widget that receives the text. The numeric and length rows lie
    // one past their limit: 65 characters against 64, 51 against 50, 101 against 100. The mesh row
    // ignores its text and deselects the mesh instead.
    const struct {
        const char* control;
        std::string text;
        std::string refusal;
    } cases[] = {
        {"name", std::string(65, 'p'), "Enter no more than 64 characters."},
        {"category", std::string(65, 'i'), "Enter no more than 64 characters."},
        {"level", "51", "Enter an integer between 0 and 50."},
        {"defense", "101", "Enter an integer between 0 and 100."},
        {"orbit", "101", "Enter an integer between 0 and 100."},
        {"name", "archer", "El nombre ya existe o no es valido"},
        {"mesh", "", "Has de seleccionar una malla para el modelo"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.refusal);
        // A new dialog for each row, so a refusal left by the row before cannot satisfy the check.
        CCoreUnitDlg dialog(army());
        CUnitItemDialogsUnusedNames names(army());
        dialog.nameValidator = &names;
        // Counted before the dialog opens; the same count afterwards shows that a refused OK
        // registered no core.
        const size_t cores = army().getCoreNames().size();
        answer(dialog, [&] {
            const QString text = QString::fromStdString(test.text);
            const std::string control = test.control;
            // A valid name goes in first, so the row's bad value is the only reason to refuse. The
            // name rows then overwrite it.
            dialog.nameEdit()->setText("pikeman");
            // The spin boxes get their text through the inner line edit, because setValue would
            // clamp 51 to 50 and the bad input would never reach the check.
            if (control == "name")
                dialog.nameEdit()->setText(text);
            else if (control == "category")
                dialog.categoryEdit()->setText(text);
            else if (control == "level")
                dialog.levelEdit()->findChild<QLineEdit*>()->setText(text);
            else if (control == "defense")
                dialog.defenseEdit()->findChild<QLineEdit*>()->setText(text);
            else if (control == "orbit")
                dialog.orbitEdit()->findChild<QLineEdit*>()->setText(text);
            else
                dialog.meshCombo()->setCurrentIndex(-1);
        });
        EXPECT_FALSE(dialog.createCore(""));
        EXPECT_EQ(dialog.getRefusal(), test.refusal);
        EXPECT_EQ(army().getCoreNames().size(), cores);
    }
}

// Item cores.

TEST_F(UnitItemDialogsTest, ANewItemCoreProposesThePickFunctionsAndTakesTheValues)
{
    CCoreItemDlg dialog(items());
    CUnitItemDialogsUnusedNames names(items());
    dialog.nameValidator = &names;
    answer(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), " ");
        EXPECT_EQ(dialog.canPickEdit()->text(), "can_start_to_pick_item");
        EXPECT_EQ(dialog.onPickEdit()->text(), "on_pick_item");
        EXPECT_EQ(dialog.typeCombo()->currentText(), "Do Nothing");
        EXPECT_EQ(dialog.typeCombo()->count(), 5);
        EXPECT_EQ(dialog.propCombo()->currentText(), "");
        EXPECT_GE(dialog.propCombo()->findText("healing_herb"), 0);
        dialog.nameEdit()->setText("spare_bow");
        dialog.propCombo()->setCurrentText("bow");
        dialog.typeCombo()->setCurrentText("Same Prop");
        // 20 is the upper bound the dialog accepts for this time, so the bound itself counts as
        // valid.
        dialog.rebornEdit()->setValue(20);
        dialog.refreshEdit()->setValue(5);
        dialog.takeEdit()->setText("2");
        dialog.automaticCheck()->setChecked(true);
        dialog.onPickEdit()->setText("on_pick_bow");
    });
    ASSERT_TRUE(dialog.createCore(""));
    const CCoreItem* bow = items().findCore("spare_bow");
    ASSERT_NE(bow, nullptr);
    EXPECT_EQ(bow->getPropName(), "bow");
    EXPECT_EQ(bow->getType(), CCoreItem::SAME_PROP);
    EXPECT_EQ(bow->getTimeToReborn(), 20);
    EXPECT_EQ(bow->getTimeToRefresh(), 5);
    EXPECT_FLOAT_EQ(bow->getTimeToTake(), 2.0f);
    EXPECT_TRUE(bow->isAutomaticPick());
    EXPECT_FALSE(bow->isDominationPoint());
    // The proposed function was left alone and is stored as shown, while the other was overtyped:
    // an untouched proposal counts as a value.
    EXPECT_EQ(bow->getCanStartToPickFunctionName(), "can_start_to_pick_item");
    EXPECT_EQ(bow->getOnPickFunctionName(), "on_pick_bow");
}

TEST_F(UnitItemDialogsTest, AnItemCoreOpenedAndAcceptedKeepsItsValuesAndARenameKeepsItsItems)
{
    // Held by reference across the edits, so the later checks read the same core that the dialog
    // worked on.
    CCoreItem& banner = *items().findCore("field_banner");
    const size_t placed = items().instancesOfCore("field_banner").size();
    ASSERT_EQ(placed, 1u);
    CCoreItemDlg dialog(items());
    answer(dialog, [&] {
        EXPECT_EQ(dialog.meshCombo()->currentText(), "war_banner");
        EXPECT_EQ(dialog.propCombo()->currentText(), "");
        EXPECT_EQ(dialog.typeCombo()->currentText(), "Do Nothing");
        EXPECT_TRUE(dialog.dominationCheck()->isChecked());
        EXPECT_EQ(dialog.takeEdit()->text(), "4");
    });
    // A false result does not always mean a refusal: editCore also returns false when OK finds
    // nothing to change. The empty getRefusal checked for the herb below tells the two apart.
    EXPECT_FALSE(dialog.editCore("field_banner")) << "nothing changed";
    EXPECT_EQ(banner.getMeshName(), "war_banner");
    EXPECT_EQ(banner.getPropName(), "");
    EXPECT_TRUE(banner.isDominationPoint());
    EXPECT_FLOAT_EQ(banner.getTimeToTake(), 4.0f);

    CCoreItem& herb = *items().findCore("healing_herb");
    const size_t herbs = items().instancesOfCore("healing_herb").size();
    answer(dialog, [&] {
        EXPECT_EQ(dialog.propCombo()->currentText(), "healing_herb");
        EXPECT_EQ(dialog.typeCombo()->currentText(), "Same Prop");
        // The herb's own time is beyond the dialog's bounds: shown whole,
        // said, and kept while untouched.
        EXPECT_EQ(dialog.rebornEdit()->value(), 60);
        EXPECT_EQ(dialog.rebornEdit()->text(), "60");
    });
    EXPECT_FALSE(dialog.editCore("healing_herb")) << "nothing changed";
    EXPECT_EQ(dialog.getRefusal(), "");
    EXPECT_EQ(dialog.getNotes(), std::vector<std::string>({"Time to reborn: the stored value 60 is not between 0 and "
                                                           "20. It is kept unless you change it."}));
    EXPECT_EQ(herb.getTimeToReborn(), 60);

    // Typed, the same value is checked against the bounds.
    answer(dialog, [&] {
        // The dialog object is reused, so one note rather than two shows that the notes are
        // emptied at each opening.
        EXPECT_TRUE(dialog.getNotes().size() == 1u) << "the notes of this opening only";
        // 61 differs from the stored 60 and is typed, so the allowance for an untouched value no
        // longer applies and the 0 to 20 bounds do.
        dialog.rebornEdit()->findChild<QLineEdit*>()->setText("61");
        // Called by hand so that the refusal can be read while the dialog is still in use. The
        // same opening then goes on with 20 and a new name, and editCore succeeds.
        dialog.accept();
        EXPECT_EQ(dialog.getRefusal(), "Enter an integer between 0 and 20.");
        dialog.rebornEdit()->setValue(20);
        dialog.nameEdit()->setText("herb");
    });
    ASSERT_TRUE(dialog.editCore("healing_herb"));
    EXPECT_EQ(herb.getTimeToReborn(), 20);
    // The new name leads to the same object, and the placed items are found under it in the same
    // number as before, so the rename carried them along.
    EXPECT_EQ(items().findCore("herb"), &herb);
    EXPECT_EQ(items().instancesOfCore("herb").size(), herbs);
    EXPECT_EQ(herb.getType(), CCoreItem::SAME_PROP);

    // Opened again on the banner, nothing of the herb's is noted.
    answer(dialog, [] {});
    EXPECT_FALSE(dialog.editCore("field_banner"));
    EXPECT_TRUE(dialog.getNotes().empty());
}

// OK changes the core only when a value differs from its own, each value
// counting (the banner's mesh is the one the demo's items offer); a time to
// take with more digits than the box shows, untouched, is no change and
// keeps its digits. The rename comes last.
TEST_F(UnitItemDialogsTest, AnItemDialogsOkChangesTheCoreOnlyWithAChange)
{
    using TFill = std::function<void(CCoreItemDlg&)>;
    // The rows share the level's cores and earlier changes stay: after the "prop" row the herb has
    // no prop in the rows below it. The "name" row must be last because each row looks its core up
    // by name, and "healing_herb" is gone once it is renamed. The check boxes are toggled, which
    // is a change whatever state they start in.
    const struct {
        const char* change;
        const char* core;
        TFill fill;
        bool changes;
    } cases[] = {
        {"none", "healing_herb", [](CCoreItemDlg&) {}, false},
        {"none", "field_banner", [](CCoreItemDlg&) {}, false},
        {"prop", "healing_herb", [](CCoreItemDlg& dialog) { dialog.propCombo()->setCurrentText(""); }, true},
        {"mesh", "field_banner", [](CCoreItemDlg& dialog) { dialog.meshCombo()->setCurrentText(""); }, true},
        {"type", "healing_herb", [](CCoreItemDlg& dialog) { dialog.typeCombo()->setCurrentText("Any Type"); }, true},
        {"reborn", "healing_herb", [](CCoreItemDlg& dialog) { dialog.rebornEdit()->setValue(20); }, true},
        {"refresh", "healing_herb", [](CCoreItemDlg& dialog) { dialog.refreshEdit()->setValue(3); }, true},
        {"take", "healing_herb", [](CCoreItemDlg& dialog) { dialog.takeEdit()->setText("2"); }, true},
        {"can pick", "healing_herb", [](CCoreItemDlg& dialog) { dialog.canPickEdit()->setText("can_pick_herb"); },
         true},
        {"on pick", "healing_herb", [](CCoreItemDlg& dialog) { dialog.onPickEdit()->setText("on_pick_herb"); }, true},
        {"domination", "healing_herb", [](CCoreItemDlg& dialog) { dialog.dominationCheck()->toggle(); }, true},
        {"automatic", "healing_herb", [](CCoreItemDlg& dialog) { dialog.automaticCheck()->toggle(); }, true},
        {"name", "healing_herb", [](CCoreItemDlg& dialog) { dialog.nameEdit()->setText("herb"); }, true},
    };
    // The box shows six significant digits, "1.23457". Reading that text back would give 1.23457
    // instead of 1.2345678, so an OK that simply parsed the box would report a change and lose the
    // last digits.
    const float take = 1.2345678f;
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.core) + ": " + test.change);
        CCoreItem& core = *items().findCore(test.core);
        // Set again for each row, since the "take" row leaves 2 in the herb and the rows after it
        // expect the long value.
        core.setTimeToTake(take);
        CCoreItemDlg dialog(items());
        CUnitItemDialogsUnusedNames names(items(), test.core);
        dialog.nameValidator = &names;
        answer(dialog, [&] {
            EXPECT_EQ(dialog.takeEdit()->text(), "1.23457");
            test.fill(dialog);
        });
        EXPECT_EQ(dialog.editCore(test.core), test.changes);
        EXPECT_EQ(dialog.getRefusal(), "");
        if (!test.changes) {
            // Compared exactly, not with a float tolerance, because an untouched value has to stay
            // the very same number. Rows that do change something are not checked for this.
            EXPECT_EQ(core.getTimeToTake(), take);
        }
    }
}

TEST_F(UnitItemDialogsTest, AnItemDialogRefusesBadInputSaysWhyAndKeepsTheCore)
{
    // The numeric rows lie one past the bound: 21 against 20, 3601 against 3600. "soon" is no
    // number at all and gets the same message as a number out of range.
    const struct {
        const char* control;
        std::string text;
        std::string refusal;
    } cases[] = {
        {"name", std::string(33, 'h'), "Enter no more than 32 characters."},
        {"reborn", "21", "Enter an integer between 0 and 20."},
        {"refresh", "21", "Enter an integer between 0 and 20."},
        {"take", "3601", "Enter a number between 0 and 3600."},
        {"take", "soon", "Enter a number between 0 and 3600."},
        {"name", "field_banner", "El nombre ya existe o no es valido"},
    };
    CCoreItem& herb = *items().findCore("healing_herb");
    // The herb's own 60 lies outside the dialog's bounds. A value of 10 is inside them and differs
    // from the rejected 21, so the check after each row would notice a write.
    herb.setTimeToReborn(10);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.refusal);
        CCoreItemDlg dialog(items());
        // The dialog opens with the herb's own name, which most rows leave alone. Without the
        // exemption it would count as taken and could be refused in place of the value under test.
        CUnitItemDialogsUnusedNames names(items(), "healing_herb");
        dialog.nameValidator = &names;
        answer(dialog, [&] {
            const QString text = QString::fromStdString(test.text);
            const std::string control = test.control;
            if (control == "name")
                dialog.nameEdit()->setText(text);
            else if (control == "reborn")
                dialog.rebornEdit()->findChild<QLineEdit*>()->setText(text);
            else if (control == "refresh")
                dialog.refreshEdit()->findChild<QLineEdit*>()->setText(text);
            else
                dialog.takeEdit()->setText(text);
        });
        EXPECT_FALSE(dialog.editCore("healing_herb"));
        EXPECT_EQ(dialog.getRefusal(), test.refusal);
        EXPECT_EQ(items().findCore("healing_herb"), &herb);
        // No row sets this on the core, so 0.25 is the herb's time from the level; neither "3601"
        // nor "soon" may replace it.
        EXPECT_FLOAT_EQ(herb.getTimeToTake(), 0.25f);
        EXPECT_EQ(herb.getTimeToReborn(), 10);
    }
}

} // namespace
