// The game's own saved game: the restart point of the level being played.
#include <cstdlib>
#include <utility>

#include "game/Game.h"
#include "game/level/SavedGame.h"
#include "net/NetSession.h"

namespace {

// Tells the playing state that a player joins a level already running.
constexpr uint8_t kPlayerJoinsLateMessage = 0x4A;

} // namespace

void CGame::setSavedGamesFolder(const std::string& folder)
{
    savedGamesFolder = folder;
    if (ownSavedGame)
        ownSavedGame->buildFileNames();
}

void CGame::resetLevel()
{
    requestLevelChange([this] { restartLevel(); });
}

void CGame::requestLevelChange(std::function<void()> change)
{
    if (CLevelChangeGate* gate = getLevelChanges())
        gate->request(std::move(change));
    else
        change();
}

CLevelChangeGate* CGame::getLevelChanges() const
{
    return stateStack ? &stateStack->getLevelChanges() : nullptr;
}

void CGame::restartLevel()
{
    if (!ownSavedGame || !ownSavedGame->load())
        return;
    // The restored level starts again for this player as for one who joins it.
    session->flush();
    session->loopBack(true);
    session->beginMessage(kPlayerJoinsLateMessage);
    session->writeInt(session->getOwnUserId());
    session->loopBack(false);
}

void CGame::saveMaxChapter()
{
    if (!ownSavedGame)
        return;
    ownSavedGame->setMaxChapter(std::atoi(getVariableAsText("#l_max_chapter#").c_str()));
    ownSavedGame->save();
}
