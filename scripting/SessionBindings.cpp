// Starting a game from the scripts, the session's calls saved games make, the
// players, chat, and Lua code run in a player's name or on other machines.
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"
#include "game/states/GameMessages.h"
#include "game/states/SessionMessages.h"
#include "game/states/StartServerState.h"
#include "net/GameStatusTransfer.h"
#include "net/NetSession.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

void netStartServer(const std::string& levelFolder, int maxPlayers, const std::string& rules)
{
    CStartServerState::requestStart(levelFolder, maxPlayers, rules);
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
        const int previous = current->selectChannel(CNetSession::kStreamChannel);
        current->beginMessage(kUnitRequestMessage);
        current->writeInt(current->getOwnUserId());
        current->writeInt(unitId);
        current->selectChannel(previous);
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

// Every unit of the squadron still alive, in the squadron's order. Taken by
// reference so that nil stays the unit form's, which ignores it.
void netInstallSquadronDirector(CSquadron& squadron, int directorKind)
{
    const std::vector<CUnitInstance*> units = squadron.getUnits();
    for (CUnitInstance* unit : units)
        if (unit && !unit->has_died())
            netInstallDirector(unit, directorKind);
}

bool isClient()
{
    return CGame::instance()->isClient();
}

const TNetPlayer* findPlayer(int userId)
{
    CNetSession* current = session();
    const TNetPlayer* player = current ? current->getPlayer(userId) : nullptr;
    if (!player)
        logWarning("There is not a player with user_id %d", userId);
    return player;
}

std::string getPlayerName(int userId)
{
    const TNetPlayer* player = findPlayer(userId);
    return player ? player->name : std::string();
}

// Players stay in the game: a kick is accepted and changes nothing.
void netKickPlayer(int userId)
{
    (void)userId;
}

// 69: int32 the asking user.
constexpr uint8_t kGameStatusRequestMessage = 0x45;

void requestGameStatus()
{
    CNetSession* current = session();
    if (!current)
        return;
    const int previous = current->selectChannel(CNetSession::kStreamChannel);
    current->beginMessage(kGameStatusRequestMessage);
    current->writeInt(current->getOwnUserId());
    current->selectChannel(previous);
}

// The whole status document, as a blob on that player's own stream.
void netSendGameStatus(int userId)
{
    if (findPlayer(userId))
        CGameStatusTransfer::sendTo(*session(), userId);
}

void runOnServer(const std::string& code)
{
    CGame::instance()->runOnServer(code);
}

// The acting user's own machine runs it: this one, unless the code runs in
// another player's name.
void runOnClient(const std::string& code)
{
    CNetSession* current = session();
    if (current && current->getOwnUserId() != current->getLocalUserId())
        current->sendScript(code, current->getOwnUserId());
    else
        CGame::instance()->runScript(code);
}

// The machine of the player who controls the unit brings its own user
// interface up to date: this one at the next frame, another through the
// player's own run_on_client.
void requestUpdateLocalUi(const CUnitInstance* unit)
{
    CNetSession* current = session();
    const TNetPlayer* player = unit && current ? current->findPlayerByUnit(unit->get_net_id()) : nullptr;
    if (!player)
        return;
    if (player->userId == current->getLocalUserId()) {
        CGame::instance()->getScripter()->queueScript("on_update_local_ui");
        return;
    }
    if (current->getOwnUserId() != current->getLocalUserId()) {
        runOnClient("on_update_local_ui();");
        return;
    }
    current->setActingUser(player->userId);
    runOnClient("on_update_local_ui();");
    current->clearActingUser();
}

void runOnAllClients(const std::string& code)
{
    CGame::instance()->runScript(code);
    if (CNetSession* current = session())
        current->sendScript(code, -1);
}

// While the code runs the session acts as that user; an outer user comes back
// afterwards. The code may replace the session, which then keeps its own.
void runAsPlayer(int userId, const std::string& code)
{
    CNetSession* current = session();
    if (!current)
        return;
    const int outer = current->getOwnUserId();
    const bool nested = current->isActingAsUser();
    current->clearActingUser();
    current->setActingUser(userId);
    CGame::instance()->runScript(code);
    if (session() != current)
        return;
    current->clearActingUser();
    if (nested)
        current->setActingUser(outer);
}

// The users are those of the list when the call began.
void runAsUsers(const std::string& code, bool controllingOnly)
{
    CNetSession* current = session();
    if (!current)
        return;
    const std::vector<TNetPlayer> players = current->getPlayers();
    for (const TNetPlayer& player : players)
        if (!controllingOnly || player.unitId != -1)
            runAsPlayer(player.userId, code);
}

void runAsAllPlayers(const std::string& code)
{
    runAsUsers(code, true);
}

void runAsAllUsers(const std::string& code)
{
    runAsUsers(code, false);
}

// 160: int32 sender, int32 scope, string text.
constexpr uint8_t kChatMessage = 0xA0;

// A server takes its own line as a received one, which passes it on.
void sendChatMessage(int scope, const std::string& text)
{
    CNetSession* current = session();
    if (!current)
        return;
    current->flush();
    const int previous = current->selectChannel(CNetSession::kStreamChannel);
    current->beginMessage(kChatMessage);
    current->writeInt(current->getOwnUserId());
    current->writeInt(scope);
    current->writeString(text);
    current->selectChannel(previous);
    if (!current->isClient())
        current->loopBackOutput();
}

void sendChatMessageToAll(const std::string& text)
{
    sendChatMessage(TChatMessage::kEverybody, text);
}

void sendChatMessageToMySide(const std::string& text)
{
    sendChatMessage(TChatMessage::kSenderSide, text);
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
    defineFunction(L, "net_install_director", &netInstallSquadronDirector);
    defineFunction(L, "change_player_to_unit", &changePlayerToUnit);
    defineFunction(L, "change_player_to_next_unit", &changePlayerToNextUnit);
    defineFunction(L, "get_player_id_by_unit", &getPlayerIdByUnit);
    defineFunction(L, "get_unit_by_player_id", &getUnitByPlayerId);
    defineFunction(L, "get_player", &getPlayer);
    defineFunction(L, "is_player", &isPlayer);
    defineFunction(L, "is_client", &isClient);
    defineFunction(L, "get_player_name", &getPlayerName);
    defineFunction(L, "net_kick_player", &netKickPlayer);
    defineFunction(L, "request_game_status", &requestGameStatus);
    defineFunction(L, "net_send_game_status", &netSendGameStatus);
    defineFunction(L, "run_on_server", &runOnServer);
    defineFunction(L, "run_on_client", &runOnClient);
    defineFunction(L, "request_update_local_ui", &requestUpdateLocalUi);
    defineFunction(L, "run_on_all_clients", &runOnAllClients);
    defineFunction(L, "run_as_player", &runAsPlayer);
    defineFunction(L, "run_as_all_players", &runAsAllPlayers);
    defineFunction(L, "run_as_all_users", &runAsAllUsers);
    defineFunction(L, "send_chat_message_to_all", &sendChatMessageToAll);
    defineFunction(L, "send_chat_message_to_my_side", &sendChatMessageToMySide);
}
