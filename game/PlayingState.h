#pragma once
#include <string>

#include "engine/Engine/Engine.h"
#include "game/GameState.h"

// "playing": the state in which a level is played. Entered as a new phase it
// starts the level (it pushes the level-loading state); left as a phase end
// it tears the level down. On top, it runs the game each frame: input,
// messages, the sequencer, the camera, then draws the world.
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

    const std::string& getLevelFolder() const { return levelFolder; }
    int getUpdateCount() const { return updateCount; }

private:
    void chooseCameraController(TRenderContext& context);
    // The quick-save, quick-load and swap-character keys, each handed to its
    // script hook when just pressed; true when the rest of the update is
    // skipped.
    bool runQuickKeys();

    std::string levelFolder;
    std::string savedGameFile;
    int updateCount = 0;
};
