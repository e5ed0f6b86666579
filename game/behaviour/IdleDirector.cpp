#include "game/behaviour/IdleDirector.h"

#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"

void CIdleDirector::think(CUnitInstance& unit)
{
    unit.setStateChanged();
    // A wizard's weapon keeps deciding while its unit rests.
    CWeaponController* own = unit.getWeaponController();
    if (own && own->thinksWhenIdle())
        own->think();
    unit.refreshDestination();
    unit.steerToDestination();
    if (CUnitInstance* enemy = findEnemy(unit, true))
        engage(unit, *enemy);
}

void CIdleDirector::engage(CUnitInstance& unit, CUnitInstance& enemy)
{
    switch (unit.canEngage(enemy)) {
    case CUnitInstance::MAY_ATTACK:
        // The observers waiting for the place take it first; a wizard takes
        // no place (it may attack however crowded the enemy), so none waits
        // for it and it does not wait for them.
        if (enemy.getObserversCount() != 0 && !unit.is_wizard())
            return;
        unit.set_director(PURSUIT);
        unit.setEnemy(&enemy);
        return;
    case CUnitInstance::MAY_OBSERVE:
        unit.set_director(OBSERVER);
        unit.setEnemy(&enemy);
        unit.setObserver(true);
        return;
    default:
        return;
    }
}

void CIdleDirector::detach(CUnitInstance& unit)
{
    endIdle(unit);
}

void CIdleDirector::onAttacked(CUnitInstance& unit, CUnitInstance* attacker)
{
    pursueAttacker(unit, attacker);
}
