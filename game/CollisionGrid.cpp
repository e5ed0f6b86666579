#include "game/CollisionGrid.h"

#include <algorithm>
#include <cmath>

#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/DebugDraw.h"

namespace {

// The segment walk samples the step this often (world units).
constexpr float kWalkStep = 5.0f;
// Shorter steps are walked as if they had this length.
constexpr float kShortestStep = 0.001f;
constexpr float kCellLineHeight = 1200.0f;
constexpr D3DCOLOR kCellLineColour = 0xFF80FF80;

} // namespace

void CCollisionGrid::init(const TPoint& corner, const TPoint& farCorner, int count)
{
    cells.clear();
    origin = corner;
    cellsPerSide = 0;
    cellSize = 0.0f;
    inverseCellSize = 0.0f;
    const float size = count > 0 ? (farCorner.x - corner.x) / float(count) : 0.0f;
    if (!(size > 0.0f))
        return;
    cellsPerSide = count;
    cellSize = size;
    inverseCellSize = 1.0f / size;
    cells.resize(size_t(count) * size_t(count));
}

void CCollisionGrid::clear()
{
    init(TPoint(), TPoint(), 0);
}

// Every point from the widened box's minimum to its maximum at cell spacing,
// the last one exactly on the maximum, so that each cell the box overlaps is
// visited at least once; points outside the grid are skipped.
template <typename Visit>
void CCollisionGrid::visitRegion(const CCollisionShape& shape, Visit visit)
{
    if (!hasCells())
        return;
    CVolAABBox box;
    shape.getBox(box);
    const TPoint low = box.worldMin();
    const TPoint high = box.worldMax();
    // The region is cut to the grid first: a huge or broken box can neither
    // run the walk for ever nor reach past the cells.
    const float far = float(cellsPerSide) * cellSize;
    const float x0 = std::max(low.x - maxCollisionRadius, origin.x);
    const float x1 = std::min(high.x + maxCollisionRadius, origin.x + far);
    const float z0 = std::max(low.z - maxCollisionRadius, origin.z);
    const float z1 = std::min(high.z + maxCollisionRadius, origin.z + far);
    if (!(x0 <= x1 && z0 <= z1))
        return;
    for (float x = x0;; x += cellSize) {
        const bool lastX = x >= x1;
        if (lastX)
            x = x1;
        for (float z = z0;; z += cellSize) {
            const bool lastZ = z >= z1;
            if (lastZ)
                z = z1;
            const int index = cellIndex(TPoint(x, 0.0f, z));
            if (index >= 0)
                visit(cells[size_t(index)]);
            if (lastZ)
                break;
        }
        if (lastX)
            break;
    }
}

void CCollisionGrid::add(CCollisionShape& shape)
{
    visitRegion(shape, [&shape](TBucket& bucket) {
        if (std::find(bucket.begin(), bucket.end(), &shape) == bucket.end())
            bucket.push_back(&shape);
    });
}

void CCollisionGrid::remove(CCollisionShape& shape)
{
    visitRegion(shape, [&shape](TBucket& bucket) {
        auto found = std::find(bucket.begin(), bucket.end(), &shape);
        if (found != bucket.end())
            bucket.erase(found);
    });
}

int CCollisionGrid::cellIndex(const TPoint& point) const
{
    if (!hasCells())
        return -1;
    const float column = (point.x - origin.x) * inverseCellSize;
    const float row = (point.z - origin.z) * inverseCellSize;
    // Also refuses NaN coordinates.
    if (!(column >= 0.0f && column < float(cellsPerSide) && row >= 0.0f && row < float(cellsPerSide)))
        return -1;
    return int(row) * cellsPerSide + int(column);
}

const CCollisionGrid::TBucket* CCollisionGrid::bucketAt(const TPoint& point) const
{
    const int index = cellIndex(point);
    return index < 0 ? nullptr : &cells[size_t(index)];
}

bool CCollisionGrid::updateRegistration(const CSpatialElem& element) const
{
    return cellIndex(element.getPreviousPosition()) != cellIndex(element.get_position());
}

int CCollisionGrid::intersectBucket(const TBucket& bucket, CSpatialElem& element) const
{
    int result = -1;
    if (CCollisionShape* support = element.getSupport())
        if (support->clipSegment(element))
            result = support->getId();
    for (CCollisionShape* shape : bucket)
        if (shape->enabled && shape->clipSegment(element))
            result = shape->getId();
    return result;
}

int CCollisionGrid::intersectSegment(CSpatialElem& element) const
{
    const TPoint start = element.getPreviousPosition();
    TPoint direction = element.get_position() - start;
    direction.y = 0.0f;
    const float length = std::max(direction.length(), kShortestStep);
    direction = direction * (1.0f / length);

    const TBucket* previous = bucketAt(start);
    const TBucket* current = previous;
    float travelled = 0.0f;
    bool done = false;
    while (true) {
        if (current) {
            const int hit = intersectBucket(*current, element);
            if (hit != -1)
                return hit;
        }
        if (done)
            return -1;
        // The next sample that lands in another cell (or the end of the step).
        do {
            travelled += kWalkStep;
            if (travelled >= length) {
                travelled = length;
                done = true;
            }
            current = bucketAt(start + direction * travelled);
        } while (current == previous && !done);
        if (current == previous)
            return -1;
        previous = current;
    }
}

void CCollisionGrid::drawCellLines(const TPoint& point) const
{
    const int index = cellIndex(point);
    if (index < 0)
        return;
    const float x = origin.x + float(index % cellsPerSide) * cellSize;
    const float z = origin.z + float(index / cellsPerSide) * cellSize;
    for (int row = 0; row <= 1; ++row)
        for (int column = 0; column <= 1; ++column) {
            const TPoint foot(x + float(column) * cellSize, 0.0f, z + float(row) * cellSize);
            drawColouredLine(foot, foot + TPoint(0.0f, kCellLineHeight, 0.0f), kCellLineColour);
        }
}
