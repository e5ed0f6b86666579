// The army manager's frame with 2,000 idle militia soldiers standing in a
// field: every unit thinks, keeps its place in the unit grid and advances its
// skinned model (milliseconds per update of the whole army). The units are
// the game's own, made from the demo's unit templates in the running game.
#include <benchmark/benchmark.h>

#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/PropManager.h"
#include "models/skinned/ModelManager.h"

namespace {

constexpr int kColumns = 50;
constexpr int kRows = 40;
constexpr float kSpacing = 2.0f;
constexpr float kFrame = 1.0f / 30.0f;

// The field of soldiers, placed once; answers the units placed.
int raiseArmy()
{
    CGame* game = CGame::instance();
    CArmyManager* army = game->getArmyManager();
    CEngine::instance()->getModels()->indexFile("data/geometry/characters/militia/index.xml");
    game->getPropManager()->loadFile("data/geometry/items/props.xml");
    army->parseFile("data/units/templates.xml");
    army->getUnitGrid().init(TPoint(-100, 0, -100), TPoint(100, 0, 100), 128);
    army->createSide("Tarnwick", *army->findSideDef("tarnwick"));
    army->createSquadron("field", 0, false, false);
    int placed = 0;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            placed += army->insertUnit(TPoint(kSpacing * float(column - kColumns / 2), 0.0f,
                                              kSpacing * float(row - kRows / 2)),
                                       "soldier") != nullptr;
    return placed;
}

void armyUpdate(benchmark::State& state)
{
    static int placed = 0;
    CAppHarness& harness = startSceneGame([](CAppHarness&) { placed = raiseArmy(); });
    if (!harness.isRunning() || placed != kColumns * kRows) {
        state.SkipWithError("the game does not run or the army could not be placed");
        return;
    }
    CArmyManager* army = CGame::instance()->getArmyManager();
    for (auto _ : state)
        army->update(kFrame);
    state.counters["units"] = placed;
}

} // namespace

BENCHMARK(armyUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
