/*
 * Sorts collision shapes into square cells, so that a moving object or a planned route tests only
 * the shapes near it. init() lays the cells and must come before add(), which drops shapes while
 * there are none. Registration works from a shape's box widened by the margin, while lookups work
 * from a single point through cellIndex(). intersectSegment() clips a step already taken, and
 * findObstacleOnRoute() asks about a move not yet made.
 */
#include "game/behaviour/CollisionGrid.h"

#include <algorithm>
#include <cmath>

#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/DebugDraw.h"
#include "game/behaviour/PolygonShape.h"

namespace {

// The segment walk samples the step this often (world units).
constexpr float kWalkStep = 5.0f;
// Shorter steps are walked as if they had this length.
constexpr float kShortestStep = 0.001f;
constexpr float kCellLineHeight = 1200.0f;
constexpr D3DCOLOR kCellLineColour = 0xFF80FF80;

} // namespace

void CCollisionGrid::init(const TPoint& gridOrigin, const TPoint& farCorner, int count)
{
    origin = gridOrigin;
    const float width = farCorner.x - gridOrigin.x;
    // A bad count or width leaves zero cells, which coveredCells() and cellIndex() test before
    // dividing by cellSize.
    const bool usable = count > 0 && width > 0.0f && std::isfinite(width);
    cellsPerSide = usable ? count : 0;
    cellSize = usable ? width / float(count) : 0.0f;
    cells.assign(size_t(cellsPerSide) * size_t(cellsPerSide), VShapes());
}

void CCollisionGrid::clear()
{
    for (VShapes& cell : cells)
        cell.clear();
}

bool CCollisionGrid::coveredCells(const CCollisionShape& shape, int& row0, int& row1, int& column0,
                                  int& column1) const
{
    if (cellsPerSide == 0)
        return false;
    CVolAABBox box;
    shape.getBox(box);
    const TPoint low = box.worldMin();
    const TPoint high = box.worldMax();
    if (!std::isfinite(low.x) || !std::isfinite(low.z) || !std::isfinite(high.x) || !std::isfinite(high.z))
        return false;
    const int last = cellsPerSide - 1;
    // Clamping in float first keeps huge boxes from overflowing the ints.
    const auto cell = [last](float value) { return int(std::clamp(value, -1.0f, float(last + 1))); };
    // With origin 0, cell size 10 and margin 2, a box from x 11 to 27 gives floor(0.9) = 0 and
    // floor(2.9) = 2, so columns 0 to 2. A box wholly left of the grid gets column1 = -1 against
    // column0 = 0, and the final test rejects it.
    column0 = std::max(0, cell(std::floor((low.x - margin - origin.x) / cellSize)));
    column1 = std::min(last, cell(std::floor((high.x + margin - origin.x) / cellSize)));
    row0 = std::max(0, cell(std::floor((low.z - margin - origin.z) / cellSize)));
    row1 = std::min(last, cell(std::floor((high.z + margin - origin.z) / cellSize)));
    return row0 <= row1 && column0 <= column1;
}

template <typename Visit>
void CCollisionGrid::forEachCoveredCell(const CCollisionShape* shape, Visit visit)
{
    int row0 = 0, row1 = 0, column0 = 0, column1 = 0;
    if (!shape || !coveredCells(*shape, row0, row1, column0, column1))
        return;
    for (int row = row0; row <= row1; ++row)
        for (int column = column0; column <= column1; ++column)
            visit(cells[size_t(row) * size_t(cellsPerSide) + size_t(column)]);
}

void CCollisionGrid::add(CCollisionShape* shape)
{
    forEachCoveredCell(shape, [shape](VShapes& cell) {
        if (std::find(cell.begin(), cell.end(), shape) == cell.end())
            cell.push_back(shape);
    });
}

// The cells are worked out afresh from the shape's present box and the present margin. Both must
// be as they were at add(), or entries stay behind in cells no longer covered.
void CCollisionGrid::remove(CCollisionShape* shape)
{
    forEachCoveredCell(shape, [shape](VShapes& cell) { cell.erase(std::remove(cell.begin(), cell.end(), shape), cell.end()); });
}

int CCollisionGrid::cellIndex(const TPoint& point) const
{
    if (cellsPerSide == 0)
        return -1;
    const float column = std::floor((point.x - origin.x) / cellSize);
    const float row = std::floor((point.z - origin.z) / cellSize);
    // Written as a negated range test so that NaN coordinates are refused too, before anything is
    // converted to int.
    if (!(column >= 0.0f && column < float(cellsPerSide) && row >= 0.0f && row < float(cellsPerSide)))
        return -1;
    return int(row) * cellsPerSide + int(column);
}

