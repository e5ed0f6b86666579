#pragma once
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

// A light vehicle goes to where its driver steers it; it takes the place of
// the vehicle's basic controller when a unit links to it. Until it charges
// past its enemy, it walks up to it and never reaches it.
class CLightVehicleController : public CWeaponController {
public:
    bool canAttack() const override { return false; }
    TDestination getPursuitDestination() override { return getApproachDestination(); }
    void attack() override {}
    void updateAttack(float) override {}
    void startAttack(int) override {}
    void blindAttack() override {}
    const char* getTypeName() const override { return "light_vehicle"; }
    int getWeaponSet() const override { return CCoreUnit::SHORT_WEAPON_SET; }
};
