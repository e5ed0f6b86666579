#include "game/behaviour/UnitDirector.h"

#include "game/army/UnitInstance.h"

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
