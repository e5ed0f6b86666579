/*
 * Derives a unit's world matrix, script expression and visibility from its yaw, position, id and
 * size.
 */
#include "game/UnitInstance.h"

#include <algorithm>

#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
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

bool CUnitInstance::isDrawnIn(const TRenderContext& context) const
{
    // Without a camera the unit counts as visible; radius 1 and height 2 test a sphere of 2.
    return !context.camera || context.camera->isSphereVisible(get_position(), std::max(get_radius(), get_height()));
}
