/*
 * Builds the controllers that scripts ask for and hands each to the caller as a `unique_ptr`, so
 * nothing is on a camera's stack until the caller puts it there. Most factories only forward their
 * arguments. The exceptions are the element watcher, which may fall back to another kind, the
 * actor follower, which moves the camera before it returns, and the retired kinds, which give
 * null.
 */
#include "engine/cameras/CameraControllerFactories.h"

#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraControllerAlignPoints.h"
#include "engine/cameras/CameraControllerFixed.h"
#include "engine/cameras/CameraControllerFixedLookAt.h"
#include "engine/cameras/CameraControllerFollowActor.h"
#include "engine/cameras/CameraControllerFollowPlayer.h"
#include "engine/cameras/CameraControllerFree.h"
#include "engine/cameras/CameraControllerTracked.h"
#include "engine/math/Angles.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/CameraTarget.h"
#include "game/trackers/Tracker.h"

std::unique_ptr<CCameraController> new_camera_controller_free(CCameraWorld& world)
{
    return std::make_unique<CCameraControllerFree>(world);
}

std::unique_ptr<CCameraController> new_camera_controller_fixed(const TPoint& position, const TPoint& target)
{
    return std::make_unique<CCameraControllerFixed>(position, target);
}

std::unique_ptr<CCameraController> new_camera_controller_fixed_lookat_element(const TPoint& position,
                                                                              const CSpatialElem& element)
{
    // The watching controller writes this text as the second argument of its saved Lua call. If it
    // were empty, the call would have nothing after the comma and could not be loaded, so the
    // check comes before that kind is chosen.
    if (element.to_net_code().empty()) {
        logWarning("Invalid argument type calling new_camera_controller_fixed_lookat_element. toNetCode is not "
                   "supported");
        // The fixed controller keeps its own copy of the point, so this view does not follow the
        // element if it moves later.
        return std::make_unique<CCameraControllerFixed>(position, element.get_position());
    }
    return std::make_unique<CCameraControllerFixedLookAt>(position, element);
}

std::unique_ptr<CCameraController> new_camera_follow_actor(CCameraWorld& world, CCameraTarget& unit, CCamera& camera)
{
    // The follower holds no yaw or pitch of its own but continues from the camera's, so this aim
    // decides the direction it starts from. The distance of one unit does not carry over, because
    // the controller keeps its own.
    CCameraControllerFollowActor::aimBehind(unit, camera);
    return std::make_unique<CCameraControllerFollowActor>(world, &unit);
}

std::unique_ptr<CCameraController> new_camera_controller_follow_player(CCameraWorld& world)
{
    return std::make_unique<CCameraControllerFollowPlayer>(world);
}

std::unique_ptr<CCameraController> new_camera_align_points(const CCameraTarget& unit, const TPoint& point,
                                                           float degreesPerSecond)
{
    // Only the address is kept, so the unit has to outlive the controller.
    return std::make_unique<CCameraControllerAlignPoints>(&unit, point, degreesPerSecond);
}

std::unique_ptr<CCameraController> new_camera_controller_tracked(std::unique_ptr<CTracker> eyeTracker, float eyeHeight,
                                                                 std::unique_ptr<CTracker> targetTracker,
                                                                 float targetHeight, float blendOutSeconds,
                                                                 const CCamera& camera)
{
    // Wrapping the heights in points selects the overload below, not this one again; an
    // `eyeHeight` of 2 becomes the offset (0, 2, 0). Both trackers are moved on, which leaves this
    // function's pointers empty.
    return new_camera_controller_tracked(std::move(eyeTracker), TPoint(0.0f, eyeHeight, 0.0f),
                                         std::move(targetTracker), TPoint(0.0f, targetHeight, 0.0f), blendOutSeconds,
                                         camera);
}

std::unique_ptr<CCameraController> new_camera_controller_tracked(std::unique_ptr<CTracker> eyeTracker,
                                                                 const TPoint& eyeOffset,
                                                                 std::unique_ptr<CTracker> targetTracker,
                                                                 const TPoint& targetOffset, float blendOutSeconds,
                                                                 const CCamera& camera)
{
    return std::make_unique<CCameraControllerTracked>(std::move(eyeTracker), eyeOffset, std::move(targetTracker),
                                                      targetOffset, blendOutSeconds, camera);
}

// Callers have to expect null from this and the next two factories. `CCamera` does not put a null
// controller on its stack.
std::unique_ptr<CCameraController> new_camera_controller_follow_path_lookat_element()
{
    logWarning("new_camera_controller_follow_path_lookat_element has been disabled by KTW");
    return nullptr;
}

std::unique_ptr<CCameraController> new_camera_controller_follow_yaw()
{
    logWarning("new_camera_controller_follow_yaw has been disabled by PBX");
    return nullptr;
}

std::unique_ptr<CCameraController> new_camera_follow_actor_yaw()
{
    logWarning("new_camera_follow_actor_yaw has been disabled by PBX");
    return nullptr;
}
