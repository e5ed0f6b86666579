#include "game/army/UnitInstance.h"

#include "game/army/VehicleInstance.h"
#include "game/army/VehicleManager.h"
#include "game/behaviour/UnitDirector.h"
#include "game/behaviour/WeaponController.h"
#include "models/skinned/Behaviour.h"
#include "models/skinned/ModelInstance.h"

CUnitInstance* CUnitInstance::get_vehicle() const
{
    return vehicleLink ? vehicleLink->vehicle : nullptr;
}

void CUnitInstance::setRidingVehicle(CVehicleInstance* vehicle)
{
    if (model) {
        model->clearCycles();
        model->clearActions();
    }
    // The cycles are gone: the idle pose is played again even when the
    // table keeps its entry.
    currentBehaviour = nullptr;
    if (director)
        director->onVehicleLinkChanged(vehicle ? vehicleLink : nullptr);
    selectBehavioursTable();
    change_to_behaviour(CBehaviour::ON_DESTINATION);
    if (vehicle) {
        rotationSpeed = 0.0f;
        translationSpeed = 0.0f;
        // Whatever weapon the seat gives takes the place of the unit's own.
        if (weaponController)
            weaponController->reset();
        const TLinkDefinition* seat = vehicleLink ? vehicleLink->definition : nullptr;
        const bool keepsOwnWeapon = is_wizard() && !vehicle->isLightVehicle();
        if (seat && !seat->weaponSet.empty() && !keepsOwnWeapon)
            request_change_weapon(seat->weaponSet);
        equipRiddenVehicle(*vehicle);
    }
    if (CWeaponController* active = getActiveWeaponController())
        active->setEnemy(enemy);
    stateChanged = true;
    remainingTimeToThink = 0.0f;
}
