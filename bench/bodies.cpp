// 2,000 bodies walking about the demo level's village, each frame colliding
// against its walls, fences, trees and meshes: through the broad-phase grid
// (the bucket under each body, and the buckets along its step) beside
// testing every shape of the level. Reports microseconds per body per frame;
// the ratio of the two is what the grid saves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "game/Game.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/script/Scripter.h"
#include "game/states/LevelLoadingState.h"
#include "game/states/StartServerState.h"

namespace {

const char kDemoLevel[] = "data/Levels/demo/";
constexpr int kBodies = 2000;
constexpr float kBodyRadius = 0.5f;
constexpr float kStride = 0.8f; // per frame

class CBody : public CSpatialElem {
public:
    float get_radius() const override { return kBodyRadius; }
    TPoint velocity;
};

// The demo level loaded as the game loads it, in a local skirmish.
bool loadDemo(CAppHarness& harness)
{
    // The level's script leans on the core library, as in the game.
    CGame::instance()->getScripter()->runString("reload_core_lib()", "bench");
    CGameStateStack& stack = CGame::instance()->getStateStack();
    stack.push(new CStartServerState(kDemoLevel, 1, "skirmish"));
    stack.top()->update(harness.app().getRenderContext());
    auto* loading = dynamic_cast<CLevelLoadingState*>(stack.top());
    if (!loading)
        return false;
    loading->update(harness.app().getRenderContext());
    return !loading->isAborted();
}

struct TWorld {
    bool ready = false;
    CCollisionGrid grid;
    std::vector<CCollisionShape*> shapes;
    TPoint low, high;
};

// Every shape the level registered, once each, in a grid of its own whose
// margin is the bodies' radius.
TWorld& world()
{
    static TWorld shared;
    static bool built = false;
    if (built)
        return shared;
    built = true;
    CAppHarness& harness = startSceneGame([](CAppHarness&) {});
    if (!harness.isRunning() || !loadDemo(harness))
        return shared;
    const CTerrain* terrain = CEngine::instance()->getTerrain();
    std::vector<CCollisionShape*> listed;
    CGame::instance()->getCollisionGrid()->collectAll(listed);
    for (CCollisionShape* shape : listed)
        if (std::find(shared.shapes.begin(), shared.shapes.end(), shape) == shared.shapes.end())
            shared.shapes.push_back(shape);
    shared.grid.init(terrain->getMin(), terrain->getMax(), terrain->getNumCells());
    shared.grid.setMargin(kBodyRadius);
    for (CCollisionShape* shape : shared.shapes)
        shared.grid.add(shape);
    // The village and the fields around it.
    shared.low = TPoint(-110, 0, -70);
    shared.high = TPoint(110, 0, 70);
    shared.ready = true;
    return shared;
}

std::vector<CBody> makeBodies(const TWorld& w)
{
    std::mt19937 random(2026);
    std::uniform_real_distribution<float> x(w.low.x, w.high.x);
    std::uniform_real_distribution<float> z(w.low.z, w.high.z);
    std::uniform_real_distribution<float> heading(0.0f, 6.2831853f);
    std::vector<CBody> bodies(kBodies);
    CEngine* engine = CEngine::instance();
    for (CBody& body : bodies) {
        TPoint at(x(random), 0.0f, z(random));
        at.y = engine->getTerrainHeight(at);
        body.set_position(at);
        body.set_position(at);
        const float a = heading(random);
        body.velocity = TPoint(std::sin(a), 0.0f, std::cos(a)) * kStride;
    }
    return bodies;
}

// One stride on, on the terrain, turning back at the edge of the area.
void step(CBody& body, const TWorld& w)
{
    TPoint next = body.get_position() + body.velocity;
    if (next.x < w.low.x || next.x > w.high.x)
        body.velocity.x = -body.velocity.x;
    if (next.z < w.low.z || next.z > w.high.z)
        body.velocity.z = -body.velocity.z;
    next = body.get_position() + body.velocity;
    next.y = CEngine::instance()->getTerrainHeight(next);
    body.set_position(next);
}

void reportPerBody(benchmark::State& state, const TWorld& w)
{
    const double bodies = double(state.iterations()) * kBodies;
    // Seconds per (body / 1e6): microseconds per body and frame.
    state.counters["us_per_body"] = benchmark::Counter(bodies / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["shapes"] = double(w.shapes.size());
}

void throughTheGrid(benchmark::State& state)
{
    TWorld& w = world();
    if (!w.ready) {
        state.SkipWithError("the demo level did not load");
        return;
    }
    std::vector<CBody> bodies = makeBodies(w);
    const int testsBefore = w.grid.getCollisionTestCount();
    for (auto _ : state)
        for (CBody& body : bodies) {
            step(body, w);
            w.grid.collide(body);
            benchmark::DoNotOptimize(w.grid.intersectSegment(body));
        }
    reportPerBody(state, w);
    // Both tests of a frame together: the shapes each body was asked about.
    state.counters["shapes_asked_per_body"] =
        double(w.grid.getCollisionTestCount() - testsBefore) / (double(state.iterations()) * kBodies);
}

void everyShape(benchmark::State& state)
{
    TWorld& w = world();
    if (!w.ready) {
        state.SkipWithError("the demo level did not load");
        return;
    }
    std::vector<CBody> bodies = makeBodies(w);
    for (auto _ : state)
        for (CBody& body : bodies) {
            step(body, w);
            for (CCollisionShape* shape : w.shapes)
                if (shape->enabled) {
                    shape->collide(body);
                    benchmark::DoNotOptimize(shape->clipSegment(body));
                }
        }
    reportPerBody(state, w);
}

} // namespace

BENCHMARK(throughTheGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(everyShape)->Unit(benchmark::kMillisecond);
