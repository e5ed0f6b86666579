// Two armies of 1,000 units each fight on a flat field: the milliseconds of
// one frame of the army update (directors, weapon controllers, movement,
// combat) and of the projectiles in flight. Each side has seven squadrons of
// a hundred foot soldiers (swordsmen against spearmen) and three of a
// hundred archers behind them; the lines start 30 m apart and march at each
// other, so the frames timed are those of the melee and the volleys. The
// units are the game's own, made from the demo's unit templates in the
// running game, and the random numbers start from one seed.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/FlatWorld.h"
#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Random.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/combat/ProjectileManager.h"
#include "game/items/PropManager.h"
#include "game/orders/Formator.h"
#include "game/orders/UnitDestinationTracker.h"
#include "game/trackers/TrackerWorld.h"
#include "models/skinned/ModelManager.h"

namespace {

constexpr int kUnitsPerSide = 1000;
constexpr int kUnitsPerSquadron = 100;
constexpr int kFootSquadrons = 7;
constexpr int kColumns = 25;
constexpr float kSpacing = 1.8f;
// Each side's front rank stands this far from the middle of the field.
constexpr float kHalfGap = 15.0f;
// The archers stand this far behind their foot soldiers' last rank.
constexpr float kArchersBehind = 4.0f;
constexpr float kFieldHalfSize = 150.0f;
constexpr float kFrame = 1.0f / 30.0f;
// Frames run before the timing starts: the lines close in and engage.
constexpr int kApproachFrames = 150;
constexpr unsigned kSeed = 1000;
constexpr float kPi = 3.14159265f;

struct TSideLayout {
    const char* side;
    const char* definition;
    const char* footCore;
    // +1: the side stands at negative z and faces +z; -1 the other way.
    float facing;
};

const TSideLayout kSides[] = {
    {"Tarnwick", "tarnwick", "soldier", 1.0f},
    {"Raiders", "raiders", "spearman", -1.0f},
};

// A squadron of a hundred in ranks of kColumns across the x axis, its
// front rank `front` metres along the side's facing from z = 0.
CSquadron* raiseSquadron(CArmyManager& army, const std::string& name, int side, const TSideLayout& layout,
                         const char* core, float firstX, float front)
{
    CSquadron* squadron = army.createSquadron(name, side, false, false);
    const int ranks = kUnitsPerSquadron / kColumns;
    for (int rank = 0; rank < ranks; ++rank)
        for (int column = 0; column < kColumns; ++column) {
            const float z = -layout.facing * (front + kSpacing * float(rank));
            CUnitInstance* unit = army.insertUnit(TPoint(firstX + kSpacing * float(column), 0.0f, z), core);
            if (unit)
                unit->set_yaw(layout.facing > 0.0f ? 0.0f : kPi);
        }
    squadron->rebuildUnits();
    return squadron;
}

// Both armies, side by side squadrons; answers the units placed.
int raiseArmies(std::vector<CSquadron*>& squadrons)
{
    seedRandom(kSeed);
    CGame* game = CGame::instance();
    CArmyManager& army = *game->getArmyManager();
    CEngine::instance()->getModels()->indexFile("data/geometry/characters/militia/index.xml");
    CEngine::instance()->getModels()->indexFile("data/geometry/characters/archer/index.xml");
    game->getPropManager()->loadFile("data/geometry/items/props.xml");
    army.parseFile("data/units/templates.xml");
    army.getUnitGrid().init(TPoint(-kFieldHalfSize, 0, -kFieldHalfSize), TPoint(kFieldHalfSize, 0, kFieldHalfSize),
                            128);
    const int squadronsPerSide = kUnitsPerSide / kUnitsPerSquadron;
    const float lineWidth = float(kColumns) * kSpacing;
    const float footDepth = float(kUnitsPerSquadron / kColumns) * kSpacing;
    for (int side = 0; side < 2; ++side) {
        const TSideLayout& layout = kSides[side];
        army.createSide(layout.side, *army.findSideDef(layout.definition));
        for (int i = 0; i < squadronsPerSide; ++i) {
            const bool foot = i < kFootSquadrons;
            // Foot squadrons side by side; the archers' behind the middle ones.
            const int slot = foot ? i : i - kFootSquadrons + 2;
            const float firstX = (float(slot) - float(kFootSquadrons) * 0.5f) * (lineWidth + kSpacing);
            const float front = foot ? kHalfGap : kHalfGap + footDepth + kArchersBehind;
            squadrons.push_back(raiseSquadron(army, std::string(layout.side) + "_" + std::to_string(i), side, layout,
                                              foot ? layout.footCore : "archer", firstX, front));
        }
    }
    return int(army.getLivingUnits().size());
}

// The foot squadrons march to the middle of the field in their boxes; the
// archers hold their ground and shoot.
void sendFootToTheMiddle(const std::vector<CSquadron*>& squadrons)
{
    const int squadronsPerSide = kUnitsPerSide / kUnitsPerSquadron;
    for (size_t i = 0; i < squadrons.size(); ++i) {
        if (int(i) % squadronsPerSide >= kFootSquadrons)
            continue;
        CSquadron& squadron = *squadrons[i];
        const TPoint first = squadron.getUnits().front()->get_position();
        squadron.set_formator(std::make_unique<CBoxFormator>(kColumns, kSpacing));
        const float yaw = first.z < 0.0f ? 0.0f : kPi;
        squadron.setDestinationTracker(std::make_unique<CPointDestination>(TPoint(first.x, 0.0f, 0.0f), yaw));
    }
}

std::vector<CSquadron*> squadrons;
int placed = 0;

CAppHarness& battleGame()
{
    static CFlatWorld field{-kFieldHalfSize, kFieldHalfSize};
    return startSceneGame([](CAppHarness&) {
        CGame::instance()->setTrackerWorld(&field);
        placed = raiseArmies(squadrons);
        sendFootToTheMiddle(squadrons);
    });
}

// The army's frame and the projectiles' frame, as the playing state runs
// them; the game's clock moves on with them.
void battleFrame()
{
    CGame* game = CGame::instance();
    CEngine::instance()->getRenderContext()->gameTime += kFrame;
    game->getArmyManager()->update(kFrame);
    game->getProjectileManager()->update(kFrame);
}

int countFighting()
{
    int fighting = 0;
    for (const CUnitInstance* unit : CGame::instance()->getArmyManager()->getLivingUnits())
        fighting += unit->getEnemy() != nullptr;
    return fighting;
}

void armyBattle(benchmark::State& state)
{
    CAppHarness& harness = battleGame();
    if (!harness.isRunning() || placed != 2 * kUnitsPerSide) {
        state.SkipWithError("the game does not run or the armies could not be placed");
        return;
    }
    for (int frame = 0; frame < kApproachFrames; ++frame)
        battleFrame();
    const int fightingAtStart = countFighting();
    for (auto _ : state)
        battleFrame();
    const CArmyManager& army = *CGame::instance()->getArmyManager();
    state.counters["units"] = placed;
    state.counters["fighting_at_start"] = fightingAtStart;
    state.counters["fighting_at_end"] = countFighting();
    state.counters["living_at_end"] = double(army.getLivingUnits().size());
}

} // namespace

BENCHMARK(armyBattle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
