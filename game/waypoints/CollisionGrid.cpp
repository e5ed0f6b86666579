/*
 * Finds the shapes near a point, a step or a route by a two-level lookup: a point picks a cell,
 * and the cell picks one of its buckets. Adding and removing both walk the shape's widened box
 * over the cells and then over the buckets of each cell reached. Removal repeats that walk with
 * the current box and margin, so neither may change while a shape is registered, or entries can
 * stay behind. Queries hand out pointers into the bucket lists, and adding a shape can rebuild
 * those lists, so no such pointer or segment walk may be kept across an add.
 */
#include "game/waypoints/CollisionGrid.h"

#include <algorithm>
#include <cmath>

#include "engine/StaticMeshes/ConcaveShape.h"
#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/math/WorldBounds.h"
#include "engine/render/DebugDraw.h"
#include "game/waypoints/PolygonShape.h"

namespace {

// Shorter steps are walked as if they had this length.
constexpr float kShortestStep = 0.001f;
// The diagonal of the world's square.
constexpr float kLongestStep = 2.0f * kMaxWorldCoordinate * 1.4143f;
constexpr float kCellLineHeight = 1200.0f;
constexpr D3DCOLOR kCellLineColour = 0xFF80FF80;

// The samples of one axis of a region walk: every `size` from `low`, and
// `high` exactly as the last.
template <typename Visit>
void sampleAxis(float low, float high, float size, Visit visit)
{
    // Each sample is computed from `low` rather than from the one before, so rounding does not
    // build up. From 0 to 25 at size 10 the samples are 0, 10, 20 and 25; when `low` equals `high`
    // there is just one.
    for (int k = 0;; ++k) {
        const float value = low + float(k) * size;
        if (value >= high) {
            visit(high);
            return;
        }
        visit(value);
    }
}

} // namespace

void CCollisionGridBase::layout(const TPoint& gridOrigin, const TPoint& farCorner, int count)
{
    origin = gridOrigin;
    const float width = farCorner.x - gridOrigin.x;
    const bool usable = count > 0 && width > 0.0f && std::isfinite(width);
    // A rejected layout zeroes the count, size and inverse together. With no squares per side,
    // cellIndex answers -1 for every point and visitRegion returns at once, so neither divides by
    // zero.
    cellsPerSide = usable ? count : 0;
    cellSize = usable ? width / float(count) : 0.0f;
    inverseCellSize = usable ? 1.0f / cellSize : 0.0f;
}

int CCollisionGridBase::cellIndex(const TPoint& point) const
{
    // With 4 squares per side, 100 wide from 0, the point x 250, z 130 gives column 2.5 and row
    // 1.3, hence index 1 * 4 + 2 = 6. The far edge, x 400, gives column 4 and is already off the
    // square.
    const float column = (point.x - origin.x) * inverseCellSize;
    const float row = (point.z - origin.z) * inverseCellSize;
    const float side = float(cellsPerSide);
    // The range is tested on the floats, before the casts, because casting an out-of-range float
    // to int is undefined. The negated form also turns NaN away, since its comparisons are false.
    if (!(column >= 0.0f && column < side && row >= 0.0f && row < side))
        return -1;
    return int(row) * cellsPerSide + int(column);
}

template <typename Visit>
void CCollisionGridBase::visitRegion(const CCollisionShape& shape, float margin, Visit visit) const
{
    if (cellsPerSide == 0)
        return;
    CVolAABBox box;
    shape.getBox(box);
    const TPoint low = box.worldMin();
    const TPoint high = box.worldMax();
    const float side = float(cellsPerSide) * cellSize;
    // Clamped to the square first: samples off it would be skipped anyway,
    // and a box without bounds would never end its walk.
    const float x0 = std::max(low.x - margin, origin.x);
    const float x1 = std::min(high.x + margin, origin.x + side);
    const float z0 = std::max(low.z - margin, origin.z);
    const float z1 = std::min(high.z + margin, origin.z + side);
    // The max and min calls above keep a NaN that comes as their first argument, so a box with NaN
    // corners fails this test just as one off the square does.
    if (!(x0 <= x1 && z0 <= z1))
        return;
    // Samples no further apart than a square reach each square the box covers, but the closing
    // sample can fall in a square already visited. Visitors must therefore cope with repeated
    // indices.
    sampleAxis(x0, x1, cellSize, [&](float x) {
        sampleAxis(z0, z1, cellSize, [&](float z) {
            const int index = cellIndex(TPoint(x, 0.0f, z));
            if (index >= 0)
                visit(index);
        });
    });
}

