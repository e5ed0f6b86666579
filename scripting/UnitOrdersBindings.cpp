// The local player's orders as scripts and the interface's handlers drive
// them: the selected squadron and commander, the squadron slots, the
// formation preview and the scan. Every function acts on the game's one
// orders object; without a game they do nothing and answer nil or 0.
#include "game/Game.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitOrders.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

// Looked up afresh at each call and never kept, so no function here holds a pointer from an
// earlier game. Null means either no game or a game without orders, and callers must test for it.
CUnitOrders* orders()
{
    CGame* game = CGame::instance();
    return game ? game->getUnitOrders() : nullptr;
}

// The three settings are made before startScan, so the scan begins with this call's values and not
// those of an earlier one.
void startScanUnits(int filter, bool ownUnitsOnly, const std::string& iconSuffix, const std::string& callback)
{
    if (CUnitOrders* unitOrders = orders()) {
        unitOrders->setOwnUnitsOnly(ownUnitsOnly);
        unitOrders->setIconSuffix(iconSuffix);
        unitOrders->setScanCallback(callback);
        unitOrders->startScan(filter);
    }
}

CSquadron* getCurrentSquadron()
{
    const CUnitOrders* unitOrders = orders();
    return unitOrders ? unitOrders->getCurrentSquadron() : nullptr;
}

// A nil squadron is passed on as null, not dropped here.
void setCurrentSquadron(CSquadron* squadron)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->setCurrentSquadron(squadron);
}

// Stores whichever squadron is current at the call, even none: the null is passed on to the slot.
// The slot number is not checked here.
void setCurrentSquadronInSlot(int slot)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->setSquadronInSlot(slot, unitOrders->getCurrentSquadron());
}

void setCurrentCommander(CUnitInstance* unit)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->setCommanderUnit(unit);
}

// Calls the general clear of the orders, not one for slots alone, so read clear() before counting
// on other order state to outlast this call.
void clearSquadronsInSlots()
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->clear();
}

// The counterpart of setCurrentSquadronInSlot. An empty slot leaves the current squadron as it
// was, where setCurrentSquadron with nil would pass the null on. A squadron found also proves that
// unitOrders is not null, so the body needs no second test.
void activeSquadronOfSlot(int slot)
{
    CUnitOrders* unitOrders = orders();
    if (CSquadron* squadron = unitOrders ? unitOrders->getSquadronInSlot(slot) : nullptr)
        unitOrders->setCurrentSquadron(squadron);
}

// Only reads the slot, while activeSquadronOfSlot also makes its squadron the current one.
CSquadron* getSquadronInSlot(int slot)
{
    const CUnitOrders* unitOrders = orders();
    return unitOrders ? unitOrders->getSquadronInSlot(slot) : nullptr;
}

void enableFormationsPreview(bool on)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->enablePreview(on);
}

void enableChangeYawFormation(bool on)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->enableYawChange(on);
}

void setCurrentYawFormation(float yaw)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->setFormationYaw(yaw);
}

// Without orders the answer is 0, which can also be a real yaw.
float getCurrentYawFormation()
{
    const CUnitOrders* unitOrders = orders();
    return unitOrders ? unitOrders->getFormationYaw() : 0.0f;
}

// The fallback is 0 and not 1, so a script that multiplies by it gets nothing at all. Scripts can
// read the scale here but have no function in this group to set it.
float getCurrentScaleFormation()
{
    const CUnitOrders* unitOrders = orders();
    return unitOrders ? unitOrders->getFormationScale() : 0.0f;
}

// Gives the point outright, while enableGetLinkPointFromSquadron passes only a flag and no point.
void setLinkPoint(const TPoint& point)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->setLinkPoint(point);
}

void enableGetLinkPointFromSquadron(bool on)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->setLinkPointFromSquadron(on);
}

// Takes no squadron, so a script chooses one through setCurrentSquadron or activeSquadronOfSlot.
void lightCurrentSquadron(bool on)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->lightSquadron(on);
}

void enableActionIcons(bool on)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->setActionIconsEnabled(on);
}

// Passes on the filter alone. The callback, icon suffix and own-units flag given to startScanUnits
// are not set again here.
void changeScanFilter(int filter)
{
    if (CUnitOrders* unitOrders = orders())
        unitOrders->changeFilter(filter);
}

} // namespace

// These are free functions, not methods of a class, and their names are given as plain literals
// without consoleWord. Scripts find them by these strings, so renaming one breaks its callers.
void register_unit_orders_bindings(lua_State* L)
{
    defineFunction(L, "start_scan_units", &startScanUnits);
    defineFunction(L, "get_current_squadron", &getCurrentSquadron);
    defineFunction(L, "set_current_squadron", &setCurrentSquadron);
    defineFunction(L, "set_current_squadron_in_slot", &setCurrentSquadronInSlot);
    defineFunction(L, "set_current_commander", &setCurrentCommander);
    defineFunction(L, "clear_squadrons_in_slots", &clearSquadronsInSlots);
    defineFunction(L, "active_squadron_of_slot", &activeSquadronOfSlot);
    defineFunction(L, "get_squadron_in_slot", &getSquadronInSlot);
    defineFunction(L, "enable_formations_preview", &enableFormationsPreview);
    defineFunction(L, "enable_change_yaw_formation", &enableChangeYawFormation);
    defineFunction(L, "set_current_yaw_formation", &setCurrentYawFormation);
    defineFunction(L, "get_current_yaw_formation", &getCurrentYawFormation);
    defineFunction(L, "get_current_scale_formation", &getCurrentScaleFormation);
    defineFunction(L, "set_link_point", &setLinkPoint);
    defineFunction(L, "enable_get_link_point_from_squadron", &enableGetLinkPointFromSquadron);
    defineFunction(L, "light_current_squadron", &lightCurrentSquadron);
    defineFunction(L, "enable_action_icons", &enableActionIcons);
    defineFunction(L, "change_scan_filter", &changeScanFilter);
    // The class table holds the scan filters only: scripts never hold the
    // orders object itself.
    using namespace luabind;
    // No constructor or method is defined, so a script cannot make an orders object through this
    // class. The values are meant for the int filter of start_scan_units and change_scan_filter,
    // for example CUnitOrders.ENEMIES.
    module(L)[class_<CUnitOrders>("CUnitOrders")
                  .enum_("filters")[value("ENEMIES", CUnitOrders::ENEMIES), value("ALLIES", CUnitOrders::ALLIES),
                                    value("ENEMIES_AND_ALLIES", CUnitOrders::ENEMIES_AND_ALLIES),
                                    value("NOBODY", CUnitOrders::NOBODY)]];
}
