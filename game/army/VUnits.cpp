/*
 * Fills unit lists from a circle in the unit grid, a squadron, a vehicle's seats or a viewer's
 * sight, and gives checked access to them. Every constructor ends in add, most of them through
 * assign, so the size cap is held in one place. Entries are live references, so each read tests
 * whether the unit still exists.
 */
#include "game/army/VUnits.h"

#include <algorithm>

#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/army/VehicleInstance.h"

VUnits::VUnits(const TPoint& centre, float radius)
{
    std::vector<CUnitInstance*> found;
    if (const CArmyManager* army = CArmyManager::current())
        army->getUnitGrid().collectInCircle(centre, radius, TAnyUnitFilter(), true, found);
    assign(found);
}

VUnits::VUnits(const CSquadron* squadron)
{
    if (squadron)
        assign(squadron->getUnits());
}

VUnits::VUnits(const CVehicleInstance& vehicle)
{
    // Empty seats are skipped, so a list index is not a seat number: riders in seats 0 and 2
    // become entries 0 and 1.
    for (int link = 0; link < vehicle.get_links_count(); ++link)
        if (CUnitInstance* rider = vehicle.get_unit_in_link(link))
            add(*rider);
}

VUnits::VUnits(const CUnitInstance& viewer)
{
    if (const auto* vehicle = dynamic_cast<const CVehicleInstance*>(&viewer)) {
        *this = VUnits(*vehicle);
        return;
    }
    std::vector<CUnitInstance*> found;
    if (const CArmyManager* army = CArmyManager::current())
        army->getUnitGrid().queryVision(viewer, TAnyUnitFilter(), true, found);
    assign(found);
}

CUnitInstance* VUnits::get(int index) const
{
    return index >= 0 && index < size() ? units[size_t(index)].get() : nullptr;
}

bool VUnits::add(CUnitInstance& unit)
{
    if (units.size() >= kMaxEntries)
        return false;
    units.emplace_back(&unit);
    return true;
}

void VUnits::remove(const CUnitInstance& unit)
{
    // Entries whose unit is gone read as null and so never match here; they stay in the list and
    // still count in size().
    const auto found = std::find_if(units.begin(), units.end(),
                                    [&unit](const TLiveRef<CUnitInstance>& entry) { return entry.get() == &unit; });
    if (found != units.end())
        units.erase(found);
}

std::vector<CUnitInstance*> VUnits::getLiving() const
{
    std::vector<CUnitInstance*> living;
    for (const TLiveRef<CUnitInstance>& entry : units)
        if (CUnitInstance* unit = entry.get())
            living.push_back(unit);
    return living;
}

void VUnits::assign(const std::vector<CUnitInstance*>& list)
{
    // Null pointers are passed over; add fails only on a full list, so the rest need not be tried.
    for (CUnitInstance* unit : list)
        if (unit && !add(*unit))
            break;
}
