/*
 * Connects a side box and a squadron list to the army manager, which owns the data; the widgets
 * hold only names and indexes. A side's position in the box is its number in the army, and a
 * squadron is looked up again by the name in its row. User choices flow through listSquadrons and
 * squadronChosen to the army's selected squadron. The actions read the chosen name, run a dialog
 * or a check, change the army and mark the document modified. Refilling the list is silent, so
 * code that refills it must pass the new choice on itself where the army should follow.
 */
#include "editor/SquadronsDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>

#include "editor/Command.h"
#include "editor/DlgSquadron.h"
#include "editor/EditSideDlg.h"
#include "editor/EditorDocument.h"
#include "editor/EditorMessageBox.h"
#include "editor/ScriptEditor.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"

namespace {

// Needs a game: the instance is dereferenced untested, so refreshSides checks for one before its
// first call.
CArmyManager& army()
{
    return *CGame::instance()->getArmyManager();
}

// What a new squadron proposes.
TSquadronValues newSquadronValues(int side)
{
    TSquadronValues values;
    values.side = side;
    values.coneAperture = 90;
    values.coneDepth = 20;
    values.fullPerceptionRadius = 5;
    values.fullPerceptionRadiusInCombat = 10;
    values.persecutor = true;
    values.searchRaiders = false;
    values.canBeRidedByPlayers = true;
    return values;
}

// int() drops fractions: an aperture of 22.5 is shown as 22. onEdit compares the dialog's result
// with this same rounded copy, so an OK without changes leaves the 22.5 in the squadron.
TSquadronValues valuesOf(const CSquadron& squadron, int side)
{
    TSquadronValues values;
    values.name = squadron.get_name();
    values.side = side;
    values.neutral = squadron.is_neutral();
    values.throwEvents = squadron.throwEvents;
    values.coneAperture = int(squadron.getVisionAperture());
    values.coneDepth = int(squadron.getVisionDepth());
    values.fullPerceptionRadius = int(squadron.getFullPerceptionRadius());
    values.fullPerceptionRadiusInCombat = int(squadron.getFullPerceptionRadiusInCombat());
    values.persecutor = squadron.isPersecutor;
    values.searchRaiders = squadron.searchRaiders;
    values.canBeRidedByPlayers = squadron.canBeRidedByPlayers;
    values.iconPicture = squadron.pictureName;
    values.weaponPicture = squadron.weaponPictureName;
    return values;
}

// What both the new and the edited squadron take from the dialog; the
// setters pass the values on to the squadron's units.
void applyValues(CSquadron& squadron, const TSquadronValues& values)
{
    // Neutral and throwEvents are not applied here: a new squadron gets them through
    // createSquadron, and onEdit sets them itself.
    squadron.set_vision_aperture(float(values.coneAperture));
    squadron.set_vision_depth(float(values.coneDepth));
    squadron.pictureName = values.iconPicture;
    squadron.weaponPictureName = values.weaponPicture;
    squadron.set_full_perception_radius(float(values.fullPerceptionRadius));
    squadron.set_full_perception_radius_in_combat(float(values.fullPerceptionRadiusInCombat));
    squadron.isPersecutor = values.persecutor;
    squadron.searchRaiders = values.searchRaiders;
    squadron.canBeRidedByPlayers = values.canBeRidedByPlayers;
}

} // namespace

