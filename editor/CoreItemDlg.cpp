/*
 * Edits item cores through one form that serves new cores and existing ones. load() fills the
 * controls from a core or from defaults, and accept() checks them and leaves the number it read in
 * timeToTake. After OK, createCore() hands the values to the item manager as attributes, while
 * editCore() writes them into the core itself. An edit is first tried on a copy, and the core is
 * left alone when both would be written to the level's file alike.
 */
#include "editor/CoreItemDlg.h"

#include <algorithm>
#include <set>
#include <sstream>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/items/ItemManager.h"
#include "game/items/PropManager.h"

namespace {

// An empty entry and the names, sorted; the current name is listed even
// when no prop offers it, so that a core keeps what it has.
void fillSorted(QComboBox* combo, const std::vector<std::string>& names, const std::string& current)
{
    // The set sorts the names and drops duplicates, and the empty string sorts first. Names "b"
    // and "a" with current "c" give "", "a", "b", "c", and "c" is selected at index 3.
    std::set<std::string> sorted(names.begin(), names.end());
    sorted.insert(std::string());
    sorted.insert(current);
    combo->clear();
    for (const std::string& name : sorted)
        combo->addItem(QString::fromStdString(name));
    // findText() answers -1 when nothing matches; max() turns that into the empty entry at index
    // 0.
    combo->setCurrentIndex(std::max(0, combo->findText(QString::fromStdString(current), Qt::MatchExactly)));
}

// The support props that have a mesh to show an item with.
std::vector<std::string> itemMeshNames(const CPropManager& props)
{
    std::vector<std::string> names;
    for (const auto& [name, prop] : props.getProps())
        if (prop->kind == CProp::SUPPORT && !prop->meshName.empty())
            names.push_back(name);
    return names;
}

// The core's element in the level's file, written for a base core too.
std::string elementOf(CCoreItem core)
{
    // The core came in by value, so clearing the flag here does not reach the manager's core.
    core.setBase(false);
    std::ostringstream stream;
    core.writeXML(stream);
    return stream.str();
}

} // namespace

