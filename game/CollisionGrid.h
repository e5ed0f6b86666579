#pragma once
#include <vector>

#include "engine/math/Point.h"

class CCollisionShape;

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
    bool hasCells() const { return cellsPerSide > 0; }

    // The shapes of the cell holding the point; null off the grid.
    const VShapes* bucketAt(const TPoint& point) const;
    int getCellsPerSide() const { return cellsPerSide; }
    float getCellSize() const { return cellSize; }
    const TPoint& getOrigin() const { return origin; }
    // Registrations over every cell (a shape counts once per cell it covers).
    size_t getEntryCount() const;

private:
    TPoint origin;
    float cellSize = 0.0f;
    int cellsPerSide = 0;
    float margin = 0.0f;
    std::vector<VShapes> cells;
};
