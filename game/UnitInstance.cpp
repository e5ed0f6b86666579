#include "game/UnitInstance.h"

#include "engine/support/Log.h"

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
