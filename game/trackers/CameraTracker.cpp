/*
 * Each step reads the current camera afresh and places the element along its front vector, so the
 * element follows camera cuts as well as movement.
 */
#include "game/trackers/CameraTracker.h"

#include <ostream>

#include "engine/cameras/Camera.h"
#include "engine/math/FloatText.h"
#include "engine/math/SpatialElem.h"
#include "game/trackers/TrackerWorld.h"

bool CCameraTracker::updateElement(CSpatialElem& element, float)
{
    // Before the first camera exists the element waits where it is.
    if (const CCamera* camera = CTrackerWorld::current().getCurrentCamera()) {
        element.set_position(camera->getPosition() + camera->getFront() * distance);
        // Pitch is not copied: looking up or down moves the element but does not tilt it.
        element.set_yaw(camera->getYaw());
    }
    return false;
}

void CCameraTracker::writeLua(std::ostream& out) const
{
    out << "new_camera_tracker( " << floatToText(distance) << " )";
}
