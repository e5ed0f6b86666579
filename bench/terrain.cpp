// The demo level's ground at 1024x768 on the offscreen driver: a frame of
// terrain, grass and sky (milliseconds and device draw calls per frame), the
// height and ray queries, and the visibility set's computation.
//
// With VELMORA_WRITE_PVS set, the computed visibility set is written to the
// demo level's file (data/Levels/demo/terrain/demo.pvs beside the program).
// VELMORA_PVS_RANGE=first,last computes only those records (record indices,
// column x 16 + row) and merges them into the file under a lock, so that
// several processes can share the computation. Writing resumes the file: the
// records it already holds are not computed again.
#include <sys/file.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Pvs.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/RenderHelpers.h"
#include "game/Game.h"
#include "game/states/GameState.h"

namespace {

const char kDemoLevel[] = "data/Levels/demo/";
const char kDemoPVS[] = "data/Levels/demo/terrain/demo.pvs";

// The camera a little above the battle field, looking across it to the hills.
class CTerrainBenchState : public CGameState {
public:
    CTerrainBenchState()
    {
        const CTerrain& terrain = *CEngine::instance()->getTerrain();
        const TPoint field = terrain.getGroundPoint(TPoint(-10.0f, 0.0f, -30.0f));
        camera.setProjection(1.0f, float(kSceneWidth) / float(kSceneHeight), 0.5f, 1500.0f);
        camera.lookAt(field + TPoint(0.0f, 4.0f, 0.0f), field + TPoint(20.0f, 0.0f, 60.0f));
    }
    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        camera.apply(context, false);
        clearTargetAndDepth(0xFF87A8D0);
        CEngine::instance()->renderSky();
        CEngine::instance()->renderTerrain();
    }
    int getKind() const override { return 96; }
    const char* getName() const override { return "terrain benchmark"; }

private:
    CCamera camera;
};

CAppHarness& runningGame()
{
    return startSceneGame([](CAppHarness& harness) {
        // The sky's dome comes with the base meshes, as the base logic loads them.
        CEngine::instance()->getStaticMeshes()->load("data/base/staticMeshes.xml");
        CEngine::instance()->loadLevelEnvironment(kDemoLevel);
        CGame::instance()->getStateStack().push(new CTerrainBenchState());
        harness.runFrames(2);
    });
}

bool ready(benchmark::State& state)
{
    if (!sceneGameRuns(runningGame()) || !CEngine::instance()->getTerrain()->isValid()) {
        state.SkipWithError("no 1024x768 offscreen device with the demo level");
        return false;
    }
    return true;
}

void terrain_frame(benchmark::State& state)
{
    if (!ready(state))
        return;
    CAppHarness& harness = runningGame();
    TRenderContext& context = harness.app().getRenderContext();
    context.r_grass = state.range(0) != 0;
    harness.runFrames(1);
    timeSceneFrames(state, harness);
    state.counters["terrain_blocks"] = context.stats[0].counters[CTerrain::kDrawnBlocksCounter];
    state.counters["grass_triangles"] = context.stats[0].counters[CTerrain::kGrassTrianglesCounter];
    state.counters["terrain_triangles"] = context.stats[0].counters[CTerrain::kTerrainTrianglesCounter];
    context.r_grass = true;
}

std::vector<TPoint> randomPoints(size_t count, float spread)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> along(-spread, spread);
    std::vector<TPoint> points(count);
    for (TPoint& p : points)
        p = TPoint(along(random), 200.0f, along(random));
    return points;
}

void terrain_height_query(benchmark::State& state)
{
    if (!ready(state))
        return;
    const CTerrain& terrain = *CEngine::instance()->getTerrain();
    const std::vector<TPoint> points = randomPoints(1000000, 256.0f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (const TPoint& p : points)
            sum += terrain.getGroundPoint(p).y;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(points.size()));
}

void terrain_ray_query(benchmark::State& state)
{
    if (!ready(state))
        return;
    const CTerrain& terrain = *CEngine::instance()->getTerrain();
    const std::vector<TPoint> origins = randomPoints(4096, 200.0f);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> slant(-1.0f, 1.0f);
    std::vector<TPoint> directions(origins.size());
    for (TPoint& d : directions)
        d = TPoint(slant(random), -1.0f, slant(random));
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) {
        TPoint hit;
        hits += terrain.intersectRay(origins[i], directions[i], hit);
        i = (i + 1) % origins.size();
    }
    state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}

// The records first..last of the table go into the demo's file, whose other
// records stay as another process left them.
void mergeIntoDemoFile(CPVS& pvs, int first, int last)
{
    const std::string lockName = std::string(kDemoPVS) + ".lock";
    const int lock = open(lockName.c_str(), O_CREAT | O_RDWR, 0644);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) {
        std::perror(lockName.c_str());
        return;
    }
    std::vector<CPVS::VCells> computed(pvs.getCells().begin() + first, pvs.getCells().begin() + last + 1);
    pvs.setFileName(kDemoPVS);
    if (first > 0 || last + 1 < int(pvs.getCells().size()))
        pvs.readFile();
    for (int source = first; source <= last; ++source)
        pvs.getRecord(source) = computed[size_t(source - first)];
    pvs.writeFile();
    flock(lock, LOCK_UN);
    close(lock);
}

void pvs_computation(benchmark::State& state)
{
    if (!ready(state))
        return;
    CAppHarness& harness = runningGame();
    TRenderContext& context = harness.app().getRenderContext();
    CPVS& pvs = *CEngine::instance()->getPVS();
    pvs.resetTable();
    int first = 0, last = int(pvs.getCells().size()) - 1;
    if (const char* range = std::getenv("VELMORA_PVS_RANGE"))
        std::sscanf(range, "%d,%d", &first, &last);
    first = std::max(first, 0);
    last = std::min(last, int(pvs.getCells().size()) - 1);
    CCamera* previous = context.camera;
    // A wide view: each test sees more of the blocks around its eye, so
    // fewer tests cover every direction.
    CCamera camera;
    camera.setProjection(1.6f, float(kSceneWidth) / float(kSceneHeight), 0.5f, 1500.0f);
    const bool writing = std::getenv("VELMORA_WRITE_PVS") != nullptr;
    for (auto _ : state) {
        pvs.resetTable();
        // Writing resumes the file: the values it holds already count as
        // known, so records computed before take no time.
        if (writing) {
            pvs.setFileName(kDemoPVS);
            pvs.readFile();
        }
        context.camera = &camera;
        pvs.computeRange(context, first, last);
    }
    context.camera = previous;
    state.counters["seconds"] = pvs.getAccumulatedTime();
    state.counters["blocks"] = std::max(last - first + 1, 0);
    state.counters["seconds_per_block"] = pvs.getAccumulatedTime() / std::max(last - first + 1, 1);
    if (writing && first <= last)
        mergeIntoDemoFile(pvs, first, last);
}

} // namespace

BENCHMARK(terrain_frame)->ArgName("grass")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(terrain_height_query)->Unit(benchmark::kMillisecond);
BENCHMARK(terrain_ray_query)->Unit(benchmark::kMicrosecond);
BENCHMARK(pvs_computation)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
