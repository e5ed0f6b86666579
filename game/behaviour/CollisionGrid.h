#pragma once
#include <vector>

#include "engine/math/Point.h"

class CCollisionShape;
struct TCollisionHit;
class CSpatialElem;

// The broad phase of collisions: a square grid of cells laid over the
// terrain, each listing the shapes whose box covers it. Moving objects look
// up the cell under them instead of testing every shape of the level. The
// grid does not own its shapes.
class CCollisionGrid {
public:
    using VShapes = std::vector<CCollisionShape*>;

    // Forgets every shape and lays `cellsPerSide` x `cellsPerSide` square
    // cells from `origin` (x, z); only x of the far corner sets their size.
    void init(const TPoint& origin, const TPoint& farCorner, int cellsPerSide);
    // Empties every cell; the layout stays.
    void clear();

    // How far every shape's box is widened, in x and z, when it is added:
    // the largest collision radius of the models that move among the shapes.
    void setMargin(float value) { margin = value; }
    float getMargin() const { return margin; }

    // Registers the shape in every cell its widened box covers, once per
    // cell however often it is added; a shape partly off the grid goes to the
    // cells it covers, one wholly off it to none.
    void add(CCollisionShape* shape);
    // Takes the shape out of the cells its widened box covers.
    void remove(CCollisionShape* shape);
    bool hasCells() const { return cellsPerSide > 0; }

    // The index of the cell holding the point, row by row from the origin;
    // -1 off the grid.
    int cellIndex(const TPoint& point) const;
    // The shapes of the cell holding the point; null off the grid.
    const VShapes* bucketAt(const TPoint& point) const;
    int getCellsPerSide() const { return cellsPerSide; }
    float getCellSize() const { return cellSize; }
    const TPoint& getOrigin() const { return origin; }
    // Registrations over every cell (a shape counts once per cell it covers).
    size_t getEntryCount() const;

    // Whether the element's last step (previous position to position) ended
    // in another cell than it started in.
    bool updateRegistration(const CSpatialElem& element) const;
    // Walks the cells along the element's last step in the horizontal plane,
    // sampling every few units; in each cell the shape the element stands on
    // and then every enabled shape clip the step, and the cell answers the id
    // of its last shape that hit. The first cell answer other than -1 is
    // returned, else -1.
    int intersectSegment(CSpatialElem& element) const;
    // The nearest obstacle (a tree or a polygon) that the straight move from
    // `from` to `to` runs into, over the cells along it; bot limiters are
    // passed over when `skipBotLimiters` is set. False when the way is free.
    bool findObstacleOnRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit, bool skipBotLimiters) const;
    // Vertical lines at the corners of the cell under the point.
    void drawCellLines(const TPoint& point) const;

private:
    // The cells the shape's widened box covers, as rows and columns; false
    // when it covers none.
    bool coveredCells(const CCollisionShape& shape, int& row0, int& row1, int& column0, int& column1) const;
    int intersectBucket(const VShapes& bucket, CSpatialElem& element) const;
    // Calls `visit` with every cell the shape's widened box covers.
    template <typename Visit>
    void forEachCoveredCell(const CCollisionShape* shape, Visit visit);

    TPoint origin;
    float cellSize = 0.0f;
    int cellsPerSide = 0;
    float margin = 0.0f;
    std::vector<VShapes> cells;
};
