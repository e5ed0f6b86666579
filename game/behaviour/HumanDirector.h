#pragma once
#include "engine/IOManager/InputActions.h"
#include "game/behaviour/UnitDirector.h"

// The director of a unit that a player controls (director kind 10): it
// steers the unit from that player's input, which on a server arrives from
// the player's machine. The armies subsystem derives the steering from it.
class CHumanDirector {
public:
    static constexpr int kDirectorKind = CUnitDirector::HUMAN_PLAYER;

    virtual ~CHumanDirector() = default;
    const TInputActions& getInputState() const { return input; }
    virtual void setInputState(const TInputActions& state) { input = state; }

private:
    TInputActions input;
};
