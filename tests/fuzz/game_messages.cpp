// Feeds arbitrary bytes to a game state as the messages its session received
// (peers send them), with a player known to the session and a mission with a
// running time limit for the messages to act on.
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/GameState.h"
#include "game/MissionManager.h"
#include "net/NetSession.h"

namespace {

class CFuzzState : public CGameState {
public:
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return "playing"; }
};

CGame& fuzzGame()
{
    if (!CGame::instance()) {
        CGame::createInstance();
        CGame::instance()->init(nullptr);
    }
    return *CGame::instance();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setWarningHandler(ignoreFuzzWarning, 0);
    CGame& game = fuzzGame();
    std::istringstream missions("<missions><timeout name=\"M\" time_to_complete=\"30\" remaining_time=\"30\"/></missions>");
    game.getMissionManager()->readFromStream(missions);
    CNetSession& session = *game.getSession();
    TNetPlayer player;
    player.userId = 1;
    player.name = "fuzz";
    session.addPlayer(player);
    session.getIncoming().assign(data, data + size);
    CFuzzState state;
    while (state.processNetworkMessages(1) > 0) {
    }
    session.getIncoming().clear();
    session.flush();
    return 0;
}
