#pragma once
#include <vector>

#include "engine/math/Point.h"

class CCollisionShape;
class CSpatialElem;

// The level's broad phase: square cells laid over the terrain, each holding
// the collision shapes whose box (widened by the largest character collision
// radius) overlaps it, so that a moving element only tests the shapes of the
// cell under it. The grid owns none of the shapes. A shape spanning several
// cells is listed in each of them.
class CCollisionGrid {
public:
    using TBucket = std::vector<CCollisionShape*>;

    // Lays `cellsPerSide` x `cellsPerSide` empty cells from `origin`; the
    // grid is square, sized by the x extent up to `farCorner`. A count
    // below 1 or an empty extent leaves the grid without cells.
    void init(const TPoint& origin, const TPoint& farCorner, int cellsPerSide);
    // Forgets every cell.
    void clear();
    bool hasCells() const { return !cells.empty(); }

    // The margin by which every shape's region is widened when it is added.
    void setMaxCollisionRadius(float radius) { maxCollisionRadius = radius; }
    float getMaxCollisionRadius() const { return maxCollisionRadius; }

    // Lists the shape in every cell its widened box covers (once per cell).
    void add(CCollisionShape& shape);
    void remove(CCollisionShape& shape);

    // The cell under the point's x and z; -1 (and null) outside the grid.
    int cellIndex(const TPoint& point) const;
    const TBucket* bucketAt(const TPoint& point) const;
    // Whether the element's last step (previous position to position) ended
    // in another cell than it started in.
    bool updateRegistration(const CSpatialElem& element) const;

    // Walks the cells along the element's last step in the horizontal plane;
    // in each cell the shape the element stands on and then every enabled
    // shape clip the step, and the cell answers the id of its last shape
    // that hit. The first cell answer other than -1 is returned, else -1.
    int intersectSegment(CSpatialElem& element) const;

    // Vertical lines at the corners of the cell under the point.
    void drawCellLines(const TPoint& point) const;

    float getCellSize() const { return cellSize; }
    int getCellsPerSide() const { return cellsPerSide; }
    const TPoint& getOrigin() const { return origin; }

private:
    int intersectBucket(const TBucket& bucket, CSpatialElem& element) const;
    template <typename Visit>
    void visitRegion(const CCollisionShape& shape, Visit visit);

    TPoint origin;
    float cellSize = 0.0f;
    float inverseCellSize = 0.0f;
    int cellsPerSide = 0;
    float maxCollisionRadius = 0.0f;
    std::vector<TBucket> cells;
};
