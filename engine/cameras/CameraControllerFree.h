#pragma once
#include "engine/cameras/CameraController.h"

class CCameraWorld;

// The free-flying camera, steered by the player's movement and look actions:
// the look axes turn the view, forward and backward fly along it, strafing
// slides sideways and the zoom actions sink and rise, all at the speed
// r_camera_min_distance (units per second). The eye never goes below 1.0
// above the ground. Used while the player controls no unit.
class CCameraControllerFree : public CCameraController {
public:
    explicit CCameraControllerFree(const CCameraWorld& world) : world(world) {}

    bool update(float elapsedSeconds, CCamera& camera) override;
    void to_lua_code(std::ostream& out) const override;
    int getType() const override { return TYPE_FREE; }

private:
    const CCameraWorld& world;
};
