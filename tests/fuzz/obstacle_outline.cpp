// Obstacle outlines come from mesh files: any ring of points, however
// degenerate (repeated, collinear, far apart, not numbers), must give a shape
// whose queries end. The first byte is the vertex count, then one x, z byte
// pair per vertex; the rest are query points. The same points also feed a
// collision mesh as triangles.
#include <cmath>
#include <cstring>
#include <vector>

#include "FuzzFile.h"
#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/StaticMeshes/ConcaveShape.h"
#include "engine/app/RenderContext.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/Log.h"

namespace {

class CProbe : public CSpatialElem {
public:
    CProbe(const TPoint& from, const TPoint& to, float radius) : radius(radius)
    {
        set_position(from);
        set_position(to);
    }
    float get_radius() const override { return radius; }
    float radius;
};

// Small steps on a grid of halves, with two byte values kept for the
// coordinates that are not numbers or are huge.
float coordinate(uint8_t byte)
{
    if (byte == 0xFF)
        return std::nanf("");
    if (byte == 0xFE)
        return 1e30f;
    return (int(byte) - 128) * 0.5f;
}

void queryShape(CPolygonShape& shape, const std::vector<TPoint>& points)
{
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        const TPoint& a = points[i];
        const TPoint& b = points[i + 1];
        TCollisionHit hit;
        shape.findRoute(a, b, hit);
        shape.containsPoint(a, 1.0f);
        shape.overlapsCircle(a, 0.5f);
        TPoint out;
        shape.findFreePosition(nullptr, a, 0.5f, out);
        CProbe probe(a, b, 0.5f);
        shape.pushOut(probe);
        shape.getHeightAt(a);
        if (auto* concave = dynamic_cast<ConcaveShape*>(&shape)) {
            concave->crossesSegment(a, b);
            concave->overlapsRect(a.x, a.z, b.x, b.z);
            concave->findExitRoute(a, b, hit, false);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    if (size < 1)
        return 0;
    const size_t count = std::min<size_t>(data[0] % 48, (size - 1) / 2);
    std::vector<TPoint> outline;
    for (size_t i = 0; i < count; ++i)
        outline.emplace_back(coordinate(data[1 + 2 * i]), 0.0f, coordinate(data[2 + 2 * i]));
    std::vector<TPoint> queries;
    for (size_t i = 1 + 2 * count; i + 1 < size; i += 2)
        queries.emplace_back(coordinate(data[i]), 0.0f, coordinate(data[i + 1]));

    CPolygonShape polygon;
    for (const TPoint& p : outline)
        polygon.addVertex(p);
    polygon.close(true, true);
    polygon.isConvex();
    queryShape(polygon, queries);
    if (polygon.getEdges().size() >= 3) {
        ConcaveShape concave(polygon);
        queryShape(concave, queries);
    }

    if (!CollisionableMesh::hasRayCollider())
        CollisionableMesh::createRayCollider();
    std::vector<uint16_t> triangles;
    for (size_t i = 1; i < size && triangles.size() < 300; ++i)
        triangles.push_back(uint16_t(data[i] % (count + 1)));
    triangles.resize(triangles.size() / 3 * 3);
    CollisionableMesh mesh;
    TRenderContext context;
    if (mesh.build(triangles, outline, context)) {
        const TMatrix identity = TMatrix::identity();
        for (size_t i = 0; i + 1 < queries.size(); ++i) {
            TPoint hit;
            mesh.intersectRay(queries[i] + TPoint(0, 1, 0), queries[i + 1] - TPoint(0, 1, 0), identity, identity, 1.0f, &hit);
        }
    }
    return 0;
}
