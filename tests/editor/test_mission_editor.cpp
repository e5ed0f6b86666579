// The mission dialog and the mission editor on Qt's offscreen platform over
// the demo level's squadrons, volumes and missions: the five kinds made, edited
// and deleted, what OK refuses, and the list that always names exactly the
// missions the game holds, whatever the designer cancels.

#include <cstdio>
#include <filesystem>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "editor/DlgMission.h"
#include "editor/EditorDlg.h"
#include "editor/EditorDocument.h"
#include "editor/EditorQtApp.h"
#include "editor/LevelFiles.h"
#include "game/Game.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"
#include "game/orders/VolumeManager.h"
#include "harness/SharedAppTest.h"

namespace {

// The demo's one mission.
constexpr const char* kDemoMission = "hold_the_crossing";

// The mission dialog with its message boxes kept.
class CTestDlgMission : public CDlgMission {
public:
    using CDlgMission::CDlgMission;
    // Messages stand in the order they were told. The tests compare the whole vector, so a second
    // or unexpected message fails them as surely as a missing one.
    std::vector<std::string> messages;

protected:
    // Nothing waits for a click here, so accept() runs to its end within the test.
    void tell(const std::string& text) override { messages.push_back(text); }
};

// A designer's turn in the mission dialog: sets the controls, answers OK
// (true) or Cancel (false).
using TTurn = std::function<bool(CDlgMission&)>;

// The mission editor with the designer's turns scripted and its message boxes
// kept.
class CTestEditorDlg : public CEditorDlg {
public:
    using CEditorDlg::CEditorDlg;
    // Each run of the dialog uses up one turn. A command that sends the designer back to the
    // dialog after a name clash therefore needs two turns, one for each run.
    std::deque<TTurn> turns;
    std::vector<std::string> messages;
    // Holds only the last path handed over. A later call overwrites it.
    std::string openedPath;
    std::string file;

protected:
    // The flag is ignored and the same path is given for every request, so what Save writes is
    // what Load reads. A test must set file before calling either.
    std::string chooseFile(bool) override { return file; }
    // Stands in for the modal run: takes the next turn, lets it work the controls, presses OK if
    // it says so and hands back the dialog's result. A refused OK leaves the result at Rejected
    // and ends the run, where a shown dialog would stay open, so the caller sees it as a Cancel.
    int runDialog(CDlgMission& dialog) override
    {
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function returning int. The check below then ends the run, since front() on an empty
        // deque is undefined.
        EXPECT_FALSE(turns.empty());
        if (turns.empty())
            return QDialog::Rejected;
        // Copied, because pop_front() destroys the element and a reference to it would dangle
        // while the turn runs.
        const TTurn turn = turns.front();
        turns.pop_front();
        // Clears the result of any earlier run, so that an Accepted left over cannot pass for this
        // turn's answer when the turn cancels or OK refuses.
        dialog.setResult(QDialog::Rejected);
        if (turn(dialog))
            dialog.accept();
        return dialog.result();
    }
    void tell(const std::string& text) override { messages.push_back(text); }
    void openInEditor(const std::string& path) override { openedPath = path; }
};

// The text must be in the list. findText() gives -1 for an unknown text, and setCurrentIndex(-1)
// leaves the combo box without a current entry instead of keeping the old one.
void selectText(QComboBox* combo, const char* text)
{
    combo->setCurrentIndex(combo->findText(text));
}

// Makes a turn that enters a name and a kind and then presses OK. The kind is looked up by the
// data stored with each entry, so the turn does not depend on the row where the kind is listed.
// Tests also call it directly as a first step and ignore the returned true.
TTurn named(const std::string& name, int kind)
{
    // Captured by value, because the turn runs later from the queue, when the arguments of named()
    // are gone.
    return [name, kind](CDlgMission& dialog) {
        dialog.nameEdit()->setText(QString::fromStdString(name));
        dialog.typeCombo()->setCurrentIndex(dialog.typeCombo()->findData(kind));
        return true;
    };
}

// Returning false keeps runDialog() from calling accept(), so the dialog's own checks never run.
const TTurn kCancel = [](CDlgMission&) { return false; };
// Presses OK on the controls just as the dialog filled them.
const TTurn kUntouched = [](CDlgMission&) { return true; };

// The editor is a member and so exists before SetUp() loads the level. Each test gets its own
// document and editor, while the missions are reached through the game's single instance.
class MissionEditorTest : public SharedAppTest {
protected:
    // The editor was built before the level was loaded, so its list and buttons must be brought up
    // to date by hand. A failed load is fatal here, and GoogleTest then skips the test's body.
    void SetUp() override
    {
        CLevelFiles files(document);
        ASSERT_TRUE(files.loadLevel("data/Levels/demo/"));
        editor.refill();
        editor.updateButtons();
    }

