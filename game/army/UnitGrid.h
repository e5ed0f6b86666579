#pragma once
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/math/Point.h"

class CSquadron;
class CUnitInstance;

// The unit filters of area queries: each accepts or refuses one unit.
struct TAnyUnitFilter {
    bool operator()(const CUnitInstance&) const { return true; }
};

// Accepts the units of one squadron.
struct TSquadronFilter {
    const CSquadron* squadron = nullptr;
    bool operator()(const CUnitInstance& unit) const;
};

// Refuses one unit and whoever rides it; with no unit, accepts all.
struct TExcludeUnitFilter {
    const CUnitInstance* unit = nullptr;
    bool operator()(const CUnitInstance& candidate) const;
};

// The enemies (friends) of a reference unit, as the reference unit judges.
struct TEnemyOfFilter {
    const CUnitInstance* reference = nullptr;
    bool operator()(const CUnitInstance& candidate) const;
};
struct TFriendOfFilter {
    const CUnitInstance* reference = nullptr;
    bool operator()(const CUnitInstance& candidate) const;
};

// Units whose squadron has no owner or the tag; every unit for tag -1.
struct TOwnerTagFilter {
    int ownerTag = -1;
    bool operator()(const CUnitInstance& candidate) const;
};

struct TVehicleFilter {
    bool operator()(const CUnitInstance& candidate) const;
};

struct TNeutralFilter {
    bool operator()(const CUnitInstance& candidate) const;
};

// Both filters accept.
template <class TFirst, class TSecond>
struct TAndFilter {
    TFirst first;
    TSecond second;
    bool operator()(const CUnitInstance& candidate) const { return first(candidate) && second(candidate); }
};

// The first filter refuses.
template <class TFilter>
struct TNotFilter {
    TFilter filter;
    bool operator()(const CUnitInstance& candidate) const { return !filter(candidate); }
};

// Orders units by horizontal-and-vertical distance from a point: the
// nearer first.
struct TCloserFilter {
    TPoint point;
    bool operator()(const CUnitInstance* first, const CUnitInstance* second) const;
};

// Accepts a unit whose body touches the circle: its radius plus the circle's
// exceeds the horizontal distance from the centre to the unit.
struct TUnitInCircleFilter {
    float x = 0.0f;
    float z = 0.0f;
    float radius = 0.0f;
    bool operator()(const CUnitInstance& unit) const;
};

// Accepts the units that a viewer sees: within its vision depth and inside
// its vision aperture about its yaw.
struct TVisionConeFilter {
    const CUnitInstance* viewer = nullptr;
    bool operator()(const CUnitInstance& candidate) const;
    // Where the viewer stands and how far it sees: the circle its cone lies in.
    TPoint centre() const;
    float depth() const;
};

// The comparisons of the queries without their square roots where the
// squares alone decide; near the boundary the roots decide as they always
// did, so no answer changes. `squared` is the squared distance.
namespace unit_grid {
// Whether sqrt(squared) (float) is not above the radius.
inline bool rootNotAbove(float squared, float radius)
{
    const float limit = radius * radius;
    if (radius >= 0.0f && squared < limit * 0.999f)
        return true;
    if (radius >= 0.0f && squared > limit * 1.001f)
        return false;
    return std::sqrt(squared) <= radius;
}
// Whether the reach exceeds hypot(dx, dz).
inline bool reachExceedsHypot(float reach, float dx, float dz)
{
    if (reach >= 0.0f) {
        const double squared = double(dx) * double(dx) + double(dz) * double(dz);
        const double limit = double(reach) * double(reach);
        if (squared < limit * 0.999)
            return true;
        if (squared > limit * 1.001)
            return false;
    }
    return reach > std::hypot(dx, dz);
}
} // namespace unit_grid

// A uniform square grid over the level's ground in which every enabled unit is
// listed in the cell under its position, so that area questions visit only
// the cells a circle covers instead of every unit of the level.
class CUnitGrid {
public:
    // A cell's units in the order they were listed; a vector, so that a
    // search over a battle's cells reads them without chasing list nodes.
    using TCell = std::vector<CUnitInstance*>;

    // A box of cells (both corners included); empty when a minimum exceeds
    // its maximum.
    struct TCellBox {
        int minColumn = 0;
        int minRow = 0;
        int maxColumn = -1;
        int maxRow = -1;

        bool isEmpty() const { return minColumn > maxColumn || minRow > maxRow; }
        bool contains(int column, int row) const
        {
            return column >= minColumn && column <= maxColumn && row >= minRow && row <= maxRow;
        }
        void add(const TCellBox& other);
    };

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

    // Adds to results the units that pass the filter and touch the circle
    // around the centre (x, z); dead and dying units only when includeDead
    // is set. A vector gets them in cell order, a set once each.
    template <class TFilter>
    void collectInCircle(const TPoint& centre, float radius, const TFilter& filter, bool includeDead,
                         std::vector<CUnitInstance*>& results) const
    {
        visitInCircle(centre, radius, filter, includeDead, [&](CUnitInstance* unit) {
            results.push_back(unit);
            return false;
        });
    }
    template <class TFilter>
    void collectInCircle(const TPoint& centre, float radius, const TFilter& filter, bool includeDead,
                         std::set<CUnitInstance*>& results) const
    {
        visitInCircle(centre, radius, filter, includeDead, [&](CUnitInstance* unit) {
            results.insert(unit);
            return false;
        });
    }
    // Adds to results, in cell order, the units that pass the filter and that
    // the viewer sees (TVisionConeFilter); dead and dying units only when
    // includeDead is set. The viewer passes the cone test like any unit.
    template <class TFilter>
    void queryVision(const CUnitInstance& viewer, const TFilter& filter, bool includeDead,
                     std::vector<CUnitInstance*>& results) const
    {
        const TVisionConeFilter sees{&viewer};
        collectInCircle(sees.centre(), sees.depth(), TAndFilter<TFilter, TVisionConeFilter>{filter, sees}, includeDead,
                        results);
    }
    // Hands the units collectInCircle would give a vector, in that order, to
    // `take` until it answers true, so that a search that is satisfied early
    // visits no more cells; answers whether `take` did.
    // Only the cells inside `window`, when given, are walked: the caller
    // knows the others hold no unit it would take.
    template <class TFilter, class TTake>
    bool searchInCircle(const TPoint& centre, float radius, const TFilter& filter, bool includeDead, TTake take,
                        const TCellBox* window = nullptr) const
    {
        return visitInCircle(centre, radius, filter, includeDead, take, window);
    }
    // The cell borders as lines in light green.
    void drawDebug() const;

