#pragma once
#include <string>

#include "game/states/GameState.h"

// "WaitEventState": shown over the splash once a new level has loaded, with a
// pulsing request to press a key. The first key or mouse button (or at once,
// for a level outside any campaign) queues the level's start hooks and pops
// it. Its own empty sequencer keeps the level's timed actions still; the
// level's network session goes on meanwhile.
class WaitEventState : public CGameState {
public:
    WaitEventState();

    bool isTimeStopped() const override { return true; }
    void update(TRenderContext& context) override;
    void render(TRenderContext& context) override;
    int getKind() const override { return 3; }
    const char* getName() const override { return "WaitEventState"; }

    const std::string& getText() const { return text; }

private:
    void keepSession();

    std::string text;
    float x = 0.0f;
    float y = 0.18f;
    float phase = 0.0f;
};
