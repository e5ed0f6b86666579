/*
 * Swings the eye around a unit, at the radius and heights found on the first update, until the
 * view reaches a yaw fixed at that same moment. `measure` has to run before the first `lookAt`,
 * which replaces the view it reads. Later updates read the yaw back from the camera and the
 * position from the unit, so the circle travels with a moving unit.
 */
#include "engine/cameras/CameraControllerAlignPoints.h"

#include "engine/cameras/Camera.h"
#include "engine/math/Angles.h"
#include "engine/math/FloatText.h"
#include "engine/math/SpatialElem.h"
#include "game/CameraTarget.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;
constexpr float kDegreesPerRadian = 57.295776f;
// Within 0.1 degree the camera counts as aligned.
constexpr float kAlignedWithin = 0.0017453293f;

} // namespace

CCameraControllerAlignPoints::CCameraControllerAlignPoints(const CCameraTarget* unit, const TPoint& point,
                                                           float degreesPerSecond)
    : unit(unit), point(point), turnSpeed(degreesPerSecond * kRadiansPerDegree)
{
}

bool CCameraControllerAlignPoints::update(float elapsedSeconds, CCamera& camera)
{
    if (!unit)
        return false;
    if (!started)
        measure(camera);

    const float difference = angle_difference(camera.getYaw(), targetYaw);
    float yaw = camera.getYaw();
    if (turnSpeed == 0.0f) {
        yaw += difference;
    } else {
        const float step = turnSpeed * elapsedSeconds;
        // The step is capped by what is left, so the turn can't overshoot: 90 degrees per second
        // over 0.1 s allows 9 degrees, but with 4 left it turns 4.
        yaw += difference >= 0.0f ? std::min(step, difference) : -std::min(step, -difference);
    }

    const TPoint& base = unit->getPlacement().get_position();
    const TPoint target(base.x, base.y + heightOffset, base.z);
    const TPoint eye(base.x - radius * std::sin(yaw), target.y - targetRise, base.z - radius * std::cos(yaw));
    camera.lookAt(eye, target);
    // `difference` was taken before this turn, so a gradual turn finishes on the update after it
    // arrives.
    return turnSpeed == 0.0f || std::fabs(difference) < kAlignedWithin;
}

void CCameraControllerAlignPoints::measure(const CCamera& camera)
{
    const TPoint toTarget = camera.getFront() * camera.getDistance();
    const TPoint target = camera.getPosition() + toTarget;
    heightOffset = target.y - unit->getPlacement().get_position().y;
    targetYaw = vector2angle(point - target);
    targetRise = toTarget.y;
    // Horizontal length only: a `toTarget` of (3, 2, 4) gives radius 5 and rise 2.
    radius = std::sqrt(toTarget.x * toTarget.x + toTarget.z * toTarget.z);
    started = true;
}

void CCameraControllerAlignPoints::to_lua_code(std::ostream& out) const
{
    out << "new_camera_align_points( " << unitLuaReference(unit) << ", " << point.to_net_code() << ", "
        << floatToText(turnSpeed * kDegreesPerRadian) << " )";
}
