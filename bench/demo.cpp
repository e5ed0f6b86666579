// The demo level as a player sees it once its opening has played: the whole
// frame of the playing state (terrain, forest, village, animated scenery,
// particles and the rest) at 1024x768 on the offscreen driver, in
// milliseconds and device draw calls per frame; with particles and without,
// since on the processor's rasteriser their blended sprites cost the most.
#include <string>

#include <benchmark/benchmark.h>

#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/support/VariableFunctions.h"
#include "game/Game.h"
#include "game/states/GameState.h"

namespace {

// Game time for the opening's fade, boulder and camera move to end.
constexpr int kOpeningFrames = 12 * 60;

bool playing()
{
    const CGameState* top = CGame::instance()->getStateStack().top();
    return top && std::string(top->getName()) == "playing";
}

CAppHarness& demoLevel()
{
    static CAppHarness harness;
    static bool started = false;
    if (!started) {
        started = true;
        if (harness.start(true)) {
            harness.pushWindowResize(kSceneWidth, kSceneHeight);
            for (int frame = 0; frame < kOpeningFrames && harness.isRunning(); ++frame)
                harness.runFrames(1);
        }
    }
    return harness;
}

void demoFrame(benchmark::State& state)
{
    CAppHarness& harness = demoLevel();
    if (!sceneGameRuns(harness) || !playing()) {
        state.SkipWithError("no 1024x768 offscreen device or the demo level does not play");
        return;
    }
    g_set(*CEngine::instance()->getVariables(), "r_particles", state.range(0) != 0);
    harness.runFrames(2);
    const int frames = timeSceneFrames(state, harness);
    state.counters["frames"] = frames;
}

} // namespace

BENCHMARK(demoFrame)->ArgName("particles")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
