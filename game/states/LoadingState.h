#pragma once
#include <string>
#include <vector>

#include "engine/Engine/Engine.h"
#include "game/states/GameState.h"

// The base of the states that show progress while the program blocks in a
// long operation (level loading, resource restoring, a loading screen). It
// is the engine's progress observer from its construction on (until another
// observer replaces it): each step text becomes the one line on screen, each
// count adds a percentage (or a dot when there is no total), and a change
// redraws the frame at once, since the frame loop is blocked meanwhile. A
// frame costs milliseconds and a level reports hundreds of changes, so the
// redraws are kept to kRedrawsPerSecond by the game's clock; a change left
// undrawn is drawn by showPendingProgress, which a state calls before it
// leaves, so that its last lines are always seen.
// It shares the sequencer of the state below; time stands still in it.
class CLoadingState : public CGameState, public CEngine::CProgressObserver {
public:
    CLoadingState();
    ~CLoadingState() override;

    bool isTimeStopped() const override { return true; }
    bool stopAfterEachMessage() const override { return true; }
    const char* getName() const override { return "loading"; }
    // The splash with its bar and the progress lines.
    void render(TRenderContext& context) override;

    void beginStep(const std::string& text);
    void showProgress(unsigned done, unsigned total);
    void step(const std::string& text) override { beginStep(text); }
    void progress(int done, int total) override { showProgress(unsigned(done), unsigned(total)); }
    // Redraws the frame when a change is not on screen yet.
    void showPendingProgress();

    const std::vector<std::string>& getLines() const { return lines; }
    const std::string& getStepText() const { return stepText; }
    double getStepStart() const { return stepStart; }

    // The rules scripts found by the boot state (see scanRulesScripts).
    static const std::vector<std::string>& getRulesNames();

    static constexpr double kRedrawsPerSecond = 30.0;

private:
    void redraw();
    void drawNow();

    std::vector<std::string> lines;
    std::string stepText;
    double stepStart = 0.0;
    bool drawnOnce = false;
    bool redrawPending = false;
    double lastRedraw = 0.0;
};