void CCollisionGridCell::init(const TPoint& cellOrigin, float size)
{
    layout(cellOrigin, cellOrigin + TPoint(size, 0.0f, size), 1);
    buckets.assign(1, TCollisionBucket());
    refineRequest = false;
}

// Clamps where cellIndex would reject: rounding can put a point of this cell just past its edge,
// and it must still get a bucket. With 2 buckets per side, a column of 2.0 goes to bucket column
// 1.
int CCollisionGridCell::clampedIndex(const TPoint& point) const
{
    const int last = cellsPerSide - 1;
    const auto clamp = [last](float value) { return int(std::clamp(value, 0.0f, float(last))); };
    const float column = (point.x - origin.x) * inverseCellSize;
    const float row = (point.z - origin.z) * inverseCellSize;
    // NaN clamps to no side of its own: it goes to the first bucket.
    return (std::isnan(row) ? 0 : clamp(row)) * cellsPerSide + (std::isnan(column) ? 0 : clamp(column));
}

const TCollisionBucket& CCollisionGridCell::bucketAt(const TPoint& point) const
{
    return buckets[size_t(clampedIndex(point))];
}

TCollisionBucket& CCollisionGridCell::bucketAt(const TPoint& point)
{
    return buckets[size_t(clampedIndex(point))];
}

void CCollisionGridCell::add(CCollisionShape* shape, float margin)
{
    // The rejection belongs to one shape; left over from the last add, it would keep this shape
    // out of a bucket it may well reach.
    rejectedBucket = -1;
    visitRegion(*shape, margin, [&](int bucket) { addAt(bucket, shape, margin); });
}

void CCollisionGridCell::addAt(int bucket, CCollisionShape* shape, float margin)
{
    if (bucket == rejectedBucket)
        return;
    TCollisionBucket& shapes = buckets[size_t(bucket)];
    if (std::find(shapes.begin(), shapes.end(), shape) != shapes.end())
        return;
    if (!reachesBucket(bucket, *shape, margin)) {
        rejectedBucket = bucket;
        return;
    }
    shapes.push_back(shape);
    // The split is only requested here, as visitRegion is still sampling the present layout. The
    // fifth shape in a bucket triggers it; at 16 buckets per side the lists simply grow longer.
    if (cellsPerSide < MAX_BUCKETS_PER_SIDE && shapes.size() > CROWDED_BUCKET)
        refineRequest = true;
}

// Shapes other than concave outlines are accepted on their box alone. A concave one may leave much
// of its box empty, so its outline is tested against the bucket's widened square.
bool CCollisionGridCell::reachesBucket(int bucket, const CCollisionShape& shape, float margin) const
{
    if (shape.getShapeKind() != COLLISION_SHAPE_POLYGON)
        return true;
    const auto* outline = dynamic_cast<const ConcaveShape*>(&shape);
    if (!outline || outline->isConvex())
        return true;
    // Undoes the row-by-row index: with 4 buckets per side, bucket 6 is column 2, row 1. The far
    // sides add the margin twice because the near ones have already moved out by it.
    const float x0 = origin.x + float(bucket % cellsPerSide) * cellSize - margin;
    const float z0 = origin.z + float(bucket / cellsPerSide) * cellSize - margin;
    const float x1 = x0 + cellSize + 2.0f * margin;
    const float z1 = z0 + cellSize + 2.0f * margin;
    CVolAABBox box;
    shape.getBox(box);
    const TPoint low = box.worldMin();
    const TPoint high = box.worldMax();
    if (x0 < low.x && z0 < low.z && x1 > high.x && z1 > high.z)
        return true;
    // The corner test covers a square lying wholly inside the outline, where no edge crosses it;
    // one corner is then enough to tell.
    return outline->overlapsRect(x0, z0, x1, z1) || outline->containsPoint(TPoint(x0, 0.0f, z0), 0.0f);
}

