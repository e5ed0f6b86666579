/*
 * Asks the element for its position on every update, so the view turns after it while the eye
 * stays put; it never finishes by itself.
 */
#include "engine/cameras/CameraControllerFixedLookAt.h"

#include "engine/cameras/Camera.h"
#include "engine/math/SpatialElem.h"

#include <ostream>

bool CCameraControllerFixedLookAt::update(float, CCamera& camera)
{
    camera.lookAt(position, element.get_position());
    return false;
}

void CCameraControllerFixedLookAt::to_lua_code(std::ostream& out) const
{
    out << "new_camera_controller_fixed_lookat_element( " << position.to_net_code() << ", " << element.to_net_code()
        << " )";
}
