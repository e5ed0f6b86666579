#include "game/script/Scripter.h"

#include <lua.hpp>

#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemInstance.h"
#include "game/script/ServerGameTable.h"
#include "models/particles/KillingParticleSystem.h"

namespace {

// What the binding library says of a result it cannot read as the type asked.
constexpr const char* kConversionFailure = "unable to make cast";

// Holds the function through a registry reference for the length of the
// call, so that a hook which replaces its own global stays callable.
class CHookReference {
public:
    CHookReference(lua_State* L, const std::string& name) : L(L)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
        lua_pushlstring(L, name.data(), name.size());
        lua_rawget(L, -2);
        lua_remove(L, -2);
        reference = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~CHookReference() { luaL_unref(L, LUA_REGISTRYINDEX, reference); }
    CHookReference(const CHookReference&) = delete;
    CHookReference& operator=(const CHookReference&) = delete;

    void push() const { lua_rawgeti(L, LUA_REGISTRYINDEX, reference); }

private:
    lua_State* L;
    int reference;
};

} // namespace

bool CScripter::callHook(const std::string& name, const std::string& errorContext,
                         const std::vector<THookArgument>& arguments, bool* result)
{
    for (const THookArgument& argument : arguments)
        if (argument.object && pushers.find(argument.type) == pushers.end()) {
            logWarning("CScripter: hook '%s' is given an object of a class scripts do not know", name.c_str());
            return false;
        }
    // As runString: over a server's game table the hook reads the server's.
    const CNetworkReportScope reports(CServerGameTable::isCurrent(state));
    const int base = lua_gettop(state);
    const CHookReference function(state, name);
    function.push();
    for (const THookArgument& argument : arguments) {
        if (argument.object)
            pushers.at(argument.type)(state, argument.object);
        else
            lua_pushnil(state);
    }
    int status = LUA_OK;
    {
        // The caller goes on with the objects it passed: a level change the
        // hook asks for waits until the caller is done.
        CGame* game = CGame::instance();
        const CLevelChangeGate::CHold hold(game ? game->getLevelChanges() : nullptr);
        beginRun();
        status = lua_pcall(state, int(arguments.size()), result ? 1 : 0, 0);
        endRun();
    }
    if (status != LUA_OK) {
        reportError(name + errorContext);
        lua_settop(state, base);
        return false;
    }
    bool called = true;
    if (result) {
        if (lua_isboolean(state, -1)) {
            *result = lua_toboolean(state, -1) != 0;
        } else {
            logWarning("%s", ("Lua bind error calling function " + name + "(): " + kConversionFailure).c_str());
            *result = false;
            called = false;
        }
    }
    lua_settop(state, base);
    return called;
}

bool CScripter::callLuaBoolHook(const std::string& name)
{
    bool result = false;
    return callHook(name, "( ): ", {}, &result) && result;
}

bool CScripter::callLuaBoolHook(const std::string& name, CUnitInstance* unit, CItemInstance* item)
{
    bool result = false;
    return callHook(name, "( unit, item ): ", {hookArgument(unit), hookArgument(item)}, &result) && result;
}

void CScripter::callLuaHook(const std::string& name, CKillingParticleSystem* system)
{
    callHook(name, "(killing_particle_system): ", {hookArgument(system)}, nullptr);
}

bool CScripter::callHookIfDefined(const std::string& name)
{
    return isFunctionDefined(name) && callLuaBoolHook(name);
}

bool CScripter::callHookIfDefined(const std::string& name, CUnitInstance* unit, CItemInstance* item)
{
    return isFunctionDefined(name) && callLuaBoolHook(name, unit, item);
}
