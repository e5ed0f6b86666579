#pragma once
#include <string>
#include <vector>

#include "game/GameState.h"

// The first game state, "boot". It stays at the bottom of the stack for the
// life of the program and, each frame it is on top, reads the screens file
// and the fonts, runs the start-up script "data/init.lua" and lists the rules
// scripts. The start-up script is what pushes the first state over it, so it
// must be safe to run again and again.
class CBootState : public CGameState {
public:
    CBootState() : CGameState(OWN_SEQUENCER) {}
    void update(TRenderContext& context) override;
    void render(TRenderContext&) override {}
    int getKind() const override { return 0; }
    const char* getName() const override { return "boot"; }

private:
    // The fonts file was missing at the last try.
    bool fontsMissing = false;
};

// The base names (no folder, no extension) of the rules scripts in
// "data/rules/", in the game file list's order; refilled by scanRulesScripts.
const std::vector<std::string>& getRulesNames();
void scanRulesScripts();
// The same over another folder (ending with a separator).
void scanRulesScripts(const std::string& folder);
