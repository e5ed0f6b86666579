#pragma once
#include "game/combat/ComboManager.h"

struct TInputActions;

// One player-controlled unit's place in its combo table: which attack runs
// now and which buttons went down since the last frame. The player's
// director steps it once a frame with the player's input; a step that fires
// names its animation as the unit's preferred action and starts an attack of
// the unit's weapon controller, which plays it. Double taps are timed on the
// game clock, so a paused or slowed game times them as it plays.
class CComboPlayer {
public:
    // A direction pressed again within this many seconds is a double tap.
    static constexpr float kDoubleTapSeconds = 0.2f;

    CComboPlayer() = default;
    CComboPlayer(const CComboPlayer&) = delete;
    CComboPlayer& operator=(const CComboPlayer&) = delete;

    // No table, no unit: combos do nothing until the manager binds one.
    void reset();
    // The table's idle attack becomes current.
    void bind(const TComboTable& comboTable, CUnitInstance& player);

    // One frame of play: cancels the running attack when the player moves
    // after it allows, or fires the first step of the current attack whose
    // window holds the running attack's time and whose button was just
    // pressed.
    void step(const TInputActions& input, bool moving);
    // The buttons that went down this frame (a direction tapped twice within
    // kDoubleTapSeconds as its double-tap button).
    int readButtons(const TInputActions& input);
    // Seconds until the running attack lets the unit move, when that is
    // under a second; 1 otherwise.
    float getTimeUntilCanMove() const;

    // Set while an attack a step started runs: the director's lock.
    bool isAttacking() const { return attacking; }
    const TComboTable* getTable() const { return table; }
    const TComboAttack* getCurrentAttack() const { return current; }

private:
    // The button set of this frame's input.
    static int heldButtons(const TInputActions& input);
    // The running attack's time, or 0 (the idle attack made current) when
    // the unit does not fight.
    float attackTime(CUnitInstance& body);
    void cancelAttack();
    void fire(const TChangeToAttack& change);
    void commandVehicle(const std::string& vehicleAttack);
    void returnToIdle();

    TComboAttack defaultAttack;
    const TComboTable* table = nullptr;
    const TComboAttack* current = &defaultAttack;
    CUnitInstance* unit = nullptr;
    bool attacking = false;
    int previousButtons = 0;
    int currentButtons = 0;
    float lastTapTime = 0.0f;
    int lastTapSet = 0;
};
