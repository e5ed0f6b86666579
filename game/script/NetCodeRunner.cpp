#include "game/script/NetCodeRunner.h"

#include <new>

#include "game/script/GameTableShape.h"
#include "game/script/NetCodeBudget.h"
#include "game/script/NetCodeChecker.h"
#include "game/script/NetworkSandbox.h"
#include "game/script/Scripter.h"
#include "game/script/ServerGameTable.h"

#include <lua.hpp>

namespace {

using EReach = CNetworkSandbox::EReach;

// The stack room one more value of a call or a table takes.
constexpr int kStackPerValue = 4;

// A string's bytes into a Lua buffer, which raises a memory error as Lua does.
class CLuaStringBytes final : public CNetCodeReader::CStringSink {
public:
    explicit CLuaStringBytes(luaL_Buffer& buffer) : buffer(buffer) {}
    void add(const char* bytes, size_t size) override { luaL_addlstring(&buffer, bytes, size); }

private:
    luaL_Buffer& buffer;
};

} // namespace

CNetCodeRunner::CNetCodeRunner(CScripter& scripter, ECodeOrigin origin, CNetCodeBudget& budget)
    : scripter(scripter), L(scripter.getState()), origin(origin), budget(budget)
{
}

bool CNetCodeRunner::check(const std::string& text, std::string& reason)
{
    // Nothing of the text is built here, but its reasons and its locals are
    // kept: a machine short of memory refuses the text, and goes on.
    try {
        CNetCodeChecker checker(origin, budget.getValuesLeft());
        if (reader.read(text, checker))
            return budget.takeValues(checker.getValues());
        reason = reader.getError().empty() ? checker.getReason()
                                           : "not a statement the game writes: " + reader.getError();
    } catch (const std::bad_alloc&) {
        reason = "too little memory to read it";
    }
    return false;
}

bool CNetCodeRunner::run(const std::string& text, std::string& reason)
{
    running = &text;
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
    self->openFrames = 0;
    self->methodNext = false;
    // The text was checked: the reader finds it as the checker did.
    if (!self->reader.read(*self->running, *self))
        return luaL_error(L, "the text changed between its check and its run");
    return 0;
}

void CNetCodeRunner::makeRoom()
{
    luaL_checkstack(L, kStackPerValue, "values nested too deeply");
}

void CNetCodeRunner::pushText(std::string_view text)
{
    lua_pushlstring(L, text.data(), text.size());
}

void CNetCodeRunner::raise(const char* before, std::string_view name, const char* after)
{
    pushText(name);
    luaL_error(L, "%s'%s'%s", before, lua_tostring(L, -1), after);
}

void CNetCodeRunner::takeStatement()
{
    if (budget.takeStatement())
        return;
    overBudget = true;
    luaL_error(L, "the sender's statements for this second are spent");
}

bool CNetCodeRunner::beginStatement(CNetCodeReader::EStatement kind, std::string_view name)
{
    takeStatement();
    statementKind = kind;
    statementName = name;
    return true;
}

bool CNetCodeRunner::endStatement()
{
    switch (statementKind) {
    case CNetCodeReader::LOCAL:
        pushText(statementName);
        lua_pushvalue(L, -2);
        lua_rawset(L, localsIndex);
        pushText(statementName);
        lua_pushboolean(L, 1);
        lua_rawset(L, declaredIndex);
        break;
    case CNetCodeReader::ASSIGN:
        if (lua_isfunction(L, -1))
            raise("may not set ", statementName, " to a function");
        // The level's own code goes on using the game table it set: a table
        // of another shape would fail it at every hook. A server's later
        // status is held to that table, never to the server's last.
        if (statementName == "game") {
            CServerGameTable::pushShape(L);
            CGameTableShape::check(L, -2, -1);
            lua_pop(L, 1);
            CServerGameTable::take(L, -1);
        }
        setGlobal(statementName);
        break;
    case CNetCodeReader::CALL:
        break;
    }
    lua_settop(L, declaredIndex);
    return true;
}

bool CNetCodeRunner::assertEqual(std::string_view name, double number)
{
    takeStatement();
    pushText(name);
    lua_rawget(L, localsIndex);
    if (lua_type(L, -1) != LUA_TNUMBER || lua_tonumber(L, -1) != number) {
        pushText(name);
        luaL_error(L, "assertion failed: '%s' is not %f", lua_tostring(L, -1), number);
    }
    lua_settop(L, declaredIndex);
    return true;
}

bool CNetCodeRunner::nil()
{
    makeRoom();
    lua_pushnil(L);
    return true;
}

bool CNetCodeRunner::boolean(bool value)
{
    makeRoom();
    lua_pushboolean(L, value);
    return true;
}

bool CNetCodeRunner::number(double value)
{
    makeRoom();
    lua_pushnumber(L, value);
    return true;
}

