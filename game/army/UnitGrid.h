#pragma once
#include <list>
#include <vector>

#include "engine/math/Point.h"

class CSquadron;
class CUnitInstance;

// Accepts the units of one squadron.
struct TSquadronFilter {
    const CSquadron* squadron = nullptr;
    bool operator()(const CUnitInstance& unit) const;
};

// Accepts a unit whose body touches the circle: its radius plus the circle's
// exceeds the horizontal distance from the centre to the unit.
struct TUnitInCircleFilter {
    float x = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
    bool operator()(const CUnitInstance& unit) const;
};

// A uniform square grid over the level's ground in which every enabled unit is
// listed in the cell under its position, so that area questions visit only
// the cells a circle covers instead of every unit of the level.
class CUnitGrid {
public:
    using TCell = std::list<CUnitInstance*>;

    virtual ~CUnitGrid() = default;

    // Lays cellsPerSide x cellsPerSide empty cells from the minimum corner to
    // the maximum one's x.
    void init(const TPoint& minCorner, const TPoint& maxCorner, int cellsPerSide);
    // The cell under the point; points outside the grid fall into the border cells.
    void getCell(const TPoint& point, int& column, int& row) const;
    // Lists the unit in the cell under its position; a listed unit stays where it is.
    void add(CUnitInstance& unit);
    // Moves the unit to the cell under its new position.
    void move(CUnitInstance& unit);
    void remove(CUnitInstance& unit);
    // Empties every cell.
    void clear();

    // Appends to results the units that pass the filter and touch the circle
    // around the centre (x, z), in cell order; dead and dying units only when
    // includeDead is set.
    template <class TFilter>
    void collectInCircle(const TPoint& centre, float radius, const TFilter& filter, bool includeDead,
                         std::vector<CUnitInstance*>& results) const;

    int getCellsPerSide() const { return cellsPerSide; }
    float getCellSize() const { return cellSize; }

private:
    // Whether a cell lies wholly inside the circle (its farthest corner within
    // the radius): its units need no distance test.
    bool isCellInside(int column, int row, const TPoint& centre, float radius) const;
    // Whether the point offset from the centre by whole cells still lies in
    // the cell so reached; false for cells a clamped centre would repeat.
    bool isOffsetInCell(const TPoint& centre, int i, int j, int column, int row) const;
    static bool isDead(const CUnitInstance& unit);

    std::vector<std::vector<TCell>> rows;
    TPoint origin;
    float inverseCellSize = 1.0f;
    float cellSize = 1.0f;
    int cellsPerSide = 0;
};

template <class TFilter>
void CUnitGrid::collectInCircle(const TPoint& centre, float radius, const TFilter& filter, bool includeDead,
                                std::vector<CUnitInstance*>& results) const
{
    if (cellsPerSide <= 0)
        return;
    int column = 0, row = 0, minColumn = 0, minRow = 0, maxColumn = 0, maxRow = 0;
    getCell(centre, column, row);
    getCell(TPoint(centre.x - radius, 0.0f, centre.z - radius), minColumn, minRow);
    getCell(TPoint(centre.x + radius, 0.0f, centre.z + radius), maxColumn, maxRow);
    const TUnitInCircleFilter inCircle{centre.x, centre.z, radius};
    for (int i = minColumn - column; i <= maxColumn - column; ++i) {
        for (int j = minRow - row; j <= maxRow - row; ++j) {
            const int cellColumn = column + i, cellRow = row + j;
            if (!isOffsetInCell(centre, i, j, cellColumn, cellRow))
                continue;
            const bool inside = isCellInside(cellColumn, cellRow, centre, radius);
            for (CUnitInstance* unit : rows[size_t(cellRow)][size_t(cellColumn)]) {
                if ((includeDead || !isDead(*unit)) && filter(*unit) && (inside || inCircle(*unit)))
                    results.push_back(unit);
            }
        }
    }
}