void CCollisionGridCell::remove(CCollisionShape* shape, float margin)
{
    visitRegion(*shape, margin, [&](int bucket) {
        TCollisionBucket& shapes = buckets[size_t(bucket)];
        const auto found = std::find(shapes.begin(), shapes.end(), shape);
        if (found != shapes.end())
            shapes.erase(found);
    });
}

void CCollisionGridCell::refine(float margin)
{
    if (!refineRequest)
        return;
    // The shapes are gathered once each before the buckets are emptied, since the cell keeps no
    // other list of them.
    std::vector<CCollisionShape*> shapes;
    for (const TCollisionBucket& bucket : buckets)
        for (CCollisionShape* shape : bucket)
            if (std::find(shapes.begin(), shapes.end(), shape) == shapes.end())
                shapes.push_back(shape);
    // The width must be taken before layout replaces the count and size. The square stays the same
    // while the buckets per side go 1, 2, 4, 8, 16.
    const float side = float(cellsPerSide) * cellSize;
    layout(origin, origin + TPoint(side, 0.0f, side), cellsPerSide * 2);
    buckets.assign(size_t(cellsPerSide) * size_t(cellsPerSide), TCollisionBucket());
    for (CCollisionShape* shape : shapes)
        add(shape, margin);
    // Re-entering the shapes can raise the request again if they still crowd one bucket. Clearing
    // it last leaves any further split to a later add.
    refineRequest = false;
}

void CCollisionGridCell::collectAll(std::vector<CCollisionShape*>& list) const
{
    for (const TCollisionBucket& bucket : buckets)
        list.insert(list.end(), bucket.begin(), bucket.end());
}

void CCollisionGridCell::drawLines() const
{
    // The bounds are inclusive to draw the far edges too: 2 buckets per side give 3 x 3 lines.
    for (int row = 0; row <= cellsPerSide; ++row)
        for (int column = 0; column <= cellsPerSide; ++column) {
            const TPoint foot(origin.x + float(column) * cellSize, 0.0f, origin.z + float(row) * cellSize);
            drawColouredLine(foot, foot + TPoint(0.0f, kCellLineHeight, 0.0f), kCellLineColour);
        }
}

CGridSegmentWalker::CGridSegmentWalker(const CCollisionGrid& owner, const TPoint& from, const TPoint& to)
    : grid(owner), start(from)
{
    direction = to - from;
    direction.y = 0.0f;
    length = direction.length();
    // A step without a length to walk (NaN, endless, or longer than any step
    // between two places of the world, which would take millions of samples)
    // is sampled where it starts.
    if (!(length <= kLongestStep)) {
        length = 0.0f;
        direction = TPoint();
    }
    // Keeps the division below from dividing by zero; a step of zero length keeps a zero direction
    // and samples its start.
    length = std::max(length, kShortestStep);
    direction = direction * (1.0f / length);
    bucket = previous = grid.bucketAt(start);
}

void CGridSegmentWalker::advance()
{
    if (lastSample) {
        finished = true;
        bucket = nullptr;
        return;
    }
    // Skips samples that stay in the same bucket. A length of 12 is sampled at 0, 5, 10 and 12,
    // and the walk ends on the call after the last sample, so that sample's bucket is still handed
    // out.
    do {
        travelled += STEP;
        if (travelled >= length) {
            travelled = length;
            lastSample = true;
        }
        bucket = grid.bucketAt(start + direction * travelled);
    } while (bucket == previous && !lastSample);
    previous = bucket;
}

void CCollisionGrid::init(const TPoint& gridOrigin, const TPoint& farCorner, int count)
{
    layout(gridOrigin, farCorner, count);
    // Sized from the count that layout accepted, not from the argument, so an unusable layout gets
    // no cells.
    cells.assign(size_t(cellsPerSide) * size_t(cellsPerSide), CCollisionGridCell());
    clear();
    lastCollisionShape = nullptr;
    collisionTestCount = 0;
}

