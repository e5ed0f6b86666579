/*
 * Holds the default reactions of a director and the steps that several directors share. The hooks
 * do nothing here except onAttacked, which takes a living attacker as the enemy. The helpers keep
 * no state of their own: they change the unit, its vehicle or its weapon controller.
 */
#include "game/behaviour/UnitDirector.h"

#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"

void CUnitDirector::attach(CUnitInstance&) {}

void CUnitDirector::detach(CUnitInstance&) {}

void CUnitDirector::onAttacked(CUnitInstance& unit, CUnitInstance* attacker)
{
    if (attacker && !attacker->has_died())
        unit.setEnemy(attacker);
}

void CUnitDirector::onVehicleLinkChanged(CVehicleLink*) {}

void CUnitDirector::onWeaponChanged(CUnitInstance&) {}

void CUnitDirector::setAlertLevel(int32_t) {}

void CUnitDirector::pursueAttacker(CUnitInstance& unit, CUnitInstance* attacker)
{
    unit.set_director(PURSUIT);
    // The qualified call skips virtual dispatch, so an override of onAttacked can call
    // pursueAttacker without recursing.
    CUnitDirector::onAttacked(unit, attacker);
}

void CUnitDirector::walkToDestination(CUnitInstance& unit)
{
    unit.setStateChanged();
    unit.refreshDestination();
    unit.steerToDestination();
}

void CUnitDirector::steerOrDrive(CUnitInstance& unit)
{
    CUnitInstance* vehicle = unit.get_vehicle();
    // A passenger is not the rider, so he steers himself and leaves the vehicle's destination
    // alone.
    if (!vehicle || vehicle->get_rider() != &unit) {
        unit.steerToDestination();
        return;
    }
    vehicle->setDestination(unit.getDestination());
    // Zero makes the vehicle think at once and take up the new destination.
    vehicle->setRemainingTimeToThink(0.0f);
    if (unit.getRemainingTimeToThink() <= 0.0f)
        unit.setRemainingTimeToThink(kPilotThinkDelay);
}

// A galloping mount comes within reach and is gone again between two thinks
// of a unit that waits for it: the unit watches it every frame until it
// swings.
void CUnitDirector::watchChargingMount(CUnitInstance& unit)
{
    const CWeaponController* active = unit.getActiveWeaponController();
    if (active && active->awaitsCharge() && !unit.isAttacking())
        unit.setRemainingTimeToThink(0.0f);
}

void CUnitDirector::giveUpFight(CUnitInstance& unit)
{
    unit.set_director(IDLE);
    unit.setEnemy(nullptr);
    CWeaponController* own = unit.getWeaponController();
    // Pops only when a controller lies below, so the unit keeps its last one.
    if (own && own->getParent())
        own->popToParent();
}

void CUnitDirector::endIdle(CUnitInstance& unit)
{
    if (CWeaponController* active = unit.getActiveWeaponController())
        active->onIdleEnded();
}

CUnitInstance* CUnitDirector::findEnemy(CUnitInstance& unit, bool allowObserving)
{
    CGame* game = CGame::instance();
    CArmyManager* army = game ? game->getArmyManager() : nullptr;
    return army ? army->findEnemyFor(unit, allowObserving) : nullptr;
}
