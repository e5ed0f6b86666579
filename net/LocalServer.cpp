#include "net/LocalServer.h"

#include "game/army/UnitInstance.h"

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
    if (!unit)
        return;
    if (directorKind == CUnitDirector::PANIC || !findPlayerByUnit(unit->get_net_id()))
        unit->installDirector(directorKind);
    else if (unit->getDirectorType() != kHumanDirector)
        unit->installDirector(kHumanDirector);
}
