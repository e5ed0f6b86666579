#pragma once
#include <iosfwd>

class CSpatialElem;

// Moves a placed object a little every frame (on a fixed point, a unit, a
// waypoint path ...) until it has finished. Owners call `track` once a frame
// and delete the tracker with themselves. The tracker kinds and their Lua
// factories belong to the game flow; what other subsystems rely on is here.
class CTracker {
public:
    virtual ~CTracker() = default;

    // Positions the element for the time step; true once the tracker is done.
    virtual bool track(CSpatialElem& element, float elapsedSeconds) = 0;
    // The Lua expression that builds an equal tracker.
    virtual void writeLua(std::ostream& out) const = 0;
};
