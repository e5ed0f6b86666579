#pragma once
#include "game/GameState.h"

// The first game state, "boot": it brings up the user interface (the sprite
// fonts now; the screens with the user interface) and runs the start-up
// script once the scripter exists.
class CBootState : public CGameState {
public:
    void update(TRenderContext& context) override;
    void render(TRenderContext&) override {}
    int getKind() const override { return 0; }
    const char* getName() const override { return "boot"; }

private:
    // The fonts file was missing at the last try.
    bool fontsMissing = false;
};
