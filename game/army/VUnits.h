#pragma once
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/ScriptObject.h"

class CSquadron;
class CUnitInstance;
class CVehicleInstance;

// A list of units that scripts build and read: the units around a point,
// those a unit sees, a squadron's, a vehicle's riders. It keeps the units
// without owning them; an entry whose unit the game has deleted reads as
// none.
class VUnits {
public:
    // A list grows to this many entries at most.
    static constexpr size_t kMaxEntries = 16384;

    VUnits() = default;
    // The units, dead ones included, whose bodies touch the circle around
    // the centre, in the current army's unit grid.
    VUnits(const TPoint& centre, float radius);
    // A copy of the squadron's list (living units first); empty for none.
    explicit VUnits(const CSquadron* squadron);
    // The units in the vehicle's seats, in seat order.
    explicit VUnits(const CVehicleInstance& vehicle);
    // The units the viewer sees, dead ones included; for a vehicle, whatever
    // the type it is reached by, its riders.
    explicit VUnits(const CUnitInstance& viewer);

    // The unit at the index; null outside the list or once it is gone.
    CUnitInstance* get(int index) const;
    // Appends the unit; false, changing nothing, when the list is full.
    bool add(CUnitInstance& unit);
    // Removes the first entry of the unit, keeping the others' order.
    void remove(const CUnitInstance& unit);
    int size() const { return int(units.size()); }
    // The units that are still there, in list order.
    std::vector<CUnitInstance*> getLiving() const;

private:
    void assign(const std::vector<CUnitInstance*>& list);

    std::vector<TLiveRef<CUnitInstance>> units;
};
