#pragma once
#include "game/army/CoreUnit.h"
#include "game/behaviour/BowController.h"

// Spell casting: every weapon change of a wizard gives it this controller.
class CWizardBehaviour : public CBowController {
public:
    const char* getTypeName() const override { return "magic"; }
    int getWeaponSet() const override { return CCoreUnit::NO_WEAPON_SET; }
};
