#pragma once
#include "engine/math/Point.h"
#include "game/trackers/Tracker.h"

// Flies the element along a ballistic arc from start to end at a horizontal
// speed, `arc` units above the straight line half way, and on along the same
// parabola past the end until it hits something, reaches the ground or leaves
// the terrain. The owner reads the result once it has finished.
class CProjectileTracker : public CTracker {
public:
    // What stopped the flight.
    static constexpr int kNothingHit = -1;
    static constexpr int kGroundOrEdge = -3;

    CProjectileTracker(const TPoint& start, const TPoint& end, float arc, float speed, float elapsed = 0.0f);

    void writeLua(std::ostream& out) const override;

    // The id of the object hit, -1 while nothing was, -3 for the ground or
    // the terrain's edge.
    int getResult() const { return result; }
    float getElapsed() const { return elapsed; }
    void setElapsed(float value) { elapsed = value; }

protected:
    bool updateElement(CSpatialElem& element, float dt) override;

private:
    int result = kNothingHit;
    float elapsed;
    float flightTime;
    float arc;
    float speed;
    TPoint start;
    TPoint offset;
    TPoint end;
    // Height along the flight: c0 + t * (c1 + t * c2), t = 0 at start, 1 at end.
    float c0, c1, c2;
    float yaw;
};
