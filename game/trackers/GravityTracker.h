#pragma once
#include "engine/math/Point.h"
#include "game/trackers/Tracker.h"

// Throws the element: it flies under gravity from where it is (or from a
// start position put down at the first step), bounces off the ground keeping
// 60 % of its speed, and finishes once it has come to rest.
class CGravityTracker : public CTracker {
public:
    explicit CGravityTracker(const TPoint& velocity);
    CGravityTracker(const TPoint& velocity, const TPoint& startPosition);

    // A tracker that has not taken its first step writes its start position
    // and its velocity, as "new_gravity_tracker( start, velocity )"; once in
    // flight the element carries its own place, so only the velocity.
    void writeLua(std::ostream& out) const override;

    const TPoint& getVelocity() const { return velocity; }

protected:
    bool updateElement(CSpatialElem& element, float dt) override;

private:
    float airborneHeight = 0.0f;
    TPoint velocity;
    TPoint startPosition;
    bool startPending = false;
};
