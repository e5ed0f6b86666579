/*
 * At each think the active weapon controller decides first; then the unit strikes, goes back to
 * PURSUIT or, without a living enemy, turns IDLE and forgets it.
 */
#include "game/behaviour/FightDirector.h"

#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"

void CFightDirector::think(CUnitInstance& unit)
{
    unit.setStateChanged();
    if (CWeaponController* active = unit.getActiveWeaponController())
        active->think();
    const CSquadron* squadron = unit.getSquadron();
    // A unit without a squadron is free to pursue.
    const bool holdsPosition = squadron && !squadron->canPursue;
    if (unit.hasLivingEnemy() && (holdsPosition || unit.canAttackEnemy())) {
        unit.attackEnemy();
        watchChargingMount(unit);
    } else if (unit.hasLivingEnemy()) {
        unit.set_director(PURSUIT);
    } else {
        unit.set_director(IDLE);
        unit.setEnemy(nullptr);
    }
}
