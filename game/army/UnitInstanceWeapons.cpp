// What a unit holds and fights with: its props in three hand slots, its
// weapon kind and two weapon sets, and the chain of weapon controllers whose
// kind follows the weapon kind.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Angles.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/CoreUnit.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/BowVehicleController.h"
#include "game/items/ItemManager.h"
#include "game/behaviour/LightVehicleController.h"
#include "game/behaviour/SwordController.h"
#include "game/behaviour/UnarmedController.h"
#include "game/behaviour/UnitDirector.h"
#include "game/behaviour/WizardBehaviour.h"
#include "models/skinned/CoreModel.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

// The kind byte of the message that tells clients which prop a unit took.
constexpr uint8_t kWeaponChangeMessage = 17;
// Game seconds a controller the unit just took waits before its first decision.
constexpr float kFirstWeaponDecisionDelay = 10.0f;

// Null while there is no game; findProp turns that into no prop.
const CPropManager* propDefinitions()
{
    return game() ? game()->getPropManager() : nullptr;
}

const CProp* findProp(const std::string& name)
{
    const CPropManager* props = propDefinitions();
    return name.empty() || !props ? nullptr : props->findProp(name);
}

// Bows and projectiles make up the long set; every other kind, shields included, counts as short.
bool belongsToLongSet(const CProp& prop)
{
    return prop.kind == CProp::LONG_DISTANCE || prop.kind == CProp::PROJECTILE;
}

// Turns away NO_WEAPON_SET as well as numbers that are no set at all.
bool isWeaponSet(int set)
{
    return set == CCoreUnit::SHORT_WEAPON_SET || set == CCoreUnit::LONG_WEAPON_SET;
}

} // namespace

// ---------------------------------------------------------------------------
// Taking props

TWeaponPlan CUnitInstance::planWeaponChange(const CProp* prop) const
{
    // The leading :: is needed: inside the class the plain name finds this member first and hides
    // the free function of the same name.
    return ::planWeaponChange(prop, stats, core);
}

bool CUnitInstance::can_request_change_weapon(const std::string& propName) const
{
    const CProp* prop = findProp(propName);
    return prop && canTakeProp(*prop, stats, core, is_wizard(), attacking);
}

// True means the prop was dealt with, not that a hand holds it: energy is used up at once, a
// trigger changes nothing here, and other kinds go through takeIntoSlots.
bool CUnitInstance::request_change_weapon(const std::string& propName)
{
    if (propName.empty())
        return false;
    const CProp* prop = findProp(propName);
    if (!prop) {
        logWarning("Weapon %s not declared", propName.c_str());
        return false;
    }
    if (prop->kind == CProp::ENERGY) {
        takeEnergy(*prop);
        return true;
    }
    if (prop->kind == CProp::TRIGGER)
        return true;
    if (!takeIntoSlots(*prop))
        return false;
    if (model) {
        // Comes after the slots are filled, because bindJoints sets the joint of occupied slots
        // only.
        stats.bindJoints(model->getCoreModel());
        selectBehavioursTable();
        if (director)
            director->onWeaponChanged(*this);
        // Clients neither announce the change nor restart the behaviour. The current behaviour is
        // asked for again by its own id, after selectBehavioursTable has run for the new weapon.
        if (!isNetworkClient()) {
            sendWeaponChange(prop->name);
            if (currentBehaviour)
                change_to_behaviour(currentBehaviour->behaviourId);
        }
    }
    return true;
}

void CUnitInstance::takeEnergy(const CProp& prop)
{
    stats.life += prop.bonus.life;
    stats.mana += prop.bonus.mana;
    // The bonus is added first and the sum cut to the core unit's defaults: life 90 plus 30 with a
    // default of 100 ends at 100. A unit without a core keeps the whole sum.
    if (core)
        stats.capLifeAndMana(core->getDefaultStats());
    if (!isNetworkClient())
        sendLifeAndMana();
}

