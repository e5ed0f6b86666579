#include "game/behaviour/UnitDirector.h"

#include "game/army/UnitInstance.h"

void CUnitDirector::takeUnit(CUnitInstance&) {}

void CUnitDirector::dropUnit(CUnitInstance&) {}

void CUnitDirector::onNewAttacker(CUnitInstance& unit, CUnitInstance* attacker)
{
    if (attacker && !attacker->has_died())
        unit.setEnemy(attacker);
}

void CUnitDirector::onVehicleLink(CVehicleLink*) {}

void CUnitDirector::onWeaponChanged() {}

void CUnitDirector::setAlertLevel(int) {}
