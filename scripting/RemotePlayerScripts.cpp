#include "scripting/RemotePlayerScripts.h"

#include "engine/support/Log.h"
#include "game/Game.h"
#include "net/NetSession.h"

bool refuseFileWriteForRemotePlayer(const char* function)
{
    CGame* game = CGame::instance();
    const CNetSession* session = game ? game->getSession() : nullptr;
    // The acting user is the own one unless a script runs for another.
    if (!session || session->getOwnUserId() == session->getLocalUserId())
        return false;
    logWarning("%s refused: the script runs for the remote player %d and writes no file here", function,
               session->getOwnUserId());
    return true;
}
