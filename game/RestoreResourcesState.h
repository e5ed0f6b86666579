#pragma once
#include "game/GameState.h"

// "restore_resources": sits on the stack while a lost device is being
// restored. It takes the kind of the state below it, so pushing and popping it
// signals no change of kind, and it freezes game time.
class CRestoreResourcesState : public CGameState {
public:
    explicit CRestoreResourcesState(int kindBelow) : kind(kindBelow) {}
    bool isTimeStopped() const override { return true; }
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return kind; }
    const char* getName() const override { return "restore_resources"; }

private:
    int kind;
};
