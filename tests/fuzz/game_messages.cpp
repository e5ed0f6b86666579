// Feeds arbitrary bytes to the playing state as the messages its session
// received (peers send them), with players, units, sides and a mission with a
// running time limit known, so that every kind's effect runs.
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
    CNetSession& session = *game.getSession();
    for (int id = 1; id <= 2; ++id) {
        TNetPlayer player;
        player.userId = id;
        player.unitId = id;
        player.name = "fuzz";
        session.addPlayer(player);
    }
    session.setOwnUserId(1);
    session.getIncoming().assign(data, data + size);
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
