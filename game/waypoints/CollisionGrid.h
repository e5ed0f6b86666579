#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/Point.h"

class CCollisionShape;
struct TCollisionHit;
class CSpatialElem;
class CVolAABBox;

// The broad phase of collisions. A square grid of cells is laid over the
// terrain; each cell is itself a small square grid of buckets that splits
// each bucket in four, up to 16 x 16 buckets, where more than four shapes
// crowd one bucket. A bucket lists the shapes whose box, widened by the
// margin (the largest collision radius of the moving models), reaches it, so
// a moving element only tests the one bucket under its centre. The grid owns
// none of its shapes. Points off the grid, NaN included, have no bucket.
using TCollisionBucket = std::vector<CCollisionShape*>;

// The square layout that the grid and each of its cells share: an origin, a
// cell (or bucket) size and a count per side.
class CCollisionGridBase {
public:
    // Row by row from the origin; -1 off the square.
    int cellIndex(const TPoint& point) const;
    int getCellsPerSide() const { return cellsPerSide; }
    float getCellSize() const { return cellSize; }
    const TPoint& getOrigin() const { return origin; }

protected:
    // Lays `count` x `count` squares from `gridOrigin`; only x of the far
    // corner sets their size. A count or a width that is not positive (or
    // not finite) leaves no squares.
    void layout(const TPoint& gridOrigin, const TPoint& farCorner, int count);
    // Calls `visit(index)` for every square that the shape's box widened by
    // `margin` reaches, sampling the box at the square size; a box wholly off
    // the layout, or with NaN corners, reaches none.
    template <typename Visit>
    void visitRegion(const CCollisionShape& shape, float margin, Visit visit) const;

    TPoint origin;
    float inverseCellSize = 0.0f;
    float cellSize = 0.0f;
    int cellsPerSide = 0;
};

// One cell of the grid and its buckets.
class CCollisionGridCell : public CCollisionGridBase {
public:
    static constexpr int MAX_BUCKETS_PER_SIDE = 16;
    // A bucket holding more than this many shapes asks for a finer cell.
    static constexpr size_t CROWDED_BUCKET = 4;

    // One bucket covering the square from `cellOrigin`, `size` wide.
    void init(const TPoint& cellOrigin, float size);
    // Enters the shape in every bucket its widened box reaches, once each. A
    // concave outline skips the buckets it neither crosses nor encloses.
    void add(CCollisionShape* shape, float margin);
    void remove(CCollisionShape* shape, float margin);
    // Splits every bucket in four when an add crowded one, re-entering the
    // shapes; one level per request.
    void refine(float margin);
    bool refineRequested() const { return refineRequest; }

    // The bucket under a point of the cell (clamped to the cell's edges).
    const TCollisionBucket& bucketAt(const TPoint& point) const;
    TCollisionBucket& bucketAt(const TPoint& point);
    const std::vector<TCollisionBucket>& getBuckets() const { return buckets; }
    void collectAll(std::vector<CCollisionShape*>& list) const;
    // Vertical lines at every bucket corner.
    void drawLines() const;

private:
    int clampedIndex(const TPoint& point) const;
    void addAt(int bucket, CCollisionShape* shape, float margin);
    // Whether a concave outline has some part in the bucket's square widened
    // by the margin.
    bool reachesBucket(int bucket, const CCollisionShape& shape, float margin) const;

    std::vector<TCollisionBucket> buckets;
    bool refineRequest = false;
    // The bucket that the last concave placement of this add turned down,
    // so the many samples falling in it are not tested again.
    int rejectedBucket = -1;
};

class CCollisionGrid;

// Walks the buckets along a horizontal segment, sampling every few units;
// each bucket comes once per run of samples in it, and the last sample may
// give the bucket before once more. A sample off the grid gives no bucket
// but the walk goes on.
class CGridSegmentWalker {
public:
    static constexpr float STEP = 5.0f;

    CGridSegmentWalker(const CCollisionGrid& grid, const TPoint& start, const TPoint& end);
    // Null off the grid.
    const TCollisionBucket* current() const { return bucket; }
    bool isDone() const { return finished; }
    void advance();

private:
    const CCollisionGrid& grid;
    TPoint start;
    TPoint direction;
    float length = 0.0f;
    float travelled = 0.0f;
    bool lastSample = false;
    bool finished = false;
    const TCollisionBucket* bucket = nullptr;
    const TCollisionBucket* previous = nullptr;
};

class CCollisionGrid : public CCollisionGridBase {
public:
    using VShapes = TCollisionBucket;

    // Forgets every shape and lays `cellsPerSide` x `cellsPerSide` one-bucket
    // cells from `origin` (x, z); only x of the far corner sets their size.
    void init(const TPoint& origin, const TPoint& farCorner, int cellsPerSide);
    // Empties every cell; the layout stays and the cells go back to one bucket.
    void clear();

    // How far every shape's box is widened, in x and z, when it is added.
    void setMargin(float value) { margin = value; }
    float getMargin() const { return margin; }

    // Registers the shape in every bucket its widened box reaches, once per
    // bucket however often it is added, and refines the cells it crowded.
    void add(CCollisionShape* shape);
    void remove(CCollisionShape* shape);
    bool hasCells() const { return !cells.empty(); }
    void refineAll();

    const CCollisionGridCell* cellAt(const TPoint& point) const;
    // The bucket under the point; null off the grid.
    const VShapes* bucketAt(const TPoint& point) const;
    // Every bucket's shapes, cell by cell (a shape once per bucket).
    void collectAll(std::vector<CCollisionShape*>& list) const;
    size_t getEntryCount() const;

    // Whether the element's last step (previous position to position) ended
    // in another bucket than it started in.
    bool updateRegistration(const CSpatialElem& element) const;
    // The element's reaction with the shape it stands on and every enabled
    // shape of the bucket under it; when it stepped off its support, the
    // bucket under where it ended answers instead. True when a shape stopped it.
    bool collide(CSpatialElem& element);
    // Walks the buckets along the element's last step; in each, the shape
    // the element stands on and then every enabled shape clip the step, and
    // the bucket answers the id of its last shape that hit. The first bucket
    // answer other than -1 is returned, else -1.
    int intersectSegment(CSpatialElem& element);
    CGridSegmentWalker beginSegment(const TPoint& start, const TPoint& end) const;
    // The nearest obstacle (a tree or a polygon) that the straight move from
    // `from` to `to` runs into, over the cells along it; bot limiters are
    // passed over when `skipBotLimiters` is set. False when the way is free.
    bool findObstacleOnRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit, bool skipBotLimiters) const;
    // The nearest bot limiter that the move runs into, as above.
    bool findBotLimiterOnRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit) const;
    // Vertical lines at the bucket corners of the cell under the point.
    void drawCellLines(const TPoint& point) const;

    // The last shape that stopped an element or clipped its step.
    CCollisionShape* getLastCollisionShape() const { return lastCollisionShape; }
    // Enabled shapes asked by bucket tests since the level was laid out.
    int getCollisionTestCount() const { return collisionTestCount; }

private:
    enum TRouteShapes { kEveryObstacle, kWithoutBotLimiters, kBotLimitersOnly };
    bool findOnRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit, TRouteShapes asked) const;
    bool collideBucket(const VShapes* bucket, CSpatialElem& element);
    int intersectBucket(const VShapes& bucket, CSpatialElem& element);

    std::vector<CCollisionGridCell> cells;
    float margin = 0.0f;
    CCollisionShape* lastCollisionShape = nullptr;
    int collisionTestCount = 0;
};
