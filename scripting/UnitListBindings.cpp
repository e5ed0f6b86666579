// Lists of units as scripts build them: around a point, in a unit's sight, a
// squadron's or a vehicle's. A list observes its units; one the game has
// deleted since reads as nil. A vehicle, however a script reached it, lists
// its riders.
#include "engine/support/Log.h"
#include "game/army/Squadron.h"
#include "game/army/VUnits.h"
#include "scripting/BindingWords.h"
#include "scripting/UnitBindings.h"

namespace {

void addUnit(VUnits& list, CUnitInstance* unit)
{
    if (unit && !list.add(*unit))
        logWarning("VUnits: add_unit refused: a list holds at most %zu units", VUnits::kMaxEntries);
}

void deleteUnit(VUnits& list, const CUnitInstance* unit)
{
    if (unit)
        list.remove(*unit);
}

// A table of the units still there, in list order; changing it changes
// nothing of the list.
luabind::object getUnits(const VUnits& list, lua_State* L)
{
    luabind::object units = luabind::newtable(L);
    int position = 0;
    for (CUnitInstance* unit : list.getLiving())
        units[++position] = unit;
    return units;
}

} // namespace

void registerUnitListBindings(lua_State* L)
{
    using namespace luabind;
    module(L)[class_<VUnits>("VUnits")
                  .def(constructor<>())
                  .def(constructor<const TPoint&, float>())
                  .def(constructor<const CSquadron*>())
                  .def(constructor<const CUnitInstance&>())
                  .def("get_unit", &VUnits::get)
                  .def("add_unit", &addUnit)
                  .def("delete_unit", &deleteUnit)
                  .def("size", &VUnits::size)
                  .property("units", &getUnits)];
}
