/*
 * Sorts a level's units into square cells over the x-z plane and gives yes-or-no tests on single
 * units. A unit's own grid record names the cell that lists it, so adding, moving and removing
 * must keep record and cell in step. As units are listed, boxes of cells grow per squadron, per
 * side and for vehicles; taking a unit out does not shrink them, only laying them anew does. The
 * grid must be laid out first: without cells it lists nothing.
 */
#include "game/army/UnitGrid.h"

#include <algorithm>
#include <cmath>

#include "engine/render/RenderHelpers.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"

bool TSquadronFilter::operator()(const CUnitInstance& unit) const
{
    return unit.getSquadron() == squadron;
}

bool TExcludeUnitFilter::operator()(const CUnitInstance& candidate) const
{
    return !unit || (&candidate != unit && candidate.get_vehicle() != unit);
}

bool TEnemyOfFilter::operator()(const CUnitInstance& candidate) const
{
    return reference && reference->is_my_enemy(candidate);
}

bool TFriendOfFilter::operator()(const CUnitInstance& candidate) const
{
    return reference && reference->is_my_friend(candidate);
}

bool TOwnerTagFilter::operator()(const CUnitInstance& candidate) const
{
    const CSquadron* squadron = candidate.getSquadron();
    const int tag = squadron ? squadron->ownerTagId : -1;
    // A unit without a squadron counts as tag -1, no owner. A filter for tag 2 thus accepts tags 2
    // and -1 and refuses 3.
    return ownerTag == -1 || tag == -1 || tag == ownerTag;
}

bool TVehicleFilter::operator()(const CUnitInstance& candidate) const
{
    return candidate.isVehicle();
}

bool TNeutralFilter::operator()(const CUnitInstance& candidate) const
{
    return candidate.is_neutral();
}

bool TCloserFilter::operator()(const CUnitInstance* first, const CUnitInstance* second) const
{
    return (second->get_position() - point).length() > (first->get_position() - point).length();
}

bool TUnitInCircleFilter::operator()(const CUnitInstance& unit) const
{
    const TPoint& position = unit.get_position();
    return unit_grid::reachExceedsHypot(unit.getRadius() + radius, position.x - x, position.z - z);
}

bool TVisionConeFilter::operator()(const CUnitInstance& candidate) const
{
    const TUnitPerception& perception = viewer->getPerception();
    return viewer->isInVisionCone(candidate, perception.visionDepth, perception.visionAperture);
}

TPoint TVisionConeFilter::centre() const
{
    return viewer->get_position();
}

float TVisionConeFilter::depth() const
{
    return viewer->getPerception().visionDepth;
}

void CUnitGrid::init(const TPoint& minCorner, const TPoint& maxCorner, int cells)
{
    origin = minCorner;
    cellsPerSide = std::max(cells, 0);
    // Only the x extent sets the size, which makes the cells square: corners at x 0 and 1000 with
    // 50 cells give cells 20 wide.
    cellSize = cellsPerSide > 0 ? (maxCorner.x - minCorner.x) / float(cellsPerSide) : 1.0f;
    // A degenerate terrain keeps every unit in the first cell rather than dividing by zero.
    if (!(cellSize > 0.0f))
        cellSize = 1.0f;
    inverseCellSize = 1.0f / cellSize;
    rows.assign(size_t(cellsPerSide), std::vector<TCell>(size_t(cellsPerSide)));
    unitsInRow.assign(size_t(cellsPerSide), 0);
    clearBoxes();
}

void CUnitGrid::getCell(const TPoint& point, int& column, int& row) const
{
    const auto clampIndex = [this](float offset) {
        // The range is checked before the conversion to int, so a huge offset cannot overflow and
        // NaN falls into cell 0. With 50 cells 20 wide, offset 45 gives 2, -30 gives 0 and 5000
        // gives 49.
        const float cell = std::trunc(offset * inverseCellSize);
        if (!(cell > 0.0f))
            return 0;
        return cell >= float(cellsPerSide - 1) ? std::max(cellsPerSide - 1, 0) : int(cell);
    };
    column = clampIndex(point.x - origin.x);
    row = clampIndex(point.z - origin.z);
}

void CUnitGrid::add(CUnitInstance& unit)
{
    if (cellsPerSide <= 0)
        return;
    // A unit listed elsewhere would be found twice.
    if (unit.getGridRecord().registered) {
        // move resets the record through remove before it calls add again, so that second call
        // takes the listing path below.
        move(unit);
        return;
    }
    int column = 0, row = 0;
    getCell(unit.get_position(), column, row);
    TCell& cell = rows[size_t(row)][size_t(column)];
    if (std::find(cell.begin(), cell.end(), &unit) == cell.end()) {
        cell.push_back(&unit);
        ++unitsInRow[size_t(row)];
    }
    unit.getGridRecord() = TUnitGridRecord{column, row, true};
    growSquadronBox(unit, column, row);
}

void CUnitGrid::move(CUnitInstance& unit)
{
    const TUnitGridRecord& record = unit.getGridRecord();
    if (!record.registered || cellsPerSide <= 0)
        return;
    int column = 0, row = 0;
    getCell(unit.get_position(), column, row);
    // The record is compared before remove resets it. A unit still in its cell keeps its place in
    // the cell's order.
    if (column == record.column && row == record.row)
        return;
    remove(unit);
    add(unit);
}

