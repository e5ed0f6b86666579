/*
 * Lets the designer create or edit one unit core of the army manager. createCore() and editCore()
 * both call load(), which puts a core's values, or defaults, into the controls, and then run() the
 * dialog; accept() closes it only when its checks pass. After OK a new core is registered from a
 * set of attributes, while an existing one is written in place by applyEdit() and its units are
 * rebound to it. loadedName keeps the name the core was found under, since the name box may hold
 * another by then.
 */
#include "editor/CoreUnitDlg.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "editor/SelectWeaponSetDlg.h"
#include "engine/Engine/Engine.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "models/skinned/ModelManager.h"

namespace {

// What the controls show when there is no core to load from; kDefaultLife is also the life
// slider's usual upper end.
constexpr int kDefaultLife = 100;
constexpr int kDefaultRatio = 10;
constexpr int kDefaultDefenseRatio = 50;
constexpr int kDefaultOrbitRatio = 50;
// What a new core's attack values start from; the level's file tunes them.
constexpr float kNewAttack = 10.0f;
constexpr float kNewDefense = 0.0f;
constexpr float kNewLongDistanceAttack = 5.0f;

// The names in name order, as a sorted combo box lists them.
void addSorted(QComboBox* combo, std::vector<std::string> names)
{
    // names is the function's own copy, so the caller's list keeps its order. Sorting goes by
    // character code: "Zebra" comes before "ant".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        combo->addItem(QString::fromStdString(name));
}

// Gives applyEdit() the prop manager to pass to setStats(), or null while no game exists.
const CPropManager* gameProps()
{
    return CGame::instance() ? CGame::instance()->getPropManager() : nullptr;
}

} // namespace

