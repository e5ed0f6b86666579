#pragma once
#include "game/states/GameState.h"

// "restore_resources": sits on the stack while a lost device is being
// restored, and on a network client while the server has paused the game. It
// takes the kind of the state below it, so pushing and popping it signals no
// change of kind, and it freezes game time. A client keeps reading the
// server's messages, one a frame, until the server resumes.
class CRestoreResourcesState : public CGameState {
public:
    explicit CRestoreResourcesState(int kindBelow) : kind(kindBelow) {}
    bool isTimeStopped() const override { return true; }
    bool stopAfterEachMessage() const override { return true; }
    void update(TRenderContext& context) override;
    void render(TRenderContext&) override {}
    int getKind() const override { return kind; }
    const char* getName() const override { return "restore_resources"; }
    void onServerResumed() override;

private:
    int kind;
};
