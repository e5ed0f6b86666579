/*
 * Makes the active weapon attack blindly at each think until five seconds have passed, then
 * returns the unit to standing blind.
 */
#include "game/behaviour/BlindFightDirector.h"

#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"

void CBlindFightDirector::think(CUnitInstance& unit)
{
    if (unit.getTimeUnderDirector() >= kFightTime) {
        unit.standBlindAgain();
        return;
    }
    if (CWeaponController* active = unit.getActiveWeaponController())
        active->blindAttack();
}