    // The pointer is used unchecked, so the game must hold a mission manager when this is called.
    static CMissionManager& missions() { return *CGame::instance()->getMissionManager(); }

    // Reads the rows from top to bottom, so comparing the result with getMissionNames() checks the
    // order as well as the names.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        for (int row = 0; row < editor.missionList()->count(); ++row)
            names.push_back(editor.missionList()->item(row)->text().toStdString());
        return names;
    }
    // Needs a current entry: currentItem() is null when there is none, as in an empty list.
    std::string selected() const { return editor.missionList()->currentItem()->text().toStdString(); }
    // The name must be listed, since front() on an empty result is undefined. The entry made
    // current is the one that onEdit() and onDelete() then work on.
    void selectMission(const char* name)
    {
        editor.missionList()->setCurrentItem(editor.missionList()->findItems(name, Qt::MatchExactly).front());
    }
    // The mission's XML element as text. Comparing two such texts covers every attribute the
    // element carries without naming them one by one. The mission must exist, as the pointer is
    // not checked.
    static std::string written(const std::string& name)
    {
        std::ostringstream stream;
        missions().getMission(name)->writeElement(stream);
        return stream.str();
    }

    // Before the editor's widgets.
    QApplication& application = editorQtApp();
    // Declared before the editor, which is built from it. Members are destroyed in reverse order,
    // so the editor also goes first.
    CEditorDocument document;
    CTestEditorDlg editor{document};
};

TEST_F(MissionEditorTest, ANewMissionOpensOnKillSquadronForAnySquadronCountingKills)
{
    // Null in place of a mission means a new one. Given a stored mission, the dialog fills its
    // controls from that mission instead.
    CTestDlgMission dialog(missions(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), "Mission Properties");
    QStringList kinds;
    for (int row = 0; row < dialog.typeCombo()->count(); ++row)
        kinds << dialog.typeCombo()->itemText(row);
    EXPECT_EQ(kinds, QStringList({"kill_squadron", "meet_squadrons", "reach", "timeout", "vehicle"}));
    EXPECT_EQ(dialog.selectedKind(), CDlgMission::kKillSquadron);
    EXPECT_EQ(dialog.squadronCombo()->currentText(), "- Any Squadron -");
    EXPECT_EQ(dialog.secondSquadronCombo()->itemText(0), "- Any Squadron -");
    // Row 0 is the entry for any squadron, so the real squadrons begin at row 1.
    EXPECT_EQ(dialog.squadronCombo()->itemText(1), "raider_bows");
    EXPECT_EQ(dialog.percentageSlider()->value(), 100);
    EXPECT_EQ(dialog.nameEdit()->maxLength(), 32);
    // The boxes take whatever is typed; OK checks their ranges.
    EXPECT_EQ(dialog.secondsEdit()->value(), 0);
    // 1 is also the lowest count that OK accepts, so a new mission starts within the bounds.
    EXPECT_EQ(dialog.counterEdit()->value(), 1);
    EXPECT_EQ(dialog.volumeCombo()->currentText(), "ford");
    EXPECT_EQ(dialog.stateCombo()->currentText(), "Entering");
    // Any squadron: kills are counted, the percentage does not serve.
    EXPECT_TRUE(dialog.fragsEdit()->isEnabled());
    EXPECT_FALSE(dialog.percentageSlider()->isEnabled());
    EXPECT_FALSE(dialog.hintEdit()->isEnabled());

    selectText(dialog.squadronCombo(), "raider_bows");
    // Called by the test itself, so the checks below hold whether or not the combo box's signal
    // has already run it.
    dialog.applyKillCoupling();
    EXPECT_FALSE(dialog.fragsEdit()->isEnabled());
    EXPECT_TRUE(dialog.percentageSlider()->isEnabled());
    dialog.typeCombo()->setCurrentIndex(dialog.typeCombo()->findText("reach"));
    dialog.applyKindLayout();
    // isHidden() and not isVisible(): the dialog is never shown, so isVisible() would be false for
    // every control, while isHidden() tells which ones the layout has hidden.
    EXPECT_FALSE(dialog.volumeCombo()->isHidden());
    EXPECT_FALSE(dialog.counterEdit()->isHidden());
    EXPECT_TRUE(dialog.percentageSlider()->isHidden());
    EXPECT_TRUE(dialog.secondSquadronCombo()->isHidden());
}

