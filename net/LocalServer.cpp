#include "net/LocalServer.h"

CLocalServer::CLocalServer(const TServerInfo& info)
{
    serverInfo = info;
    ownUserId = kOwnUserId;
    TNetPlayer self;
    self.userId = kOwnUserId;
    players.push_back(self);
}
