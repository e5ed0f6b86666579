#include "game/behaviour/WeaponController.h"

#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/level/MissionManager.h"

namespace {

float gameTime()
{
    const CGame* game = CGame::instance();
    const CMissionManager* missions = game ? game->getMissionManager() : nullptr;
    return missions ? missions->getGameTime() : 0.0f;
}

} // namespace

void CWeaponController::save(CXMLAttributes& attributes) const
{
    attributes.setString("type", getTypeName());
    if (enemy)
        attributes.setInt("enemy", enemy->get_net_id());
    if (parent)
        attributes.setString("parent", parent->getTypeName());
}

void CWeaponController::setThinkDelay(float seconds)
{
    nextThinkTime = gameTime() + seconds;
}

bool CWeaponController::isThinkTime() const
{
    return gameTime() >= nextThinkTime;
}

void CWeaponController::aimAt(CUnitInstance* target, const TPoint& point)
{
    targetObject = target;
    targetPoint = point;
}
