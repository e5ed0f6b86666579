// The IP aliases, the level catalogue as the menus' scripts read it, joining
// a server, the network manager's last error, the players' reload orders and
// tags, and the firewall questions of the menus.
#include "engine/Engine/Engine.h"
#include "engine/support/FileUtils.h"
#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/states/PlayingState.h"
#include "game/states/SessionMessages.h"
#include "net/FirewallAccess.h"
#include "net/NetManager.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"
#include "scripting/RemotePlayerScripts.h"

namespace {

CNetManager* netManager()
{
    CGame* game = CGame::instance();
    return game ? game->getNetManager() : nullptr;
}

CIPAliases* aliases()
{
    CNetManager* manager = netManager();
    return manager ? &manager->getIpAliases() : nullptr;
}

std::string getIpByAlias(const std::string& name)
{
    return aliases() ? aliases()->find(name) : std::string();
}

void addAlias(const std::string& name, const std::string& address)
{
    if (aliases())
        aliases()->set(name, address);
}

void deleteAlias(const std::string& name)
{
    if (aliases())
        aliases()->remove(name);
}

bool existsAlias(const std::string& name)
{
    return aliases() && aliases()->exists(name);
}

// A script names the file: a data file inside the game folder.
void writeAlias(const std::string& path)
{
    if (refuseFileWriteForRemotePlayer("write_alias") || resolveScriptWrittenFile(path, "write_alias").empty())
        return;
    if (aliases())
        aliases()->writeFile(path);
}

void readAlias(const std::string& path)
{
    if (aliases())
        aliases()->readFile(path);
}

VStrings getAliases()
{
    return aliases() ? aliases()->names() : VStrings();
}

void scanLevels()
{
    if (CNetManager* manager = netManager())
        manager->scanLevels();
}

CLevelDescription getCampaignLevel(const std::string& campaign, int chapter)
{
    CNetManager* manager = netManager();
    return manager ? manager->getCampaignLevel(campaign, chapter) : CLevelDescription();
}

// Owned by the game: Lua only borrows it.
const CLevelDescription* getCurrentLevelDescription()
{
    CGame* game = CGame::instance();
    return game ? game->getCurrentLevelDescription() : nullptr;
}

// Error texts are text ids: "@" makes the menus look the text up. One that
// shows values (a port) is looked up here with them, as a menu looks up
// none. Each error is told once.
std::string netGetLastError()
{
    CNetManager* manager = netManager();
    if (!manager || manager->getLastError().empty())
        return std::string();
    const std::vector<std::string>& values = manager->getLastErrorParameters();
    CEngine* engine = CEngine::instance();
    const std::string error = values.empty() || !engine ? "@" + manager->getLastError()
                                                        : engine->getText(manager->getLastError(), values);
    manager->setLastError(std::string());
    return error;
}

// The joined server's session replaces this machine's, and the server's
// level starts: 0; -1, with the manager's last error, when the join failed.
int startJoinedGame(bool joined)
{
    if (!joined)
        return -1;
    CGame* game = CGame::instance();
    game->setSession(game->getNetManager()->takePendingSession().release());
    const std::string level = game->getSession()->getServerInfo().getName();
    game->requestLevelChange([game, level] { game->getStateStack().push(CPlayingState::create(level, "")); });
    return 0;
}

int netRequestJoinToServer(const std::string& address, bool spectator)
{
    CNetManager* manager = netManager();
    return manager ? startJoinedGame(manager->joinServer(address, spectator)) : -1;
}

// The server at that place of the LAN list; -2 when there is none.
int netRequestJoinToLanServer(int index, bool spectator)
{
    CNetManager* manager = netManager();
    if (!manager || index < 0 || size_t(index) >= manager->getLanServers().size())
        return -2;
    return startJoinedGame(manager->joinLanServer(size_t(index), spectator));
}

// A server's order to a player to load the level again: he gives up his
// unit, side and domination point, and his own machine, when it is another,
// is told. Clients and a game without a server order nothing.
void forceUserToReloadLevel(int userId)
{
    CNetSession* current = session();
    if (!current || !current->isServer() || !current->getPlayer(userId))
        return;
    CSessionMessages::assignUnit(*current, userId, -1);
    current->setPlayerSide(userId, -1);
    if (userId != current->getLocalUserId())
        current->forceReload(userId);
}

// The tag of this machine's own player; nothing without a record.
void changePlayerTagId(int tag)
{
    CNetSession* current = session();
    if (TNetPlayer* player = current ? current->getLocalPlayer() : nullptr) {
        player->tagId = tag;
        current->markPlayersChanged();
    }
}

bool firewallCanBlock()
{
    return CFirewallAccess().canBlock();
}

bool firewallEnableApp()
{
    return CFirewallAccess().enableApp(CFirewallAccess::kApplicationName);
}

} // namespace

void register_network_bindings(lua_State* L)
{
    using namespace luabind;
    defineFunction(L, "get_ip_by_alias", &getIpByAlias);
    defineFunction(L, "add_alias", &addAlias);
    defineFunction(L, "delete_alias", &deleteAlias);
    defineFunction(L, "exists_alias", &existsAlias);
    defineFunction(L, "write_alias", &writeAlias);
    defineFunction(L, "read_alias", &readAlias);
    defineFunction(L, "get_aliases", &getAliases);
    module(L)[
        class_<CLevelDescription>("CLevelDescription")
            .def(constructor<>())
            .property("level_name", &CLevelDescription::getLevelName)
            .def_readonly("description", &CLevelDescription::description)
            .def_readonly("title", &CLevelDescription::title)
            .def_readonly("snapshot", &CLevelDescription::snapshot)
            .def_readonly("chapter", &CLevelDescription::chapter)
            .def_readonly("max_players", &CLevelDescription::max_players)
            .def_readonly("rules", &CLevelDescription::rules)
    ];
    defineFunction(L, "scan_levels", &scanLevels);
    defineFunction(L, "get_campaign_level", &getCampaignLevel);
    defineFunction(L, "get_current_level_description", &getCurrentLevelDescription);
    defineFunction(L, "net_get_last_error", &netGetLastError);
    defineFunction(L, "net_request_join_to_server", &netRequestJoinToServer);
    defineFunction(L, "net_request_join_to_server", &netRequestJoinToLanServer);
    defineFunction(L, "force_user_to_reload_level", &forceUserToReloadLevel);
    defineFunction(L, "change_player_tag_id", &changePlayerTagId);
    defineFunction(L, "winsp2firewall_can_block", &firewallCanBlock);
    defineFunction(L, "winsp2firewall_enable_app", &firewallEnableApp);
}
