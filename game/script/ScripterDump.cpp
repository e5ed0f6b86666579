// Lua values back to Lua source text: saved games and network state are made
// of it, so the text must read back as the same value.
#include "game/script/Scripter.h"

#include "engine/support/Log.h"

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Deeper tables are taken as damaged: each level costs C and Lua stack.
constexpr int kMaxDumpDepth = 100;
// The classic layout: "%f" text is kept while it stays this short.
constexpr size_t kMaxFixedNumberText = 27;
// Integers up to this magnitude are exact doubles and fit "%lld".
constexpr double kExactIntegerLimit = 9007199254740992.0; // 2^53

// Infinities and not-a-number have no literal; these expressions rebuild them.
const char* specialNumberText(double value)
{
    if (std::isnan(value))
        return "(0/0)";
    if (std::isinf(value))
        return value > 0 ? "(1/0)" : "(-1/0)";
    return nullptr;
}

std::string numberText(double value)
{
    if (const char* special = specialNumberText(value))
        return special;
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    if (std::strlen(text) <= kMaxFixedNumberText && std::strtod(text, nullptr) == value)
        return text;
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Integer keys keep their decimal form; any other number is written exactly.
std::string numberKeyText(double key)
{
    if (const char* special = specialNumberText(key))
        return special;
    char text[64];
    if (key == std::floor(key) && std::fabs(key) <= kExactIntegerLimit)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(key));
    else
        std::snprintf(text, sizeof text, "%.17g", key);
    return text;
}

// object.to_net_code(object), run under lua_pcall: indexing a bound object
// and calling its method may both fail.
int callNetCode(lua_State* L)
{
    lua_getfield(L, 1, "to_net_code");
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
}

int getNetCodeField(lua_State* L)
{
    lua_getfield(L, 1, "to_net_code");
    return 1;
}

class CDumpWriter {
public:
    CDumpWriter(lua_State* L, size_t limit) : L(L), limit(limit) {}

    ~CDumpWriter()
    {
        if (skippedKeys > 0)
            logWarning("CScripter: dump left out %d table keys that are neither strings nor numbers", skippedKeys);
        if (skippedTables > 0)
            logWarning("CScripter: dump left out %d tables nested too deeply or inside themselves", skippedTables);
    }

    void value(int index)
    {
        if (full())
            return;
        index = lua_absindex(L, index);
        switch (lua_type(L, index)) {
        case LUA_TNIL:
            out += "nil";
            break;
        case LUA_TBOOLEAN:
            out += lua_toboolean(L, index) ? "true" : "false";
            break;
        case LUA_TNUMBER:
            out += numberText(lua_tonumber(L, index));
            break;
        case LUA_TSTRING:
            out += quotedString(index);
            break;
        case LUA_TTABLE:
            table(index);
            break;
        case LUA_TFUNCTION:
            out += "function";
            break;
        case LUA_TUSERDATA:
            out += netCode(index);
            break;
        default:
            break;
        }
    }

    bool reachedLimit() const { return cutShort; }

    std::string out;

private:
    // Entries of open tables wait in their lists until sorted: they count
    // as written, or a wide nested value would pass the limit unseen. Once
    // full, the text stays cut short.
    bool full()
    {
        if (limit > 0 && out.size() + waiting >= limit)
            cutShort = true;
        return cutShort;
    }

