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
// The shortest entry text: "[1] = , \n  " (a value that writes nothing).
constexpr size_t kMinEntryBytes = 11;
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
    // Keys waiting to be written count as text already, at the least an entry
    // takes, and keys that cannot be written count as well: so the work stays
    // within the limit even where little text comes of it (tables shared
    // along deep chains, tables of unwritable keys). Once full, the text
    // stays cut short.
    bool full()
    {
        if (limit > 0 && out.size() + reserved + leftOut >= limit)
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
        // Each value is written once, straight into the text.
        std::vector<TKey> keys = sortedKeys(index);
        for (const TKey& key : keys) {
            reserved -= kMinEntryBytes;
            if (full())
                continue;
            key.push(L);
            lua_pushvalue(L, -1);
            lua_rawget(L, index);
            entry(key);
            lua_pop(L, 2);
        }
        out += "} ";
        openTables.pop_back();
    }

    // Number keys first, by value, then string keys by their bytes.
    struct TKey {
        bool isString = false;
        double number = 0.0;
        std::string name;

        bool operator<(const TKey& other) const
        {
            if (isString != other.isString)
                return !isString;
            return isString ? name < other.name : number < other.number;
        }
        void push(lua_State* L) const
        {
            if (isString)
                lua_pushlstring(L, name.data(), name.size());
            else
                lua_pushnumber(L, number);
        }
    };

    // The string and number keys of the table, sorted, as far as the limit
    // allows; the others are counted as left out.
    std::vector<TKey> sortedKeys(int index)
    {
        std::vector<TKey> keys;
        lua_pushnil(L);
        while (lua_next(L, index) != 0) {
            lua_pop(L, 1);
            if (full()) {
                lua_pop(L, 1);
                break;
            }
            TKey key;
            if (lua_type(L, -1) == LUA_TSTRING) {
                size_t length = 0;
                const char* text = lua_tolstring(L, -1, &length);
                key.isString = true;
                key.name.assign(text, length);
            } else if (lua_type(L, -1) == LUA_TNUMBER) {
                key.number = lua_tonumber(L, -1);
            } else {
                ++skippedKeys;
                leftOut += kMinEntryBytes;
                continue;
            }
            reserved += kMinEntryBytes;
            keys.push_back(std::move(key));
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // The value on top of the stack under its key.
    void entry(const TKey& key)
    {
        out += "[" + (key.isString ? CScripter::quoteScriptString(key.name) : numberKeyText(key.number)) + "] = ";
        value(-1);
        out += ", \n  ";
    }

    lua_State* L;
    size_t limit;
    size_t reserved = 0;
    size_t leftOut = 0;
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
