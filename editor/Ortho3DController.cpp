/*
 * Steers a camera whose viewing direction stays fixed: update turns input into zoom along that
 * direction, movement along the yaw heading and sideways, then holds the result above the terrain
 * before handing it to the camera.
 */
#include "editor/Ortho3DController.h"

#include <ostream>

#include "engine/cameras/Camera.h"
#include "engine/math/Angles.h"
#include "game/CameraWorld.h"
#include "editor/KeyState.h"

bool COrtho3DController::update(float t, CCamera& camera)
{
    const TInputActions& input = world.getInputOrBlank();
    const TPoint f = angle2vector(yaw);
    TPoint p = camera.getPosition();
    const float c = t * (isKeyHeld(VK_SHIFT) ? speed * kSlowFactor : speed);

    if (input.buttons[SLOT_ZOOM_IN].down)
        p = p + viewDirection * c;
    else if (input.buttons[SLOT_ZOOM_OUT].down)
        p = p - viewDirection * c;
    // With Ctrl held, lookY zooms and yaw stays put. The heading f was computed beforehand, so a
    // turn shows only in the next update.
    if (isKeyHeld(VK_CONTROL))
        p = p - viewDirection * (input.lookY * c);
    else
        yaw -= input.lookX * c * kTurnFactor;
    p = p + f * (input.moveY * c);
    p = p + camera.getRight() * (input.moveX * c);
    const float ground = world.getTerrainHeight(p);
    if (ground + kGroundClearance > p.y)
        p.y = ground + kGroundClearance;
    camera.setPosition(p);
    camera.setVectors(viewDirection, TPoint(), f);
    return false;
}

void COrtho3DController::to_lua_code(std::ostream& out) const
{
    out << "COrtho3DController( " << viewDirection << ", " << yaw << " )";
}
