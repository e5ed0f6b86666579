// The start of the game on the demo level, as the tests start it (the
// start-up script loads the level; the title screen is left out), headless
// on the offscreen driver: the seconds from the program's start to the
// level's first frame, and the frames presented on the way. The game runs on
// the real clock, so the loading screen is drawn as often as a player sees
// it. Beside it the reference: a clock running a thousand times fast, on
// which every progress report finds the last frame old enough to draw
// another, as when the loading screen was drawn at every report.
#include <chrono>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/app/GameApplication.h"
#include "game/Game.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"
#include "platform/Clock.h"
#include "platform/Direct3DDevice9.h"

namespace {

constexpr int kFrameLimit = 2000;

int64_t fastCounter()
{
    return std::chrono::steady_clock::now().time_since_epoch().count() * 1000;
}

bool levelPlays()
{
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing";
}

// One start; answers the frames presented, -1 when the level never played.
int startToFirstFrame(platform::CounterSource clock)
{
    CAppHarness harness;
    platform::setCounterOverride(clock);
    if (!harness.start(true))
        return -1;
    for (int frame = 0; frame < kFrameLimit && !levelPlays(); ++frame)
        harness.runFrames(1);
    if (!levelPlays() || harness.runFrames(1) != 1)
        return -1;
    return int(harness.app().getDevice()->presentCount());
}

void timeStarts(benchmark::State& state, platform::CounterSource clock)
{
    int frames = 0;
    for (auto _ : state) {
        frames = startToFirstFrame(clock);
        if (frames < 0) {
            state.SkipWithError("the demo level did not start");
            return;
        }
    }
    state.counters["frames_presented"] = frames;
}

void demoStart(benchmark::State& state)
{
    timeStarts(state, nullptr);
}

void demoStartDrawingEveryReportReference(benchmark::State& state)
{
    timeStarts(state, fastCounter);
}

} // namespace

BENCHMARK(demoStart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(demoStartDrawingEveryReportReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
