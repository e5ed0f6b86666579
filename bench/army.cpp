// The army manager's frame with 2,000 militia soldiers in a field
// (milliseconds per update of the whole army). Idle: every unit thinks, keeps
// its place in the unit grid and advances its skinned model. Marching: the
// same soldiers in twenty squadrons of a hundred march back and forth in box
// formations on flat ground, steering, turning and pushing each other. The
// units are the game's own, made from the demo's unit templates in the
// running game.
#include <benchmark/benchmark.h>

#include "common/FlatWorld.h"
#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/items/PropManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/Formator.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/trackers/TrackerWorld.h"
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

int placed = 0;

// Both cases share the one running game and its army.
CAppHarness& armyGame()
{
    return startSceneGame([](CAppHarness&) { placed = raiseArmy(); });
}

void armyUpdate(benchmark::State& state)
{
    CAppHarness& harness = armyGame();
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

constexpr int kSquadrons = 20;
constexpr int kColumnsPerFormation = 10;
// Each squadron walks this far, then back, every kLegFrames frames.
constexpr float kLeg = 30.0f;
constexpr int kLegFrames = 300;

// The field's soldiers, a hundred to a squadron in the order they stand,
// each squadron in a box formation; answers the squadrons.
std::vector<CSquadron*> formSquadrons()
{
    CArmyManager* army = CGame::instance()->getArmyManager();
    std::vector<CUnitInstance*> soldiers;
    for (CUnitInstance* unit : army->getUnits())
        if (unit)
            soldiers.push_back(unit);
    std::vector<CSquadron*> squadrons;
    const size_t perSquadron = soldiers.size() / kSquadrons;
    for (int i = 0; i < kSquadrons; ++i) {
        CSquadron* squadron = army->createSquadron("column_" + std::to_string(i), 0, false, false);
        for (size_t u = size_t(i) * perSquadron; u < size_t(i + 1) * perSquadron; ++u)
            soldiers[u]->setSquadron(squadron);
        squadron->rebuildUnits();
        squadron->set_formator(std::make_unique<CBoxFormator>(kColumnsPerFormation, kSpacing));
        squadrons.push_back(squadron);
    }
    return squadrons;
}

// Every squadron heads for the point kLeg ahead of (or back behind) where
// its first soldier stood.
void sendSquadrons(const std::vector<CSquadron*>& squadrons, const std::vector<TPoint>& homes, bool out)
{
    for (size_t i = 0; i < squadrons.size(); ++i)
        squadrons[i]->setDestinationTracker(
            std::make_unique<CPointDestination>(homes[i] + TPoint(0, 0, out ? kLeg : 0.0f), 0.0f));
}

void armyMarch(benchmark::State& state)
{
    CAppHarness& harness = armyGame();
    if (!harness.isRunning() || placed != kColumns * kRows) {
        state.SkipWithError("the game does not run or the army could not be placed");
        return;
    }
    static CFlatWorld field{-100.0f, 100.0f};
    CGame::instance()->setTrackerWorld(&field);
    static const std::vector<CSquadron*> squadrons = formSquadrons();
    std::vector<TPoint> homes;
    for (CSquadron* squadron : squadrons)
        homes.push_back(squadron->getUnits().front()->get_position());
    CArmyManager* army = CGame::instance()->getArmyManager();
    int frame = 0;
    bool out = true;
    sendSquadrons(squadrons, homes, out);
    for (auto _ : state) {
        if (++frame % kLegFrames == 0) {
            out = !out;
            sendSquadrons(squadrons, homes, out);
        }
        army->update(kFrame);
    }
    int moving = 0;
    for (CSquadron* squadron : squadrons)
        for (const CUnitInstance* unit : squadron->getUnits())
            moving += unit->needsToMove();
    state.counters["units"] = placed;
    state.counters["moving_at_end"] = moving;
    CGame::instance()->setTrackerWorld(nullptr);
}

BENCHMARK(armyUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(armyMarch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(600);
