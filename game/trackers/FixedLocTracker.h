#pragma once
#include "engine/math/Point.h"
#include "game/trackers/Tracker.h"

// Holds the element on a fixed point; never finishes.
class CFixedLocTracker : public CTracker {
public:
    explicit CFixedLocTracker(const TPoint& point) : point(point) {}

    void writeLua(std::ostream& out) const override;

protected:
    bool updateElement(CSpatialElem& element, float dt) override;

private:
    TPoint point;
};
