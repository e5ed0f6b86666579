// Starting a game from the scripts, and the session's calls saved games make.
#include <algorithm>
#include <cctype>

#include "game/Game.h"
#include "game/army/UnitInstance.h"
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
    CGame::instance()->getStateStack().push(
        new CStartServerState(levelFolder.substr(0, kMaxFolderLength), maxPlayers, rulesName));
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

} // namespace

void register_session_bindings(lua_State* L)
{
    defineFunction(L, "net_start_server", &netStartServer);
    defineFunction(L, "net_install_director", &netInstallDirector);
}
