/*
 * Steers a stunned unit to its destination; a blow stuns it for fighting, from its own position
 * without an attacker.
 */
#include "game/behaviour/BlindDirector.h"

#include "game/army/UnitInstance.h"

void CBlindDirector::think(CUnitInstance& unit)
{
    unit.steerToDestination();
}

void CBlindDirector::onAttacked(CUnitInstance& unit, CUnitInstance* attacker)
{
    const TPoint from = attacker ? attacker->get_position() : unit.get_position();
    unit.stun(CUnitInstance::STUN_FIGHTING, 0.0f, from);
}
