// One step of a spell's killing particle system over a level full of units:
// every particle asks the unit grid for the units within its damage radius.
// The particles stand still, so every iteration measures the same step.
#include <benchmark/benchmark.h>

#include <deque>
#include <random>

#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "models/particles/KillingParticleSystem.h"

namespace {

constexpr int kUnits = 500;
constexpr float kLevelSize = 200.0f;

class CStandingUnit : public CUnitInstance {
public:
    explicit CStandingUnit(int id) { setNetId(id); }
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
};

void BM_KillingParticleStep(benchmark::State& state)
{
    CGame::createInstance();
    CGame::instance()->init(nullptr);
    CUnitGrid& grid = *CGame::instance()->getUnitGrid();
    grid.init(TPoint(0, 0, 0), TPoint(kLevelSize, 10, kLevelSize), 16);
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> place(0.0f, kLevelSize);
    // Units stay where they were made: the grid lists them by address.
    std::deque<CStandingUnit> units;
    for (int i = 0; i < kUnits; ++i) {
        units.emplace_back(i);
        units.back().setRadius(0.5f);
        units.back().set_position(TPoint(place(random), 0.0f, place(random)));
        grid.add(units.back());
    }
    {
        CKillingParticleSystem system(int(state.range(0)), nullptr, "", "", -1);
        for (int i = 0; i < state.range(0); ++i) {
            CKillingParticle particle;
            particle.set_position(TPoint(place(random), 0.0f, place(random)));
            particle.velocity = 0.0f;
            particle.damage_radius = 3.0f;
            system.add_particle(particle);
        }
        CKillingParticleSystem::THitMap hits;
        for (auto _ : state) {
            hits.clear();
            system.update(0.02f, hits);
            benchmark::DoNotOptimize(hits.size());
        }
    }
    grid.clear();
    CGame::destroyInstance();
}

} // namespace

BENCHMARK(BM_KillingParticleStep)->Arg(32)->Arg(256);