// The five kinds made through New, each with the details the dialog took and
// the common fields from the controls.
TEST_F(MissionEditorTest, NewMakesEachKindFromTheControls)
{
    // The details run after the name and kind are set. The element is a fragment that must appear
    // in the written mission, not the whole of it.
    struct TCase {
        const char* name;
        int kind;
        std::function<void(CDlgMission&)> details;
        const char* element;
    };
    const TCase cases[] = {
        {"ride", CDlgMission::kVehicle, [](CDlgMission&) {}, "<vehicle name=\"ride\""},
        {"enter_ford", CDlgMission::kReach,
         [](CDlgMission& dialog) {
             selectText(dialog.volumeCombo(), "ford");
             // The index of the state is what gets written: entry 1 becomes volume_state="1".
             dialog.stateCombo()->setCurrentIndex(1);
             selectText(dialog.squadronCombo(), "raider_riders");
             // The counter goes to total_units_count. With 3 entered, the mission is written with
             // units_count="0" and total_units_count="3".
             dialog.counterEdit()->setValue(3);
         },
         "volume=\"ford\" volume_state=\"1\" squadron_name=\"raider_riders\" units_count=\"0\" total_units_count=\"3\""},
        {"thin_the_bows", CDlgMission::kKillSquadron,
         [](CDlgMission& dialog) {
             selectText(dialog.squadronCombo(), "raider_bows");
             dialog.percentageSlider()->setValue(40);
             // setValue() works on a disabled box too, so 7 gets in here although a concrete
             // squadron is judged by percentage. The check after the loop shows that the 7 is
             // dropped.
             dialog.fragsEdit()->setValue(7);
         },
         "victim_squadron=\"raider_bows\" percentage=\"40\""},
        {"meet", CDlgMission::kMeetSquadrons,
         [](CDlgMission& dialog) {
             // Two different squadrons are needed, since OK refuses a meeting of a squadron with
             // itself or with any squadron.
             selectText(dialog.squadronCombo(), "tarnwick_hero");
             selectText(dialog.secondSquadronCombo(), "tarnwick_guard");
         },
         "squadron_1=\"tarnwick_hero\" squadron_2=\"tarnwick_guard\""},
        {"hurry", CDlgMission::kTimeout, [](CDlgMission&) {}, "<timeout name=\"hurry\""},
    };
    // The missions pile up from one case to the next, so the comparison after the loop covers all
    // five beside the demo's own.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing by reference is enough, because onNew() runs and removes the turn within the
        // same pass of the loop.
        editor.turns.push_back([&c](CDlgMission& dialog) {
            named(c.name, c.kind)(dialog);
            c.details(dialog);
            dialog.secondsEdit()->setValue(120);
            dialog.goalCheck()->setChecked(true);
            dialog.actionCheck()->setChecked(true);
            dialog.hintEdit()->setText("Press the button");
            dialog.briefEdit()->setText("Do it");
            return true;
        });
        editor.onNew();
        // Fatal, because the lines below dereference the mission.
        ASSERT_TRUE(missions().hasMission(c.name));
        EXPECT_EQ(selected(), c.name);
        const CMission& mission = *missions().getMission(c.name);
        EXPECT_EQ(mission.get_timeout(), 120);
        EXPECT_TRUE(mission.is_goal);
        EXPECT_TRUE(mission.needs_action_button);
        EXPECT_EQ(mission.hint_message, "Press the button");
        EXPECT_EQ(mission.brief_objective_description, "Do it");
        // The 120 seconds are kept as the time-out alone. They do not give the mission a time
        // limit, not even one of the timeout kind.
        EXPECT_FALSE(mission.hasTimeLimit());
        // For the ride and hurry cases the fragment starts with the tag, so it also proves the
        // kind. The mission's whole text is printed on failure.
        EXPECT_NE(written(c.name).find(c.element), std::string::npos) << written(c.name);
    }
    EXPECT_EQ(listed(), missions().getMissionNames());
    EXPECT_TRUE(editor.messages.empty());
    const auto* kill = dynamic_cast<const CMissionKillSquadron*>(missions().getMission("thin_the_bows"));
    ASSERT_NE(kill, nullptr);
    // The 7 entered for this mission is stored as 0, while its percentage of 40 is kept.
    EXPECT_EQ(kill->frag_limit, 0) << "a percentage of a concrete squadron ignores the frags";
}

