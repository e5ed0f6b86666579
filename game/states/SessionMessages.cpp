/*
 * Carries out the session's requests about players, their units, the game status and the data
 * files. A unit changes hands in a fixed order: the request is checked, the old unit goes back to
 * an idle director, and the new one gets a human director and is entered in the session. The
 * player record and the unit's director must therefore change together. A leaving player goes
 * through the same release before his record is removed. The status and file requests are answered
 * to the one player who asked.
 */
#include "game/states/SessionMessages.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include "engine/support/Bytes.h"
#include "engine/support/FileEntries.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Scripter.h"
#include "game/states/MessageReader.h"
#include "net/DataFileSync.h"
#include "net/NetSession.h"
#include "net/ServerAnswers.h"

namespace {

// The answer to a game-status request: the document as a compressed blob.
constexpr uint8_t kGameStatusMessage = 0x46;

TNetPlayer playerFromRecord(const uint8_t* record)
{
    TNetPlayer player = TNetPlayer::read(record);
    const CArmyManager* army = CArmyManager::current();
    // Without an army no id can be checked, so any unit named in the record is dropped too. The
    // player himself stays in the list.
    if (player.unitId != -1 && !(army && army->isValidUnitId(player.unitId))) {
        logWarning("Player %d controls unknown unit %d: he controls none", player.userId, player.unitId);
        player.unitId = -1;
    }
    return player;
}

void sendInt(CNetSession& session, int playerId, int32_t value)
{
    // Lowest byte first, whatever the machine's own order: 258 goes out as 2, 1, 0, 0.
    const uint32_t bits = uint32_t(value);
    session.sendToPlayer(playerId, {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
}

} // namespace

bool CSessionMessages::readPlayerList(CMessageReader& reader, CNetSession& session)
{
    int32_t count = 0;
    // Dividing the bytes left by the record size avoids a product that could overflow on a huge
    // count. It also guarantees that the reads below have enough bytes. A count of 0 is valid and
    // empties the list.
    if (!reader.readInt(count) || count < 0 || reader.getRemaining() / kPlayerRecordSize < size_t(count))
        return false;
    std::vector<TNetPlayer> players;
    uint8_t record[kPlayerRecordSize];
    for (int32_t i = 0; i < count; ++i) {
        reader.readBytes(record, sizeof record);
        players.push_back(playerFromRecord(record));
    }
    session.setPlayers(std::move(players));
    return true;
}

void CSessionMessages::releasePlayerUnit(CNetSession& session, int userId)
{
    TNetPlayer* player = session.getPlayer(userId);
    if (!player || player->unitId == -1)
        return;
    const CArmyManager* army = CArmyManager::current();
    CUnitInstance* unit = army ? army->getUnit(player->unitId) : nullptr;
    // Cleared even when the unit can no longer be found, so the player never keeps a stale id.
    player->unitId = -1;
    if (!unit)
        return;
    unit->setEnemy(nullptr);
    session.installDirector(unit, CNetSession::kIdleDirector);
}

int CSessionMessages::nextFreeUnit(const CNetSession& session, int start)
{
    const CArmyManager* army = CArmyManager::current();
    const int count = army ? army->getUnitCount() : 0;
    if (start < 0)
        start = 0;
    // Starts at the given id and wraps round: with 5 units and start 3 the order is 3, 4, 0, 1, 2.
    // With no units the loop does not run, so nothing is divided by zero.
    for (int step = 0; step < count; ++step) {
        const int id = (start + step) % count;
        const CUnitInstance* unit = army->getUnit(id);
        if (unit && !unit->has_died() && !unit->isVehicle() && !session.findPlayerByUnit(id))
            return id;
    }
    return -1;
}

bool CSessionMessages::assignUnit(CNetSession& session, int userId, int unitId)
{
    TNetPlayer* player = session.getPlayer(userId);
    if (!player) {
        logWarning("Unit for unknown player %d refused", userId);
        return false;
    }
    if (unitId == kNoUnit) {
        releasePlayerUnit(session, userId);
        session.assignUnit(userId, kNoUnit);
        return true;
    }
    const CArmyManager* army = CArmyManager::current();
    if (unitId == kNextFreeUnit) {
        // Searched while the player still holds his old unit, which therefore counts as taken and
        // is not offered again. If none is free he keeps it.
        unitId = nextFreeUnit(session, player->unitId);
        if (unitId == -1)
            return false;
    } else if (!(army && army->isValidUnitId(unitId))) {
        logWarning("Player %d refused unknown unit %d", userId, unitId);
        return false;
    }
    // The holder may be the asking player himself: asking for the unit he already leads is refused
    // too.
    if (const TNetPlayer* holder = session.findPlayerByUnit(unitId)) {
        logNetwork("El player con user_id < %d > esta pidiendo la unidad < %d > ya asignada al user_id %d", userId,
                   unitId, holder->userId);
        return false;
    }
    CUnitInstance* unit = army->getUnit(unitId);
    // A fallen unit has no one left to lead: the camera would sit in a corpse.
    if (!unit || unit->has_died()) {
        logNetwork("Player %d refused fallen unit %d", userId, unitId);
        return false;
    }
    // Every refusal lies above this line, so a player who is turned down keeps his old unit.
    releasePlayerUnit(session, userId);
    session.installDirector(unit, CNetSession::kHumanDirector);
    session.getPlayer(userId)->side = unit->getSquadronSide();
    session.assignUnit(userId, unitId);
    // The unit's volumes greet it as if it had just arrived.
    unit->getLastVolumeName().clear();
    unit->updateVolumeEvents();
    // The orders follow the local player to his new unit; a unit of another
    // side does not inherit the old side's squadrons.
    CGame* game = CGame::instance();
    if (game && userId == session.getOwnUserId())
        game->getUnitOrders()->setCommander(unit);
    return true;
}

void CSessionMessages::onPlayerLeaves(CNetSession& session, int playerId)
{
    if (session.isClient()) {
        session.removePlayer(playerId);
        return;
    }
    CGame* game = CGame::instance();
    // A copy, because the release clears the unit id and removePlayer() drops the record, while
    // the name and the playing flag are needed later. The player must still be listed when this is
    // called.
    const TNetPlayer leaving = *session.getPlayer(playerId);
    const CArmyManager* army = CArmyManager::current();
    // Looked up before the release, since the script hook below still receives the unit he led.
    CUnitInstance* unit = army ? army->getUnit(leaving.unitId) : nullptr;
    releasePlayerUnit(session, playerId);
    if (game->getLevelChapter() == -1)
        logUserInfo("Player %s leaves the game", leaving.name.c_str());
    session.removePlayer(playerId);
    if (!leaving.playing)
        return;
    // The tag would pass to whatever is queued next when the hook is missing.
    CScripter* scripter = game->getScripter();
    if (!scripter->isFunctionDefined("on_player_leaves_game"))
        return;
    // The tag must be set before the call is queued, so that it goes with this call.
    scripter->setPlayerId(playerId);
    scripter->queueCall("on_player_leaves_game", unit);
}

void CSessionMessages::onGameStatusRequest(CNetSession& session, int playerId)
{
    // The session decides whether this player may have a status now; if not, he gets no answer.
    if (!session.takeStatusTurn(playerId))
        return;
    std::ostringstream text;
    CGame::instance()->writeGameStatus(text, false);
    VBytes blob(text.str());
    // A negative result means the document could not be packed, and nothing is sent.
    if (blob.compress() < 0) {
        logWarning("Game status of %u bytes too large to send to player %d", unsigned(text.str().size()), playerId);
        return;
    }
    session.sendBlob(kGameStatusMessage, playerId, blob);
}

void CSessionMessages::onGameStatus(const std::vector<uint8_t>& blob)
{
    std::istringstream text(std::string(blob.begin(), blob.end()));
    CGame* game = CGame::instance();
    // The same document has two readers: a client loads it as the server's state, any other game
    // as its own.
    if (game->isClient())
        game->loadServerGameStatus(text);
    else
        game->loadGameStatus(text);
}

bool CSessionMessages::onFileList(CNetSession& session, int playerId, const std::vector<uint8_t>& blob)
{
    CGame* game = CGame::instance();
    game->computeLevelCrc();
    const std::vector<uint8_t> differences = CDataFileServer::listDifferences(game->getFiles(), blob);
    // False means that the files agree and nothing was sent; true means that the differences are
    // on their way.
    if (differences.empty())
        return false;
    CServerAnswers::sendBlob(session, playerId, differences);
    return true;
}

void CSessionMessages::onServerReadyQuery(CNetSession& session, int playerId)
{
    const TNetPlayer* own = session.getLocalPlayer();
    // A missing local player counts as not ready, so the question is answered in either case.
    sendInt(session, playerId, own && own->playing ? kServerReady : kServerNotReady);
}
