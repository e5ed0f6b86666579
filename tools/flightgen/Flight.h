#pragma once
#include <vector>

#include "engine/math/Point.h"

class CTerrain;

// The title flight over the demo valley: the eye and the point it looks at
// each follow a Catmull-Rom curve through their control points, reached at
// even steps of the flight's progress, and the eye never comes nearer the
// ground than a clearance.
class CFlight {
public:
    struct TPose {
        TPoint eye;
        TPoint target;
    };

    // The flight the title screen shows.
    static CFlight titleFlight();

    CFlight(std::vector<TPoint> eyes, std::vector<TPoint> targets, float clearance);

    // The pose `progress` of the way along (0..1), above `terrain` when given.
    TPose poseAt(float progress, const CTerrain* terrain) const;

private:
    static TPoint along(const std::vector<TPoint>& points, float progress);

    std::vector<TPoint> eyes;
    std::vector<TPoint> targets;
    float clearance;
};
