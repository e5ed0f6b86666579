#include "game/behaviour/BlindFightDirector.h"

#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"

void CBlindFightDirector::think(CUnitInstance& unit)
{
    if (unit.getTimeUnderDirector() >= kFightTime) {
        unit.stun(CUnitInstance::STUN_IN_PLACE, 0.0f, TPoint());
        return;
    }
    if (CWeaponController* active = unit.getActiveWeaponController())
        active->blindAttack();
}
