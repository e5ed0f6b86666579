// Two armies fight on a flat field (BattleArmies.h): the milliseconds of one
// frame of the army update (directors, weapon controllers, movement, combat)
// and of the projectiles in flight, for armies of 1,000, 2,000 and 4,000
// units a side (the argument). The frames timed are those of the melee and
// the volleys.
#include <benchmark/benchmark.h>

#include "BattleArmies.h"

namespace {

using namespace battle;

// arg: the units of each side.
void armyBattle(benchmark::State& state)
{
    CAppHarness& harness = battleGame();
    const int unitsPerSide = int(state.range(0));
    const TBattleLayout layout(unitsPerSide);
    std::vector<CSquadron*> squadrons;
    if (!harness.isRunning() || raiseArmies(layout, squadrons) != 2 * unitsPerSide) {
        state.SkipWithError("the game does not run or the armies could not be placed");
        return;
    }
    sendFootToTheMiddle(layout, squadrons);
    for (int frame = 0; frame < kApproachFrames; ++frame)
        battleFrame();
    const int fightingAtStart = countFighting();
    for (auto _ : state)
        battleFrame();
    const CArmyManager& army = *CGame::instance()->getArmyManager();
    state.counters["units"] = 2 * unitsPerSide;
    state.counters["fighting_at_start"] = fightingAtStart;
    state.counters["fighting_at_end"] = countFighting();
    state.counters["living_at_end"] = double(army.getLivingUnits().size());
}

} // namespace

BENCHMARK(armyBattle)
    ->ArgName("units_per_side")
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(300);
