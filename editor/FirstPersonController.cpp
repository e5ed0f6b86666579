#include "editor/FirstPersonController.h"

#include <algorithm>
#include <ostream>

#include "engine/cameras/Camera.h"
#include "engine/math/Angles.h"
#include "game/CameraWorld.h"
#include "editor/KeyState.h"

bool CFirstPersonController::update(float t, CCamera& camera)
{
    const TInputActions& input = world.getInputOrBlank();
    // A blend ends one step short of its target: the first update after it
    // flies on from the view resumed, not from the blend's last picture.
    // From then on the camera shows this controller's view, or one it was
    // given since (a camera tag).
    const TView start = resumed ? *resumed : TView{camera.getPosition(), camera.getYaw(), camera.getPitch()};
    if (!camera.isBlending())
        resumed.reset();
    float pitch = start.pitch;
    float yaw = start.yaw;
    TPoint p = start.eye;
    const float c = isKeyHeld(VK_SHIFT) ? speed * kSlowFactor : speed;

    if (input.buttons[SLOT_ZOOM_IN].down)
        p.y += t * c;
    else if (input.buttons[SLOT_ZOOM_OUT].down)
        p.y -= t * c;
    if (isKeyHeld(VK_CONTROL)) {
        p.y += t * c * input.lookY;
    } else {
        yaw -= t * c * input.lookX * kTurnFactor;
        pitch += t * c * input.lookY * kTurnFactor;
    }
    pitch = std::clamp(pitch, -kMaxPitch, kMaxPitch);
    p = p + angle2vector(yaw) * (input.moveY * t * c);
    p = p + camera.getRight() * (input.moveX * t * c);
    const float ground = world.getTerrainHeight(p);
    if (ground + kGroundClearance > p.y)
        p.y = ground + kGroundClearance;
    camera.lookAt(p, p + angles2axis(yaw, pitch));
    if (resumed)
        *resumed = {p, yaw, pitch};
    return false;
}

void CFirstPersonController::resumeView(const TPoint& eye, const TPoint& at)
{
    TView view{eye};
    axis2angles(at - eye, view.yaw, view.pitch);
    view.pitch = std::clamp(view.pitch, -kMaxPitch, kMaxPitch);
    resumed = view;
}

void CFirstPersonController::to_lua_code(std::ostream& out) const
{
    out << "FirstPerson( )";
}
