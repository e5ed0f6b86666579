/*
 * Lets the designer edit one mission: the constructor fills the lists, reads the mission into the
 * controls and then shows and enables what the selected kind uses. On OK, accept() checks the name
 * and bounds, has a mission of the selected kind made, copies the shared fields onto it with
 * applyCommon() and only then stores it in made. The row positions in the squadron and state boxes
 * carry meaning, so filling, reading and building have to agree on them. The given mission is kept
 * only as its written text, which changesMission() compares with the new one.
 */
#include "editor/DlgMission.h"

#include <climits>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editor/EditorMessageBox.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/level/Mission.h"
#include "game/level/MissionManager.h"
#include "game/orders/VolumeManager.h"

namespace {

// One row of the type box. The kind travels as item data, so a row can move when the box is sorted
// and still be identified.
struct TKindItem {
    const char* text;
    int kind;
};
const TKindItem kMissionKinds[] = {{"vehicle", CDlgMission::kVehicle},
                            {"reach", CDlgMission::kReach},
                            {"kill_squadron", CDlgMission::kKillSquadron},
                            {"meet_squadrons", CDlgMission::kMeetSquadrons},
                            {"timeout", CDlgMission::kTimeout}};

// Null when no game is running; callers have to check, and then do without the squadrons.
CArmyManager* armyManager()
{
    CGame* game = CGame::instance();
    return game ? game->getArmyManager() : nullptr;
}

CVolumeManager* volumeManager()
{
    CGame* game = CGame::instance();
    return game ? game->getVolumeManager() : nullptr;
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// The mission as writeElement() puts it out. Comparing two of these texts finds just the
// differences that get written.
std::string elementOf(const CMission& mission)
{
    std::ostringstream stream;
    mission.writeElement(stream);
    return stream.str();
}

} // namespace

// No control shows the vehicle event, so a new vehicle mission is built with the kGetOn set here,
// while readMission() replaces it for an edited one.
CDlgMission::CDlgMission(CMissionManager& manager, const CMission* mission, QWidget* parent)
    : QDialog(parent), manager(manager), vehicle(CEventVehicle::kGetOn), name(new QLineEdit(this)),
      type(new QComboBox(this)), seconds(new QSpinBox(this)), active(new QCheckBox("&Active", this)),
      goal(new QCheckBox("Is Goal", this)), action(new QCheckBox("Action Required", this)), hint(new QLineEdit(this)),
      brief(new QLineEdit(this)), frags(new QSpinBox(this)), squadron1(new QComboBox(this)),
      percentage(new QSlider(Qt::Horizontal, this)), squadron2(new QComboBox(this)), volume(new QComboBox(this)),
      state(new QComboBox(this)), counter(new QSpinBox(this))
{
    setWindowTitle("Mission Properties");
    name->setMaxLength(kMaxName);
    // The limits for the time-out are not left to the box: checkBounds() applies 0 to kMaxSeconds
    // on OK, so that a stored value beyond them can still be shown.
    CStoredValues::takeAnyNumber(seconds);
    CStoredValues::takeAnyNumber(frags);
    percentage->setRange(0, 100);
    percentage->setValue(kDefaultPercentage);
    CStoredValues::takeAnyNumber(counter);
    // Starts at the lower bound, so that a new reach mission passes checkBounds() without the
    // designer touching the counter.
    counter->setValue(kMinVolumeCounter);

    auto* top = new QFormLayout;
    top->addRow("&Name:", name);
    top->addRow("&Type:", type);
    auto* general = new QGroupBox("General properties:", this);
    auto* generalForm = new QFormLayout(general);
    generalForm->addRow("&Seconds:", seconds);
    generalForm->addRow(active);
    generalForm->addRow(goal);
    generalForm->addRow(action);
    generalForm->addRow("Hint Message:", hint);
    generalForm->addRow("Brief objective description:", brief);
    auto* details = new QGroupBox("Details:", this);
    auto* grid = new QGridLayout(details);
    fragsLabel = addDetail(grid, 0, "&Frags:", frags);
    squadron1Label = addDetail(grid, 1, "Squadron:", squadron1);
    percentageLabel = addDetail(grid, 2, "Percentage:", percentage);
    squadron2Label = addDetail(grid, 3, "Squadron:", squadron2);
    volumeLabel = addDetail(grid, 4, "Volume:", volume);
    stateLabel = addDetail(grid, 5, "State:", state);
    counterLabel = addDetail(grid, 6, "Volume Counter:", counter);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton("&OK", QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgMission::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgMission::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(general);
    layout->addWidget(details);
    layout->addWidget(buttons);

    // activated, sliderReleased and clicked report what the user does, not calls such as
    // setCurrentIndex() or setChecked(). That is why the constructor calls the layout functions
    // itself at the end.
    connect(type, QOverload<int>::of(&QComboBox::activated), this, &CDlgMission::applyKindLayout);
    connect(percentage, &QSlider::sliderReleased, this, &CDlgMission::applyKillCoupling);
    connect(squadron1, QOverload<int>::of(&QComboBox::activated), this, &CDlgMission::applyKillCoupling);
    connect(action, &QCheckBox::clicked, this, [this] { hint->setEnabled(action->isChecked()); });

    // The lists have to be filled before readMission(), which selects volumes, squadrons and the
    // kind by searching them.
    fillLists();
    int kind = kNone;
    if (mission) {
        // Taken from the mission itself, not from the controls, so that anything the controls
        // alter on the way counts as a change.
        givenElement = elementOf(*mission);
        readMission(*mission);
        kind = selectedKind();
    }
    // A new mission passes kNone, which no row holds, so the first row is selected. After sorting
    // that is "kill_squadron".
    selectKind(kind);
    applyKindLayout();
    // Has to follow applyKindLayout(), which disables the frags box; the other way round the box
    // would stay disabled for a new kill mission.
    applyKillCoupling();
}

CDlgMission::~CDlgMission() = default;

// False before the first successful OK, and again once takeMission() has moved the mission out, so
// ask before taking it.
bool CDlgMission::changesMission() const
{
    return made && elementOf(*made) != givenElement;
}

// Returns the caption because applyKindLayout() has to hide it along with its control. The buddy
// makes the shortcut in a label such as "&Frags:" move the focus to that control.
QLabel* CDlgMission::addDetail(QGridLayout* grid, int row, const char* label, QWidget* control)
{
    auto* caption = new QLabel(label, this);
    caption->setBuddy(control);
    grid->addWidget(caption, row, 0);
    grid->addWidget(control, row, 1);
    return caption;
}

// Without a game or its managers the volume box stays empty and the squadron boxes hold only the
// "any" row.
void CDlgMission::fillLists()
{
    // The type box is sorted, as the designer reads it.
    for (const TKindItem& item : kMissionKinds)
        type->addItem(item.text, item.kind);
    type->model()->sort(0);
    if (CVolumeManager* volumes = volumeManager())
        for (const std::string& core : volumes->getCoreNames())
            volume->addItem(text(core));
    volume->model()->sort(0);
    // An empty list gives -1, the "no volume" case that buildReach() tests for.
    volume->setCurrentIndex(volume->count() > 0 ? 0 : -1);
    // Left unsorted on purpose: row 0 is entering and row 1 leaving, and both readMission() and
    // buildReach() rely on these numbers.
    state->addItems({"Entering", "Leaving"});
    for (QComboBox* combo : {squadron1, squadron2}) {
        if (CArmyManager* army = armyManager())
            for (const auto& squadron : army->getSquadrons())
                combo->addItem(text(squadron.first));
        combo->model()->sort(0);
        // Inserted after the sort so that it is certain to be row 0. selectSquadron(),
        // squadronName() and applyKillCoupling() all take row 0 to mean no particular squadron.
        combo->insertItem(0, kAnySquadron);
        combo->setCurrentIndex(0);
    }
}

// The kind found is left in the type box for the constructor to select.
void CDlgMission::readMission(const CMission& mission)
{
    // The bounds given to show() here and below are the ones checkBounds() later gives to
    // refusal(); change them together.
    storedValues.show(name, "Name", mission.name, kMaxName);
    storedValues.show(seconds, "Time Out", mission.get_timeout(), 0, kMaxSeconds);
    active->setChecked(mission.is_active());
    hint->setText(text(mission.hint_message));
    brief->setText(text(mission.brief_objective_description));
    goal->setChecked(mission.is_goal);
    action->setChecked(mission.needs_action_button);
    int kind = kNone;
    // The kind is found from the object's class. A mission matching none of the casts keeps kNone
    // and ends up on the type box's first row.
    if (const auto* reach = dynamic_cast<const CReachMission*>(&mission)) {
        // A volume that is no longer listed gives -1 and leaves the box without a selection,
        // instead of quietly pointing the mission at another volume.
        volume->setCurrentIndex(volume->findText(text(reach->volume)));
        state->setCurrentIndex(reach->volume_state == CEventVolume::kLeave ? 1 : 0);
        storedValues.show(counter, "Volume Counter", reach->total_units_count, kMinVolumeCounter,
                          kMaxVolumeCounter);
        selectSquadron(squadron1, reach->squadron_name);
        kind = kReach;
    } else if (const auto* vehicleMission = dynamic_cast<const CVehicleMission*>(&mission)) {
        // Kept aside because OK builds a new object: without this copy the edited mission would
        // lose its event number.
        vehicle = vehicleMission->vehicle;
        kind = kVehicle;
    } else if (const auto* kill = dynamic_cast<const CMissionKillSquadron*>(&mission)) {
        selectSquadron(squadron1, kill->victim_squadron);
        percentage->setValue(kill->percentage);
        frags->setValue(kill->frag_limit);
        kind = kKillSquadron;
    } else if (const auto* meet = dynamic_cast<const CMeetSquadronsMission*>(&mission)) {
        selectSquadron(squadron1, meet->squadron_1);
        selectSquadron(squadron2, meet->squadron_2);
        kind = kMeetSquadrons;
    } else if (dynamic_cast<const CTimeoutMission*>(&mission)) {
        kind = kTimeout;
    }
    selectKind(kind);
}

// Goes to the first row and moves on only if the kind is found, so an unknown kind never leaves
// the box without a selection.
void CDlgMission::selectKind(int kind)
{
    type->setCurrentIndex(0);
    const int found = type->findData(kind);
    if (found >= 0)
        type->setCurrentIndex(found);
}

// An empty name (or one not listed) selects "- Any Squadron -".
void CDlgMission::selectSquadron(QComboBox* combo, const std::string& squadron)
{
    // findText() gives -1 for an unlisted name, and the test below turns that into row 0.
    const int found = squadron.empty() ? 0 : combo->findText(text(squadron));
    combo->setCurrentIndex(found > 0 ? found : 0);
}

// Gives an empty string for row 0 or no selection, so the text of the "any" row never gets into a
// mission as a squadron's name.
std::string CDlgMission::squadronName(const QComboBox* combo)
{
    return combo->currentIndex() > 0 ? combo->currentText().toStdString() : std::string();
}

// With no row selected the data is invalid and converts to 0, which is kNone.
int CDlgMission::selectedKind() const
{
    return type->currentData().toInt();
}

// Hides every detail row first and then shows those of the kind, so nothing of the previous kind
// remains. Vehicle and timeout missions have no details. A new detail control has to go into the
// hiding list with its label, or it would show for every kind.
void CDlgMission::applyKindLayout()
{
    const int kind = selectedKind();
    hint->setEnabled(action->isChecked());
    frags->setEnabled(false);
    const auto show = [](std::initializer_list<QWidget*> widgets, bool shown) {
        for (QWidget* widget : widgets)
            widget->setVisible(shown);
    };
    show({fragsLabel, frags, volumeLabel, volume, squadron1Label, squadron1, squadron2Label, squadron2, stateLabel,
          state, counterLabel, counter, percentageLabel, percentage},
         false);
    if (kind == kReach)
        show({volumeLabel, volume, stateLabel, state, counterLabel, counter, squadron1Label, squadron1}, true);
    else if (kind == kKillSquadron)
        show({squadron1Label, squadron1, percentageLabel, percentage, fragsLabel, frags}, true);
    else if (kind == kMeetSquadrons)
        show({squadron1Label, squadron1, squadron2Label, squadron2}, true);
}

// With any squadron the slider is off and the frags box on. With a concrete squadron the slider is
// on, and the frags box opens only at 0: at 40 percent it is disabled, and dragging the slider
// down to 0 enables it. buildKillSquadron() chooses between the two values in the same way.
void CDlgMission::applyKillCoupling()
{
    const bool anySquadron = squadron1->currentIndex() <= 0;
    frags->setEnabled(percentage->value() == 0 || anySquadron);
    percentage->setEnabled(!anySquadron);
}

void CDlgMission::tell(const std::string& message)
{
    editorMessageBox(this, message, windowTitle().toStdString(), MB_OK);
}

// The notes are gathered while the constructor reads the mission, but are said only here, once the
// dialog is being shown and can be the parent of a message.
void CDlgMission::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    storedValues.sayNotes(this);
}

// An empty text from refusal() means the value is accepted. Later checks are skipped after the
// first refusal, so the designer gets one message at a time.
bool CDlgMission::checkBounds()
{
    std::string refused = storedValues.refusal(name, kMaxName);
    if (refused.empty())
        refused = storedValues.refusal(seconds, 0, kMaxSeconds);
    // The box takes a minus too, which no count of kills can be.
    if (refused.empty() && frags->isEnabled())
        refused = storedValues.refusal(frags, 0, INT_MAX);
    // The counter is hidden for the other kinds, where a refusal would concern a value the
    // designer can't see.
    if (refused.empty() && selectedKind() == kReach)
        refused = storedValues.refusal(counter, kMinVolumeCounter, kMaxVolumeCounter);
    if (refused.empty())
        return true;
    tell(refused);
    return false;
}

// Every early return keeps the dialog open with its entries and leaves made as it was, so a
// refused second OK doesn't discard the mission built by the first.
void CDlgMission::accept()
{
    if (name->text().isEmpty()) {
        tell("Name empty!!");
        return;
    }
    if (!checkBounds())
        return;
    std::unique_ptr<CMission> mission;
    switch (selectedKind()) {
    case kVehicle: {
        auto vehicleMission = std::make_unique<CVehicleMission>(manager);
        vehicleMission->vehicle = vehicle;
        mission = std::move(vehicleMission);
        break;
    }
    case kReach:
        mission = buildReach();
        break;
    case kKillSquadron:
        mission = buildKillSquadron();
        break;
    case kMeetSquadrons:
        mission = buildMeetSquadrons();
        break;
    case kTimeout:
        mission = std::make_unique<CTimeoutMission>(manager);
        break;
    default:
        break;
    }
    // Null when a build function has refused the input or when no known kind is selected.
    if (!mission)
        return;
    applyCommon(*mission);
    // Stored before QDialog::accept(), so that code reacting to the dialog's end already finds it
    // through getMission().
    made = std::move(mission);
    QDialog::accept();
}

// Refuses a volume for which the manager returns nothing at index 0. A squadron that raises no
// events is only pointed out, and the mission is built all the same; with "any" there is no
// squadron to check.
std::unique_ptr<CMission> CDlgMission::buildReach()
{
    std::string volumeName;
    if (volume->currentIndex() < 0)
        tell("Has de seleccionar un volumen");
    else
        volumeName = volume->currentText().toStdString();
    CVolumeManager* volumes = volumeManager();
    if (!volumes || !volumes->getVolume(volumeName, 0)) {
        tell("El volumen seleccionado no tiene ninguna instancia!!");
        return nullptr;
    }
    const std::string squadron = squadronName(squadron1);
    if (!squadron.empty() && !throwsEvents(squadron))
        tell("Ni el escuadron '" + squadron + "' ni ninguna de sus unidades lanza eventos!!");
    auto mission = std::make_unique<CReachMission>(manager);
    mission->volume = volumeName;
    mission->volume_state = state->currentIndex() == 1 ? CEventVolume::kLeave : CEventVolume::kEnter;
    mission->squadron_name = squadron;
    mission->total_units_count = counter->value();
    return mission;
}

// The squadron's own flag is enough; otherwise a single unit whose core has the flag will do. A
// missing army manager or an unknown squadron counts as raising none.
bool CDlgMission::throwsEvents(const std::string& squadron)
{
    CArmyManager* army = armyManager();
    const CSquadron* found = army ? army->findSquadron(squadron) : nullptr;
    if (!found)
        return false;
    if (found->throwEvents)
        return true;
    for (const CUnitInstance* unit : found->getUnits())
        if (unit->getCore() && unit->getCore()->throwEvents)
            return true;
    return false;
}

std::unique_ptr<CMission> CDlgMission::buildKillSquadron()
{
    const std::string squadron = squadronName(squadron1);
    CArmyManager* army = armyManager();
    // The box was filled when the dialog was constructed, so the squadron is looked up again in
    // case it has gone since.
    if (!squadron.empty() && (!army || !army->findSquadron(squadron))) {
        tell("The squadron " + squadron + " not exists");
        return nullptr;
    }
    if (percentage->value() == 0 && frags->value() == 0) {
        tell("Number of kills must be > 0");
        return nullptr;
    }
    auto mission = std::make_unique<CMissionKillSquadron>(manager);
    mission->victim_squadron = squadron;
    // With a concrete squadron and a percentage the mission counts losses in
    // percent; otherwise it counts kills.
    if (percentage->value() != 0 && !squadron.empty()) {
        // A concrete squadron with the slider at 40 stores percentage 40 and frag_limit 0,
        // whatever number the frags box still holds.
        mission->percentage = percentage->value();
        mission->frag_limit = 0;
    } else {
        // A concrete squadron with the slider at 0 and 5 frags stores 0 and 5. "Any" comes here
        // too, even though its disabled slider may still stand at 100.
        mission->percentage = 0;
        mission->frag_limit = frags->value();
    }
    return mission;
}

// Needs two concrete, different squadrons. A refusal here goes to the log through logWarning(),
// not to the designer through tell().
std::unique_ptr<CMission> CDlgMission::buildMeetSquadrons()
{
    const std::string first = squadronName(squadron1);
    const std::string second = squadronName(squadron2);
    if (first.empty() || second.empty()) {
        logWarning("You must specify a concrete squadron!!");
        return nullptr;
    }
    if (first == second) {
        logWarning("The selected squadrons are equals!! They must be differents");
        return nullptr;
    }
    auto mission = std::make_unique<CMeetSquadronsMission>(manager);
    mission->squadron_1 = first;
    mission->squadron_2 = second;
    return mission;
}

void CDlgMission::applyCommon(CMission& mission)
{
    mission.name = name->text().toStdString();
    mission.set_timeout(seconds->value());
    // set_active() is called only for a real change; a new mission already in the wanted state is
    // left alone.
    if (mission.is_active() != active->isChecked())
        mission.set_active(active->isChecked());
    mission.clearTimeLimit();
    // The hint is copied below even when this flag is off and its box disabled, so clearing the
    // check box doesn't lose the text.
    mission.needs_action_button = action->isChecked();
    mission.hint_message = hint->text().toStdString();
    mission.brief_objective_description = brief->text().toStdString();
    mission.is_goal = goal->isChecked();
}
