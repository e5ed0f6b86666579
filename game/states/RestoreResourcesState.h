#pragma once
#include "game/states/LoadingState.h"

// "restore_resources": sits on the stack while a lost device is being
// restored, and on a network client while the server has paused the game. It
// takes the kind of the state below it, so pushing and popping it signals no
// change of kind. As a loading state it freezes game time and observes the
// progress reported meanwhile (the device's restore steps, "The server has
// paused the game"). A device's restore draws those lines over a cleared
// screen; over a server's pause the battle stays in view, frozen, and the
// lines stand across the middle of it on a dark band. A client
// keeps reading the server's messages, all that wait each frame (one a frame
// would fall behind whatever the server sends meanwhile, and with it the news
// that the server left), until the server resumes or the connection is lost;
// a lost connection is handed to the state below, which leaves the level as
// it would have.
//
// Over a server's pause, Escape lets the player reach his in-game options (to
// leave a game the server keeps paused): the state steps aside for the
// playing state below, which takes the key and waits for the resume itself.
class CRestoreResourcesState : public CLoadingState {
public:
    enum ECause { DEVICE_LOST, SERVER_PAUSED };

    explicit CRestoreResourcesState(int kindBelow, ECause cause = DEVICE_LOST) : kind(kindBelow), cause(cause) {}
    void update(TRenderContext& context) override;
    // A device's restore lets the level's picture go: the splash only clears
    // the screen under the lines. A server's pause draws the paused state.
    void render(TRenderContext& context) override;
    // Over a server's pause: the paused state's own overlays, then the lines.
    void postRender(TRenderContext& context) override;
    int getKind() const override { return kind; }
    const char* getName() const override { return "restore_resources"; }
    bool stopAfterEachMessage() const override { return false; }
    void onServerResumed() override;
    void onConnectionLost() override { lostConnection = true; }

private:
    // True when Escape was typed over a server's pause and the state popped
    // itself, leaving the key for the playing state below.
    bool stepAsideOnEscape();
    // The state whose battle a server's pause keeps in view: the one below,
    // while this state is on top; none for a device's restore.
    CGameState* pausedState() const;
    void drawPauseLines(TRenderContext& context) const;

    int kind;
    ECause cause;
    bool lostConnection = false;
};
