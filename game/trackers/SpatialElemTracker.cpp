/*
 * Copies the followed object's place and yaw at each step, and finishes when the live reference is
 * empty.
 */
#include "game/trackers/SpatialElemTracker.h"

#include "engine/math/SpatialElem.h"

CSpatialElemTracker::CSpatialElemTracker(const CSpatialElem* followed) : followed(followed)
{
    // Null is not watched; such a tracker finishes at its first step.
    if (followed)
        watch(followed);
}

bool CSpatialElemTracker::updateElement(CSpatialElem& element, float)
{
    const CSpatialElem* object = followed.get();
    if (!object)
        return true;
    element.set_position(object->get_position());
    element.set_rotation(element.getDisplacement());
    element.set_yaw(object->get_yaw());
    return false;
}
