#include "game/UnitInstance.h"

#include "engine/support/Log.h"
#include "game/ArmyManager.h"

std::string CUnitInstance::to_net_code() const
{
    return "get_unit_by_id(" + intToString(id) + ")";
}

void CUnitInstance::setLifeAndMana(float newLife, float newMana)
{
    life = newLife;
    mana = newMana;
}

void CUnitInstance::receiveHit(int damage, CUnitInstance*, const THitRecord&)
{
    life = life > float(damage) ? life - float(damage) : 0.0f;
}

void CUnitInstance::removeFromGame()
{
    setVisible(false);
    enemy = nullptr;
}

bool CUnitInstance::is_in_valhalla() const
{
    const CArmyManager* army = CArmyManager::current();
    return army && army->isInValhalla(this);
}
