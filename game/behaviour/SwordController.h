#pragma once
#include "game/army/CoreUnit.h"
#include "game/behaviour/WeaponController.h"

// Close combat: swords, axes, spears, twins, with or without a shield.
class CSwordController : public CWeaponController {
public:
    const char* getTypeName() const override { return "sword"; }
    int getWeaponSet() const override { return CCoreUnit::SHORT_WEAPON_SET; }
};
