/*
 * Opens a network session for the chosen level in its single update, gives it to the game and
 * replaces itself with the playing state. If the session cannot be created, it logs the manager's
 * last error and pops itself, so no playing state is started.
 */
#include "game/StartServerState.h"

#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/PlayingState.h"
#include "net/NetManager.h"

CStartServerState::CStartServerState(std::string levelFolder, int maxPlayers, std::string rulesName)
    : CGameState(OWN_SEQUENCER), levelFolder(std::move(levelFolder)), maxPlayers(maxPlayers),
      rulesName(std::move(rulesName))
{
}

void CStartServerState::update(TRenderContext&)
{
    CGame* game = CGame::instance();
    CNetManager& manager = *game->getNetManager();
    TServerInfo info;
    info.setName(levelFolder);
    info.setRules(rulesName);
    info.maxPlayers = maxPlayers;
    if (!manager.createSession(info)) {
        logWarning("start_server: cannot start a game of %d players on %s: %s", maxPlayers, levelFolder.c_str(),
                   manager.getLastError().c_str());
        game->getStateStack().pop();
        return;
    }
    // release() gives up the ownership, so the game holds the session before the playing state
    // replaces this one.
    game->setSession(manager.takePendingSession().release());
    // The playing state is a new phase even though both are of kind 3: it
    // must start its level.
    game->getStateStack().replace(CPlayingState::create(levelFolder, ""), true);
}

void CStartServerState::render(TRenderContext&)
{
    clearTargetAndDepth(0);
}
