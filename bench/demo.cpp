// The demo level as a player sees it once its opening has played: the whole
// frame of the playing state (terrain, forest, village, animated scenery,
// particles and the rest) at 1024x768 on the offscreen driver, in
// milliseconds and device draw calls per frame; with particles and without,
// since on the processor's rasteriser their blended sprites cost the most;
// and with its armies in view beside the same view once they are gone.
#include <string>

#include <benchmark/benchmark.h>

#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/support/VariableFunctions.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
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

// Run with the armies first: taking them out of play is for good.
void demoArmies(benchmark::State& state)
{
    CAppHarness& harness = demoLevel();
    if (!sceneGameRuns(harness) || !playing()) {
        state.SkipWithError("no 1024x768 offscreen device or the demo level does not play");
        return;
    }
    g_set(*CEngine::instance()->getVariables(), "r_particles", true);
    CArmyManager& army = *CGame::instance()->getArmyManager();
    if (state.range(0) == 0)
        for (CUnitInstance* unit : army.getUnits())
            army.moveToValhalla(unit);
    harness.runFrames(2);
    state.counters["units"] = double(army.getLivingUnits().size());
    state.counters["frames"] = timeSceneFrames(state, harness);
}

} // namespace

BENCHMARK(demoFrame)->ArgName("particles")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// After the whole frame: it takes the armies away at its end.
BENCHMARK(demoArmies)->ArgName("units")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
