/*
 * Waits for as long as the unit exists and hands it to the current army manager when the action
 * ends.
 */
#include "game/timed/TimedSetInValhalla.h"

#include <ostream>

#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"

CTimedSetInValhalla::CTimedSetInValhalla(CUnitInstance* unit) : CTimedAction(SPACE_WORLD), watched(unit) {}

// Nothing is left to move once the unit is destroyed.
bool CTimedSetInValhalla::update(float)
{
    return !unit();
}

void CTimedSetInValhalla::onEnd()
{
    CArmyManager* armies = CArmyManager::current();
    // Death is tested now and not when the action is made, so a unit that no longer counts as dead
    // is not moved.
    if (unit() && armies && unit()->has_died())
        armies->moveToValhalla(unit());
}

bool CTimedSetInValhalla::matches(int code, int value)
{
    return unit() && code == REMOVE_UNIT_LEFT_GAME && value == unit()->get_net_id();
}

bool CTimedSetInValhalla::writeLua(std::ostream& out) const
{
    if (!unit())
        return false;
    out << "new_timed_set_in_valhalla( get_unit_by_id( " << unit()->get_net_id() << " )  )";
    return true;
}
