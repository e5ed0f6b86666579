#pragma once
#include "game/states/GameState.h"

// A state on top of the stack that runs its own sequencer, as the playing
// state does, and draws nothing: where tests play timed actions and scripts.
class CSequencerTestState : public CGameState {
public:
    explicit CSequencerTestState(const char* name, int kind = 3) : CGameState(OWN_SEQUENCER), name(name), kind(kind) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return kind; }
    const char* getName() const override { return name; }

private:
    const char* name;
    int kind;
};
