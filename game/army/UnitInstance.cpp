#include "game/army/UnitInstance.h"

#include <algorithm>

#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/support/Log.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"

TMatrix CUnitInstance::getWorldMatrix() const
{
    TMatrix rotation;
    rotation.setRotationY(get_yaw());
    TMatrix translation;
    translation.setTranslation(get_position());
    return rotation * translation;
}

std::string CUnitInstance::to_net_code() const
{
    return "get_unit_by_id(" + intToString(id) + ")";
}

bool CUnitInstance::isDrawnIn(const TRenderContext& context) const
{
    return !context.camera || context.camera->isSphereVisible(get_position(), std::max(get_radius(), get_height()));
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

int CUnitInstance::getSquadronSide() const
{
    const CSquadron* squadron = getSquadron();
    return squadron ? squadron->side : side;
}

bool CUnitInstance::is_my_enemy(const CUnitInstance& other) const
{
    return !neutral && !other.neutral && getSquadronSide() != other.getSquadronSide();
}

bool CUnitInstance::is_my_friend(const CUnitInstance& other) const
{
    return !neutral && !other.neutral && !is_my_enemy(other);
}
