#pragma once
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

// Ranged combat: a bow and what it shoots. Until it aims and shoots, it
// walks up to its enemy and never reaches it.
class CBowController : public CWeaponController {
public:
    bool canHitRiders() const override { return true; }
    bool canAttack() const override { return false; }
    TDestination getPursuitDestination() override { return getApproachDestination(); }
    void attack() override {}
    void updateAttack(float) override {}
    void startAttack(int) override {}
    void blindAttack() override {}
    const char* getTypeName() const override { return "bow"; }
    int getWeaponSet() const override { return CCoreUnit::LONG_WEAPON_SET; }
};

// Ranged combat from a heavy vehicle.
class CBowVehicleController : public CBowController {
public:
    const char* getTypeName() const override { return "bowVehicle"; }
};