    std::string quotedString(int index)
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return CScripter::quoteScriptString(std::string(text, length));
    }

    std::string netCode(int index)
    {
        index = lua_absindex(L, index);
        lua_pushcfunction(L, callNetCode);
        lua_pushvalue(L, index);
        lua_pcall(L, 1, 1, 0);
        std::string text;
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
            text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    void table(int index)
    {
        const void* identity = lua_topointer(L, index);
        if (int(openTables.size()) >= kMaxDumpDepth || !lua_checkstack(L, 4) ||
            std::find(openTables.begin(), openTables.end(), identity) != openTables.end()) {
            ++skippedTables;
            out += "nil";
            return;
        }
        openTables.push_back(identity);
        out += "{\n  ";
        // Entries come out in key order, not in the table's hash order, so
        // that the same table always gives the same text (saved games and
        // game statuses read back and written again stay byte for byte).
        std::vector<TEntry> entries;
        lua_pushnil(L);
        while (lua_next(L, index) != 0) {
            if (!full()) {
                const size_t start = out.size();
                TEntry written = sortKey();
                entry();
                written.text = out.substr(start);
                out.resize(start);
                waiting += written.text.size();
                entries.push_back(std::move(written));
            }
            lua_pop(L, 1);
        }
        std::sort(entries.begin(), entries.end());
        for (const TEntry& written : entries) {
            waiting -= written.text.size();
            if (!full())
                out += written.text;
        }
        out += "} ";
        openTables.pop_back();
    }

    // Number keys first, by value, then string keys by their bytes.
    struct TEntry {
        bool isString = false;
        double number = 0.0;
        std::string name;
        std::string text;

        bool operator<(const TEntry& other) const
        {
            if (isString != other.isString)
                return !isString;
            return isString ? name < other.name : number < other.number;
        }
    };

    // The sort key of the key below the value on top of the stack.
    TEntry sortKey()
    {
        TEntry key;
        if (lua_type(L, -2) == LUA_TSTRING) {
            size_t length = 0;
            const char* text = lua_tolstring(L, -2, &length);
            key.isString = true;
            key.name.assign(text, length);
        } else if (lua_type(L, -2) == LUA_TNUMBER) {
            key.number = lua_tonumber(L, -2);
        }
        return key;
    }

    // The pair on top of the stack (key below value).
    void entry()
    {
        std::string key;
        if (lua_type(L, -2) == LUA_TSTRING)
            key = quotedString(-2);
        else if (lua_type(L, -2) == LUA_TNUMBER)
            key = numberKeyText(lua_tonumber(L, -2));
        else {
            ++skippedKeys;
            return;
        }
        out += "[" + key + "] = ";
        value(-1);
        out += ", \n  ";
    }

    lua_State* L;
    size_t limit;
    size_t waiting = 0;
    bool cutShort = false;
    std::vector<const void*> openTables;
    int skippedKeys = 0;
    int skippedTables = 0;
};

} // namespace

std::string CScripter::quoteScriptString(const std::string& text)
{
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (c == '\0') {
            // "\0" followed by a digit would read as another byte.
            const bool digitFollows = i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
            quoted += digitFollows ? "\\000" : "\\0";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string CScripter::dumpText(lua_State* L, int index)
{
    return dumpText(L, index, 0);
}

std::string CScripter::dumpText(lua_State* L, int index, size_t limit)
{
    std::string text;
    dumpWithin(L, index, limit, text);
    return text;
}

bool CScripter::dumpWithin(lua_State* L, int index, size_t limit, std::string& text)
{
    CDumpWriter writer(L, limit);
    writer.value(lua_absindex(L, index));
    text = std::move(writer.out);
    return !writer.reachedLimit();
}

int CScripter::dumpValue(lua_State* L)
{
    const CScripter* self = fromState(L);
    const size_t limit = self ? self->dumpLimit : kDefaultDumpLimit;
    bool complete = true;
    {
        // Freed before an error jumps out.
        std::string text;
        if (lua_gettop(L) > 0)
            complete = dumpWithin(L, -1, limit, text);
        if (complete)
            lua_pushlstring(L, text.data(), text.size());
    }
    if (!complete)
        return luaL_error(L, "dump: the text of the value reaches %d bytes", int(limit));
    return 1;
}

bool CScripter::hasNetCodeFunction(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    lua_pushcfunction(L, getNetCodeField);
    lua_pushvalue(L, index);
    const bool found = lua_pcall(L, 1, 1, 0) == LUA_OK && lua_isfunction(L, -1);
    lua_pop(L, 1);
    return found;
}