bool CUnitInstance::takeIntoSlots(const CProp& prop)
{
    // Asked before anything changes, so a prop the unit can't take leaves its set and hands as
    // they were.
    if (!planWeaponChange(&prop).takesProp())
        return false;
    const int set = belongsToLongSet(prop) ? CCoreUnit::LONG_WEAPON_SET : CCoreUnit::SHORT_WEAPON_SET;
    // This may come back into this method through equip_weapons, once for each prop listed in the
    // set.
    equip_weapon_set(set);
    // equip_weapon_set goes back to the previous set when the wanted one is empty, so the set is
    // fixed here. A unit with set 0 and an empty long set that takes a bow ends on 1, and the bow
    // is listed in the long string.
    stats.currentWeaponSet = set;
    // Taking up the set changed the hands: the prop goes where they now let it.
    const TWeaponPlan plan = planWeaponChange(&prop);
    // Read only now, since taking up the set may already have changed the kind and pushed a
    // controller for it.
    const int currentKind = stats.weaponKind;
    const bool taken = plan.takesProp();
    if (taken) {
        const int newKind = takeIntoHands(plan, prop, stats, propDefinitions());
        if (newKind != currentKind)
            changeController(newKind, plan.controller);
    }
    // Done even when the prop was refused by the second plan, because the set taken up on the way
    // may have changed the weight.
    renewWeightOnEnemy();
    return taken;
}

// A wizard gets the spell controller whatever the plan names. When there is no controller for the
// kind the chain stays as it is, but the new weapon kind is still recorded.
void CUnitInstance::changeController(int newKind, int controllerKind)
{
    if (is_wizard())
        controllerKind = TWeaponPlan::SPELL_CASTING;
    if (std::unique_ptr<CWeaponController> controller = makeWeaponController(controllerKind))
        pushWeaponController(std::move(controller));
    stats.weaponKind = newKind;
}

std::unique_ptr<CWeaponController> CUnitInstance::makeWeaponController(int controllerKind)
{
    switch (controllerKind) {
    case TWeaponPlan::CLOSE_COMBAT:
        return std::make_unique<CSwordController>();
    case TWeaponPlan::RANGED:
        if (is_heavy_vehicle())
            return std::make_unique<CBowVehicleController>();
        return std::make_unique<CBowController>();
    case TWeaponPlan::SPELL_CASTING:
        return std::make_unique<CWizardBehaviour>();
    default:
        return nullptr;
    }
}

// weightOnEnemy must hold exactly what this unit last added to the count, or the subtraction would
// leave a remainder behind. With a count of 5, an old weight of 2 and a new one of 3, the count
// goes to 3 and then to 6.
void CUnitInstance::renewWeightOnEnemy()
{
    if (!enemy)
        return;
    int& count = enemyCountHoldingWeight();
    count -= weightOnEnemy;
    weightOnEnemy = getAttackWeight();
    count += weightOnEnemy;
}

void CUnitInstance::sendWeaponChange(const std::string& propName)
{
    CNetSession* session = game() ? game()->getSession() : nullptr;
    if (!session)
        return;
    // The channel in use before is put back at the end, so whoever writes next finds the session
    // as it was left.
    const int previous = session->selectChannel(CNetSession::kStreamChannel);
    session->beginMessage(kWeaponChangeMessage);
    session->writeInt(id);
    session->writeString(propName);
    session->selectChannel(previous);
}

// ---------------------------------------------------------------------------
// Weapon sets

void CUnitInstance::equip_weapons(const std::string& propNames)
{
    // Props are taken in the order listed, and one that is refused does not stop the rest.
    for (const std::string& name : splitPropNames(propNames))
        request_change_weapon(name);
}

