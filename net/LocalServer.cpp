#include "net/LocalServer.h"

CLocalServer::CLocalServer(const TServerInfo& info, const std::string& userName)
{
    serverInfo = info;
    ownUserId = kOwnUserId;
    TNetPlayer self;
    self.userId = kOwnUserId;
    // The messages that name the player ("Player %s start to play now").
    self.name = userName.substr(0, TNetPlayer::kNameSize - 1);
    // The player joins while the level loads.
    self.state = TNetPlayer::LOADING;
    players.push_back(self);
}

void CLocalServer::installDirector(CUnitInstance* unit, int directorKind)
{
    installServerDirector(unit, directorKind);
}
