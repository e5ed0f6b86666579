#pragma once
#include <memory>

#include "engine/cameras/CameraController.h"

class CCameraPath;
class CCameraWorld;

// Plays a keyframed camera path from its start, keeping the eye at least 1.0
// above the terrain, and then holds the path's last pose until it is removed
// (the camera-path action pops it when its time is up). The path is owned.
class CCameraControllerTrajectory : public CCameraController {
public:
    CCameraControllerTrajectory(const CCameraWorld& world, std::unique_ptr<CCameraPath> path);
    ~CCameraControllerTrajectory() override;

    bool update(float elapsedSeconds, CCamera& camera) override;
    // Records how far the path has played; no script function rebuilds it.
    void to_lua_code(std::ostream& out) const override;

    float getElapsed() const { return elapsed; }

private:
    const CCameraWorld& world;
    std::unique_ptr<CCameraPath> path;
    float elapsed = 0.0f;
};
