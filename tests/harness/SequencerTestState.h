#pragma once
#include "game/states/GameState.h"

// A state on top of the stack that runs its own sequencer, as the playing
// state does, and draws nothing: where tests play timed actions and scripts.
class CSequencerTestState : public CGameState {
public:
    explicit CSequencerTestState(const char* name) : CGameState(OWN_SEQUENCER), name(name) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return name; }

private:
    const char* name;
};
