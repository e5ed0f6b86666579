#pragma once
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

// The basic controller of units and vehicles without a weapon: the one a
// unit starts with and falls back to. It has nothing to strike with: it
// never reaches an enemy, and in a pursuit it walks up to it.
class CUnarmedController : public CWeaponController {
public:
    static constexpr const char* kTypeName = "unarmed";

    bool canAttack() const override { return false; }
    TDestination getPursuitDestination() override { return getApproachDestination(); }
    void attack() override {}
    void updateAttack(float) override {}
    void startAttack(int) override {}
    void blindAttack() override {}
    const char* getTypeName() const override { return kTypeName; }
    int getWeaponSet() const override { return CCoreUnit::NO_WEAPON_SET; }
};
