#include "net/LocalServer.h"

CLocalServer::CLocalServer(const TServerInfo& info)
{
    serverInfo = info;
    ownUserId = kOwnUserId;
    TNetPlayer self;
    self.userId = kOwnUserId;
    // The player joins while the level loads.
    self.state = TNetPlayer::LOADING;
    players.push_back(self);
}

void CLocalServer::installDirector(CUnitInstance* unit, int directorKind)
{
    installServerDirector(unit, directorKind);
}
