/*
 * Reports itself finished at its first update and does its work in onEnd, which clears the
 * squadron's enemy.
 */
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
    CSquadron* clearing = squadron.get();
    CSquadron* dropped = enemy.get();
    // The stored enemy must still be the current one, or a newer target would be lost. Both
    // pointers are tested before use, as either squadron may be gone.
    if (clearing && dropped && clearing->getEnemySquadron() == dropped && !clearing->anyUnitHasEnemy())
        clearing->setEnemySquadron(nullptr);
}

bool CTimedSquadronClearEnemy::writeLua(std::ostream& out) const
{
    // Such an action changes nothing when it ends: not worth saving.
    if (!squadron.get() || !enemy.get())
        return false;
    out << "new_timed_squadron_clear_enemy( " << squadron.get()->to_net_code() << ", " << enemy.get()->to_net_code()
        << ")";
    return true;
}
