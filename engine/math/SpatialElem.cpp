/*
 * Supplies the neutral answers a placed object falls back on. Position, previous position, yaw and
 * visibility are really stored; the setters for scale, height offset, flips and net id drop their
 * argument, and the matching getters return constants.
 */
#include "engine/math/SpatialElem.h"

void CSpatialElem::set_position(const TPoint& p)
{
    // Must run before `position` is overwritten. With x going 3, then 5, then clipped to 4, the
    // displacement is 4 - 3 = 1.
    previousPosition = position;
    position = p;
}

void CSpatialElem::setClippedPosition(const TPoint& p)
{
    position = p;
}

void CSpatialElem::set_rotation(TPoint rotation)
{
    set_yaw(rotation.y);
}

void CSpatialElem::getRotation(float& pitch, float& yawOut, float& roll) const
{
    pitch = 0.0f;
    yawOut = yaw;
    roll = 0.0f;
}

void CSpatialElem::set_yaw(float value)
{
    yaw = value;
}

TPoint CSpatialElem::getScale() const
{
    return {1.0f, 1.0f, 1.0f};
}

void CSpatialElem::setScale(const TPoint&)
{
}

float CSpatialElem::get_radius() const
{
    return 0.0f;
}

void CSpatialElem::setVisible(bool value)
{
    visible = value;
}

bool CSpatialElem::isVisible() const
{
    return visible;
}

bool CSpatialElem::intersectsSegment(const TPoint&, const TPoint&) const
{
    return false;
}

bool CSpatialElem::ignoresSupports() const
{
    return false;
}

float CSpatialElem::getHeightOffset() const
{
    return 0.0f;
}

void CSpatialElem::setHeightOffset(float)
{
}

TPoint CSpatialElem::getDisplacement() const
{
    return position - previousPosition;
}

const std::string& CSpatialElem::get_core_name() const
{
    // Static because the caller gets a reference, which must outlive the call.
    static const std::string noName;
    return noName;
}

void CSpatialElem::setFlipX(bool)
{
}

bool CSpatialElem::getFlipX() const
{
    return false;
}

void CSpatialElem::setFlipZ(bool)
{
}

bool CSpatialElem::getFlipZ() const
{
    return false;
}

int CSpatialElem::get_net_id() const
{
    return -1;
}

void CSpatialElem::setNetId(int)
{
}

std::string CSpatialElem::to_net_code() const
{
    return std::string();
}
