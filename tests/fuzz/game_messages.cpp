// Feeds arbitrary bytes to the playing state as the messages its session
// received (peers send them), with players, units, sides and a mission with a
// running time limit known, so that every kind's effect runs. The first byte
// chooses the session: a game on this machine, a client, or a server whose
// peers' blocks the next bytes note (a count, then a sender and a length
// each), so that the reading of blocks and the refusals of peers run too.
#include <sstream>
#include <string>

#include "FuzzFile.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/PlayerControlDirector.h"
#include "game/behaviour/UnarmedController.h"
#include "game/level/MissionManager.h"
#include "game/states/PlayingState.h"
#include "net/NetSession.h"

namespace {

class CFuzzWeapon : public CUnarmedController {
public:
    void setTargetPoint(const TPoint&, CSpatialElem*) override {}
    void selectSpell(const std::string&) override {}
};

class CFuzzUnit : public CUnitInstance {
public:
    bool has_died() const override { return dead; }
    void setDied(bool died) override { dead = died; }
    void installDirector(int) override {}
    CHumanDirector* getHumanDirector() override { return &director; }
    CWeaponController* getWeaponController() override { return &weapon; }

private:
    bool dead = false;
    CPlayerControlDirector director;
    CFuzzWeapon weapon;
};

// Pausing and reloading push states that need the engine and the device;
// here they only take note.
class CFuzzPlayingState : public CPlayingState {
public:
    CFuzzPlayingState() : CPlayingState("data/Levels/demo/", "") {}
    void onServerPaused() override {}
    void onResynchronise() override {}
};

// A server with other machines in the game, acting for a script's user.
class CFuzzServer : public CNetSession {
public:
    bool isServer() const override { return true; }
    bool hasRemotePeers() const override { return true; }
    int getOwnUserId() const override { return actingUser != -1 ? actingUser : CNetSession::getOwnUserId(); }
    void setActingUser(int userId) override { actingUser = userId; }
    void clearActingUser() override { actingUser = -1; }

private:
    int actingUser = -1;
};

class CFuzzClient : public CNetSession {
public:
    bool isClient() const override { return true; }
    bool hasRemotePeers() const override { return true; }
};

// Makes the session the first byte names and notes the peers' blocks the
// following bytes give; answers how many bytes that took.
size_t installSession(CGame& game, const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 1:
        game.setSession(new CFuzzClient());
        return 1;
    case 2:
        break;
    default:
        game.setSession(new CLocalSession());
        return 1;
    }
    auto* server = new CFuzzServer();
    game.setSession(server);
    size_t used = 1;
    const size_t notes = size > used ? data[used++] % 4 : 0;
    for (size_t note = 0; note < notes && used + 2 <= size; ++note, used += 2)
        server->noteReceivedBlock(data[used] % 4, data[used + 1]);
    return used;
}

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
    CArmyManager& army = *game.getArmyManager();
    CFuzzUnit units[4];
    for (int id = 0; id < 4; ++id) {
        units[id].setNetId(id);
        units[id].setSide(id % 2);
        army.setUnit(id, &units[id]);
    }
    army.createSide("north", TSideDef{"", 0xFF2040C0u, "", 0.0f});
    army.createSide("south", TSideDef{"", 0xFFC04020u, "", 0.0f});
    const size_t used = installSession(game, data, size);
    CNetSession& session = *game.getSession();
    for (int id = 1; id <= 2; ++id) {
        TNetPlayer player;
        player.userId = id;
        player.unitId = id;
        player.name = "fuzz";
        session.addPlayer(player);
    }
    session.setOwnUserId(1);
    session.getIncoming().assign(data + used, data + size);
    {
        CFuzzPlayingState state;
        while (state.processNetworkMessages(1) > 0) {
        }
    }
    session.getIncoming().clear();
    session.flush();
    session.setPlayers({});
    army.clear();
    return 0;
}
