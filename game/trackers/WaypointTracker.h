#pragma once
#include <string>

#include "engine/math/Point.h"
#include "game/trackers/Tracker.h"

class CWaypoint;

// Walks the element along a named waypoint path at the speed that covers the
// whole path in the given time, turning it toward each point at one radian
// per second. A looping tracker runs on for ever (a closed path from its last
// point back to its first, an open one staying on its last point); otherwise
// it finishes when its time is up. Built with point index 0 it first puts
// the element on the path's first point; with a later index it sets out from
// where the element stands.
class CWaypointTracker : public CTracker {
public:
    CWaypointTracker(const std::string& waypointName, float time, bool loop, int pointIndex = 0);

    void writeLua(std::ostream& out) const override;

    int getPointIndex() const { return pointIndex; }
    float getRemainingTime() const { return remainingTime; }
    float getSpeed() const { return speed; }

protected:
    bool updateElement(CSpatialElem& element, float dt) override;
    // Moves the element along the direction for the step and turns it.
    virtual void advance(CSpatialElem& element, float dt, const TPoint& target);
    // Whether the element has reached or gone past the target.
    virtual bool hasPassed(const CSpatialElem& element, const TPoint& target) const;
    // The direction becomes the unit vector from the position to the target.
    virtual void aimAt(const TPoint& from, const TPoint& target);

    void writeArguments(std::ostream& out, const char* factory, const std::string& extra) const;

    TPoint direction;

private:
    std::string waypointName;
    const CWaypoint* waypoint = nullptr;
    int pointIndex;
    float speed = 0.0f;
    float remainingTime;
    bool started = false;
    bool loop;
};

// The same in the horizontal plane, the element held at a fixed height.
class CWaypointTrackerXZ : public CWaypointTracker {
public:
    CWaypointTrackerXZ(const std::string& waypointName, float time, float height, bool loop, int pointIndex = 0);

    void writeLua(std::ostream& out) const override;

protected:
    bool updateElement(CSpatialElem& element, float dt) override;
    bool hasPassed(const CSpatialElem& element, const TPoint& target) const override;
    void aimAt(const TPoint& from, const TPoint& target) override;

private:
    float height;
};