bool CNetCodeRunner::string(std::string_view source, bool quoted)
{
    makeRoom();
    if (!quoted) {
        pushText(source);
        return true;
    }
    // Escapes only shorten a string: its bytes fit the room of its text, so
    // the buffer is never grown (and copied) on the way.
    luaL_Buffer buffer;
    luaL_buffinitsize(L, &buffer, source.size());
    CLuaStringBytes bytes(buffer);
    CNetCodeReader::decodeString(source, bytes);
    luaL_pushresult(&buffer);
    return true;
}

// A bound class's constant: a number, a string or a boolean, nothing else.
bool CNetCodeRunner::constant(std::string_view className, std::string_view field)
{
    makeRoom();
    lua_pushglobaltable(L);
    pushText(className);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    if (!lua_istable(L, -1) && !lua_isuserdata(L, -1))
        raise("", className, " has no constants");
    pushText(field);
    lua_gettable(L, -2);
    const int type = lua_type(L, -1);
    if (type != LUA_TNUMBER && type != LUA_TSTRING && type != LUA_TBOOLEAN)
        raise("", field, " is no constant");
    lua_remove(L, -2);
    return true;
}

bool CNetCodeRunner::beginTable()
{
    if (openFrames > CNetCodeReader::kMaxDepth)
        luaL_error(L, "nested too deeply");
    makeRoom();
    lua_newtable(L);
    frames[openFrames++] = TFrame{0, 0, false};
    return true;
}

bool CNetCodeRunner::beginField(bool positional)
{
    makeRoom();
    if (positional)
        lua_pushinteger(L, ++frames[openFrames - 1].position);
    return true;
}

bool CNetCodeRunner::endField()
{
    lua_rawset(L, -3);
    return true;
}

bool CNetCodeRunner::endTable()
{
    --openFrames;
    return true;
}

bool CNetCodeRunner::beginChain(std::string_view head, bool called)
{
    makeRoom();
    methodNext = false;
    if (called)
        pushFunction(head);
    else
        pushName(head);
    return true;
}

// A local of the text, or else the global the check let it read.
void CNetCodeRunner::pushName(std::string_view name)
{
    pushText(name);
    lua_rawget(L, declaredIndex);
    const bool local = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (local) {
        pushText(name);
        lua_rawget(L, localsIndex);
        return;
    }
    lua_pushglobaltable(L);
    pushText(name);
    lua_gettable(L, -2);
    lua_remove(L, -2);
}

void CNetCodeRunner::pushFunction(std::string_view head)
{
    // A function, or a bound class whose call makes an object (TPoint).
    lua_pushglobaltable(L);
    pushText(head);
    lua_gettable(L, -2);
    lua_remove(L, -2);
    EReach reach = EReach::CALL;
    bool found = false;
    bool enoughMemory = true;
    try {
        found = CNetworkSandbox::findName(origin, std::string(head), reach);
    } catch (const std::bad_alloc&) {
        enoughMemory = false;
    }
    if (!enoughMemory)
        luaL_error(L, "too little memory to look a name up");
    // A spell is the level's own function, never a bound one of that name.
    if (found && reach == EReach::SPELL && (!lua_isfunction(L, -1) || lua_iscfunction(L, -1)))
        raise("", head, " is no spell of the level");
}

bool CNetCodeRunner::method(std::string_view name)
{
    makeRoom();
    // An object gone on this machine (a unit dead here first) names nil.
    if (lua_isnil(L, -1))
        raise("the method ", name, " is called on nil");
    if (!CNetworkSandbox::mayCallMethod(L, origin, -1, name))
        raise("the method ", name, " is out of reach");
    pushText(name);
    lua_gettable(L, -2);
    if (!lua_isfunction(L, -1))
        raise("", name, " is no method");
    lua_insert(L, -2);
    methodNext = true;
    return true;
}

bool CNetCodeRunner::beginArguments()
{
    if (openFrames > CNetCodeReader::kMaxDepth)
        luaL_error(L, "nested too deeply");
    frames[openFrames++] = TFrame{0, lua_gettop(L) + 1, methodNext};
    methodNext = false;
    return true;
}

bool CNetCodeRunner::argument()
{
    return true;
}

bool CNetCodeRunner::endArguments()
{
    const TFrame frame = frames[--openFrames];
    const int arguments = lua_gettop(L) - frame.base + 1;
    call(frame.method ? arguments + 1 : arguments);
    return true;
}

bool CNetCodeRunner::endChain()
{
    return true;
}

void CNetCodeRunner::setGlobal(std::string_view name)
{
    lua_pushglobaltable(L);
    pushText(name);
    lua_pushvalue(L, -3);
    lua_settable(L, -3);
    lua_pop(L, 2);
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
