#pragma once
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

// A light vehicle goes to where its driver steers it; it takes the place of
// the vehicle's basic controller when a unit links to it.
class CLightVehicleController : public CWeaponController {
public:
    const char* getTypeName() const override { return "light_vehicle"; }
    int getWeaponSet() const override { return CCoreUnit::SHORT_WEAPON_SET; }
};
