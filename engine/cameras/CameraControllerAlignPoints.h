#pragma once
#include "engine/cameras/CameraController.h"
#include "engine/math/Point.h"

class CCameraTarget;

// Turns the camera around a unit until a given point lies straight ahead,
// beyond the unit, then finishes so the controller below takes over from the
// aligned view. On its first update it measures the camera (how far the eye
// stands from its target, how high the target lies above the unit and above
// the eye) and keeps those while it turns at the given speed, or at once when
// the speed is 0. The unit is not owned; without one the camera is left alone
// and the controller never finishes.
class CCameraControllerAlignPoints : public CCameraController {
public:
    CCameraControllerAlignPoints(const CCameraTarget* unit, const TPoint& point, float degreesPerSecond);

    bool update(float elapsedSeconds, CCamera& camera) override;
    void to_lua_code(std::ostream& out) const override;

private:
    void measure(const CCamera& camera);

    const CCameraTarget* unit;
    TPoint point;
    bool started = false;
    float turnSpeed; // radians per second
    float targetYaw = 0.0f;
    float heightOffset = 0.0f;
    float radius = 0.0f;
    float targetRise = 0.0f;
};
