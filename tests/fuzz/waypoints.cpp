// Feeds arbitrary bytes to the waypoints and volumes readers (the level's
// logic and a saved game's status hold them): the first byte picks the
// section. What was read is written and read back, its paths and outlines
// are built, and its volumes and wall outlines go into a collision grid that
// a few moving probes then ask.
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "FuzzFile.h"
#include "engine/StaticMeshes/ConcaveShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/waypoints/PolygonShape.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"

namespace {

template <typename TReader>
void readText(TReader& reader, const std::string& text)
{
    std::istringstream stream(text);
    reader.parse(stream, "fuzz");
}

template <typename TSection>
std::string written(const TSection& section)
{
    std::ostringstream stream;
    section.write(stream);
    return stream.str();
}

// Once written, a section reads back to the same text.
template <typename TSection>
void checkRoundTrip(const TSection& section)
{
    const std::string first = written(section);
    TSection again;
    readText(again, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n" + first);
    TSection third;
    readText(third, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n" + written(again));
    if (written(third) != written(again))
        std::abort();
}

class CProbe : public CSpatialElem {
public:
    float get_radius() const override { return 1.5f; }
};

// Probes walk across the grid's square and bump into what it holds.
void probe(CCollisionGrid& grid)
{
    const TPoint starts[] = {{-300, 0, -300}, {-50, 0, 10}, {0, 0, 0}, {290, 0, 17}};
    for (const TPoint& start : starts) {
        CProbe walker;
        walker.set_position(start);
        for (int step = 0; step < 12; ++step) {
            walker.set_position(walker.get_position() + TPoint(37.0f, 0.0f, 23.0f));
            grid.collide(walker);
            grid.intersectSegment(walker);
        }
    }
}

void readWaypoints(const std::string& text)
{
    CWaypointManager waypoints;
    readText(waypoints, text);
    checkRoundTrip(waypoints);
    CCollisionGrid grid;
    grid.init(TPoint(-300, 0, -300), TPoint(300, 0, 300), 8);
    grid.setMargin(1.5f);
    std::vector<std::unique_ptr<CPolygonShape>> outlines;
    for (const std::string& name : waypoints.getWaypointNames()) {
        waypoints.getWaypoint(name);
        auto outline = std::make_unique<CPolygonShape>();
        waypoints.fillPolygon(name, *outline);
        if (outline->getEdges().empty())
            continue;
        if (outline->isConvex())
            outlines.push_back(std::move(outline));
        else
            outlines.push_back(std::make_unique<ConcaveShape>(*outline));
        grid.add(outlines.back().get());
    }
    probe(grid);
    for (const auto& outline : outlines)
        grid.remove(outline.get());
    waypoints.deleteUnusedWaypoints();
}

void readVolumes(const std::string& text)
{
    CVolumeManager volumes;
    readText(volumes, text);
    checkRoundTrip(volumes);
    CCollisionGrid grid;
    grid.init(TPoint(-300, 0, -300), TPoint(300, 0, 300), 8);
    for (const auto& volume : volumes.getVolumes())
        grid.add(volume.get());
    probe(grid);
    for (const std::string& name : volumes.getCoreNames())
        volumes.getVolume(name, -1);
    volumes.removeUnusedCores();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        readWaypoints(text);
    else
        readVolumes(text);
    return 0;
}
