#pragma once
#include "engine/math/SpatialElem.h"
#include "game/trackers/TrackerWorld.h"

// Flat ground at height 0 over the square [low, high] in x and z, for units
// to walk on without a terrain.
class CFlatWorld : public CTrackerWorld {
public:
    CFlatWorld(float low = 0.0f, float high = 100.0f) : low(low), high(high) {}

    bool updateElemPosition(CSpatialElem& element) override
    {
        TPoint p = element.get_position();
        p.y = 0.0f;
        element.setClippedPosition(p);
        return false;
    }
    bool isInsideTerrain(const TPoint& p) const override
    {
        return p.x > low && p.x < high && p.z > low && p.z < high;
    }

private:
    float low;
    float high;
};
