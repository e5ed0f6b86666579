/*
 * Edits a squadron's properties as a TSquadronValues: load() puts the values into the controls and
 * getValues() reads them back, so the caller's copy is never changed. Whether a name was passed in
 * decides between an existing squadron, whose name and side are locked, and a new one, whose name
 * accept() also checks. The army manager supplies the sides and pictures, so the game has to be
 * running when the dialog is constructed.
 */
#include "editor/DlgSquadron.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"

namespace {

// The names sorted; the picture selected when it is one of them, else the first.
void fillPictures(QComboBox* combo, const std::vector<std::string>& names, const std::string& picture)
{
    // Sorted in a list of its own before filling, so the search below gives the final row. An
    // unknown picture falls back to row 0, and an empty list to -1.
    QStringList sorted;
    for (const std::string& name : names)
        sorted << QString::fromStdString(name);
    sorted.sort();
    combo->addItems(sorted);
    const int found = combo->findText(QString::fromStdString(picture), Qt::MatchExactly | Qt::MatchCaseSensitive);
    combo->setCurrentIndex(found >= 0 ? found : (combo->count() > 0 ? 0 : -1));
}

// A new squadron's name is not found in the army and so gives false. One vehicle among the units
// is enough.
bool holdsVehicle(const CArmyManager& army, const std::string& squadron)
{
    if (!army.findSquadron(squadron))
        return false;
    for (const CUnitInstance* unit : army.getUnitsOfSquadron(squadron))
        if (unit->isVehicle())
            return true;
    return false;
}

} // namespace

// Compares field by field, so a field added to the struct has to be added here too, or two values
// differing only in it would count as equal.
bool TSquadronValues::operator==(const TSquadronValues& other) const
{
    return name == other.name && side == other.side && neutral == other.neutral && persecutor == other.persecutor &&
           throwEvents == other.throwEvents && coneAperture == other.coneAperture && coneDepth == other.coneDepth &&
           fullPerceptionRadius == other.fullPerceptionRadius &&
           fullPerceptionRadiusInCombat == other.fullPerceptionRadiusInCombat &&
           searchRaiders == other.searchRaiders && canBeRidedByPlayers == other.canBeRidedByPlayers &&
           weaponPicture == other.weaponPicture && iconPicture == other.iconPicture;
}

CDlgSquadron::CDlgSquadron(const TSquadronValues& values, const QStringList& listed, QWidget* parent)
    : CCheckedDlg(parent), listed(listed), name(new QLineEdit(this)), side(new QComboBox(this)),
      aperture(digitsBox()), depth(digitsBox()),
      radius(digitsBox()), combatRadius(digitsBox()),
      icon(new QComboBox(this)), weapon(new QComboBox(this)), neutral(new QCheckBox("Neutral:", this)),
      throwEvents(new QCheckBox("Throw Events:", this)), persecutor(new QCheckBox("Persecutor:", this)),
      searchRaiders(new QCheckBox("Search raiders", this)), ridable(new QCheckBox("Can be rided by players", this))
{
    setWindowTitle("Squadron Properties");
    // Right-to-left layout puts the box after its text, in line with the labels ending in a colon.
    for (QCheckBox* check : {neutral, throwEvents, persecutor, searchRaiders, ridable})
        check->setLayoutDirection(Qt::RightToLeft);
    auto* form = new QFormLayout;
    form->addRow("Name:", name);
    form->addRow("Side:", side);
    auto* vision = new QGroupBox("Vision", this);
    auto* visionForm = new QFormLayout(vision);
    visionForm->addRow("Cone Aperture:", aperture);
    visionForm->addRow("Cone Depth:", depth);
    visionForm->addRow("Full Perception Radius:", radius);
    visionForm->addRow("Full Perception Radius In Combat:", combatRadius);
    form->addRow(vision);
    form->addRow("Icon Picture:", icon);
    form->addRow("Weapon Picture:", weapon);
    for (QCheckBox* check : {neutral, throwEvents, persecutor, searchRaiders, ridable})
        form->addRow(check);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CDlgSquadron::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CDlgSquadron::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Comes last because it fills controls that have to exist by then.
    load(values);
}

