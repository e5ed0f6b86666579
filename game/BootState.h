#pragma once
#include "game/GameState.h"

// The first game state, "boot": it brings up the user interface and runs the
// start-up script. The screens, fonts and scripts it loads arrive with the
// user interface and the scripter; until then it only holds the stack.
class CBootState : public CGameState {
public:
    void update(TRenderContext& context) override;
    void render(TRenderContext&) override {}
    int getKind() const override { return 0; }
    const char* getName() const override { return "boot"; }
};