    // Per squadron, the box around every cell one of its units was listed in
    // since the last refreshSquadronBoxes: it only grows in between, so it
    // always holds the cells its units are listed in now. Searches use it to
    // leave out cells that hold no unit of the squadrons they look for.
    const std::unordered_map<const CSquadron*, TCellBox>& getSquadronBoxes() const { return squadronBoxes; }
    // Takes a listed unit that has changed squadron into its new squadron's box.
    void noteSquadron(const CUnitInstance& unit);
    // Takes a squadron whose side has changed, with its box, into its new
    // side's box.
    void noteSide(const CSquadron& squadron);
    // Lays the boxes anew around the cells the units are listed in now.
    void refreshSquadronBoxes();
    // The cells that may list an enemy of a unit on foot of the side: the
    // boxes of every other side's squadrons and of every vehicle, which
    // fights for its driver's side. The sides' boxes grow and are laid anew
    // with the squadrons' (the side read as a unit is listed), so that a
    // search asks a few sides, not every squadron.
    TCellBox enemyCellsOf(int side) const;

    int getCellsPerSide() const { return cellsPerSide; }
    float getCellSize() const { return cellSize; }

private:
    // `take` answers true to end the walk; so does visitInCircle then.
    template <class TFilter, class TTake>
    bool visitInCircle(const TPoint& centre, float radius, const TFilter& filter, bool includeDead, TTake take,
                       const TCellBox* window = nullptr) const;
    void growSquadronBox(const CUnitInstance& unit, int column, int row);
    TCellBox& sideBox(int side);
    void clearBoxes();
    // Whether a cell lies wholly inside the circle (its farthest corner within
    // the radius): its units need no distance test.
    bool isCellInside(int column, int row, const TPoint& centre, float radius) const
    {
        const float minX = origin.x + float(column) * cellSize, minZ = origin.z + float(row) * cellSize;
        const float farX = centre.x - minX > minX + cellSize - centre.x ? minX : minX + cellSize;
        const float farZ = centre.z - minZ > minZ + cellSize - centre.z ? minZ : minZ + cellSize;
        return unit_grid::rootNotAbove((TPoint(farX, 0.0f, farZ) - centre).squaredLength(), radius);
    }
    // Whether the point offset from the centre by whole cells still lies in
    // the cell so reached; false for cells a clamped centre would repeat.
    bool isOffsetInCell(const TPoint& centre, int i, int j, int column, int row) const
    {
        const float x = centre.x + float(i) * cellSize, z = centre.z + float(j) * cellSize;
        const float minX = origin.x + float(column) * cellSize, minZ = origin.z + float(row) * cellSize;
        return x >= minX && x < minX + cellSize && z >= minZ && z < minZ + cellSize;
    }
    static bool isDead(const CUnitInstance& unit);

    std::vector<std::vector<TCell>> rows;
    // How many units the cells of each row list.
    std::vector<size_t> unitsInRow;
    std::unordered_map<const CSquadron*, TCellBox> squadronBoxes;
    // Per side, the box of its squadrons' units on foot; a level has few sides.
    std::vector<std::pair<int, TCellBox>> sideBoxes;
    TCellBox vehicleBox;
    TPoint origin;
    float inverseCellSize = 1.0f;
    float cellSize = 1.0f;
    int cellsPerSide = 0;
};

template <class TFilter, class TTake>
bool CUnitGrid::visitInCircle(const TPoint& centre, float radius, const TFilter& filter, bool includeDead,
                              TTake take, const TCellBox* window) const
{
    if (cellsPerSide <= 0)
        return false;
    int column = 0, row = 0, minColumn = 0, minRow = 0, maxColumn = 0, maxRow = 0;
    getCell(centre, column, row);
    getCell(TPoint(centre.x - radius, 0.0f, centre.z - radius), minColumn, minRow);
    getCell(TPoint(centre.x + radius, 0.0f, centre.z + radius), maxColumn, maxRow);
    const TUnitInCircleFilter inCircle{centre.x, centre.z, radius};
    for (int i = minColumn - column; i <= maxColumn - column; ++i) {
        for (int j = minRow - row; j <= maxRow - row; ++j) {
            const int cellColumn = column + i, cellRow = row + j;
            if ((window && !window->contains(cellColumn, cellRow)) || !isOffsetInCell(centre, i, j, cellColumn, cellRow))
                continue;
            const bool inside = isCellInside(cellColumn, cellRow, centre, radius);
            const TCell& cell = rows[size_t(cellRow)][size_t(cellColumn)];
            // By index: a unit `take` moves into this cell leaves the walk sound.
            for (size_t k = 0; k < cell.size(); ++k) {
                CUnitInstance* unit = cell[k];
                if ((includeDead || !isDead(*unit)) && filter(*unit) && (inside || inCircle(*unit)) && take(unit))
                    return true;
            }
        }
    }
    return false;
}