TEST_F(MissionEditorTest, AKillMissionForAnySquadronCountsKillsEvenWithAPercentage)
{
    CTestDlgMission dialog(missions(), nullptr);
    // Kind and squadron stay as a new dialog opens them, which is a kill mission for any squadron.
    dialog.nameEdit()->setText("slaughter");
    dialog.percentageSlider()->setValue(60);
    dialog.fragsEdit()->setValue(12);
    dialog.accept();
    const auto* kill = dynamic_cast<const CMissionKillSquadron*>(dialog.getMission());
    ASSERT_NE(kill, nullptr);
    // The reverse of a concrete squadron: the 60 is dropped to 0 and the 12 kills are kept.
    EXPECT_EQ(kill->percentage, 0);
    EXPECT_EQ(kill->frag_limit, 12);
    EXPECT_EQ(kill->victim_squadron, "");
}

// Each refusal keeps the dialog open with no mission made and says why.
TEST_F(MissionEditorTest, OkRefusesIncompleteMissionsAndSaysWhy)
{
    // A definition without instances. It has to be added before the dialogs below are built, or
    // their volume lists would not offer it.
    CGame::instance()->getVolumeManager()->addDefinition("empty_zone", "zones", 0x7F000000u);
    struct TCase {
        const char* what;
        std::function<void(CDlgMission&)> set;
        const char* message;
    };
    const TCase cases[] = {
        {"empty name", [](CDlgMission& dialog) { dialog.nameEdit()->clear(); }, "Name empty!!"},
        {"volume without instances",
         [](CDlgMission& dialog) {
             named("zone", CDlgMission::kReach)(dialog);
             selectText(dialog.volumeCombo(), "empty_zone");
         },
         "El volumen seleccionado no tiene ninguna instancia!!"},
        {"no kills",
         [](CDlgMission& dialog) {
             // The squadron stays at any, so the number of kills decides. That box is left as the
             // dialog opened it, and its opening value is refused.
             named("kills", CDlgMission::kKillSquadron)(dialog);
             dialog.percentageSlider()->setValue(0);
         },
         "Number of kills must be > 0"},
        {"meeting any squadron", [](CDlgMission& dialog) { named("meet", CDlgMission::kMeetSquadrons)(dialog); },
         nullptr},
        {"meeting itself",
         [](CDlgMission& dialog) {
             named("meet", CDlgMission::kMeetSquadrons)(dialog);
             selectText(dialog.squadronCombo(), "raider_bows");
             selectText(dialog.secondSquadronCombo(), "raider_bows");
         },
         nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh dialog for each case, so that no control set by one case reaches the next.
        CTestDlgMission dialog(missions(), nullptr);
        c.set(dialog);
        dialog.accept();
        // Rejected is also the result a QDialog starts with, so this shows that accept() stopped
        // before closing the dialog.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.getMission(), nullptr);
        // The cases without a message check only that OK refuses, not what it says.
        if (c.message) {
            EXPECT_EQ(dialog.messages, std::vector<std::string>({c.message}));
        }
    }
}

TEST_F(MissionEditorTest, AReachMissionForASquadronWithoutEventsIsMadeAfterTheWarning)
{
    CTestDlgMission dialog(missions(), nullptr);
    named("cross", CDlgMission::kReach)(dialog);
    selectText(dialog.squadronCombo(), "tarnwick_bows");
    dialog.accept();
    EXPECT_EQ(dialog.messages,
              std::vector<std::string>({"Ni el escuadron 'tarnwick_bows' ni ninguna de sus unidades lanza eventos!!"}));
    // The dialog tells warnings and refusals the same way, so a message alone does not mean
    // refusal. Whether a mission was made does.
    ASSERT_NE(dynamic_cast<const CReachMission*>(dialog.getMission()), nullptr);
}

// OK replaces the stored mission with one built from the controls; a vehicle
// mission keeps the vehicle event it waits for.
TEST_F(MissionEditorTest, EditReplacesTheMissionAndAVehicleMissionKeepsItsNumber)
{
    editor.turns.push_back(named("ride", CDlgMission::kVehicle));
    editor.onNew();
    auto* vehicle = dynamic_cast<CVehicleMission*>(missions().getMission("ride"));
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->vehicle, CEventVehicle::kGetOn);
    // Changed in the stored mission itself, away from the kGetOn that a new one starts with. An
    // edit that fell back on the default would then show in the check below.
    vehicle->vehicle = CEventVehicle::kGetOff;

    editor.turns.push_back([](CDlgMission& dialog) {
        EXPECT_EQ(dialog.selectedKind(), CDlgMission::kVehicle);
        dialog.nameEdit()->setText("dismount");
        return true;
    });
    // No selection is needed, as onNew() left the new mission selected. The vehicle pointer must
    // not be used after this call, because the mission it points to is replaced.
    editor.onEdit();
    EXPECT_FALSE(missions().hasMission("ride"));
    auto* edited = dynamic_cast<CVehicleMission*>(missions().getMission("dismount"));
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->vehicle, CEventVehicle::kGetOff);
    // The selection follows the mission to its new name.
    EXPECT_EQ(selected(), "dismount");
    EXPECT_EQ(listed(), missions().getMissionNames());

    // The demo's mission read back into the controls; its own name is accepted.
    selectMission(kDemoMission);
    editor.turns.push_back([](CDlgMission& dialog) {
        EXPECT_EQ(dialog.selectedKind(), CDlgMission::kTimeout);
        EXPECT_EQ(dialog.secondsEdit()->value(), 900);
        EXPECT_TRUE(dialog.goalCheck()->isChecked());
        EXPECT_EQ(dialog.briefEdit()->text(), "Hold the crossing for fifteen minutes");
        dialog.secondsEdit()->setValue(600);
        return true;
    });
    editor.onEdit();
    // Only the seconds were changed, from 900 to 600, and the mission is still found under its old
    // name.
    EXPECT_EQ(missions().getMission(kDemoMission)->get_timeout(), 600);
    EXPECT_TRUE(editor.messages.empty());
}

