#include "game/trackers/SpatialElemTracker.h"

#include "engine/math/SpatialElem.h"

CSpatialElemTracker::CSpatialElemTracker(const CSpatialElem* followed) : followed(followed)
{
    if (followed)
        watch(followed);
}

bool CSpatialElemTracker::updateElement(CSpatialElem& element, float)
{
    if (!followed)
        return true;
    element.set_position(followed->get_position());
    element.set_rotation(element.getDisplacement());
    element.set_yaw(followed->get_yaw());
    return false;
}