void CCollisionGrid::clear()
{
    for (int row = 0; row < cellsPerSide; ++row)
        for (int column = 0; column < cellsPerSide; ++column)
            cells[size_t(row * cellsPerSide + column)].init(
                origin + TPoint(float(column) * cellSize, 0.0f, float(row) * cellSize), cellSize);
}

void CCollisionGrid::add(CCollisionShape* shape)
{
    if (!shape)
        return;
    // The walk can name a cell several times, and not always in a row, so the indices are sorted
    // before duplicates are dropped. Each cell then adds and refines once.
    std::vector<int> reached;
    visitRegion(*shape, margin, [&](int cell) { reached.push_back(cell); });
    std::sort(reached.begin(), reached.end());
    reached.erase(std::unique(reached.begin(), reached.end()), reached.end());
    for (int index : reached) {
        CCollisionGridCell& cell = cells[size_t(index)];
        cell.add(shape, margin);
        cell.refine(margin);
    }
}

void CCollisionGrid::remove(CCollisionShape* shape)
{
    if (!shape)
        return;
    // A shape taken out may be deleted next: it is no longer the last one hit.
    if (lastCollisionShape == shape)
        lastCollisionShape = nullptr;
    // Repeated cells need no filtering here, as a second removal finds nothing to erase.
    visitRegion(*shape, margin, [&](int cell) { cells[size_t(cell)].remove(shape, margin); });
}

void CCollisionGrid::refineAll()
{
    for (CCollisionGridCell& cell : cells)
        cell.refine(margin);
}

const CCollisionGridCell* CCollisionGrid::cellAt(const TPoint& point) const
{
    const int index = cellIndex(point);
    return index < 0 ? nullptr : &cells[size_t(index)];
}

const CCollisionGrid::VShapes* CCollisionGrid::bucketAt(const TPoint& point) const
{
    const CCollisionGridCell* cell = cellAt(point);
    return cell ? &cell->bucketAt(point) : nullptr;
}

void CCollisionGrid::collectAll(std::vector<CCollisionShape*>& list) const
{
    for (const CCollisionGridCell& cell : cells)
        cell.collectAll(list);
}

size_t CCollisionGrid::getEntryCount() const
{
    std::vector<CCollisionShape*> all;
    collectAll(all);
    return all.size();
}

bool CCollisionGrid::updateRegistration(const CSpatialElem& element) const
{
    // Compares bucket addresses, so a step between two cells counts as well as one within a cell.
    // Two places off the grid both give null and count as unchanged.
    return bucketAt(element.getPreviousPosition()) != bucketAt(element.get_position());
}

bool CCollisionGrid::collideBucket(const VShapes* bucket, CSpatialElem& element)
{
    bool result = false;
    // The support is asked even off the grid and whatever its enabled flag; it adds nothing to the
    // test count and is not recorded as the last shape hit here.
    if (CCollisionShape* support = element.getSupport())
        result = support->collide(element);
    if (!bucket)
        return result;
    // There is no early exit: each shape meets the element as the ones before left it. The bucket
    // must not change during this loop.
    for (CCollisionShape* shape : *bucket) {
        if (!shape->enabled)
            continue;
        ++collisionTestCount;
        if (shape->collide(element)) {
            result = true;
            lastCollisionShape = shape;
        }
    }
    return result;
}

bool CCollisionGrid::collide(CSpatialElem& element)
{
    const bool hit = collideBucket(bucketAt(element.get_position()), element);
    // Support and position are read again because the first pass may have changed them.
    const CCollisionShape* support = element.getSupport();
    if (support && !support->containsPoint(element.get_position(), 0.0f))
        return collideBucket(bucketAt(element.get_position()), element);
    return hit;
}

int CCollisionGrid::intersectBucket(const VShapes& bucket, CSpatialElem& element)
{
    // -1 stands for no hit, so a shape whose id were -1 would go unnoticed by the caller. A later
    // hit replaces an earlier one.
    int result = -1;
    if (CCollisionShape* support = element.getSupport())
        if (support->clipSegment(element))
            result = support->getId();
    for (CCollisionShape* shape : bucket) {
        if (!shape->enabled)
            continue;
        ++collisionTestCount;
        if (shape->clipSegment(element)) {
            result = shape->getId();
            lastCollisionShape = shape;
        }
    }
    return result;
}