// A name another entry shows, in any case, sends the designer back to the
// dialog; Cancel then leaves the list and the game's missions as they were,
// every entry naming a live mission.
TEST_F(MissionEditorTest, ANameClashThenCancelLeavesOnlyLiveMissions)
{
    editor.turns.push_back(named("ride", CDlgMission::kVehicle));
    editor.onNew();
    // A copy of the names, not a view of the manager's state, so the later comparisons are against
    // the moment before the clash.
    const std::vector<std::string> before = missions().getMissionNames();

    // One onNew() uses both turns: the first is sent back for its name, which differs from the
    // demo's only in case, and the second cancels. A third run would find the queue empty and fail
    // the test.
    editor.turns = {named("HOLD_THE_CROSSING", CDlgMission::kTimeout), kCancel};
    editor.onNew();
    EXPECT_EQ(editor.messages, std::vector<std::string>({"The mission < HOLD_THE_CROSSING > is not new."}));
    EXPECT_EQ(missions().getMissionNames(), before);
    EXPECT_EQ(listed(), before);

    selectMission("ride");
    editor.turns = {named(kDemoMission, CDlgMission::kTimeout), kCancel};
    editor.onEdit();
    EXPECT_EQ(missions().getMissionNames(), before);
    EXPECT_EQ(listed(), before);
    // The refused turn had also asked for the timeout kind. That the mission is still a vehicle
    // mission shows that nothing of that attempt was stored.
    const auto* ride = dynamic_cast<const CVehicleMission*>(missions().getMission("ride"));
    ASSERT_NE(ride, nullptr);
    EXPECT_EQ(ride->name, "ride");
    // Position 0 means that the element begins with this text, not merely that it contains it.
    EXPECT_EQ(written("ride").find("<vehicle name=\"ride\""), 0u);

    // After the clash the designer renames, and the dialog's new mission is
    // the one stored.
    editor.turns = {named(kDemoMission, CDlgMission::kTimeout), named("wait", CDlgMission::kTimeout)};
    // Nothing is selected anew, so this works only if the cancelled edit left ride as the current
    // entry.
    editor.onEdit();
    EXPECT_FALSE(missions().hasMission("ride"));
    EXPECT_NE(dynamic_cast<const CTimeoutMission*>(missions().getMission("wait")), nullptr);
    EXPECT_EQ(listed(), missions().getMissionNames());
}

