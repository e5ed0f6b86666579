#pragma once
#include <string>

#include "game/GameState.h"

// "start_server": turns the chosen level into a running session (a local one
// for a level of one player) and hands over to the playing state, which loads
// the level. It lives for one update; when no session can be made it pops.
class CStartServerState : public CGameState {
public:
    CStartServerState(std::string levelFolder, int maxPlayers, std::string rulesName);

    void update(TRenderContext& context) override;
    void render(TRenderContext& context) override;
    int getKind() const override { return 3; }
    const char* getName() const override { return "start_server"; }

    const std::string& getLevelFolder() const { return levelFolder; }
    const std::string& getRulesName() const { return rulesName; }

private:
    std::string levelFolder;
    int maxPlayers;
    std::string rulesName;
};
