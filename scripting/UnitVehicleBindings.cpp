// What scripts make a unit do with vehicles: get on one, change seats, get
// off. Seat numbers from scripts are checked by the vehicle.
#include "game/army/UnitInstance.h"
#include "game/army/VehicleInstance.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "scripting/UnitBindings.h"

namespace {

// Null means that the unit has no link to a vehicle.
CVehicleInstance* vehicleOf(const CUnitInstance& unit)
{
    const CVehicleLink* link = unit.getVehicleLink();
    return link ? link->vehicle : nullptr;
}

// Attaching a unit to the vehicle it already rides does nothing, so it keeps its seat. A unit on
// another vehicle is handed straight to attach, with no detach here.
void attachToVehicle(CUnitInstance& unit, CVehicleInstance* vehicle)
{
    if (vehicle && vehicleOf(unit) != vehicle)
        vehicle->attach(unit);
}

// Relies on a link always naming its vehicle. A unit without a link is left alone.
void detachFromVehicle(CUnitInstance& unit)
{
    if (CVehicleLink* link = unit.getVehicleLink())
        link->vehicle->detach(*link);
}

void changeToVehicleSlot(CUnitInstance& unit, int index)
{
    if (CVehicleLink* link = unit.getVehicleLink())
        link->vehicle->changeSeat(*link, index);
}

// Gives -1 for a unit without a link, so scripts get a number either way and not nil.
int getVehicleLinkId(const CUnitInstance& unit)
{
    const CVehicleLink* link = unit.getVehicleLink();
    return link ? link->id : -1;
}

} // namespace

void bindUnitVehicle(TUnitClass& unitClass)
{
    unitClass.def(consoleWord("attach_to_vehicle"), &attachToVehicle)
        .def(consoleWord("detach_from_vehicle"), &detachFromVehicle)
        .def(consoleWord("change_to_vehicle_slot"), &changeToVehicleSlot)
        .def(consoleWord("get_vehicle_link_id"), &getVehicleLinkId);
}