CCoreItemDlg::CCoreItemDlg(CItemManager& items, QWidget* parent)
    : CCoreDlg(parent), items(items), nameBox(new QLineEdit(this)), prop(new QComboBox(this)),
      mesh(new QComboBox(this)), type(new QComboBox(this)), reborn(digitsBox()), refresh(digitsBox()),
      take(new QLineEdit(this)), canPick(new QLineEdit(this)), onPick(new QLineEdit(this)),
      domination(new QCheckBox("Domination Point", this)), automatic(new QCheckBox("Automatic Pick", this))
{
    setWindowTitle(" ");
    // An entry's position is the type's number: load() selects by getType() and applyEdit() stores
    // currentIndex(). Sorting or filtering this list would change the types of edited cores.
    for (const std::string& name : CCoreItem::getTypeNames())
        type->addItem(QString::fromStdString(name));
    auto* form = new QFormLayout;
    form->addRow("Name:", nameBox);
    form->addRow("Prop:", prop);
    form->addRow("Mesh:", mesh);
    form->addRow("Type:", type);
    form->addRow("Time to reborn:", reborn);
    form->addRow("Time to refresh:", refresh);
    form->addRow("Time to take:", take);
    form->addRow("Can Pick Event Name:", canPick);
    form->addRow("On Pick Event Name:", onPick);
    form->addRow(domination);
    form->addRow(automatic);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCoreItemDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCoreItemDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

void CCoreItemDlg::load(const std::string& coreName)
{
    // An empty or unknown name leaves core null, and each control below then takes its default:
    // type 0, times 0, the default function names and unchecked boxes.
    const CCoreItem* core = coreName.empty() ? nullptr : items.findCore(coreName);
    loadedName = coreName;
    nameBox->setText(QString::fromStdString(coreName));
    type->setCurrentIndex(core ? core->getType() : 0);
    // The level's own times may lie beyond the bounds OK checks: shown
    // whole, they are kept while untouched.
    storedValues.clear();
    storedValues.show(reborn, "Time to reborn", core ? core->getTimeToReborn() : 0, 0, kMaxSeconds);
    storedValues.show(refresh, "Time to refresh", core ? core->getTimeToRefresh() : 0, 0, kMaxSeconds);
    timeToTake = core ? core->getTimeToTake() : 0.0f;
    // QString::number() keeps six significant digits by default, so 1.2345678 is shown as 1.23457
    // and OK reads back the shorter number. changes() allows for this by comparing the written
    // elements.
    take->setText(QString::number(double(timeToTake)));
    canPick->setText(core ? QString::fromStdString(core->getCanStartToPickFunctionName()) : kDefaultCanPick);
    onPick->setText(core ? QString::fromStdString(core->getOnPickFunctionName()) : kDefaultOnPick);
    domination->setChecked(core && core->isDominationPoint());
    automatic->setChecked(core && core->isAutomaticPick());
    fillCombos(core);
    nameBox->setFocus();
}

void CCoreItemDlg::fillCombos(const CCoreItem* core)
{
    // Without a game or its prop manager, each combo still offers the empty entry and the name the
    // core already has, so editing does not lose them.
    const CPropManager* props = CGame::instance() ? CGame::instance()->getPropManager() : nullptr;
    fillSorted(mesh, props ? itemMeshNames(*props) : std::vector<std::string>(),
               core ? core->getMeshName() : std::string());
    fillSorted(prop, props ? props->getPropNamesBy(CPropManager::PICKABLES) : std::vector<std::string>(),
               core ? core->getPropName() : std::string());
}

bool CCoreItemDlg::createCore(const std::string& templateName)
{
    load(templateName);
    if (!run())
        return false;
    // The new core is described by attributes rather than built here. The type goes in as its
    // position in the combo, the check boxes as 1 or 0, and the time to take as the number
    // accept() read, not as the text.
    CXMLAttributes attributes;
    attributes.setString("name", nameBox->text().toStdString());
    attributes.setString("mesh_name", mesh->currentText().toStdString());
    attributes.setString("prop_name", prop->currentText().toStdString());
    attributes.setString("can_start_to_pick_function_name", canPick->text().toStdString());
    attributes.setString("on_pick_function_name", onPick->text().toStdString());
    attributes.setInt("type", type->currentIndex());
    attributes.setInt("time_to_reborn", reborn->value());
    attributes.setInt("time_to_refresh", refresh->value());
    attributes.setFloat("time_to_take", timeToTake);
    attributes.setInt("is_domination_point", domination->isChecked() ? 1 : 0);
    attributes.setInt("automatic_pick", automatic->isChecked() ? 1 : 0);
    items.defineCore(attributes);
    return true;
}

bool CCoreItemDlg::editCore(const std::string& coreName)
{
    load(coreName);
    if (!run())
        return false;
    // OK without a change leaves the core, and the level, as they were.
    CCoreItem* core = items.findCore(loadedName);
    // The core is looked up again by the name it was loaded under, since the box may now hold
    // another. An unknown name also ends here, with nothing changed.
    if (!core || !changes(*core))
        return false;
    // The instances must be gathered before applyEdit() renames the core, while the old name still
    // finds them. getName() below then gives the new name to bind them to.
    const CEditableManager::VInstances placed = items.instancesOfCore(loadedName);
    applyEdit(*core);
    items.setCoreOfInstances(core->getName(), placed);
    return true;
}

// Compared as the level's file holds the core: a time to take shown with
// fewer digits than it has is no change.
bool CCoreItemDlg::changes(const CCoreItem& core) const
{
    // The copy goes through the same applyEdit() as the real edit, so a field added there is
    // compared too, as long as writeXML() writes it.
    CCoreItem edited = core;
    applyEdit(edited);
    return elementOf(edited) != elementOf(core);
}

void CCoreItemDlg::applyEdit(CCoreItem& core) const
{
    // Runs on the copy in changes() as well as on the real core, so it must stay limited to
    // setting fields of the core it is given; work on the manager belongs in editCore().
    core.setName(nameBox->text().toStdString());
    core.setMeshName(mesh->currentText().toStdString());
    core.setType(type->currentIndex());
    core.setTimeToReborn(reborn->value());
    core.setTimeToRefresh(refresh->value());
    core.setPropName(prop->currentText().toStdString());
    core.setTimeToTake(timeToTake);
    core.setDominationPoint(domination->isChecked());
    core.setAutomaticPick(automatic->isChecked());
    core.setCanStartToPickFunctionName(canPick->text().toStdString());
    core.setOnPickFunctionName(onPick->text().toStdString());
}

void CCoreItemDlg::accept()
{
    // The checks stop at the first that fails, so the user gets one refusal at a time.
    // readNumber() is given timeToTake to fill, the value createCore() and applyEdit() use later.
    // The name comes last, when the lengths and numbers have passed.
    if (checkLength(nameBox, kMaxItemName) && checkRange(reborn, 0, kMaxSeconds) &&
        checkRange(refresh, 0, kMaxSeconds) &&
        readNumber(take, 0.0, kMaxTimeToTake, timeToTake) && checkName(nameBox->text().toStdString()))
        QDialog::accept();
}
