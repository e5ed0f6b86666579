// Starting a game from the scripts, and the session's calls saved games make.
#include <algorithm>
#include <cctype>

#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/states/SessionMessages.h"
#include "game/states/StartServerState.h"
#include "net/NetSession.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

// The lengths the server information keeps of the level folder and the rules
// name (their fields hold a terminating zero besides).
constexpr size_t kMaxFolderLength = 127;
constexpr size_t kMaxRulesLength = 31;

void netStartServer(const std::string& levelFolder, int maxPlayers, const std::string& rules)
{
    std::string rulesName = rules.substr(0, kMaxRulesLength);
    std::transform(rulesName.begin(), rulesName.end(), rulesName.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    CGame* game = CGame::instance();
    game->requestLevelChange([game, folder = levelFolder.substr(0, kMaxFolderLength), maxPlayers, rulesName] {
        game->getStateStack().push(new CStartServerState(folder, maxPlayers, rulesName));
    });
}

// Saved games and the status a joining client reads give every unit its
// director again through here.
void netInstallDirector(CUnitInstance* unit, int directorKind)
{
    CGame* game = CGame::instance();
    if (CNetSession* session = game ? game->getSession() : nullptr)
        session->installDirector(unit, directorKind);
    else if (unit)
        unit->installDirector(directorKind);
}

// 49: int32 player, int32 unit (-2 the next free one).
constexpr uint8_t kUnitRequestMessage = 0x31;
// The unit id that asks for the next unit nobody controls.
constexpr int kNextUnit = -2;

CNetSession* session()
{
    CGame* game = CGame::instance();
    return game ? game->getSession() : nullptr;
}

// The acting user takes the unit: at once on a server (a game on this machine
// is one), by request from a client.
void changePlayerToUnit(int unitId)
{
    CNetSession* current = session();
    if (!current)
        return;
    if (current->isServer()) {
        CSessionMessages::assignUnit(*current, current->getOwnUserId(), unitId);
    } else if (current->isClient()) {
        current->beginMessage(kUnitRequestMessage);
        current->writeInt(current->getOwnUserId());
        current->writeInt(unitId);
    }
}

void changePlayerToNextUnit()
{
    changePlayerToUnit(kNextUnit);
}

int getPlayerIdByUnit(const CUnitInstance* unit)
{
    const CNetSession* current = session();
    const TNetPlayer* player = unit && current ? current->findPlayerByUnit(unit->get_net_id()) : nullptr;
    return player ? player->userId : -1;
}

CUnitInstance* getUnitByPlayerId(int userId)
{
    CNetSession* current = session();
    const TNetPlayer* player = current ? current->getPlayer(userId) : nullptr;
    const CArmyManager* army = CArmyManager::current();
    return player && army && army->isValidUnitId(player->unitId) ? army->getUnit(player->unitId) : nullptr;
}

CUnitInstance* getPlayer()
{
    return CGame::instance()->getPlayerUnit();
}

bool isPlayer(const CUnitInstance* unit)
{
    return CGame::instance()->isPlayerUnit(unit);
}

} // namespace

void register_session_bindings(lua_State* L)
{
    defineFunction(L, "net_start_server", &netStartServer);
    defineFunction(L, "net_install_director", &netInstallDirector);
    defineFunction(L, "change_player_to_unit", &changePlayerToUnit);
    defineFunction(L, "change_player_to_next_unit", &changePlayerToNextUnit);
    defineFunction(L, "get_player_id_by_unit", &getPlayerIdByUnit);
    defineFunction(L, "get_unit_by_player_id", &getUnitByPlayerId);
    defineFunction(L, "get_player", &getPlayer);
    defineFunction(L, "is_player", &isPlayer);
}