CSquadronsDlg::CSquadronsDlg(CEditorDocument& document, QWidget* parent)
    : QDialog(parent), document(document), sides(new QComboBox(this)), list(new QListWidget(this))
{
    setWindowTitle("Squadrons Editor");
    setModal(false);
    list->setSortingEnabled(true);
    auto* newSide = new QPushButton("...", this);
    auto* add = new QPushButton("A&dd", this);
    auto* edit = new QPushButton("&Edit", this);
    auto* remove = new QPushButton("De&lete", this);
    auto* assign = new QPushButton("&Assign Selection", this);
    auto* selectUnits = new QPushButton("Select &Units", this);
    auto* scripts = new QPushButton("&Scripts", this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(sides, 0, 0);
    layout->addWidget(newSide, 0, 1);
    // The list spans rows 1 to 6, beside the six buttons placed below.
    layout->addWidget(list, 1, 0, 6, 1);
    int row = 1;
    for (QPushButton* button : {add, edit, remove, assign, selectUnits, scripts})
        layout->addWidget(button, row++, 1);
    // activated comes only from the user's choice, not from setCurrentIndex, so code that changes
    // the side also calls listSquadrons. That call selects the first row with signals blocked,
    // hence the explicit squadronChosen after it.
    connect(sides, &QComboBox::activated, this, [this](int index) {
        listSquadrons(index);
        squadronChosen();
    });
    connect(list, &QListWidget::currentRowChanged, this, &CSquadronsDlg::squadronChosen);
    connect(list, &QListWidget::itemDoubleClicked, this, &CSquadronsDlg::onSelectUnits);
    connect(newSide, &QPushButton::clicked, this, &CSquadronsDlg::onNewSide);
    connect(add, &QPushButton::clicked, this, &CSquadronsDlg::onAdd);
    connect(edit, &QPushButton::clicked, this, &CSquadronsDlg::onEdit);
    connect(remove, &QPushButton::clicked, this, &CSquadronsDlg::onDelete);
    connect(assign, &QPushButton::clicked, this, &CSquadronsDlg::onAssignSelection);
    connect(selectUnits, &QPushButton::clicked, this, &CSquadronsDlg::onSelectUnits);
    connect(scripts, &QPushButton::clicked, this, &CSquadronsDlg::onScripts);
}

// Refilling on every show picks up sides and squadrons that changed while the window was hidden.
void CSquadronsDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    refreshSides();
}

void CSquadronsDlg::refreshSides()
{
    sides->clear();
    if (!CGame::instance())
        return;
    CArmyManager& armies = army();
    // Items are added in army order and the box is not sorted, which keeps index and side number
    // equal; setCurrentIndex below and listSquadrons rely on that.
    for (size_t index = 0; index < armies.getSides().size(); ++index)
        sides->addItem(QString("%1 - %2").arg(index).arg(QString::fromStdString(armies.getSides()[index].name)));
    // Without a selected squadron the first side shows, not another level's squadrons.
    if (const CSquadron* selected = armies.getSelectedSquadron())
        sides->setCurrentIndex(selected->side);
    listSquadrons(sides->currentIndex());
}

// An index of -1, as an empty side box gives, is compared like any other side number. The army's
// selection is not touched here, since the list's signals are blocked until the method returns.
void CSquadronsDlg::listSquadrons(int side)
{
    // Refilling the list must not choose squadrons on the way.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const auto& [name, squadron] : army().getSquadrons())
        if (squadron->side == side)
            list->addItem(QString::fromStdString(name));
    if (list->count() > 0)
        list->setCurrentRow(0);
}

// Also runs when the list has no current row, and then passes an empty name to the army.
void CSquadronsDlg::squadronChosen()
{
    const QListWidgetItem* item = list->currentItem();
    army().selectSquadron(item ? item->text().toStdString() : std::string());
}

std::string CSquadronsDlg::chosenSquadron()
{
    const QListWidgetItem* item = list->currentItem();
    if (!item) {
        tell(kSelectFirst);
        return std::string();
    }
    return item->text().toStdString();
}

QStringList CSquadronsDlg::listedNames() const
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row)
        names << list->item(row)->text();
    return names;
}

// Refills the list even if the side is already shown, so that a squadron just created appears in
// it. The row is searched by name because the list sorts itself, so a new entry need not be the
// last.
void CSquadronsDlg::showSquadron(int side, const std::string& name)
{
    sides->setCurrentIndex(side);
    listSquadrons(side);
    const QList<QListWidgetItem*> found = list->findItems(QString::fromStdString(name), Qt::MatchExactly);
    if (!found.isEmpty())
        list->setCurrentItem(found.front());
}

// Serves both the button and a double-click on a row. The selection is made by a command on the
// document's stack rather than set directly.
void CSquadronsDlg::onSelectUnits()
{
    const std::string name = chosenSquadron();
    if (name.empty())
        return;
    CCommand::VInstances units;
    for (CUnitInstance* unit : army().getUnitsOfSquadron(name))
        units.push_back(unit);
    document.getCommandStack().execute(new CCmdSelect(units), false);
}

