// The IP aliases, the level catalogue as the menus' scripts read it, and the
// network manager's last error, and the firewall questions of the menus.
#include "engine/support/VStrings.h"
#include "game/Game.h"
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

void writeAlias(const std::string& path)
{
    if (refuseFileWriteForRemotePlayer("write_alias"))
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

// Error texts are text ids: "@" makes the menus look the text up. Each error
// is told once.
std::string netGetLastError()
{
    CNetManager* manager = netManager();
    if (!manager || manager->getLastError().empty())
        return std::string();
    const std::string error = "@" + manager->getLastError();
    manager->setLastError(std::string());
    return error;
}

// No firewall of that kind stands between this game and the network.
bool firewallCanBlock()
{
    return false;
}

bool firewallEnableApp()
{
    return false;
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
    defineFunction(L, "winsp2firewall_can_block", &firewallCanBlock);
    defineFunction(L, "winsp2firewall_enable_app", &firewallEnableApp);
}
