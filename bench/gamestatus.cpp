// The game-status document of a busy level: 2,000 timed actions in the
// sequencer and 200 missions. Written and read back, plain and as a "COMP"
// blob (as saved games keep it); each case reports milliseconds per document
// and the document's size in bytes, the compressed one its blob size.

#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>

#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/level/MissionManager.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/timed/TimedLua.h"
#include "scripting/LuaBindings.h"

namespace {

// BM_ReadGameStatus checks the loaded sequencer against this same constant, so the fill loop and
// the check stay in step when the size is changed.
constexpr int kSequencerEntries = 2000;
constexpr int kMissions = 200;

// A state that updates and draws nothing. busyGame pushes it before it asks the game for the
// sequencer to fill.
class CPlayState : public CGameState {
public:
    CPlayState() : CGameState(OWN_SEQUENCER) {}
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return "bench"; }
};

int ignoreWarning(const char*, int)
{
    return 0;
}

// One game for the whole program, filled once.
CGame& busyGame()
{
    // The lambda runs on the first call alone; later calls get the same game, so a document loaded
    // by one case is what the next case writes.
    static CGame* game = [] {
        setWarningHandler(ignoreWarning, 0);
        CGame::createInstance();
        CGame* made = CGame::instance();
        made->init(nullptr);
        register_lua_bindings(made->getScripter()->getState());
        made->getStateStack().push(new CPlayState());
        CSequencer& sequencer = *made->getSequencer();
        // Forty script names repeat, 50 entries each, with last arguments from 5 to 304. Entry
        // 1999 gets wave_39_arrives() and 5 + 199 = 204.
        for (int i = 0; i < kSequencerEntries; ++i)
            sequencer.addAction(std::make_unique<CTimedLua>("wave_" + std::to_string(i % 40) + "_arrives()"),
                                0.0f, 5.0f + float(i % 300));
        std::ostringstream missions;
        missions << "<missions>";
        // Each mission gets a name of its own and a time from 60 to 259.
        for (int i = 0; i < kMissions; ++i)
            missions << "<timeout name=\"hold_the_ford_" << i << "\" time_to_complete=\"" << 60 + i
                     << "\" hint_message=\"Hold the ford until the relief column arrives\" is_goal=\"true\"/>";
        missions << "</missions>";
        std::istringstream document(missions.str());
        made->getMissionManager()->readFromStream(document);
        return made;
    }();
    return *game;
}

// The result may hold zero bytes when compressed, so its length must be taken from size().
std::string writeStatus(bool compress)
{
    std::ostringstream out;
    busyGame().writeGameStatus(out, compress);
    return out.str();
}

void BM_WriteGameStatus(benchmark::State& state)
{
    const bool compress = state.range(0) != 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = writeStatus(compress);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteGameStatus)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadGameStatus(benchmark::State& state)
{
    const bool compress = state.range(0) != 0;
    // Written before the loop, so the timing covers reading alone.
    const std::string text = writeStatus(compress);
    for (auto _ : state) {
        // Loading consumes the stream, so each iteration needs a new one over the same text.
        std::istringstream in(text);
        if (!busyGame().loadGameStatus(in))
            state.SkipWithError("the status was refused");
    }
    // Repeated loads must replace the entries: if they were appended, a second load would leave
    // 4,000 or more here.
    if (busyGame().getSequencer()->getActionCount() != size_t(kSequencerEntries))
        state.SkipWithError("the sequencer was not rebuilt whole");
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ReadGameStatus)->ArgName("compressed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
