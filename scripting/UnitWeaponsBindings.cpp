// The weapon methods of units: taking props, weapon sets, putting weapons
// down. What changes the world does nothing on a network client, and a unit
// that is a vehicle or rides one keeps its weapons.
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "scripting/BindingWords.h"
#include "scripting/UnitBindings.h"

namespace {

bool handsAreFree(const CUnitInstance& unit)
{
    const CGame* game = CGame::instance();
    return !(game && game->isClient()) && unit.isOnFoot();
}

void dropWeapons(CUnitInstance& unit)
{
    if (handsAreFree(unit))
        unit.dropWeapons();
}

void removeWeapons(CUnitInstance& unit)
{
    if (handsAreFree(unit))
        unit.remove_weapons();
}

} // namespace

void bindUnitWeapons(TUnitClass& unitClass)
{
    unitClass.def(consoleWord("can_request_change_weapon"), &CUnitInstance::can_request_change_weapon)
        .def(consoleWord("request_change_weapon"), &CUnitInstance::request_change_weapon)
        .def(consoleWord("equip_weapon_set"), &CUnitInstance::equip_weapon_set)
        .def(consoleWord("equip_weapons"), &CUnitInstance::equip_weapons)
        .def(consoleWord("toggle_weapon_set"), &CUnitInstance::toggle_weapon_set)
        .def(consoleWord("drop_weapons"), &dropWeapons)
        .def(consoleWord("remove_weapons"), &removeWeapons)
        .def(consoleWord("get_weapons_substituted_by_weapon"), &CUnitInstance::get_weapons_substituted_by_weapon);
}