void CUnitInstance::equip_weapon_set(int set)
{
    if (!isWeaponSet(set) || set == stats.currentWeaponSet)
        return;
    const int previous = stats.currentWeaponSet;
    // Set before the props are taken, for two reasons: equipInSlot lists the hands into the
    // current set, and the nested call made by takeIntoSlots for a prop of this set then returns
    // at once instead of starting over.
    stats.currentWeaponSet = set;
    // Taking the props lists the hands into the set again: take a copy.
    const std::string names = stats.getWeaponSet(set);
    if (names.empty()) {
        // An empty set is not taken up if the unit had one before: from 0 to an empty 1 it stays
        // on 0. From none it keeps the new number, with nothing in its hands from it.
        if (previous != CCoreUnit::NO_WEAPON_SET)
            stats.currentWeaponSet = previous;
        return;
    }
    equip_weapons(names);
}

void CUnitInstance::toggle_weapon_set()
{
    // From the short set to the long one; from the long one or none back.
    equip_weapon_set(stats.currentWeaponSet == CCoreUnit::SHORT_WEAPON_SET ? CCoreUnit::LONG_WEAPON_SET
                                                                         : CCoreUnit::SHORT_WEAPON_SET);
}

// Drops the whole chain and starts again from an unarmed controller; the props of the initial set
// then push their own. equip_weapon_set does nothing if that set is already the current one.
void CUnitInstance::resetWeaponController()
{
    replaceWeaponController(std::make_unique<CUnarmedController>(), true);
    if (core)
        equip_weapon_set(core->getInitialWeaponSet());
}

// Not a pure query: if the prop belongs to the other set, the unit takes that set up and stays
// with it, because the answer depends on what the hands hold then.
std::vector<std::string> CUnitInstance::get_weapons_substituted_by_weapon(const std::string& propName)
{
    std::vector<std::string> names;
    const CProp* prop = findProp(propName);
    if (isNetworkClient() || !isOnFoot() || !prop || prop->kind == CProp::ENERGY || prop->kind == CProp::TRIGGER)
        return names;
    const int set = belongsToLongSet(*prop) ? CCoreUnit::LONG_WEAPON_SET : CCoreUnit::SHORT_WEAPON_SET;
    if (stats.currentWeaponSet != set) {
        toggle_weapon_set();
        // The toggle can miss the wanted set: an empty one is given up again, and from none it
        // goes to the short set even for a long prop. The answer is then an empty list.
        if (stats.currentWeaponSet != set)
            return names;
    }
    const TWeaponPlan plan = planWeaponChange(prop);
    if (!plan.takesProp())
        return names;
    // Twins put away only what holds their place.
    const bool twins = stats.weaponKind == CUnitStats::TWINS_ON_HANDS;
    // The prop's own slot counts, and so do the slots the plan empties unless the unit holds
    // twins. With plan.slot 0 and a plan.empty entry of 1, slots 0 and 1 are looked at, but only
    // slot 0 for twins. Projectiles are never named.
    for (int slot = 0; slot < CUnitStats::kSlots; ++slot) {
        const bool putAway =
            slot == plan.slot || (!twins && (slot == plan.empty[0] || slot == plan.empty[1]));
        const CProp* held = stats.getHeldProp(slot);
        if (putAway && held && held->kind != CProp::PROJECTILE)
            names.push_back(held->name);
    }
    return names;
}

// ---------------------------------------------------------------------------
// Dropping weapons

void CUnitInstance::dropWeapons()
{
    if (CItemManager* items = game() ? game()->getItemManager() : nullptr)
        dropWeapons(*items);
}

