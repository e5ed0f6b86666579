#pragma once
#include <memory>

#include "engine/cameras/CameraController.h"
#include "engine/math/Point.h"

class CCamera;
class CCameraTarget;
class CCameraWorld;
class CSpatialElem;
class CTracker;

// What the scripts' controller factories of the same names do. Each returns
// a new controller for push_camera_controller or set_camera_controller; the
// `camera` argument is the render context's current camera, which some kinds
// measure or aim when they are made.

std::unique_ptr<CCameraController> new_camera_controller_free(CCameraWorld& world);
std::unique_ptr<CCameraController> new_camera_controller_fixed(const TPoint& position, const TPoint& target);
// An element that cannot be named in saved code (no network text) gives a
// fixed camera at its present position instead, after a warning, so that a
// saved status can still rebuild the view.
std::unique_ptr<CCameraController> new_camera_controller_fixed_lookat_element(const TPoint& position,
                                                                              const CSpatialElem& element);
// Also aims the camera at once: from behind the unit along its yaw, at the
// camera's pitch, one unit away.
std::unique_ptr<CCameraController> new_camera_follow_actor(CCameraWorld& world, CCameraTarget& unit, CCamera& camera);
std::unique_ptr<CCameraController> new_camera_controller_follow_player(CCameraWorld& world);
std::unique_ptr<CCameraController> new_camera_align_points(const CCameraTarget& unit, const TPoint& point,
                                                           float degreesPerSecond);
// The trackers pass to the controller; the heights lift the tracked points.
std::unique_ptr<CCameraController> new_camera_controller_tracked(std::unique_ptr<CTracker> eyeTracker, float eyeHeight,
                                                                 std::unique_ptr<CTracker> targetTracker,
                                                                 float targetHeight, float blendOutSeconds,
                                                                 const CCamera& camera);
std::unique_ptr<CCameraController> new_camera_controller_tracked(std::unique_ptr<CTracker> eyeTracker,
                                                                 const TPoint& eyeOffset,
                                                                 std::unique_ptr<CTracker> targetTracker,
                                                                 const TPoint& targetOffset, float blendOutSeconds,
                                                                 const CCamera& camera);

// Kinds that scripts can no longer make: each only warns and returns null.
std::unique_ptr<CCameraController> new_camera_controller_follow_path_lookat_element();
std::unique_ptr<CCameraController> new_camera_controller_follow_yaw();
std::unique_ptr<CCameraController> new_camera_follow_actor_yaw();
