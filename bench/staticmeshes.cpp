// The demo level's static meshes: a frame of its 200-odd instances at
// 1024x768 on the offscreen driver (milliseconds and device draw calls per
// frame), and the load of its IMesh files, alone and as the level loads them
// (with textures and device buffers).
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/GameApplication.h"
#include "engine/cameras/Camera.h"
#include "engine/render/RenderHelpers.h"
#include "game/Game.h"
#include "game/states/GameState.h"

namespace {

const char kDemoLevel[] = "data/Levels/demo/";
const char kBaseDocument[] = "data/base/staticMeshes.xml";
const char* const kDemoMeshes[] = {
    "data/staticmeshes/common/sky.imesh",     "data/staticmeshes/common/cursor_1.imesh",
    "data/staticmeshes/common/rock.imesh",    "data/staticmeshes/village/house.imesh",
    "data/staticmeshes/village/barn.imesh",   "data/staticmeshes/village/wall.imesh",
    "data/staticmeshes/village/wall_corner.imesh", "data/staticmeshes/village/crate.imesh",
};

// The village seen from above its west gate, as a player first sees it.
class CVillageState : public CGameState {
public:
    CVillageState()
    {
        camera.setProjection(0.9f, float(kSceneWidth) / float(kSceneHeight), 0.5f, 1000.0f);
        camera.lookAt(TPoint(-75, 59, 30), TPoint(-20, 34, 0));
    }
    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        camera.apply(context, false);
        setRenderMode(context, 0);
        clearTargetAndDepth(0xFF8090A0);
        StaticMeshManager& meshes = *CEngine::instance()->getStaticMeshes();
        for (int group = 0; group < StaticMeshManager::kGroups; ++group)
            meshes.renderGroup(context, group);
    }
    int getKind() const override { return 96; }
    const char* getName() const override { return "village benchmark"; }

private:
    CCamera camera;
};

CAppHarness& runningGame()
{
    return startSceneGame([](CAppHarness&) {});
}

bool loadVillage()
{
    StaticMeshManager& meshes = *CEngine::instance()->getStaticMeshes();
    if (!meshes.load(kBaseDocument))
        return false;
    CEngine::instance()->loadLevelEnvironment(kDemoLevel);
    return meshes.getInstanceCount() >= 200;
}

void villageFrame(benchmark::State& state)
{
    CAppHarness& harness = runningGame();
    TRenderContext& context = harness.app().getRenderContext();
    if (!sceneGameRuns(harness) || !loadVillage()) {
        state.SkipWithError("no 1024x768 offscreen device or no village");
        return;
    }
    context.r_lightmaps = state.range(0) != 0;
    CGame::instance()->getStateStack().push(new CVillageState());
    harness.runFrames(2);
    timeSceneFrames(state, harness);
    state.counters["instances"] = CEngine::instance()->getStaticMeshes()->getInstanceCount();
    CGame::instance()->getStateStack().pop();
    harness.runFrames(1);
    context.r_lightmaps = true;
    CEngine::instance()->unloadLevelEnvironment();
}

// The files alone: read, checked and built in system memory.
void imeshFiles(benchmark::State& state)
{
    TRenderContext context;
    for (auto _ : state) {
        for (const char* file : kDemoMeshes) {
            StaticMesh mesh;
            benchmark::DoNotOptimize(mesh.load(file, context));
        }
    }
}

// As the level loads them: the base and village documents with textures,
// lightmaps and device buffers, then unloaded again.
void levelMeshes(benchmark::State& state)
{
    CAppHarness& harness = runningGame();
    if (!harness.isRunning()) {
        state.SkipWithError("no offscreen device");
        return;
    }
    StaticMeshManager& meshes = *CEngine::instance()->getStaticMeshes();
    for (auto _ : state) {
        meshes.load(kBaseDocument);
        meshes.load(std::string(kDemoLevel) + "staticMeshes.xml");
        state.PauseTiming();
        meshes.unloadMeshes(1);
        meshes.unloadMeshes(0);
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(villageFrame)->ArgName("lightmaps")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(imeshFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(levelMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
