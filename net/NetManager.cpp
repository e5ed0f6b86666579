#include "net/NetManager.h"

#include "net/NetSession.h"

CNetSession* CNetManager::createSession(int maxPlayers) const
{
    // Servers and clients over the network are not part of the game yet.
    if (maxPlayers != 1)
        return nullptr;
    CLocalSession* session = new CLocalSession();
    TNetPlayer player;
    player.userId = 0;
    player.name = "player";
    player.state = TNetPlayer::LOADING;
    session->addPlayer(player);
    session->setOwnUserId(0);
    return session;
}
