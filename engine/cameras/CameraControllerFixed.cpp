/*
 * Aims from the stored points on every update, so a moved point shows at the next one; it never
 * finishes by itself.
 */
#include "engine/cameras/CameraControllerFixed.h"

#include "engine/cameras/Camera.h"

#include <ostream>

bool CCameraControllerFixed::update(float, CCamera& camera)
{
    camera.lookAt(position, target);
    return false;
}

void CCameraControllerFixed::to_lua_code(std::ostream& out) const
{
    out << "new_camera_controller_fixed( " << position.to_net_code() << ", " << target.to_net_code() << " )";
}
