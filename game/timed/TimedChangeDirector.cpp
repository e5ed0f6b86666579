#include "game/timed/TimedChangeDirector.h"

#include <ostream>

#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "net/NetSession.h"

CTimedChangeDirector::CTimedChangeDirector(CUnitInstance* unit, int directorKind)
    : CTimedAction(SPACE_WORLD), watched(unit), directorKind(directorKind)
{
    if (unit)
        watch(unit);
}

// Nothing is left to change once the unit is destroyed.
bool CTimedChangeDirector::update(float)
{
    return !unit();
}

void CTimedChangeDirector::onEnd()
{
    if (!unit() || unitDestroyed)
        return;
    CGame* game = CGame::instance();
    if (CNetSession* session = game ? game->getSession() : nullptr)
        session->installDirector(unit(), directorKind);
}

bool CTimedChangeDirector::matches(int code, int value)
{
    return unit() && !unitDestroyed && (code == REMOVE_UNIT_LEFT_GAME || code == REMOVE_UNIT_KILLED) &&
           value == unit()->get_net_id();
}

void CTimedChangeDirector::onWatchedDestroyed(const void*)
{
    unitDestroyed = true;
}

bool CTimedChangeDirector::writeLua(std::ostream& out) const
{
    // A unit gone cannot be named on load, and the end would do nothing.
    if (!unit() || unitDestroyed)
        return false;
    out << "new_timed_change_director(" << unit()->to_net_code() << ", " << directorKind << ")";
    return true;
}
