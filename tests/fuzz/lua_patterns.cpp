// Feeds arbitrary patterns and subjects to the scripts' string.find, match,
// gmatch and gsub: a pattern is outside input, and whatever it holds the
// matcher answers, raises a Lua error or stops at the (short) time limit.
// The first byte chooses the function; the rest is the pattern, then a zero
// byte, then the subject.
#include <cstdint>
#include <string>

#include <lua.hpp>

#include "FuzzScripter.h"
#include "game/script/Scripter.h"

namespace {

CScripter& scripter()
{
    return fuzzScripterWith("function run_pattern(kind, subject, pattern)\n"
                            "  if kind == 0 then return string.find(subject, pattern, 1) end\n"
                            "  if kind == 1 then return string.match(subject, pattern) end\n"
                            "  if kind == 2 then for a, b in string.gmatch(subject, pattern) do end return end\n"
                            "  if kind == 3 then return string.gsub(subject, pattern, '<%0>') end\n"
                            "  if kind == 4 then return string.gsub(subject, pattern, { a = 'b' }) end\n"
                            "  return string.gsub(subject, pattern, function(...) return select('#', ...) > 1 end)\n"
                            "end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t split = rest.find('\0');
    const std::string pattern = rest.substr(0, split);
    const std::string subject = split == std::string::npos ? std::string() : rest.substr(split + 1);
    CScripter& lua = scripter();
    lua_State* L = lua.getState();
    lua.setVariable("fuzz_kind", std::to_string(data[0] % 6));
    lua_pushlstring(L, subject.data(), subject.size());
    lua_setglobal(L, "fuzz_subject");
    lua_pushlstring(L, pattern.data(), pattern.size());
    lua_setglobal(L, "fuzz_pattern");
    lua.execute("run_pattern(tonumber(fuzz_kind), fuzz_subject, fuzz_pattern)", "fuzz");
    lua_settop(L, 0);
    return 0;
}
