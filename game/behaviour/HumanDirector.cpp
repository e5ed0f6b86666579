/*
 * Binds a player's input and combo state to one unit. attach() stores the unit before anything
 * else, because the combo lookup and the choice of the controlled object both rest on it. Later
 * changes of seat, weapon or controlled object each look the combos up again.
 */
#include "game/behaviour/HumanDirector.h"

#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/army/VehicleInstance.h"
#include "game/behaviour/WeaponController.h"
#include "game/combat/ComboManager.h"

void CHumanDirector::resetCombos()
{
    const CGame* game = CGame::instance();
    const CComboManager* manager = game ? game->getComboManager() : nullptr;
    if (manager && unit)
        manager->attachPlayer(combos, *unit);
    else
        combos.reset();
}

void CHumanDirector::attach(CUnitInstance& attached)
{
    unit = &attached;
    if (CWeaponController* weapon = attached.getWeaponController())
        weapon->reset();
    CVehicleLink* link = attached.getVehicleLink();
    // Only a pilot steers the vehicle; anyone else seated in it still controls the unit itself.
    controlled = link && link->isPilotLink() ? link->vehicle : &attached;
    resetCombos();
    // Seating the unit again tells this director of the seat.
    if (link && link->vehicle)
        attached.setRidingVehicle(link->vehicle);
}

void CHumanDirector::detach(CUnitInstance& detached)
{
    // The player's aim button no longer holds a shot of the unit's.
    if (CWeaponController* weapon = controlled ? controlled->getWeaponController() : nullptr)
        weapon->setHasTargetPoint(false);
    if (CWeaponController* weapon = detached.getWeaponController())
        weapon->reset();
}

void CHumanDirector::onVehicleLinkChanged(CVehicleLink* link)
{
    controlled = link && link->isPilotLink() ? link->vehicle : unit;
    resetCombos();
}

void CHumanDirector::onWeaponChanged(CUnitInstance&)
{
    resetCombos();
}

void CHumanDirector::setControlledObject(CUnitInstance* object)
{
    controlled = object;
    resetCombos();
}

void CHumanDirector::setInputState(const TInputActions& state)
{
    // The comparison must precede the store; unchanged input leaves the think pause alone.
    if (unit && state != input)
        unit->setRemainingTimeToThink(0.0f);
    input = state;
}
