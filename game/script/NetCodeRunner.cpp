#include "game/script/NetCodeRunner.h"

#include "engine/Engine/Engine.h"
#include "engine/support/VariableDictionary.h"
#include "game/script/NetCodeBudget.h"
#include "game/script/NetworkSandbox.h"
#include "game/script/Scripter.h"

#include <lua.hpp>

namespace {

using EReach = CNetworkSandbox::EReach;

// The stack room one more value of a call or a table takes.
constexpr int kStackPerValue = 4;

bool isKeptVariable(const TNetValue& name)
{
    const CEngine* engine = CEngine::instance();
    const CVariableDictionary* variables = engine ? engine->getVariables() : nullptr;
    return name.kind == TNetValue::STRING && variables && variables->isKept(name.text);
}

bool isBareName(const TNetValue& value, const char* name)
{
    return value.kind == TNetValue::CHAIN && !value.chain[0].endsInCall() && value.chain[0].head == name;
}

} // namespace

CNetCodeRunner::CNetCodeRunner(CScripter& scripter, ECodeOrigin origin, CNetCodeBudget& budget)
    : scripter(scripter), L(scripter.getState()), origin(origin), budget(budget)
{
}

bool CNetCodeRunner::check(const std::vector<TNetStatement>& statements, std::string& reason)
{
    locals.clear();
    for (const TNetStatement& statement : statements)
        if (!checkStatement(statement, reason))
            return false;
    return true;
}

bool CNetCodeRunner::checkStatement(const TNetStatement& statement, std::string& reason)
{
    EReach reach = EReach::CALL;
    switch (statement.kind) {
    case TNetStatement::LOCAL:
        if (!checkValue(statement.value, reason))
            return false;
        locals.insert(statement.name);
        return true;
    case TNetStatement::ASSIGN:
        if (locals.count(statement.name) || !CNetworkSandbox::findName(origin, statement.name, reach) ||
            reach != EReach::VARIABLE) {
            reason = "may not set '" + statement.name + "'";
            return false;
        }
        return checkValue(statement.value, reason);
    case TNetStatement::ASSERT_EQUAL:
        if (!locals.count(statement.name)) {
            reason = "checks '" + statement.name + "', which is no local of it";
            return false;
        }
        return true;
    default:
        return checkValue(statement.value, reason);
    }
}

bool CNetCodeRunner::checkValue(const TNetValue& value, std::string& reason)
{
    EReach reach = EReach::CALL;
    switch (value.kind) {
    case TNetValue::TABLE:
        for (const TNetField& field : value.fields)
            if (!checkValue(field.value, reason))
                return false;
        return true;
    case TNetValue::CONSTANT:
        if (CNetworkSandbox::findName(origin, value.text, reach) && reach == EReach::CONSTANTS)
            return true;
        reason = "'" + value.text + "' is out of reach";
        return false;
    case TNetValue::CHAIN:
        return checkChain(value.chain[0], reason);
    default:
        return true;
    }
}

bool CNetCodeRunner::checkChain(const TNetChain& chain, std::string& reason)
{
    if (chain.headCalled) {
        if (!checkCall(chain, reason))
            return false;
    } else {
        EReach reach = EReach::CALL;
        if (!locals.count(chain.head) &&
            (!CNetworkSandbox::findName(origin, chain.head, reach) || reach != EReach::VARIABLE)) {
            reason = "'" + chain.head + "' is out of reach";
            return false;
        }
    }
    for (const TNetCall& method : chain.methods)
        for (const TNetValue& argument : method.arguments)
            if (!checkValue(argument, reason))
                return false;
    return true;
}

bool CNetCodeRunner::checkCall(const TNetChain& chain, std::string& reason)
{
    EReach reach = EReach::CALL;
    if (locals.count(chain.head) || !CNetworkSandbox::findName(origin, chain.head, reach) ||
        reach == EReach::VARIABLE || reach == EReach::CONSTANTS) {
        reason = "'" + chain.head + "' is out of reach";
        return false;
    }
    const std::vector<TNetValue>& arguments = chain.arguments;
    if (reach == EReach::KEPT_ONLY && (arguments.empty() || !isKeptVariable(arguments[0]))) {
        reason = chain.head + " is refused for a variable the game status does not keep";
        return false;
    }
    if (reach == EReach::REBUILD_GAME &&
        (arguments.size() != 2 || !isBareName(arguments[0], "game") || locals.count("game") ||
         arguments[1].kind != TNetValue::STRING || arguments[1].text != "game")) {
        reason = chain.head + " rebuilds nothing but the game table";
        return false;
    }
    for (const TNetValue& argument : arguments)
        if (!checkValue(argument, reason))
            return false;
    return true;
}

bool CNetCodeRunner::run(const std::vector<TNetStatement>& statements, std::string& reason)
{
    running = &statements;
    overBudget = false;
    started = true;
    const int base = lua_gettop(L);
    lua_pushcfunction(L, runProtected);
    lua_pushlightuserdata(L, this);
    const int status = lua_pcall(L, 1, 0, 0);
    scripter.setStatementCaller(ECodeOrigin::GAME);
    running = nullptr;
    if (status == LUA_OK)
        return true;
    const char* message = lua_tostring(L, -1);
    reason = message ? message : "an error that is no text";
    lua_settop(L, base);
    return false;
}

int CNetCodeRunner::runProtected(lua_State* L)
{
    CNetCodeRunner* self = static_cast<CNetCodeRunner*>(lua_touserdata(L, 1));
    lua_newtable(L);
    self->localsIndex = lua_gettop(L);
    lua_newtable(L);
    self->declaredIndex = lua_gettop(L);
    for (const TNetStatement& statement : *self->running) {
        if (!self->budget.takeStatement()) {
            self->overBudget = true;
            return luaL_error(L, "the sender's statements for this second are spent");
        }
        self->statement(statement);
        lua_settop(L, self->declaredIndex);
    }
    return 0;
}

