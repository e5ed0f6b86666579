#pragma once
#include "engine/cameras/CameraController.h"
#include "engine/math/Point.h"

class CCameraWorld;

// A camera that looks along a fixed direction (straight down for the top
// view) and turns about the vertical axis: the top of the screen points along
// its yaw. Forward and strafe slide along the yaw and the camera's right,
// rise moves along the view direction and descend against it; the mouse turns
// the yaw (with Ctrl held it moves along the view instead). Shift slows
// everything to a fifth. The eye stays 2 units above the terrain. It never
// finishes.
class COrtho3DController : public CCameraController {
public:
    static constexpr float kSlowFactor = 0.2f;
    static constexpr float kTurnFactor = 0.002f;
    static constexpr float kGroundClearance = 2.0f;

    // `world` gives the input and the terrain and must outlive the controller.
    COrtho3DController(const CCameraWorld& world, const TPoint& viewDirection, float speed)
        : world(world), speed(speed), viewDirection(viewDirection)
    {
    }

    bool update(float elapsedSeconds, CCamera& camera) override;
    void to_lua_code(std::ostream& out) const override;

    float getYaw() const { return yaw; }

private:
    const CCameraWorld& world;
    float speed;
    float yaw = 0.0f;
    TPoint viewDirection;
};
