// The scripter's costs: one statement run at once, one statement through the
// per-frame queue, and dump of a 10,000-entry table beside a serialiser
// written in Lua with string.format on the same table.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <string>

#include "game/script/Scripter.h"

namespace {

// Half sequence entries, half string keys holding strings, as level state
// tends to look.
const char kTable[] = R"(
data = {}
for i = 1, 5000 do data[i] = i * 0.5 end
for i = 1, 5000 do data['key' .. i] = 'value "' .. i .. '"' end
)";

const char kLuaSerialiser[] = R"(
function lua_dump(v)
  local t = type(v)
  if t == 'number' then return string.format('%f', v)
  elseif t == 'string' then return string.format('%q', v)
  elseif t == 'boolean' then return tostring(v)
  elseif t == 'table' then
    local parts = { '{\n  ' }
    for k, value in pairs(v) do
      local key = type(k) == 'string' and string.format('%q', k) or string.format('%d', k)
      parts[#parts + 1] = '[' .. key .. '] = ' .. lua_dump(value) .. ', \n  '
    end
    parts[#parts + 1] = '} '
    return table.concat(parts)
  end
  return 'nil'
end
)";

void prepare(CScripter& scripter)
{
    lua_register(scripter.getState(), "dump", CScripter::dumpValue);
    scripter.runString(kTable, "table");
    scripter.runString(kLuaSerialiser, "serialiser");
    scripter.runString("x = 0", "x");
}

void BM_RunString(benchmark::State& state)
{
    CScripter scripter;
    prepare(scripter);
    for (auto _ : state)
        scripter.execute("x = x + 1", "bench");
}
BENCHMARK(BM_RunString)->Unit(benchmark::kMicrosecond);

void BM_QueueScriptAndFrameRun(benchmark::State& state)
{
    CScripter scripter;
    prepare(scripter);
    for (auto _ : state) {
        scripter.queueScript("x = x + 1;");
        scripter.runQueuedScripts();
    }
}
BENCHMARK(BM_QueueScriptAndFrameRun)->Unit(benchmark::kMicrosecond);

void BM_Dump10000(benchmark::State& state)
{
    CScripter scripter;
    prepare(scripter);
    for (auto _ : state)
        scripter.execute("s = dump(data)", "bench");
    const std::string size = scripter.evaluate("return #s", "size");
    state.counters["bytes"] = size.empty() ? 0.0 : std::stod(size);
}
BENCHMARK(BM_Dump10000)->Unit(benchmark::kMillisecond);

void BM_LuaSerialiser10000(benchmark::State& state)
{
    CScripter scripter;
    prepare(scripter);
    for (auto _ : state)
        scripter.execute("s = lua_dump(data)", "bench");
}
BENCHMARK(BM_LuaSerialiser10000)->Unit(benchmark::kMillisecond);

} // namespace
