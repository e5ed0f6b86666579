#pragma once
#include "game/states/LoadingState.h"

// "restore_resources": sits on the stack while a lost device is being
// restored, and on a network client while the server has paused the game. It
// takes the kind of the state below it, so pushing and popping it signals no
// change of kind. As a loading state it freezes game time, observes the
// progress reported meanwhile (the device's restore steps, "The server has
// paused the game") and draws those lines over a cleared screen. A client
// keeps reading the server's messages, one a frame, until the server resumes
// or the connection is lost; a lost connection is handed to the state below,
// which leaves the level as it would have.
//
// Over a server's pause, Escape lets the player reach his in-game options (to
// leave a game the server keeps paused): the state steps aside for the
// playing state below, which takes the key and waits for the resume itself.
class CRestoreResourcesState : public CLoadingState {
public:
    enum ECause { DEVICE_LOST, SERVER_PAUSED };

    explicit CRestoreResourcesState(int kindBelow, ECause cause = DEVICE_LOST) : kind(kindBelow), cause(cause) {}
    void update(TRenderContext& context) override;
    // The level's picture is let go: the splash only clears the screen
    // under the lines.
    void render(TRenderContext& context) override;
    int getKind() const override { return kind; }
    const char* getName() const override { return "restore_resources"; }
    void onServerResumed() override;
    void onConnectionLost() override { lostConnection = true; }

private:
    // True when Escape was typed over a server's pause and the state popped
    // itself, leaving the key for the playing state below.
    bool stepAsideOnEscape();

    int kind;
    ECause cause;
    bool lostConnection = false;
};
