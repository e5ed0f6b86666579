#include "engine/cameras/CameraControllerFollow.h"

#include "game/CameraWorld.h"

#include <algorithm>
#include <ostream>

void CCameraControllerFollow::to_lua_code(std::ostream& out) const
{
    out << "Follow( )";
}

float CCameraControllerFollow::zoom(float speed, float elapsedSeconds)
{
    const TCameraSettings& settings = world.getSettings();
    // The lower bound first: should the bounds cross, the upper one wins.
    float wanted = std::max(distance + speed * elapsedSeconds, settings.minDistance);
    wanted = std::min(wanted, settings.maxDistance);
    distance += (wanted - distance) * 0.5f;
    return distance;
}
