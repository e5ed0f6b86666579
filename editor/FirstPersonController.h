#pragma once
#include <optional>

#include "engine/cameras/CameraController.h"
#include "engine/math/Point.h"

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

    // The view to fly on from, looking from `eye` at `at`, while the camera
    // blends back to this controller: the blended camera shows the view it
    // leaves (the top view looking straight down), which must not become
    // this controller's view.
    void resumeView(const TPoint& eye, const TPoint& at);

private:
    struct TView {
        TPoint eye;
        float yaw = 0.0f;
        float pitch = 0.0f;
    };

    const CCameraWorld& world;
    float speed;
    std::optional<TView> resumed;
};
