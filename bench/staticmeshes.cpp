// The demo level's static meshes: a frame of its 200-odd instances at
// 1024x768 on the offscreen driver (milliseconds and device draw calls per
// frame), and the load of its IMesh files, alone and as the level loads them
// (with textures and device buffers). The load of the village copied 1, 2, 4
// and 8 times side by side grows with its instances; beside it the reference
// that builds every group and batch again at each instance read.
#include <cstdio>
#include <fstream>
#include <sstream>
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
#include "staticmeshes/OneByOneMeshes.h"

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

// The village document with its instances copied `copies` times, each copy
// 300 m east of the one before.
std::string copiedVillage(int copies)
{
    std::ifstream file(std::string(kDemoLevel) + "staticMeshes.xml");
    std::stringstream text;
    text << file.rdbuf();
    const std::string document = text.str();
    const size_t first = document.find("<MeshInstance");
    const size_t end = document.rfind("</StaticMeshes>");
    if (first == std::string::npos || end == std::string::npos)
        return std::string();
    const std::string instances = document.substr(first, end - first);
    std::string copied = document.substr(0, first);
    const std::string key = "position=\"";
    for (int copy = 0; copy < copies; ++copy) {
        size_t from = 0;
        for (size_t at = instances.find(key); at != std::string::npos; at = instances.find(key, from)) {
            const size_t number = at + key.size();
            size_t length = 0;
            const float x = std::stof(instances.substr(number), &length);
            copied += instances.substr(from, number - from) + std::to_string(x + 300.0f * float(copy));
            from = number + length;
        }
        copied += instances.substr(from);
    }
    return copied + document.substr(end);
}

// The copied village read and its groups built, as the level's first frame
// finds them; arg: the copies.
template <class Manager> void copiedVillageLoad(benchmark::State& state)
{
    CAppHarness& harness = runningGame();
    if (!harness.isRunning()) {
        state.SkipWithError("no offscreen device");
        return;
    }
    const std::string path = "bench_village_" + std::to_string(state.range(0)) + ".xml";
    std::ofstream(path) << copiedVillage(int(state.range(0)));
    Manager meshes;
    meshes.init(harness.app().getRenderContext());
    for (auto _ : state) {
        meshes.load(path);
        benchmark::DoNotOptimize(meshes.getGroup(0).size());
        state.PauseTiming();
        state.counters["instances"] = meshes.getInstanceCount();
        meshes.unloadMeshes(1);
        state.ResumeTiming();
    }
    std::remove(path.c_str());
}

void copiedVillageOnce(benchmark::State& state)
{
    copiedVillageLoad<StaticMeshManager>(state);
}

void copiedVillageOneByOneReference(benchmark::State& state)
{
    copiedVillageLoad<COneByOneMeshes>(state);
}

} // namespace

BENCHMARK(copiedVillageOnce)->ArgName("copies")->RangeMultiplier(2)->Range(1, 8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(copiedVillageOneByOneReference)
    ->ArgName("copies")
    ->RangeMultiplier(2)
    ->Range(1, 8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(villageFrame)->ArgName("lightmaps")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(imeshFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(levelMeshes)->Unit(benchmark::kMillisecond)->UseRealTime();