void CUnitGrid::remove(CUnitInstance& unit)
{
    TUnitGridRecord& record = unit.getGridRecord();
    // The record names its cell by place, not by address: a grid laid anew
    // since the unit was added leaves no cell behind to point at.
    if (record.registered && record.row >= 0 && record.row < cellsPerSide && record.column >= 0 &&
        record.column < cellsPerSide) {
        TCell& cell = rows[size_t(record.row)][size_t(record.column)];
        const size_t before = cell.size();
        // The remaining units keep their order, which is the order queries report them in.
        cell.erase(std::remove(cell.begin(), cell.end(), &unit), cell.end());
        // Takes off what was really erased, so a unit that a cell laid anew does not list leaves
        // the row's count alone.
        unitsInRow[size_t(record.row)] -= before - cell.size();
    }
    record = TUnitGridRecord();
}

void CUnitGrid::clear()
{
    for (std::vector<TCell>& row : rows)
        for (TCell& cell : row)
            cell.clear();
    std::fill(unitsInRow.begin(), unitsInRow.end(), 0);
    clearBoxes();
}

void CUnitGrid::TCellBox::add(const TCellBox& other)
{
    // An empty box must not be merged: its minimum corner of 0, 0 would stretch a box around cell
    // 5, 5 down to the first cell.
    if (other.isEmpty())
        return;
    if (isEmpty()) {
        *this = other;
        return;
    }
    minColumn = std::min(minColumn, other.minColumn);
    minRow = std::min(minRow, other.minRow);
    maxColumn = std::max(maxColumn, other.maxColumn);
    maxRow = std::max(maxRow, other.maxRow);
}

void CUnitGrid::growSquadronBox(const CUnitInstance& unit, int column, int row)
{
    const CSquadron* squadron = unit.getSquadron();
    if (!squadron)
        return;
    const TCellBox cell{column, row, column, row};
    squadronBoxes[squadron].add(cell);
    (unit.isVehicle() ? vehicleBox : sideBox(squadron->side)).add(cell);
}

CUnitGrid::TCellBox& CUnitGrid::sideBox(int side)
{
    for (auto& [boxSide, box] : sideBoxes)
        if (boxSide == side)
            return box;
    // A reference handed out earlier may dangle after this, since the vector can move its boxes;
    // use it before asking for another side.
    sideBoxes.emplace_back(side, TCellBox());
    return sideBoxes.back().second;
}

void CUnitGrid::clearBoxes()
{
    squadronBoxes.clear();
    sideBoxes.clear();
    vehicleBox = TCellBox();
}

void CUnitGrid::noteSide(const CSquadron& squadron)
{
    // The former side's box keeps these cells until the next refresh. A box too wide costs a
    // search some time but hides no unit.
    const auto found = squadronBoxes.find(&squadron);
    if (found != squadronBoxes.end())
        sideBox(squadron.side).add(found->second);
}

CUnitGrid::TCellBox CUnitGrid::enemyCellsOf(int side) const
{
    // Vehicles of the asking side are in this box too, so the result only bounds the search; its
    // filter still has to judge the units.
    TCellBox cells = vehicleBox;
    for (const auto& [boxSide, box] : sideBoxes)
        if (boxSide != side)
            cells.add(box);
    return cells;
}

void CUnitGrid::noteSquadron(const CUnitInstance& unit)
{
    // An unlisted unit has no cell to offer; its box grows when add lists it.
    const TUnitGridRecord& record = unit.getGridRecord();
    if (record.registered)
        growSquadronBox(unit, record.column, record.row);
}

void CUnitGrid::refreshSquadronBoxes()
{
    clearBoxes();
    // A battle fills few rows of a level's grid: the empty ones are skipped whole.
    for (size_t row = 0; row < rows.size(); ++row)
        for (size_t column = 0; unitsInRow[row] > 0 && column < rows[row].size(); ++column)
            for (const CUnitInstance* unit : rows[row][column])
                growSquadronBox(*unit, int(column), int(row));
}

bool CUnitGrid::isDead(const CUnitInstance& unit)
{
    return unit.has_died();
}

void CUnitGrid::drawDebug() const
{
    constexpr D3DCOLOR kLineColour = 0xFF80FF80u;
    const float extent = cellSize * float(cellsPerSide);
    std::vector<TColouredVertex> lines;
    // There is one border more than there are cells, with four vertices for each: 10 cells give 11
    // steps and 44 vertices.
    for (int i = 0; i <= cellsPerSide; ++i) {
        const float offset = cellSize * float(i);
        lines.push_back({TPoint(origin.x + offset, origin.y, origin.z), kLineColour});
        lines.push_back({TPoint(origin.x + offset, origin.y, origin.z + extent), kLineColour});
        lines.push_back({TPoint(origin.x, origin.y, origin.z + offset), kLineColour});
        lines.push_back({TPoint(origin.x + extent, origin.y, origin.z + offset), kLineColour});
    }
    drawLineList(lines.data(), int(lines.size()));
}