void CSquadronsDlg::onAdd()
{
    CArmyManager& armies = army();
    // Without a side the box has no index to propose for the new squadron.
    if (armies.getSides().empty()) {
        tell(kNoSide);
        return;
    }
    CDlgSquadron dialog(newSquadronValues(sides->currentIndex()), listedNames(), this);
    if (runSquadronDialog(dialog) != QDialog::Accepted)
        return;
    const TSquadronValues values = dialog.getValues();
    // The army refuses a name another side uses; that squadron keeps its settings.
    CSquadron* squadron = armies.createSquadron(values.name, values.side, values.neutral, values.throwEvents);
    if (!squadron)
        return;
    applyValues(*squadron, values);
    document.setModified(true);
    // The side comes from the dialog's values, not from the box, so the list follows if the two
    // differ.
    showSquadron(values.side, values.name);
}

void CSquadronsDlg::onEdit()
{
    const std::string name = chosenSquadron();
    CSquadron* squadron = name.empty() ? nullptr : army().findSquadron(name);
    if (!squadron)
        return;
    // This copy both fills the dialog and serves below as the reference for what changed.
    const TSquadronValues shown = valuesOf(*squadron, sides->currentIndex());
    CDlgSquadron dialog(shown, listedNames(), this);
    if (runSquadronDialog(dialog) != QDialog::Accepted)
        return;
    const TSquadronValues values = dialog.getValues();
    // OK on what the squadron holds changes nothing; a vehicle's squadron
    // whose stored flags the dialog cleared does change.
    if (values == shown)
        return;
    // Everything but the name and the side is taken over from here on; the list therefore needs no
    // refill.
    squadron->throwEvents = values.throwEvents;
    squadron->set_neutral(values.neutral);
    applyValues(*squadron, values);
    document.setModified(true);
}

void CSquadronsDlg::onDelete()
{
    const std::string name = chosenSquadron();
    if (name.empty())
        return;
    // The list holds exactly the squadrons of the shown side, so its count tells whether this is
    // the side's last one. Passing this check also means that a row remains to select after the
    // removal.
    if (list->count() == 1) {
        tell(kLastOfSide);
        return;
    }
    CArmyManager& armies = army();
    if (!armies.getUnitsOfSquadron(name).empty()) {
        tell(kNotEmpty);
        return;
    }
    const int row = list->currentRow();
    {
        const QSignalBlocker quiet(list);
        // takeItem hands the item over to the caller, which has to delete it.
        delete list->takeItem(row);
        // The row that moves up is chosen, or the new last one. Of three rows, deleting row 1
        // keeps row 1 current; deleting row 2 leaves two rows, so row 1 is taken.
        list->setCurrentRow(row < list->count() ? row : list->count() - 1);
    }
    // Emptied before the squadron goes, so no command recorded earlier is left on the stack once
    // it is removed.
    document.getCommandStack().clear();
    // The signals were blocked above, so the new choice is passed on here. It comes before
    // removeSquadron, so the army is given a remaining squadron before the old one is removed.
    squadronChosen();
    armies.removeSquadron(name);
    document.setModified(true);
}

void CSquadronsDlg::onAssignSelection()
{
    const std::string name = chosenSquadron();
    if (name.empty())
        return;
    army().setSquadronOfUnits(name, document.getSelection());
    document.setModified(true);
}

void CSquadronsDlg::onScripts()
{
    CArmyManager& armies = army();
    // The script belongs to the side, not the squadron: a side named "north" gives "north.lua" in
    // the level folder. Without a selected squadron nothing happens.
    if (const CSquadron* squadron = armies.getSelectedSquadron())
        openInEditor(absoluteScriptPath(document.getLevelFolder() + armies.getSide(squadron->side).name + ".lua"));
}

void CSquadronsDlg::onNewSide()
{
    CEditSideDlg dialog(this);
    if (runSideDialog(dialog) == QDialog::Accepted) {
        document.setModified(true);
        // The whole box is refilled from the army, so the indexes match its sides again.
        refreshSides();
    }
}

int CSquadronsDlg::runSquadronDialog(CDlgSquadron& dialog)
{
    return dialog.exec();
}

int CSquadronsDlg::runSideDialog(CEditSideDlg& dialog)
{
    return dialog.exec();
}

void CSquadronsDlg::tell(const std::string& text)
{
    editorMessageBox(this, text, windowTitle().toStdString(), MB_OK);
}

void CSquadronsDlg::openInEditor(const std::string& path)
{
    if (!launchScriptEditor(path))
        tell(scriptNotOpenedText(path));
}
