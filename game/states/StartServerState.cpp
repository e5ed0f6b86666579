#include "game/states/StartServerState.h"

#include <algorithm>
#include <cctype>

#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/level/SavedGame.h"
#include "game/states/PlayingState.h"
#include "net/LevelDescription.h"
#include "net/NetManager.h"

TServerInfo CStartServerState::makeServerInfo(const std::string& levelFolder, int maxPlayers, const std::string& rules)
{
    // Rules names are lower case; the record cuts both texts to its fields.
    std::string rulesName = rules;
    std::transform(rulesName.begin(), rulesName.end(), rulesName.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    TServerInfo info;
    info.setName(levelFolder);
    info.setRules(rulesName);
    info.maxPlayers = maxPlayers;
    return info;
}

void CStartServerState::requestStart(const std::string& levelFolder, int maxPlayers, const std::string& rules)
{
    requestStart(makeServerInfo(levelFolder, maxPlayers, rules));
}

void CStartServerState::requestStart(const TServerInfo& info)
{
    CGame* game = CGame::instance();
    game->requestLevelChange([game, info] { game->getStateStack().push(new CStartServerState(info)); });
}

CStartServerState::CStartServerState(const TServerInfo& info)
    : CGameState(OWN_SEQUENCER), levelFolder(info.getName()), serverInfo(info)
{
}

CStartServerState::CStartServerState(const std::string& levelFolder, int maxPlayers, const std::string& rulesName)
    : CStartServerState(makeServerInfo(levelFolder, maxPlayers, rulesName))
{
}

CStartServerState::CStartServerState(const CSavedGame& savedGame)
    : CGameState(OWN_SEQUENCER), levelFolder(savedGame.getLevelName()), savedGameFile(savedGame.getGameFile()),
      savedStatusFile(savedGame.getStatusFile())
{
    CLevelDescription level;
    level.setLevelName(levelFolder);
    level.readIndexFile();
    serverInfo = level.makeServerInfo();
}

void CStartServerState::update(TRenderContext&)
{
    CGame* game = CGame::instance();
    // The folder came from a script, a screen or a saved game: a level outside
    // the data folder is neither read nor has its index rewritten.
    CNetManager& manager = *game->getNetManager();
    if (serverInfo.resolveLevelFolder().empty()) {
        manager.setLastError(CNetManager::kCannotStartServer);
        game->getStateStack().pop();
        return;
    }
    if (!manager.createSession(serverInfo)) {
        // The screen below tells the player, in his words; a box would
        // show him the text id.
        logNetwork("start_server: cannot start a game of %d players on %s: %s", serverInfo.maxPlayers,
                   levelFolder.c_str(), manager.getLastError().c_str());
        game->getStateStack().pop();
        return;
    }
    game->setSession(manager.takePendingSession().release());
    // The playing state is a new phase even though both are of kind 3: it
    // must start its level.
    game->getStateStack().replace(CPlayingState::create(levelFolder, savedStatusFile), true);
}

void CStartServerState::render(TRenderContext&)
{
    clearTargetAndDepth(0);
}
