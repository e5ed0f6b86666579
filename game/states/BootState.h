#pragma once
#include <string>
#include <vector>

#include "game/states/GameState.h"

// The first game state, "boot". It stays at the bottom of the stack for the
// life of the program. Entered the first time, it reads the screens file;
// each frame it is on top, it reads the fonts, runs the start-up script
// "data/init.lua" and lists the rules scripts. The start-up script is what
// pushes the first state over it, so it must be safe to run again and again.
class CBootState : public CGameState {
public:
    CBootState() : CGameState(OWN_SEQUENCER) {}
    void update(TRenderContext& context) override;
    void render(TRenderContext&) override {}
    // The screens are read once: read again, every screen would be defined
    // twice.
    void enter(bool kindChanged) override;
    int getKind() const override { return 0; }
    const char* getName() const override { return "boot"; }

private:
    // Whether to read `path` this frame: yes unless it was missing at the
    // last try, was reported then, and is still missing.
    static bool worthTrying(const std::string& path, bool& missing);

    bool screensRead = false;
    // Each file was missing at the last try.
    bool fontsMissing = false;
    bool startupScriptMissing = false;
};

// Reads the particle systems the menus draw (their pointer, the level
// browser's camp fire): at boot, and again when a leaving level has dropped
// its own.
void loadMenuParticleSystems();

// The base names (no folder, no extension) of the rules scripts in
// "data/rules/", in the game file list's order; refilled by scanRulesScripts.
const std::vector<std::string>& getRulesNames();
void scanRulesScripts();
// The same over another folder (ending with a separator).
void scanRulesScripts(const std::string& folder);
