#include "engine/cameras/CameraControllerFree.h"

#include "engine/cameras/Camera.h"
#include "engine/math/Matrix.h"
#include "engine/cameras/CameraLimits.h"
#include "game/CameraWorld.h"

#include <algorithm>
#include <ostream>

namespace {

// How high above the ground the eye stays at least.
constexpr float kGroundClearance = 1.0f;

} // namespace

bool CCameraControllerFree::update(float elapsedSeconds, CCamera& camera)
{
    const TInputActions& input = world.getInputOrBlank();
    const float step = cameraLimits().minDistance * elapsedSeconds;
    TPoint eye = camera.getPosition();
    TPoint front = camera.getFront();

    if (input.lookX != 0.0f)
        front.rotateY(elapsedSeconds * input.lookX);
    if (input.lookY != 0.0f) {
        TMatrix turn;
        turn.setRotationAxis(camera.getRight(), elapsedSeconds * input.lookY);
        front.transform(turn);
    }
    // Only the sign of the forward axis counts: analogue and digital input fly
    // at the same speed.
    if (input.moveY > 0.0f)
        eye = eye + front * step;
    else if (input.moveY < 0.0f)
        eye = eye - front * step;
    if (input.moveX != 0.0f)
        eye = eye + camera.getRight() * (input.moveX * step);
    if (input.buttons[SLOT_ZOOM_IN].down)
        eye.y -= step;
    if (input.buttons[SLOT_ZOOM_OUT].down)
        eye.y += step;

    eye.y = std::max(eye.y, world.getGroundHeight(eye) + kGroundClearance);
    camera.lookAt(eye, eye + front);
    return false;
}

void CCameraControllerFree::to_lua_code(std::ostream& out) const
{
    out << "new_camera_controller_free( )";
}
