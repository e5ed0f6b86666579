#include "Flight.h"

#include <algorithm>
#include <utility>

#include "engine/Terrain/Terrain.h"

namespace {

// A Catmull-Rom segment from b to c, with a and d its neighbours.
TPoint catmullRom(const TPoint& a, const TPoint& b, const TPoint& c, const TPoint& d, float t)
{
    const float t2 = t * t, t3 = t2 * t;
    const auto mix = [&](float pa, float pb, float pc, float pd) {
        return 0.5f * (2.0f * pb + (pc - pa) * t + (2.0f * pa - 5.0f * pb + 4.0f * pc - pd) * t2 +
                       (3.0f * pb - pa - 3.0f * pc + pd) * t3);
    };
    return TPoint(mix(a.x, b.x, c.x, d.x), mix(a.y, b.y, c.y, d.y), mix(a.z, b.z, c.z, d.z));
}

} // namespace

CFlight CFlight::titleFlight()
{
    // In over the western hills, over the field north of the village lane
    // where the armies stand, on east past the lane's end, and round to look
    // back along the village from the south-east.
    return CFlight({TPoint(-150, 85, 80), TPoint(-95, 72, 55), TPoint(-40, 64, 40), TPoint(15, 64, 30),
                    TPoint(60, 70, -5), TPoint(70, 76, -60)},
                   {TPoint(-40, 34, 10), TPoint(-20, 34, 5), TPoint(0, 34, 0), TPoint(40, 32, -15),
                    TPoint(20, 34, -10), TPoint(-25, 34, 0)},
                   18.0f);
}

CFlight::CFlight(std::vector<TPoint> eyes, std::vector<TPoint> targets, float clearance)
    : eyes(std::move(eyes)), targets(std::move(targets)), clearance(clearance)
{
}

TPoint CFlight::along(const std::vector<TPoint>& points, float progress)
{
    if (points.size() < 2)
        return points.empty() ? TPoint(0, 0, 0) : points.front();
    const int segments = int(points.size()) - 1;
    const float position = std::clamp(progress, 0.0f, 1.0f) * float(segments);
    const int segment = std::min(int(position), segments - 1);
    const auto point = [&](int index) { return points[size_t(std::clamp(index, 0, segments))]; };
    return catmullRom(point(segment - 1), point(segment), point(segment + 1), point(segment + 2),
                      position - float(segment));
}

CFlight::TPose CFlight::poseAt(float progress, const CTerrain* terrain) const
{
    TPose pose{along(eyes, progress), along(targets, progress)};
    if (terrain)
        pose.eye.y = std::max(pose.eye.y, terrain->getGroundPoint(pose.eye).y + clearance);
    return pose;
}
