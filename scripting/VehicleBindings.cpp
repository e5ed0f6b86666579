// The vehicle class as scripts see it: seats, riders and reservations. A
// vehicle answers every unit method as well.
#include "game/army/VehicleInstance.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "scripting/UnitBindings.h"

namespace {

// Seats live inside their vehicle, so scripts get the seat's number (the
// one get_unit_in_link takes); nil when no seat took the unit.
luabind::object attachVehicle(lua_State* L, CVehicleInstance& vehicle, CUnitInstance* unit)
{
    const CVehicleLink* link = unit ? vehicle.attach(*unit) : nullptr;
    return link ? luabind::object(L, link->id) : luabind::object();
}

void reserveUnitInSlot(CVehicleInstance& vehicle, CUnitInstance* unit, int index)
{
    if (unit)
        vehicle.reserve_unit_in_slot(*unit, index);
}

} // namespace

void registerVehicleBindings(lua_State* L)
{
    using namespace luabind;
    module(L)[class_<CVehicleInstance, CUnitInstance>("CVehicleInstance")
                  .def(consoleWord("attach"), &attachVehicle)
                  .def(consoleWord("get_rider"), &CVehicleInstance::get_rider)
                  .def(consoleWord("get_links_count"), &CVehicleInstance::get_links_count)
                  .def(consoleWord("get_unit_in_link"), &CVehicleInstance::get_unit_in_link)
                  .def(consoleWord("get_reserved_unit_in_link"), &CVehicleInstance::get_reserved_unit_in_link)
                  .def(consoleWord("reserve_unit_in_slot"), &reserveUnitInSlot)
                  .def(consoleWord("is_heavy_vehicle"), &CVehicleInstance::is_heavy_vehicle)];
}