// A player's unit drops what its hands hold; another unit drops what its core unit lists for the
// current set, whatever it holds. The names are gathered before remove_weapons empties the slots.
void CUnitInstance::dropWeapons(CItemManager& items)
{
    if (isNetworkClient())
        return;
    std::vector<std::string> names;
    if (game() && game()->isPlayerUnit(this)) {
        for (int slot = 0; slot < CUnitStats::kSlots; ++slot)
            if (const CProp* held = stats.getHeldProp(slot))
                names.push_back(held->name);
    } else if (core && isWeaponSet(stats.currentWeaponSet)) {
        names = core->getWeaponSetNames(stats.currentWeaponSet);
    }
    // A row across the unit's right-hand side, starting one step to its left.
    const TPoint step = right_of(angle2vector(get_yaw()));
    // With the unit at P and a step of S, three names land at P - S, P and P + S.
    TPoint place = get_position() - step;
    for (const std::string& name : names) {
        items.createItem(place, name);
        place = place + step;
    }
    remove_weapons();
}

void CUnitInstance::remove_weapons()
{
    stats.unequipAll(propDefinitions());
    renewWeightOnEnemy();
}

// ---------------------------------------------------------------------------
// The controller chain

CWeaponController* CUnitInstance::getActiveWeaponController()
{
    if (isDriving())
        if (CUnitInstance* vehicle = get_vehicle())
            return vehicle->getWeaponController();
    return getWeaponController();
}

void CUnitInstance::equipRiddenVehicle(CUnitInstance& vehicle)
{
    const CWeaponController* own = vehicle.getWeaponController();
    // Only the unarmed controller gives way, so a light vehicle that already has another keeps it.
    // Wrapping the name in a std::string makes this compare text, not pointers.
    if (vehicle.isLightVehicle() && own && std::string(own->getTypeName()) == CUnarmedController::kTypeName)
        vehicle.replaceWeaponController(std::make_unique<CLightVehicleController>(), true);
}

void CUnitInstance::runWeaponController()
{
    CWeaponController* active = getActiveWeaponController();
    // A driver without an enemy leaves the vehicle's controller idle, while on foot the controller
    // thinks even with no enemy.
    if (!active || (isDriving() && !active->getEnemy()))
        return;
    active->think();
}

void CUnitInstance::pushWeaponController(std::unique_ptr<CWeaponController> controller)
{
    // A head with its reset flag set is thrown away with everything under it; one without stays
    // below the new head.
    const bool replace = !weaponController || weaponController->getResetFlag();
    replaceWeaponController(std::move(controller), replace);
}

// The unit owns the head, and each controller owns its parent. Pushing a bow controller onto sword
// over unarmed gives bow, sword, unarmed; with replace only the bow remains, and the old chain
// dies when this method returns.
void CUnitInstance::replaceWeaponController(std::unique_ptr<CWeaponController> controller, bool replace)
{
    if (!controller)
        return;
    std::unique_ptr<CWeaponController> old = std::move(weaponController);
    if (old && !replace) {
        // The old head goes under whatever the new one already stands on.
        CWeaponController* bottom = controller.get();
        while (bottom->getParent())
            bottom = bottom->getParent();
        bottom->setParent(std::move(old));
    }
    weaponController = std::move(controller);
    weaponController->setUnit(this);
    weaponController->setEnemy(enemy);
    weaponController->setThinkDelay(kFirstWeaponDecisionDelay);
}

void CUnitInstance::popWeaponControllersToBase()
{
    // Takes heads off until one without a parent is left. The parent is moved out first, so
    // destroying the old head does not take it along. It is then given the unit's present enemy,
    // as it may still hold one from before it was covered.
    while (weaponController && weaponController->getParent()) {
        std::unique_ptr<CWeaponController> parent = weaponController->takeParent();
        weaponController = std::move(parent);
        weaponController->setUnit(this);
        weaponController->setEnemy(enemy);
    }
}

// ---------------------------------------------------------------------------
// The frame

void CUnitInstance::updateWeaponAttack(float dt)
{
    if (attacking && weaponController && !isNetworkClient())
        weaponController->updateAttack(dt);
}

void CUnitInstance::updateWeaponTrail()
{
    // Worked out afresh at each call, so the trail goes off by itself when the attack ends or the
    // action leaves its range.
    stats.weaponTrailOn = attacking && model && model->isActionInRange();
}