// Takes its own copy, as a squadron with a vehicle has flags cleared before they are shown.
void CDlgSquadron::load(TSquadronValues values)
{
    const CArmyManager& army = *CGame::instance()->getArmyManager();
    // Kept in the manager's order and not sorted like the pictures, because the row number is
    // itself the side's number in load() and getValues().
    for (const TArmySide& entry : army.getSides())
        side->addItem(QString::fromStdString(entry.name));
    // Remembered for accept(), which skips the empty and duplicate name checks for an existing
    // squadron.
    existing = !values.name.empty();
    name->setEnabled(!existing);
    side->setEnabled(!existing);
    fillPictures(icon, army.getSquadronIconNames(), values.iconPicture);
    fillPictures(weapon, army.getWeaponPictureNames(), values.weaponPicture);
    // Squadrons with a vehicle open with both flags off, whatever was stored, and the raiders box
    // can't be turned on. getValues() then returns them off as well, so the result can differ from
    // the values passed in without any edit.
    if (holdsVehicle(army, values.name)) {
        values.searchRaiders = false;
        values.canBeRidedByPlayers = false;
        searchRaiders->setEnabled(false);
    }
    name->setText(QString::fromStdString(values.name));
    // A side beyond the list selects nothing: with 2 sides, a stored 2 gives -1, and accept() then
    // refuses with kNoSide.
    side->setCurrentIndex(values.side < side->count() ? values.side : -1);
    aperture->setValue(values.coneAperture);
    depth->setValue(values.coneDepth);
    radius->setValue(values.fullPerceptionRadius);
    combatRadius->setValue(values.fullPerceptionRadiusInCombat);
    neutral->setChecked(values.neutral);
    throwEvents->setChecked(values.throwEvents);
    persecutor->setChecked(values.persecutor);
    searchRaiders->setChecked(values.searchRaiders);
    ridable->setChecked(values.canBeRidedByPlayers);
}

// Reads disabled controls as well, so an existing squadron gets its locked name and side back.
// With no side selected, side is -1; accept() lets no such value through.
TSquadronValues CDlgSquadron::getValues() const
{
    TSquadronValues values;
    values.name = name->text().toStdString();
    values.side = side->currentIndex();
    values.neutral = neutral->isChecked();
    values.persecutor = persecutor->isChecked();
    values.throwEvents = throwEvents->isChecked();
    values.coneAperture = aperture->value();
    values.coneDepth = depth->value();
    values.fullPerceptionRadius = radius->value();
    values.fullPerceptionRadiusInCombat = combatRadius->value();
    values.searchRaiders = searchRaiders->isChecked();
    values.canBeRidedByPlayers = ridable->isChecked();
    values.weaponPicture = weapon->currentText().toStdString();
    values.iconPicture = icon->currentText().toStdString();
    return values;
}

void CDlgSquadron::accept()
{
    // The checks stop at the first field that fails, and the dialog stays open.
    if (!checkLength(name, kMaxName) || !checkRange(aperture, 0, kMaxAperture) ||
        !checkRange(depth, 0, kMaxDistance) || !checkRange(radius, 0, kMaxDistance) ||
        !checkRange(combatRadius, 0, kMaxDistance))
        return;
    if (side->currentIndex() < 0) {
        refuse(kNoSide);
        return;
    }
    if (!existing && name->text().isEmpty()) {
        refuse(kNameEmpty);
        return;
    }
    // Upper and lower case count as the same name: "alpha" is refused when "Alpha" is listed.
    // Existing squadrons skip this, as their own name may be in the list.
    if (!existing && listed.contains(name->text(), Qt::CaseInsensitive)) {
        refuse(kNameTaken);
        return;
    }
    QDialog::accept();
}
