#pragma once
#include "engine/cameras/CameraController.h"

class CCameraWorld;

// The base of the third-person cameras: a distance from the eye to the
// followed point that the player zooms within the bounds r_camera_min_distance
// and r_camera_max_distance.
class CCameraControllerFollow : public CCameraController {
public:
    explicit CCameraControllerFollow(CCameraWorld& world) : world(world) {}

    void to_lua_code(std::ostream& out) const override;

    // Moves the distance half-way toward distance + speed * elapsed, kept
    // within the bounds; answers the new distance.
    float zoom(float speed, float elapsedSeconds);
    float getDistance() const { return distance; }

protected:
    CCameraWorld& world;

private:
    float distance = 5.0f;
};
