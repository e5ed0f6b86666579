/*
 * Puts the element back on the stored point at each step, undoing any move made in between.
 */
#include "game/trackers/FixedLocTracker.h"

#include <ostream>

#include "engine/math/SpatialElem.h"

bool CFixedLocTracker::updateElement(CSpatialElem& element, float)
{
    element.set_position(point);
    return false;
}

void CFixedLocTracker::writeLua(std::ostream& out) const
{
    out << "new_fixed_loc_tracker( " << point.to_net_code() << " )";
}
