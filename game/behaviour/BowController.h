#pragma once
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

// Ranged combat: a bow and what it shoots.
class CBowController : public CWeaponController {
public:
    const char* getTypeName() const override { return "bow"; }
    int getWeaponSet() const override { return CCoreUnit::LONG_WEAPON_SET; }
};

// Ranged combat from a heavy vehicle.
class CBowVehicleController : public CBowController {
public:
    const char* getTypeName() const override { return "bowVehicle"; }
};
