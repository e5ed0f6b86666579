#pragma once
#include <functional>
#include <string>

#include "engine/Engine/Engine.h"
#include "game/GameState.h"

// "playing": the state in which a level is played. Entered as a new phase it
// starts the level (it pushes the level-loading state); left as a phase end
// it tears the level down. On top, it runs the game each frame: input,
// messages, the sequencer, the camera, then draws the world.
class CUnitInstance;

// Around the unit this machine's player controls, under r_collisions: a probe
// 20 units ahead along the camera's heading, the outline the unit stands on,
// and the nearest obstacle on the way to the probe with the point to steer by.
void drawUnitSteeringDebug(TRenderContext& context, const CUnitInstance& unit);

class CPlayingState : public CGameState, public CEngine::CProgressObserver {
public:
    static CPlayingState* create(const std::string& levelFolder, const std::string& savedGameFile);
    CPlayingState(std::string levelFolder, std::string savedGameFile);
    ~CPlayingState() override;

    bool isTimeStopped() const override { return updateCount == 0; }
    // The "game_state" section: the game screen's own Lua state, once the
    // user interface has one.
    void writeState(std::ostream& stream) const override;
    void update(TRenderContext& context) override;
    void render(TRenderContext& context) override;
    void postRender(TRenderContext& context) override;
    void enter(bool kindChanged) override;
    void leave(bool kindChanged) override;
    void onSecondElapsed(float gameTime) override;
    int getKind() const override { return 3; }
    const char* getName() const override { return "playing"; }

    // Engine warnings while this state observes the engine.
    void step(const std::string& text) override;
    void progress(int, int) override {}

    // The debug overlay, drawn last by postRender: traffic and frame samples
    // for the profiler every frame, the frame rate under r_display_fps and,
    // under r_display_stats, the page chosen with Shift and 1 to 7 (0: the
    // game's state, 1: figures and timings, 2 to 6: a sequencer space).
    void drawDebugOverlay(TRenderContext& context);
    // One line of the overlay, formatted into at most 1023 characters and
    // shown as literal text.
    void printLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "Sequencer Space: <name>", then the space's listing line by line.
    void printSequencerSpace(const char* name, int space);
    // Where the overlay's lines go; the application's screen log unless set.
    using ScreenLog = std::function<void(const std::string& line)>;
    void setScreenLog(ScreenLog log) { screenLog = std::move(log); }
    // The overlay page shown, 0 to 6; one for the whole program, kept
    // from level to level.
    static int getDebugPage() { return debugPage; }
    static void setDebugPage(int page);

    const std::string& getLevelFolder() const { return levelFolder; }
    int getUpdateCount() const { return updateCount; }

private:
    void chooseCameraController(TRenderContext& context);
    // The quick-save, quick-load and swap-character keys, each handed to its
    // script hook when just pressed; true when the rest of the update is
    // skipped.
    bool runQuickKeys();
    void feedProfilerSeries(const TRenderContext& context);
    void readDebugPageKeys();
    void printStatePage(const TRenderContext& context);
    void printFiguresPage(TRenderContext& context);
    void printPlayerLines();

    static int debugPage;
    ScreenLog screenLog;

    std::string levelFolder;
    std::string savedGameFile;
    int updateCount = 0;
};