// Builds and connects the controls without any core's values; load() has to fill them before the
// dialog runs.
CCoreUnitDlg::CCoreUnitDlg(CArmyManager& army, QWidget* parent)
    : CCoreDlg(parent), army(army), nameBox(new QLineEdit(this)), category(new QLineEdit(this)),
      mesh(new QComboBox(this)), life(new QSlider(Qt::Horizontal, this)), level(digitsBox()),
      shortSet(new QLineEdit(this)), longSet(new QLineEdit(this)), initialSet(new QComboBox(this)),
      attack(digitsBox()), defense(digitsBox()), idle(digitsBox()),
      strafe(digitsBox()), orbit(digitsBox()),
      friendlyFire(new QCheckBox("Answer To Friendly Fire", this)), throwEvents(new QCheckBox("Throw Events", this)),
      vehicle(new QComboBox(this))
{
    // Typing is blocked, so the boxes change only through load() or an accepted weapon-set dialog.
    shortSet->setReadOnly(true);
    longSet->setReadOnly(true);
    life->setRange(0, kDefaultLife);
    // The order matters: load() selects 1 for the long set and 0 otherwise, and createCore() and
    // applyEdit() store the index as it is.
    initialSet->addItems({"Short Distance", "Long Distance"});
    auto* shortButton = new QPushButton("...", this);
    auto* longButton = new QPushButton("...", this);
    connect(shortButton, &QPushButton::clicked, this,
            [this] { chooseWeaponSet(CSelectWeaponSetDlg::SHORT_DISTANCE); });
    connect(longButton, &QPushButton::clicked, this, [this] { chooseWeaponSet(CSelectWeaponSetDlg::LONG_DISTANCE); });

    // The form has no parent yet; layout->addLayout() below hands it over to the dialog's layout.
    auto* form = new QFormLayout;
    form->addRow("Name:", nameBox);
    form->addRow("Category:", category);
    form->addRow("Mesh:", mesh);
    form->addRow("Life:", life);
    form->addRow("Level:", level);
    auto* shortRow = new QHBoxLayout;
    shortRow->addWidget(shortSet);
    shortRow->addWidget(shortButton);
    form->addRow("Short Distance Set:", shortRow);
    auto* longRow = new QHBoxLayout;
    longRow->addWidget(longSet);
    longRow->addWidget(longButton);
    form->addRow("Long Distance Set:", longRow);
    form->addRow("Initial Set:", initialSet);
    auto* ratios = new QGroupBox("In-Combat Ratio Parameters", this);
    auto* ratioForm = new QFormLayout(ratios);
    ratioForm->addRow("Attack:", attack);
    ratioForm->addRow("Defense:", defense);
    ratioForm->addRow("  Idle:", idle);
    ratioForm->addRow("Strafe:", strafe);
    ratioForm->addRow("Orbit:", orbit);
    form->addRow(ratios);
    form->addRow(friendlyFire);
    form->addRow(throwEvents);
    form->addRow("Vehicle Class Name:", vehicle);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCoreUnitDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCoreUnitDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// An empty or unknown name gives a null core: loadedName becomes empty and the controls take their
// defaults.
void CCoreUnitDlg::load(const std::string& coreName)
{
    const CCoreUnit* core = coreName.empty() ? nullptr : army.findCoreUnit(coreName);
    loadedName = core ? coreName : std::string();
    const CUnitStats* stats = core ? &core->getDefaultStats() : nullptr;
    nameBox->setText(QString::fromStdString(loadedName));
    category->setText(core ? QString::fromStdString(core->category) : QString());
    // A core may live longer than the slider's usual reach; it keeps its life.
    const int lifeValue = stats ? int(stats->life) : kDefaultLife;
    // The range is set first because a slider clamps its value to it. A life of 250 gives 0 to
    // 250; a life of 40 gives 0 to 100, which also undoes a wider range from an earlier load().
    life->setRange(0, std::max(kDefaultLife, lifeValue));
    life->setValue(lifeValue);
    level->setValue(stats ? stats->level : 0);
    shortSet->setText(stats ? QString::fromStdString(stats->shortWeaponSet) : QString());
    longSet->setText(stats ? QString::fromStdString(stats->longWeaponSet) : QString());
    initialSet->setCurrentIndex(core && core->getInitialWeaponSet() == CCoreUnit::LONG_WEAPON_SET ? 1 : 0);
    attack->setValue(stats ? stats->attackRatio : kDefaultRatio);
    defense->setValue(stats ? stats->defenseRatio : kDefaultDefenseRatio);
    idle->setValue(stats ? stats->idleRatio : kDefaultRatio);
    strafe->setValue(stats ? stats->strafeRatio : kDefaultRatio);
    orbit->setValue(stats ? stats->orbitRatio : kDefaultOrbitRatio);
    friendlyFire->setChecked(core && core->answerToFriendlyFire);
    throwEvents->setChecked(core && core->throwEvents);
    fillCombos(core ? core->meshName : std::string(), core ? core->vehicleDefName : std::string());
    nameBox->setFocus();
}

// Rebuilds both lists on each load, clearing them first so that entries don't pile up. An empty
// mesh name takes the first model, if there is one.
void CCoreUnitDlg::fillCombos(const std::string& meshName, const std::string& vehicleName)
{
    mesh->clear();
    CEngine* engine = CEngine::instance();
    if (engine && engine->getModels())
        addSorted(mesh, engine->getModels()->getModelNames());
    // The mesh is found by its beginning, as typed; an unknown one selects none.
    mesh->setCurrentIndex(meshName.empty() ? 0 : mesh->findText(QString::fromStdString(meshName), Qt::MatchStartsWith));
    vehicle->clear();
    // The empty name means no vehicle; it sorts to the front and so becomes entry 0.
    std::vector<std::string> vehicles{std::string()};
    for (const auto& definition : army.getVehicleManager().getDefinitions())
        vehicles.push_back(definition.first);
    addSorted(vehicle, vehicles);
    // findText() gives -1 for a name that isn't listed, and max() turns that into 0, the empty
    // entry.
    vehicle->setCurrentIndex(std::max(0, vehicle->findText(QString::fromStdString(vehicleName), Qt::MatchExactly)));
}

void CCoreUnitDlg::chooseWeaponSet(int setKind)
{
    // Any kind other than LONG_DISTANCE goes to the short set's box.
    QLineEdit* box = setKind == CSelectWeaponSetDlg::LONG_DISTANCE ? longSet : shortSet;
    CSelectWeaponSetDlg dialog(setKind, box->text().toStdString(), this);
    if (dialog.exec() == QDialog::Accepted)
        box->setText(QString::fromStdString(dialog.getSet()));
}

bool CCoreUnitDlg::createCore(const std::string& templateName)
{
    load(templateName);
    // load() has put the template's name in the box; the new core needs one of its own, while the
    // other controls keep the template's values.
    nameBox->clear();
    if (!run())
        return false;
    CXMLAttributes attributes;
    attributes.setString("name", nameBox->text().toStdString());
    attributes.setString("category", category->text().toStdString());
    attributes.setString("meshName", mesh->currentText().toStdString());
    attributes.setInt("level", level->value());
    attributes.setFloat("life", float(life->value()));
    // These three have no control and aren't taken from the template either: a new core starts
    // from the constants.
    attributes.setFloat("attack", kNewAttack);
    attributes.setFloat("defense", kNewDefense);
    attributes.setFloat("long_distance_attack", kNewLongDistanceAttack);
    attributes.setString("short_weapon_set_name", shortSet->text().toStdString());
    attributes.setString("long_weapon_set_name", longSet->text().toStdString());
    attributes.setInt("initial_weapon_set", initialSet->currentIndex());
    attributes.setBool("answer_to_friendly_fire", friendlyFire->isChecked());
    attributes.setBool("throw_events", throwEvents->isChecked());
    attributes.setString("vehicle_def_name", vehicle->currentText().toStdString());
    attributes.setInt("attack_ratio", attack->value());
    attributes.setInt("defense_ratio", defense->value());
    attributes.setInt("idle_ratio", idle->value());
    attributes.setInt("strafe_ratio", strafe->value());
    attributes.setInt("orbit_ratio", orbit->value());
    army.registerCoreUnit(attributes);
    return true;
}

bool CCoreUnitDlg::editCore(const std::string& coreName)
{
    const CCoreUnit* core = army.findCoreUnit(coreName);
    if (core && core->readOnly) {
        refuse(kReadOnly);
        return false;
    }
    load(coreName);
    if (!run())
        return false;
    // Searched by the loaded name, as the box may hold a new one. The edit comes before the
    // rebinding, so that the units are bound to a core that already has its new values.
    if (CCoreUnit* edited = army.findCoreUnit(loadedName)) {
        applyEdit(*edited);
        army.rebindUnitsToCore(edited);
    }
    return true;
}

void CCoreUnitDlg::applyEdit(CCoreUnit& core)
{
    core.name = nameBox->text().toStdString();
    core.category = category->text().toStdString();
    core.meshName = mesh->currentText().toStdString();
    // Starting from a copy of the present stats keeps the values that have no control here;
    // setStats() then replaces the whole set at once.
    CUnitStats stats = core.getDefaultStats();
    stats.level = level->value();
    stats.life = float(life->value());
    stats.attackRatio = attack->value();
    stats.strafeRatio = strafe->value();
    stats.idleRatio = idle->value();
    stats.defenseRatio = defense->value();
    stats.orbitRatio = orbit->value();
    stats.shortWeaponSet = shortSet->text().toStdString();
    stats.longWeaponSet = longSet->text().toStdString();
    stats.currentWeaponSet = initialSet->currentIndex();
    core.setStats(stats, gameProps());
    core.answerToFriendlyFire = friendlyFire->isChecked();
    core.throwEvents = throwEvents->isChecked();
    core.vehicleDefName = vehicle->currentText().toStdString();
}

void CCoreUnitDlg::accept()
{
    // The chain stops at the first check that fails, and the dialog stays open. Defense and orbit
    // must lie within 0 to 100; attack, idle and strafe use checkRange()'s default limits.
    if (!checkLength(nameBox, kMaxName) || !checkLength(category, kMaxName) || !checkRange(level, 0, kMaxLevel) ||
        !checkRange(attack) || !checkRange(defense, 0, kMaxPercent) || !checkRange(idle) || !checkRange(strafe) ||
        !checkRange(orbit, 0, kMaxPercent) || !checkName(nameBox->text().toStdString()))
        return;
    // The index is -1 when no listed model matched the core's mesh name, or when there are no
    // models to list.
    if (mesh->currentIndex() < 0) {
        refuse(kMeshMissing);
        return;
    }
    QDialog::accept();
}
