#pragma once
#include "engine/cameras/CameraController.h"

class CCameraWorld;

// The editor's free-flying camera: forward and strafe fly along the yaw and
// the camera's right, rise and descend (the zoom actions) move straight up and
// down, the mouse turns the view while the right button lets it move (with
// Ctrl held it lifts instead). Shift slows everything to a fifth. The eye
// stays 1 unit above the terrain. It never finishes.
class CFirstPersonController : public CCameraController {
public:
    // Pitch stops short of straight up or down.
    static constexpr float kMaxPitch = 1.553343f;
    static constexpr float kSlowFactor = 0.2f;
    static constexpr float kTurnFactor = 0.004f;
    static constexpr float kGroundClearance = 1.0f;

    // `world` gives the input and the terrain and must outlive the controller.
    CFirstPersonController(const CCameraWorld& world, float speed) : world(world), speed(speed) {}

    bool update(float elapsedSeconds, CCamera& camera) override;
    void to_lua_code(std::ostream& out) const override;

private:
    const CCameraWorld& world;
    float speed;
};