CGridSegmentWalker CCollisionGrid::beginSegment(const TPoint& start, const TPoint& end) const
{
    return CGridSegmentWalker(*this, start, end);
}

int CCollisionGrid::intersectSegment(CSpatialElem& element)
{
    // The walker keeps its own start, direction and length, so clipping the element does not
    // disturb the sampling. Buckets come in order from the start of the step, which lets the first
    // hit end the search.
    for (CGridSegmentWalker walk = beginSegment(element.getPreviousPosition(), element.get_position()); !walk.isDone();
         walk.advance()) {
        if (!walk.current())
            continue;
        const int hit = intersectBucket(*walk.current(), element);
        if (hit != -1)
            return hit;
    }
    return -1;
}

bool CCollisionGrid::findObstacleOnRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit,
                                         bool skipBotLimiters) const
{
    return findOnRoute(from, to, hit, skipBotLimiters ? kWithoutBotLimiters : kEveryObstacle);
}

bool CCollisionGrid::findBotLimiterOnRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit) const
{
    return findOnRoute(from, to, hit, kBotLimitersOnly);
}

bool CCollisionGrid::findOnRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit, TRouteShapes asked) const
{
    TPoint direction = to - from;
    direction.y = 0.0f;
    // For cells 100 wide and a length of 250, the count below is 2 + 1 = 3, giving 6 intervals of
    // about 42. The cap of twice the grid's side lies beyond its diagonal, about 1.41 sides, so it
    // does not thin the samples of a move within the grid.
    const float length = direction.length();
    // The bound first: std::min answers it for a NaN length too.
    const int samples = cellSize > 0.0f ? int(std::min(float(2 * cellsPerSide), length / cellSize)) + 1 : 0;
    std::vector<CCollisionShape*> shapes;
    const CCollisionGridCell* previous = nullptr;
    // Samples at most half a cell apart meet every cell the move crosses;
    // every bucket of those cells is asked.
    for (int i = 0; i <= 2 * samples; ++i) {
        const CCollisionGridCell* cell = cellAt(from + direction * (float(i) / float(std::max(2 * samples, 1))));
        if (cell && cell != previous)
            cell->collectAll(shapes);
        previous = cell ? cell : previous;
    }

    bool found = false;
    float nearest = 0.0f;
    for (size_t i = 0; i < shapes.size(); ++i) {
        const CCollisionShape* shape = shapes[i];
        // A shape is listed once per bucket, so anything already seen earlier in the list is
        // passed over and its route test runs once.
        if (std::find(shapes.begin(), shapes.begin() + long(i), shape) != shapes.begin() + long(i))
            continue;
        const int kind = shape->getShapeKind();
        if (!shape->enabled || (kind != COLLISION_SHAPE_TREE && kind != COLLISION_SHAPE_POLYGON))
            continue;
        // A tree is no polygon shape, so it never counts as a limiter: it stays in when limiters
        // are skipped and drops out when only they are asked for.
        const CPolygonShape* polygon = dynamic_cast<const CPolygonShape*>(shape);
        const bool limiter = polygon && polygon->isBotLimiter();
        if ((asked == kWithoutBotLimiters && limiter) || (asked == kBotLimitersOnly && !limiter))
            continue;
        TCollisionHit candidate;
        if (!shape->findRoute(from, to, candidate))
            continue;
        const float distance = candidate.point.distancexz(from);
        // `found` decides the first hit, as `nearest` starts at 0 and no distance is below that.
        // On a tie the earlier shape stays, and `hit` is left untouched when nothing is in the
        // way.
        if (!found || distance < nearest) {
            found = true;
            nearest = distance;
            hit = candidate;
        }
    }
    return found;
}

void CCollisionGrid::drawCellLines(const TPoint& point) const
{
    if (const CCollisionGridCell* cell = cellAt(point))
        cell->drawLines();
}
