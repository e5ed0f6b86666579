/*
 * Plays a recorded game through the server interface: start opens the recording and takes its
 * server record, loadInitialStatus reads the stored status into the game, and receive hands out
 * the recorded blocks by the game clock. The replayer is the state these calls share, so start
 * must have succeeded before the others are of use.
 */
#include "net/NetPlayback.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"

namespace {

const char kEndEvent[] = "on_playback_ends";

} // namespace

CNetPlayback::CNetPlayback(const float* gameTime, std::string fileName)
    : CNetServer(TServerInfo(), std::string()), gameTime(gameTime), fileName(std::move(fileName))
{
}

void CNetPlayback::installDirector(CUnitInstance* unit, int directorKind)
{
    (void)directorKind;
    if (unit)
        unit->installDirector(CUnitDirector::NET_DETAILED);
}

void CNetPlayback::assignUnit(int userId, int unitId)
{
    const TNetPlayer* player = getPlayer(userId);
    if (player && (unitId == -1 || unitId == player->unitId))
        CNetSession::assignUnit(userId, unitId);
}

void CNetPlayback::start()
{
    const std::string path = resolveGameFile(fileName, "CNetPlayback");
    auto file = std::make_unique<std::ifstream>();
    if (!path.empty() && getFileSize(path) >= 0)
        file->open(path, std::ios::binary);
    // An empty path or a missing file also ends here, since the stream was then never opened.
    if (!file->is_open()) {
        logWarning("CNetPlayback: cannot open the recording '%s'", fileName.c_str());
        errorText = "ID_NET_CANNOT_START_SERVER";
        return;
    }
    opened = replayer.open(std::move(file));
    if (!opened) {
        errorText = "ID_NET_CANNOT_START_SERVER";
        return;
    }
    serverInfo = replayer.getServerInfo();
}

bool CNetPlayback::loadInitialStatus()
{
    std::istringstream status(replayer.getStatus());
    // A recording may come from any player: its status is read as a server's.
    return CGame::instance()->loadServerGameStatus(status);
}

int CNetPlayback::receive(uint8_t* destination, size_t space)
{
    bool ended = false;
    // Without a clock the time counts as 0.
    const size_t placed = replayer.replay(gameTime ? *gameTime : 0.0f, destination, space, ended);
    CGame* game = CGame::instance();
    CScripter* scripter = game ? game->getScripter() : nullptr;
    // The end is announced only to a script that defines the event; without a game or a scripter
    // it passes silently.
    if (ended && scripter && scripter->isFunctionDefined(kEndEvent))
        scripter->queueScript(kEndEvent);
    return int(placed);
}
