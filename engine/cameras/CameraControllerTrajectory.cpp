#include "engine/cameras/CameraControllerTrajectory.h"

#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraPath.h"
#include "engine/math/FloatText.h"
#include "game/CameraWorld.h"

#include <ostream>

namespace {

// How high above the terrain the eye stays at least.
constexpr float kTerrainClearance = 1.0f;

// A path pose turns +z into the key's viewing direction; this camera looks
// down its own -z. Half a turn about the pose's up axis (x and z reversed)
// makes the camera look along the key instead of away from it.
TMatrix facingAlongMinusZ(TMatrix pose)
{
    for (int col = 0; col < 3; ++col) {
        pose.m[0][col] = -pose.m[0][col];
        pose.m[2][col] = -pose.m[2][col];
    }
    return pose;
}

} // namespace

CCameraControllerTrajectory::CCameraControllerTrajectory(const CCameraWorld& world, std::unique_ptr<CCameraPath> path)
    : world(world), path(std::move(path))
{
}

CCameraControllerTrajectory::~CCameraControllerTrajectory() = default;

bool CCameraControllerTrajectory::update(float elapsedSeconds, CCamera& camera)
{
    if (!path)
        return false;
    const float duration = path->getDuration();
    // A path without duration is over at once.
    const float progress = duration > 0.0f ? elapsed / duration : 1.0f;
    TPoint position;
    TMatrix pose = TMatrix::identity();
    path->evaluate(progress, position, pose);
    TMatrix view;
    if (facingAlongMinusZ(pose).getInverse(view))
        camera.setOrientation(view);
    camera.setPosition(position);

    const float lowest = world.getTerrainHeight(camera.getPosition()) + kTerrainClearance;
    if (lowest > camera.getPosition().y)
        camera.setPosition(TPoint(position.x, lowest, position.z));
    if (elapsed < duration)
        elapsed += elapsedSeconds;
    return false;
}

void CCameraControllerTrajectory::to_lua_code(std::ostream& out) const
{
    out << "Trajectory( " << floatToText(elapsed) << "," << floatToText(path ? path->getDuration() : 0.0f) << " )";
}
