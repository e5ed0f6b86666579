#pragma once
#include "engine/IOManager/InputActions.h"
#include "game/behaviour/UnitDirector.h"
#include "game/combat/ComboPlayer.h"

// The director of a unit that a player controls (director kind 10, one per
// unit, owned by the unit): it holds that player's input as last received,
// which on a server arrives from the player's machine, and the unit's place
// in its combo table. What it steers is the controlled object: the unit, or
// the vehicle the unit pilots. The combo table follows the unit's model,
// seat and weapon, so it is looked up again whenever one of them changes.
class CHumanDirector : public CUnitDirector {
public:
    void attach(CUnitInstance& unit) override;
    void detach(CUnitInstance& unit) override;
    void onVehicleLinkChanged(CVehicleLink* link) override;
    void onWeaponChanged(CUnitInstance& unit) override;
    CType getType() const override { return HUMAN_PLAYER; }
    const char* getName() const override { return "Human"; }
    bool isShared() const override { return false; }

    // New input makes the director think again in the unit's next update,
    // whatever pause its last think set.
    void setInputState(const TInputActions& state);
    const TInputActions& getInputState() const { return input; }
    void setControlledObject(CUnitInstance* object);
    CUnitInstance* getControlledObject() const { return controlled; }
    CUnitInstance* getUnit() const { return unit; }
    CComboPlayer& getComboPlayer() { return combos; }

protected:
    // A think acted on the input's presses: the next think sees them held,
    // so a press counts once however often the director thinks before the
    // player's next input arrives.
    void consumeInput() { input.storePrevious(); }

private:
    void resetCombos();

    CUnitInstance* controlled = nullptr;
    CUnitInstance* unit = nullptr;
    CComboPlayer combos;
    TInputActions input;
};
