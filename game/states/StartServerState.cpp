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

namespace {

// The lengths the server information keeps of the level folder and the rules
// name (their fields hold a terminating zero besides).
constexpr size_t kMaxFolderLength = 127;
constexpr size_t kMaxRulesLength = 31;

} // namespace

void CStartServerState::requestStart(const std::string& levelFolder, int maxPlayers, const std::string& rules)
{
    std::string rulesName = rules.substr(0, kMaxRulesLength);
    std::transform(rulesName.begin(), rulesName.end(), rulesName.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    CGame* game = CGame::instance();
    game->requestLevelChange([game, folder = levelFolder.substr(0, kMaxFolderLength), maxPlayers, rulesName] {
        game->getStateStack().push(new CStartServerState(folder, maxPlayers, rulesName));
    });
}

CStartServerState::CStartServerState(std::string levelFolder, int maxPlayers, std::string rulesName)
    : CGameState(OWN_SEQUENCER), levelFolder(std::move(levelFolder))
{
    serverInfo.setName(this->levelFolder);
    serverInfo.setRules(rulesName);
    serverInfo.maxPlayers = maxPlayers;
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
    if (serverInfo.resolveLevelFolder().empty()) {
        game->getStateStack().pop();
        return;
    }
    CNetManager& manager = *game->getNetManager();
    if (!manager.createSession(serverInfo)) {
        logWarning("start_server: cannot start a game of %d players on %s: %s", serverInfo.maxPlayers, levelFolder.c_str(),
                   manager.getLastError().c_str());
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
