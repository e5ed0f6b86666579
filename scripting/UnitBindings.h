#pragma once
#include <luabind/luabind.hpp>

#include "engine/math/SpatialElem.h"
#include "game/army/UnitInstance.h"

// The Lua class of units. Its methods are bound by area, each area's binding
// file adding its own to the one class before it is registered.
using TUnitClass = luabind::class_<CUnitInstance, CSpatialElem>;

// Destinations and movement (UnitMovementBindings.cpp).
void bindUnitMovement(TUnitClass& unitClass);
// Each area's methods of units (scripting/Unit<Area>Bindings.cpp).
// Hits, damage, kills, enemies, life and mana, revival and removal.
void bindUnitCombat(TUnitClass& unitClass);
// The module functions of the unit searches (get_nearest_vehicle).
void registerUnitCombatFunctions(lua_State* L);
// Taking props, weapon sets and dropping weapons (UnitWeaponsBindings.cpp).
void bindUnitWeapons(TUnitClass& unitClass);
// Getting on, changing seats and getting off vehicles (UnitVehicleBindings.cpp).
void bindUnitVehicle(TUnitClass& unitClass);
// Shields, spells and spell casting (UnitMagicBindings.cpp).
void bindUnitMagic(TUnitClass& unitClass);
// The module functions of the magic tables (get_available_spells_by_type).
void registerUnitMagicFunctions(lua_State* L);
// Installing directors and the director constants (UnitDirectorBindings.cpp).
void bindUnitDirectors(TUnitClass& unitClass);
// The vehicle class, a unit class with seats (VehicleBindings.cpp); after the
// unit class.
void registerVehicleBindings(lua_State* L);
// VUnits, the lists of units scripts build (UnitListBindings.cpp); after the
// vehicle class.
void registerUnitListBindings(lua_State* L);
