/*
 * Sorts collision shapes into square cells by the x and z extent of their boxes, so that a point
 * lookup yields one cell's list. init() must lay out the cells before add() can register anything,
 * and the margin in force at each add() is built into the result. An unusable layout has zero
 * cells, which makes add() and bucketAt() return early.
 */
#include "game/CollisionGrid.h"

#include <algorithm>
#include <cmath>

#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"

void CCollisionGrid::init(const TPoint& gridOrigin, const TPoint& farCorner, int count)
{
    origin = gridOrigin;
    const float width = farCorner.x - gridOrigin.x;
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

void CCollisionGrid::add(CCollisionShape* shape)
{
    if (!shape || cellsPerSide == 0)
        return;
    CVolAABBox box;
    shape->getBox(box);
    const TPoint low = box.worldMin();
    const TPoint high = box.worldMax();
    if (!std::isfinite(low.x) || !std::isfinite(low.z) || !std::isfinite(high.x) || !std::isfinite(high.z))
        return;
    const int last = cellsPerSide - 1;
    // Clamping in float first keeps huge boxes from overflowing the ints.
    const auto cellIndex = [last](float value) { return int(std::clamp(value, -1.0f, float(last + 1))); };
    // With origin 0, cells of 10 and margin 1, a box from x 9.5 to 20 spans floor(0.85) to
    // floor(2.1), columns 0 to 2. A box wholly to the right of 10 columns gives 10 to 9, so the
    // loop does not run.
    const int column0 = std::max(0, cellIndex(std::floor((low.x - margin - origin.x) / cellSize)));
    const int column1 = std::min(last, cellIndex(std::floor((high.x + margin - origin.x) / cellSize)));
    const int row0 = std::max(0, cellIndex(std::floor((low.z - margin - origin.z) / cellSize)));
    const int row1 = std::min(last, cellIndex(std::floor((high.z + margin - origin.z) / cellSize)));
    for (int row = row0; row <= row1; ++row)
        for (int column = column0; column <= column1; ++column) {
            VShapes& cell = cells[size_t(row) * size_t(cellsPerSide) + size_t(column)];
            if (std::find(cell.begin(), cell.end(), shape) == cell.end())
                cell.push_back(shape);
        }
}

const CCollisionGrid::VShapes* CCollisionGrid::bucketAt(const TPoint& point) const
{
    if (cellsPerSide == 0)
        return nullptr;
    const float column = std::floor((point.x - origin.x) / cellSize);
    const float row = std::floor((point.z - origin.z) / cellSize);
    // Written as a negated test so that a NaN coordinate also counts as off the grid.
    if (!(column >= 0.0f && column < float(cellsPerSide) && row >= 0.0f && row < float(cellsPerSide)))
        return nullptr;
    return &cells[size_t(row) * size_t(cellsPerSide) + size_t(column)];
}

size_t CCollisionGrid::getEntryCount() const
{
    size_t total = 0;
    for (const VShapes& cell : cells)
        total += cell.size();
    return total;
}