TEST_F(MissionEditorTest, DeleteSelectsTheSuccessorOrTheFirstAndAnEmptyListDisablesTheButtons)
{
    // Both names sort before the demo's, which puts the demo's mission last in the list of three.
    for (const char* name : {"b_mission", "c_mission"}) {
        editor.turns.push_back(named(name, CDlgMission::kTimeout));
        editor.onNew();
    }
    ASSERT_EQ(listed(), std::vector<std::string>({"b_mission", "c_mission", kDemoMission}));
    selectMission("c_mission");
    editor.onDelete();
    // The entry after c_mission moves up and is selected.
    EXPECT_EQ(selected(), kDemoMission);
    editor.onDelete();
    // The deleted entry was the last, so there is no successor and the selection goes to the
    // first.
    EXPECT_EQ(selected(), "b_mission");
    EXPECT_TRUE(editor.editButton()->isEnabled());
    editor.onDelete();
    EXPECT_TRUE(missions().getMissionNames().empty());
    EXPECT_EQ(editor.missionList()->count(), 0);
    for (QPushButton* button :
         {editor.editButton(), editor.deleteButton(), editor.saveButton(), editor.scriptsButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
}

// Save writes every mission; Load reads the file back and lists its missions.
TEST_F(MissionEditorTest, SavedMissionsLoadBackIntoTheList)
{
    editor.turns.push_back([](CDlgMission& dialog) {
        named("meet", CDlgMission::kMeetSquadrons)(dialog);
        selectText(dialog.squadronCombo(), "tarnwick_hero");
        selectText(dialog.secondSquadronCombo(), "raider_riders");
        return true;
    });
    editor.onNew();
    // Taken before the deletions below, which remove the mission itself.
    const std::string meet = written("meet");
    editor.file = ::testing::TempDir() + "velmora_missions.xml";
    editor.onSave();
    // Empties the game's missions as well, so that whatever is listed after Load must come from
    // the file. The loop ends only because each onDelete() removes an entry.
    while (editor.missionList()->count() > 0)
        editor.onDelete();

    editor.onLoad();
    EXPECT_EQ(listed(), std::vector<std::string>({kDemoMission, "meet"}));
    EXPECT_EQ(listed(), missions().getMissionNames());
    EXPECT_EQ(written("meet"), meet);
    // Deleting the last mission disabled the button, so Load has to enable it again.
    EXPECT_TRUE(editor.editButton()->isEnabled());
    std::remove(editor.file.c_str());
}

// Every change to the missions is an unsaved change of the level; what the
// designer cancels is none.
TEST_F(MissionEditorTest, EveryChangeToTheMissionsModifiesTheLevel)
{
    editor.file = ::testing::TempDir() + "velmora_modified_missions.xml";
    // Leaves the file in place before the cases start.
    editor.onSave();
    // The cases build on one another and their order matters. New makes ride and selects it, Edit
    // renames it to dismount, Save writes it to the file, Delete removes it from the game, and
    // Load brings it back from the file.
    const struct {
        const char* name;
        std::vector<TTurn> turns;
        void (CEditorDlg::*command)();
        bool modifies;
    } cases[] = {
        {"New cancelled", {kCancel}, &CEditorDlg::onNew, false},
        {"New", {named("ride", CDlgMission::kVehicle)}, &CEditorDlg::onNew, true},
        {"Edit cancelled", {kCancel}, &CEditorDlg::onEdit, false},
        {"Edit", {named("dismount", CDlgMission::kVehicle)}, &CEditorDlg::onEdit, true},
        {"Edit untouched", {kUntouched}, &CEditorDlg::onEdit, false},
        {"Save", {}, &CEditorDlg::onSave, false},
        {"Delete", {}, &CEditorDlg::onDelete, true},
        {"Load", {}, &CEditorDlg::onLoad, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // Cleared before each command, so that the flag afterwards speaks for that command alone.
        document.setModified(false);
        // Replaces the whole queue, so a turn left unused by one case cannot answer the next.
        editor.turns.assign(test.turns.begin(), test.turns.end());
        (editor.*test.command)();
        EXPECT_EQ(document.isModified(), test.modifies);
    }
    std::remove(editor.file.c_str());

    // The level's own mission, as its file holds it, stays the same object.
    selectMission(kDemoMission);
    const CMission* demo = missions().getMission(kDemoMission);
    // Comparing the text as well as the pointer catches a mission that was changed in place.
    const std::string element = written(kDemoMission);
    document.setModified(false);
    editor.turns = {kUntouched};
    editor.onEdit();
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(missions().getMission(kDemoMission), demo);
    EXPECT_EQ(written(kDemoMission), element);
}

// The mission dialog shows a stored mission's values as they are, says which
// lie beyond its bounds, and OK keeps them while they are untouched; what
// the designer types beyond the bounds is refused.
TEST_F(MissionEditorTest, StoredValuesBeyondTheDialogsBoundsAreKeptUntilChanged)
{
    // Eight characters over the dialog's limit of 32.
    const std::string longName(40, 'm');
    std::istringstream stored("<missions><reach name=\"" + longName +
                              "\" time_to_complete=\"120000\" volume=\"ford\" volume_state=\"0\"/></missions>");
    // Read straight into the manager, because the dialog itself would refuse these values.
    missions().readFromStream(stored);
    const CMission* mission = missions().getMission(longName);
    ASSERT_NE(mission, nullptr);
    const struct {
        const char* name;
        // The cases for the number boxes write to the line edit inside the spin box, as typing
        // does, instead of calling setValue().
        std::function<void(CDlgMission&)> type;
        std::string refusal;
    } cases[] = {
        {"untouched", [](CDlgMission&) {}, ""},
        {"a longer name", [](CDlgMission& d) { d.nameEdit()->setText(QString(33, 'n')); },
         "Enter no more than 32 characters."},
        {"a longer time-out", [](CDlgMission& d) { d.secondsEdit()->findChild<QLineEdit*>()->setText("120001"); },
         "Enter an integer between 0 and 99999."},
        {"a counter of 0", [](CDlgMission& d) { d.counterEdit()->findChild<QLineEdit*>()->setText("0"); },
         "Enter an integer between 1 and 10."},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CTestDlgMission dialog(missions(), mission);
        // One note each for the name of 40 characters, the 120000 seconds above 99999, and the
        // counter, which the stored element leaves out and which shows as -1, below 1.
        EXPECT_EQ(dialog.getNotes().size(), 3u);
        EXPECT_EQ(dialog.nameEdit()->text().toStdString(), longName);
        EXPECT_EQ(dialog.secondsEdit()->value(), 120000);
        EXPECT_EQ(dialog.counterEdit()->value(), -1);
        test.type(dialog);
        dialog.accept();
        if (!test.refusal.empty()) {
            EXPECT_EQ(dialog.getMission(), nullptr);
            EXPECT_EQ(dialog.messages, std::vector<std::string>({test.refusal}));
            // A refused dialog has made no mission, so the comparison below would dereference
            // null.
            continue;
        }
        ASSERT_NE(dialog.getMission(), nullptr);
        std::ostringstream before, after;
        mission->writeElement(before);
        dialog.getMission()->writeElement(after);
        // The new mission is written exactly like the stored one, so the long name, the 120000
        // seconds and the absent counter all pass through OK unaltered.
        EXPECT_EQ(after.str(), before.str());
    }
}

// The level's own script, absolute for the desktop, under the level's
// current name.
TEST_F(MissionEditorTest, EditScriptsOpensTheScriptOfTheLevelAsNowNamed)
{
    const std::string scratch = "data/test_editor_scripts/";
    // Clears what an interrupted earlier run may have left. A missing folder is no error for
    // remove_all().
    std::filesystem::remove_all(scratch);
    CLevelFiles files(document);
    for (const std::string& folder : {std::string("data/Levels/demo/"), scratch + "renamed/"}) {
        SCOPED_TRACE(folder);
        // The demo level is already loaded by SetUp(). Only the scratch folder is saved to, so the
        // demo's own files are not rewritten.
        if (folder != "data/Levels/demo/") {
            ASSERT_TRUE(files.saveLevelAs(folder));
        }
        editor.onEditScripts();
        // The folders end in a slash, so the file name can simply be appended. absolute() puts the
        // working directory in front and does not need the file to exist.
        EXPECT_EQ(editor.openedPath, std::filesystem::absolute(folder + "level.lua").string());
    }
    std::filesystem::remove_all(scratch);
}

} // namespace
