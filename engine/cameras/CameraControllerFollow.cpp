#include "engine/cameras/CameraControllerFollow.h"

#include "engine/cameras/CameraLimits.h"
#include "game/CameraWorld.h"

#include <algorithm>
#include <ostream>

void CCameraControllerFollow::to_lua_code(std::ostream& out) const
{
    out << "Follow( )";
}

float CCameraControllerFollow::zoom(float speed, float elapsedSeconds)
{
    // The lower bound first: should the bounds cross, the upper one wins.
    float wanted = std::max(distance + speed * elapsedSeconds, cameraLimits().minDistance);
    wanted = std::min(wanted, cameraLimits().maxDistance);
    distance += (wanted - distance) * 0.5f;
    return distance;
}
