/*
 * Builds a comma-joined weapon set one double-click at a time. The type box decides which props
 * the list offers; a double-click appends the prop's name to a copy of the set, and the copy
 * replaces the set only if an empty-handed unit can take its names in order. The member string
 * holds the set and the read-only line edit mirrors it, so a change has to write both. The result
 * stays in the dialog until the caller reads it.
 */
#include "editor/SelectWeaponSetDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/EditorMessageBox.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/army/WeaponPlan.h"
#include "game/items/PropManager.h"

namespace {

// The kind travels as the combo item's data, from where listProps reads it back to query the prop
// manager.
struct TPropType {
    const char* text;
    int kind;
};

const TPropType kShortTypes[] = {{"One hand", CPropManager::ONE_HAND},
                                 {"Two hands", CPropManager::TWO_HANDS},
                                 {"Spears", CPropManager::SPEARS},
                                 {"Shields", CPropManager::SHIELDS},
                                 {"Twins", CPropManager::TWINS}};
const TPropType kLongTypes[] = {{"Long distance", CPropManager::BOWS}};

// Whether the plan puts the prop into, or empties, a slot the unit fills.
bool disturbsHeldProps(const TWeaponPlan& plan, const CUnitStats& stats)
{
    // An entry may be kNoSlot, which names no slot, so it is tested before the unit is asked what
    // it holds there.
    const int touched[] = {plan.slot, plan.empty[0], plan.empty[1]};
    for (int slot : touched)
        if (slot != TWeaponPlan::kNoSlot && stats.getHeldProp(slot))
            return true;
    return false;
}

const CPropManager* weaponProps()
{
    return CGame::instance() ? CGame::instance()->getPropManager() : nullptr;
}

} // namespace

CSelectWeaponSetDlg::CSelectWeaponSetDlg(int setKind, const std::string& set, QWidget* parent)
    : QDialog(parent), setKind(setKind), setText(set), setBox(new QLineEdit(this)),
      clear(new QPushButton("Clear", this)), types(new QComboBox(this)), props(new QListWidget(this))
{
    setWindowTitle("Select Weapon");
    setBox->setReadOnly(true);
    props->setSortingEnabled(true);
    if (setKind == LONG_DISTANCE)
        for (const TPropType& type : kLongTypes)
            types->addItem(type.text, type.kind);
    else
        for (const TPropType& type : kShortTypes)
            types->addItem(type.text, type.kind);
    types->setCurrentIndex(0);
    // Called by hand because the index signal is connected only below; filling the type box
    // therefore does not refill the list.
    listProps();
    setBox->setText(QString::fromStdString(setText));
    connect(types, &QComboBox::currentIndexChanged, this, &CSelectWeaponSetDlg::listProps);
    connect(clear, &QPushButton::clicked, this, &CSelectWeaponSetDlg::clearSet);
    connect(props, &QListWidget::itemDoubleClicked, this, &CSelectWeaponSetDlg::addProp);

    auto* form = new QFormLayout;
    auto* setRow = new QHBoxLayout;
    setRow->addWidget(setBox);
    setRow->addWidget(clear);
    form->addRow("New Set Name:", setRow);
    form->addRow("Prop type:", types);
    form->addRow("Prop to add:", props);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectWeaponSetDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSelectWeaponSetDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CSelectWeaponSetDlg::listProps()
{
    props->clear();
    const CPropManager* manager = weaponProps();
    if (!manager || types->currentIndex() < 0)
        return;
    for (const std::string& name : manager->getPropNamesBy(types->currentData().toInt()))
        props->addItem(QString::fromStdString(name));
}

void CSelectWeaponSetDlg::clearSet()
{
    setText.clear();
    setBox->clear();
}

// With "a,b" in the set, a double-click on c tests "a,b,c" from its first name on. A refusal
// returns before the set is written, so "a,b" stays.
void CSelectWeaponSetDlg::addProp(const QListWidgetItem* item)
{
    std::string candidate = setText;
    if (!candidate.empty())
        candidate += ",";
    candidate += item->text().toStdString();
    if (!isCarriable(candidate)) {
        refusal = kInvalidSet;
        editorMessageBox(this, refusal, windowTitle().toStdString(), MB_OK);
        return;
    }
    setText = candidate;
    setBox->setText(QString::fromStdString(setText));
}

// One unit takes the props in set order, so each is planned against the hands the earlier ones
// left.
bool CSelectWeaponSetDlg::isCarriable(const std::string& set)
{
    // An unplaced unit with empty hands, as no core shapes them.
    CUnitInstance unit;
    for (const std::string& name : splitPropNames(set)) {
        if (!unit.can_request_change_weapon(name))
            return false;
        // The plan is checked before the request changes the unit, while the slots still show only
        // earlier props. If the second prop's plan empties the slot the first one fills, the set
        // is refused, even where the unit would accept the swap.
        const CProp* prop = weaponProps()->findProp(name);
        if (disturbsHeldProps(unit.planWeaponChange(prop), *unit.getStats()) || !unit.request_change_weapon(name))
            return false;
    }
    return true;
}
