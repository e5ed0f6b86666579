#pragma once
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

// The basic controller of units and vehicles without a weapon: the one a
// unit starts with and falls back to.
class CUnarmedController : public CWeaponController {
public:
    static constexpr const char* kTypeName = "unarmed";

    const char* getTypeName() const override { return kTypeName; }
    int getWeaponSet() const override { return CCoreUnit::NO_WEAPON_SET; }
};
