/*
 * Passes the game status to a joining player: sendTo builds the whole document in memory and sends
 * it as one blob, and request sends the join message and reads that blob in the same call.
 */
#include "net/GameStatusTransfer.h"

#include <sstream>

#include "engine/support/Log.h"
#include "game/Game.h"
#include "net/NetSession.h"
#include "net/ServerAnswers.h"

bool CGameStatusTransfer::sendTo(CNetSession& session, int userId)
{
    std::ostringstream text;
    if (!CGame::instance()->writeGameStatus(text, false)) {
        logWarning("CGameStatusTransfer: no game status for player %d", userId);
        return false;
    }
    const std::string document = text.str();
    return CServerAnswers::sendBlob(session, userId, std::vector<uint8_t>(document.begin(), document.end()));
}

bool CGameStatusTransfer::request(CNetSession& session, INetAnswerStream& server, std::string& document)
{
    session.selectChannel(CNetSession::kStreamChannel);
    session.beginMessage(kPlayerJoinsMessage);
    session.writeInt(session.getLocalUserId());
    session.flush();
    // The datagram channel is left selected whatever was in use before, so callers cannot count on
    // their own choice surviving.
    session.selectChannel(CNetSession::kDatagramChannel);
    VBytes blob;
    if (!CServerAnswers::readBlob(server, blob) || blob.empty())
        return false;
    document.assign(blob.begin(), blob.end());
    return true;
}