void CNetCodeRunner::statement(const TNetStatement& statement)
{
    const std::string& name = statement.name;
    switch (statement.kind) {
    case TNetStatement::LOCAL:
        pushValue(statement.value);
        lua_setfield(L, localsIndex, name.c_str());
        lua_pushboolean(L, 1);
        lua_setfield(L, declaredIndex, name.c_str());
        break;
    case TNetStatement::ASSIGN:
        pushValue(statement.value);
        if (lua_isfunction(L, -1))
            luaL_error(L, "may not set '%s' to a function", name.c_str());
        lua_setglobal(L, name.c_str());
        break;
    case TNetStatement::ASSERT_EQUAL:
        lua_getfield(L, localsIndex, name.c_str());
        if (lua_type(L, -1) != LUA_TNUMBER || lua_tonumber(L, -1) != statement.value.number)
            luaL_error(L, "assertion failed: '%s' is not %f", name.c_str(), statement.value.number);
        break;
    default:
        pushValue(statement.value);
        break;
    }
}

void CNetCodeRunner::pushValue(const TNetValue& value)
{
    luaL_checkstack(L, kStackPerValue, "values nested too deeply");
    switch (value.kind) {
    case TNetValue::NIL:
        lua_pushnil(L);
        break;
    case TNetValue::BOOLEAN:
        lua_pushboolean(L, value.boolean);
        break;
    case TNetValue::NUMBER:
        lua_pushnumber(L, value.number);
        break;
    case TNetValue::STRING:
        lua_pushlstring(L, value.text.data(), value.text.size());
        break;
    case TNetValue::TABLE:
        pushTable(value);
        break;
    case TNetValue::CONSTANT:
        pushConstant(value);
        break;
    case TNetValue::CHAIN:
        pushChain(value.chain[0]);
        break;
    }
}

void CNetCodeRunner::pushTable(const TNetValue& value)
{
    lua_newtable(L);
    int position = 0;
    for (const TNetField& field : value.fields) {
        if (field.positional)
            lua_pushinteger(L, ++position);
        else
            pushValue(field.key);
        pushValue(field.value);
        lua_rawset(L, -3);
    }
}

// A bound class's constant: a number, a string or a boolean, nothing else.
void CNetCodeRunner::pushConstant(const TNetValue& value)
{
    lua_getglobal(L, value.text.c_str());
    if (!lua_istable(L, -1) && !lua_isuserdata(L, -1))
        luaL_error(L, "'%s' has no constants", value.text.c_str());
    lua_getfield(L, -1, value.field.c_str());
    const int type = lua_type(L, -1);
    if (type != LUA_TNUMBER && type != LUA_TSTRING && type != LUA_TBOOLEAN)
        luaL_error(L, "'%s.%s' is no constant", value.text.c_str(), value.field.c_str());
    lua_remove(L, -2);
}

void CNetCodeRunner::pushChain(const TNetChain& chain)
{
    if (chain.headCalled) {
        pushFunction(chain);
        call(pushArguments(chain.arguments));
    } else {
        pushName(chain.head);
    }
    for (const TNetCall& method : chain.methods)
        callMethod(method);
}

// A local of the text, or else the global the check let it read.
void CNetCodeRunner::pushName(const std::string& name)
{
    lua_getfield(L, declaredIndex, name.c_str());
    const bool local = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (local)
        lua_getfield(L, localsIndex, name.c_str());
    else
        lua_getglobal(L, name.c_str());
}

void CNetCodeRunner::pushFunction(const TNetChain& chain)
{
    // A function, or a bound class whose call makes an object (TPoint).
    lua_getglobal(L, chain.head.c_str());
    EReach reach = EReach::CALL;
    // A spell is the level's own function, never a bound one of that name.
    if (CNetworkSandbox::findName(origin, chain.head, reach) && reach == EReach::SPELL &&
        (!lua_isfunction(L, -1) || lua_iscfunction(L, -1)))
        luaL_error(L, "'%s' is no spell of the level", chain.head.c_str());
}

int CNetCodeRunner::pushArguments(const std::vector<TNetValue>& arguments)
{
    for (const TNetValue& argument : arguments)
        pushValue(argument);
    return int(arguments.size());
}

void CNetCodeRunner::callMethod(const TNetCall& method)
{
    // An object gone on this machine (a unit dead here first) names nil.
    if (lua_isnil(L, -1))
        luaL_error(L, "the method '%s' is called on nil", method.name.c_str());
    if (!CNetworkSandbox::mayCallMethod(L, origin, -1, method.name))
        luaL_error(L, "the method '%s' of a %s is out of reach", method.name.c_str(), luaL_typename(L, -1));
    lua_getfield(L, -1, method.name.c_str());
    if (!lua_isfunction(L, -1))
        luaL_error(L, "'%s' is no method", method.name.c_str());
    lua_insert(L, -2);
    call(pushArguments(method.arguments) + 1);
}

void CNetCodeRunner::call(int arguments)
{
    // A bound function called by the text itself knows it (callerOrigin);
    // the level's functions run as the level's code.
    const bool bound = lua_iscfunction(L, -arguments - 1);
    scripter.setStatementCaller(bound ? origin : ECodeOrigin::GAME);
    lua_call(L, arguments, 1);
    scripter.setStatementCaller(ECodeOrigin::GAME);
}
