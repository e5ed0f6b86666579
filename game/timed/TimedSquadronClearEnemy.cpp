#include "game/timed/TimedSquadronClearEnemy.h"

#include <ostream>

#include "game/army/Squadron.h"

CTimedSquadronClearEnemy::CTimedSquadronClearEnemy(CSquadron* squadron, CSquadron* enemy)
    : CTimedAction(SPACE_WORLD), squadron(squadron), enemy(enemy)
{
}

bool CTimedSquadronClearEnemy::update(float)
{
    return true;
}

void CTimedSquadronClearEnemy::onEnd()
{
    if (squadron && enemy && squadron->getEnemySquadron() == enemy && !squadron->anyUnitHasEnemy())
        squadron->setEnemySquadron(nullptr);
}

bool CTimedSquadronClearEnemy::writeLua(std::ostream& out) const
{
    // Such an action changes nothing when it ends: not worth saving.
    if (!squadron || !enemy)
        return false;
    out << "new_timed_squadron_clear_enemy( " << squadron->to_net_code() << ", " << enemy->to_net_code() << ")";
    return true;
}