const CCollisionGrid::VShapes* CCollisionGrid::bucketAt(const TPoint& point) const
{
    const int index = cellIndex(point);
    return index < 0 ? nullptr : &cells[size_t(index)];
}

size_t CCollisionGrid::getEntryCount() const
{
    size_t total = 0;
    for (const VShapes& cell : cells)
        total += cell.size();
    return total;
}

bool CCollisionGrid::updateRegistration(const CSpatialElem& element) const
{
    // Two points off the grid both give -1 and so count as the same cell.
    return cellIndex(element.getPreviousPosition()) != cellIndex(element.get_position());
}

// The support is tried first, whatever its enabled flag says. The loop does not stop at a hit:
// each further shape still gets to clip the step, and a later hit replaces the id.
int CCollisionGrid::intersectBucket(const VShapes& bucket, CSpatialElem& element) const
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
    // The direction is fixed before any clipping, so the walk follows the original step even if a
    // shape alters the element. A purely vertical step has no horizontal length and tests only the
    // cell it starts in.
    TPoint direction = element.get_position() - start;
    direction.y = 0.0f;
    const float length = std::max(direction.length(), kShortestStep);
    direction = direction * (1.0f / length);

    const VShapes* previous = bucketAt(start);
    const VShapes* current = previous;
    float travelled = 0.0f;
    bool done = false;
    while (true) {
        // Samples off the grid have no bucket, but the walk goes on, since the step may enter the
        // grid further along.
        if (current) {
            const int hit = intersectBucket(*current, element);
            if (hit != -1)
                return hit;
        }
        if (done)
            return -1;
        // The next sample that lands in another cell, or the end of the step.
        do {
            // A step of 12 units is sampled at 5, 10 and 12; the last sample is pulled back to the
            // end of the step.
            travelled += kWalkStep;
            if (travelled >= length) {
                travelled = length;
                done = true;
            }
            current = bucketAt(start + direction * travelled);
        } while (current == previous && !done);
        // The end was reached without leaving the last cell tested, so nothing is left to clip.
        if (current == previous)
            return -1;
        previous = current;
    }
}

bool CCollisionGrid::findObstacleOnRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit,
                                         bool skipBotLimiters) const
{
    TPoint direction = to - from;
    direction.y = 0.0f;
    const float length = direction.length();
    // A move of 25 over cells of 10 gives int(2.5) + 1 = 3 samples, hence 7 points about 4.2
    // apart. Without cells this is 0, and the single lookup finds no bucket.
    const int samples = cellSize > 0.0f ? int(std::min(length / cellSize, float(2 * cellsPerSide))) + 1 : 0;
    bool found = false;
    float nearest = 0.0f;
    const VShapes* previous = nullptr;
    // Samples at most half a cell apart meet every cell the move crosses.
    for (int i = 0; i <= 2 * samples; ++i) {
        const VShapes* cell = bucketAt(from + direction * (float(i) / float(std::max(2 * samples, 1))));
        if (!cell || cell == previous)
            continue;
        previous = cell;
        for (const CCollisionShape* shape : *cell) {
            const int kind = shape->getShapeKind();
            if (!shape->enabled || (kind != COLLISION_SHAPE_TREE && kind != COLLISION_SHAPE_POLYGON))
                continue;
            // Null for a tree, so only polygons can be passed over as bot limiters.
            const CPolygonShape* polygon = dynamic_cast<const CPolygonShape*>(shape);
            if (skipBotLimiters && polygon && polygon->isBotLimiter())
                continue;
            TCollisionHit candidate;
            if (!shape->findRoute(from, to, candidate))
                continue;
            // The search goes on past the first cell with a hit, because a shape is listed
            // wherever its box reaches and its hit may lie beyond that of a shape listed later. A
            // shape met again in another cell is no nearer and changes nothing.
            const float distance = candidate.point.distancexz(from);
            if (!found || distance < nearest) {
                found = true;
                nearest = distance;
                hit = candidate;
            }
        }
    }
    return found;
}

void CCollisionGrid::drawCellLines(const TPoint& point) const
{
    const int index = cellIndex(point);
    if (index < 0)
        return;
    // Undoes cellIndex(): with 8 cells per side, index 19 is column 3 of row 2.
    const float x = origin.x + float(index % cellsPerSide) * cellSize;
    const float z = origin.z + float(index / cellsPerSide) * cellSize;
    for (int row = 0; row <= 1; ++row)
        for (int column = 0; column <= 1; ++column) {
            const TPoint foot(x + float(column) * cellSize, 0.0f, z + float(row) * cellSize);
            drawColouredLine(foot, foot + TPoint(0.0f, kCellLineHeight, 0.0f), kCellLineColour);
        }
}
