// Reading a server's game status as a joining client does, its code sections
// read as data (the reader of network text): the demo's real status in the
// middle of its battle (the lines met, the first dead), beside the largest
// status the status budget admits (the real one with a section of as many
// values as the budget leaves, filled out to its bytes by a string) and the
// 7.9 MB section of 3.9 million table fields that the value bound refuses.
// Each case reports milliseconds per read, the status's bytes and values,
// and the peak of the process's resident memory over the reads above what
// it held before them (the kernel's high-water mark, reset first).
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/GameStatusText.h"
#include "game/script/NetCodeBudget.h"
#include "game/script/NetCodeChecker.h"
#include "game/script/NetCodeReader.h"
#include "harness/AppHarness.h"

namespace {

// Game time from the level's start to the middle of its battle.
constexpr int kMidBattleFrames = 25 * 60;
const char kSection[] = "<camera_status><lua_code>\n";
// The hostile section of the report: TColor( { 0, 0, 0, ... } ).
constexpr long kHostileFields = 3900 * 1000;

int ignoreWarning(const char*, int)
{
    return 0;
}

CAppHarness& harness()
{
    static CAppHarness* running = [] {
        CAppHarness* made = new CAppHarness();
        setWarningHandler(ignoreWarning, 0);
        if (!made->start())
            return made;
        CGame::instance()->runScript("reload_core_lib() net_start_server( 'data/Levels/demo/', 1, 'skirmish' )");
        for (int frame = 0; frame < 600 && topStateName() != "playing"; ++frame)
            made->runFrames(1);
        made->runFrames(kMidBattleFrames);
        return made;
    }();
    return *running;
}

// The real status once, as the first read settles it.
const std::string& midBattleStatus()
{
    static const std::string status = [] {
        harness();
        readStatusText(writeStatusText(false));
        return writeStatusText(false);
    }();
    return status;
}

// The values of the status's code sections, as the reader counts them.
long valuesOf(const std::string& status)
{
    long values = 0;
    const std::string open = "<lua_code>";
    const std::string close = "</lua_code>";
    for (size_t at = status.find(open); at != std::string::npos; at = status.find(open, at)) {
        at += open.size();
        const size_t end = status.find(close, at);
        CNetCodeChecker checker(ECodeOrigin::SERVER_STATUS, std::numeric_limits<long>::max());
        CNetCodeReader reader;
        reader.read(status.substr(at, end - at), checker);
        values += checker.getValues();
    }
    return values;
}

std::string withSection(const std::string& code)
{
    std::string status = midBattleStatus();
    status.insert(status.find(kSection) + sizeof(kSection) - 1, code);
    return status;
}

std::string zeros(long count)
{
    std::string fields;
    fields.reserve(size_t(count) * 2);
    for (long i = 0; i < count; ++i)
        fields += "0,";
    return fields;
}

// As many values as the real status leaves (the call, its table and a string
// among them), and a string out to the status's bytes.
std::string largestAdmitted()
{
    const std::string& real = midBattleStatus();
    const long fields = CNetCodeBudget::kPerStatus.values - valuesOf(real) - 3;
    std::string code = "TColor( { " + zeros(fields) + "}, '";
    const size_t end = std::string("' );\n").size();
    code.append(CNetCodeBudget::kPerStatus.bytes - real.size() - code.size() - end - 1024, 'x');
    code += "' );\n";
    return withSection(code);
}

long kilobytesOf(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(line.find(':') + 1));
    return 0;
}

void readStatus(benchmark::State& state, const std::string& status)
{
    if (topStateName() != "playing") {
        state.SkipWithError("the demo level does not play");
        return;
    }
    // The peak of one read, its input made before.
    {
        std::istringstream in(status);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = kilobytesOf("VmRSS");
        CGame::instance()->loadServerGameStatus(in);
        state.counters["peak_MB"] = double(kilobytesOf("VmHWM") - before) / 1024.0;
    }
    for (auto _ : state) {
        std::istringstream in(status);
        CGame::instance()->loadServerGameStatus(in);
    }
    state.counters["bytes"] = double(status.size());
    state.counters["values"] = double(valuesOf(status));
    state.counters["playing"] = topStateName() == "playing";
}

void midBattle(benchmark::State& state)
{
    readStatus(state, midBattleStatus());
}

void largest(benchmark::State& state)
{
    readStatus(state, largestAdmitted());
}

void hostileFields(benchmark::State& state)
{
    readStatus(state, withSection("TColor( { " + zeros(kHostileFields) + "} )\n"));
}

} // namespace

BENCHMARK(midBattle)->Unit(benchmark::kMillisecond);
BENCHMARK(largest)->Unit(benchmark::kMillisecond);
BENCHMARK(hostileFields)->Unit(benchmark::kMillisecond);
