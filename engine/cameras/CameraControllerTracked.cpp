/*
 * Lets two trackers move an eye point and a target point, then aims the camera from one to the
 * other. Each tracker works on its bare element; the offset is added only when the position is
 * read. The update finishes in a frame where both points report being done.
 */
#include "engine/cameras/CameraControllerTracked.h"

#include "engine/cameras/Camera.h"
#include "engine/math/FloatText.h"
#include "game/trackers/Tracker.h"

#include <ostream>

CCameraControllerTracked::CCameraControllerTracked(std::unique_ptr<CTracker> eyeTracker, const TPoint& eyeOffset,
                                                   std::unique_ptr<CTracker> targetTracker, const TPoint& targetOffset,
                                                   float blendOutSeconds, const CCamera& camera)
{
    eye.tracker = std::move(eyeTracker);
    eye.offset = eyeOffset;
    // The offset is not subtracted here, so it shows from the first update: a camera at height 10
    // with an eye offset of 2 starts at 12 if the tracker has not moved the point.
    eye.element.set_position(camera.getPosition());
    target.tracker = std::move(targetTracker);
    target.offset = targetOffset;
    target.element.set_position(camera.getTarget());
    setBlendOutTime(blendOutSeconds);
}

CCameraControllerTracked::~CCameraControllerTracked() = default;

bool CCameraControllerTracked::update(float elapsedSeconds, CCamera& camera)
{
    // Both trackers move every frame, whether or not the other is done.
    const bool eyeDone = eye.track(elapsedSeconds);
    const bool targetDone = target.track(elapsedSeconds);
    camera.lookAt(eye.getPosition(), target.getPosition());
    return eyeDone && targetDone;
}

void CCameraControllerTracked::to_lua_code(std::ostream& out) const
{
    out << "new_camera_controller_tracked( ";
    eye.writeLua(out);
    out << ", " << eye.offset.to_net_code() << ", ";
    target.writeLua(out);
    out << ", " << target.offset.to_net_code() << ", " << floatToText(getBlendOutTime()) << " )";
}

bool CCameraControllerTracked::TTrackedPoint::track(float elapsedSeconds)
{
    return !tracker || tracker->track(element, elapsedSeconds);
}

void CCameraControllerTracked::TTrackedPoint::writeLua(std::ostream& out) const
{
    if (tracker)
        tracker->writeLua(out);
    else
        out << "nil";
}
