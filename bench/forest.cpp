// The demo level's frame with its forest at 1024x768 on the offscreen driver
// (terrain and trees as the game draws them, from a tactics camera above the
// woods), the whole scene (sky, terrain with grass, the village's static
// meshes and the forest), and the forest's load from forest.xml with warm
// ".tree" caches. Reports milliseconds and device draw calls per frame.
// With VELMORA_BENCH_PICTURES set to a folder, each frame case leaves its
// last frame there as forest_view<v>_trees<t>_scene<s>.tga, to compare the
// look before and after a change.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "SceneGame.h"
#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Trees/Forest.h"
#include "engine/app/GameApplication.h"
#include "engine/cameras/Camera.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/TGAImage.h"
#include "game/Game.h"
#include "game/states/GameState.h"

namespace {

const char kDemoLevel[] = "data/Levels/demo/";

class CForestSceneState : public CGameState {
public:
    CForestSceneState() { camera.setProjection(1.0f, float(kSceneWidth) / float(kSceneHeight), 0.5f, 2000.0f); }
    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        context.camera = &camera;
        camera.apply(context, false);
        clearTargetAndDepth(0xFF87A8D0);
        CEngine* engine = CEngine::instance();
        engine->renderTerrain();
        // As the game does: the sky after the ground, where it is open.
        if (wholeScene)
            engine->renderSky();
        if (wholeScene)
            for (int group = 0; group < StaticMeshManager::kGroups; ++group)
                engine->getStaticMeshes()->renderGroup(context, group);
        if (withTrees)
            engine->renderTrees();
    }
    int getKind() const override { return 96; }
    const char* getName() const override { return "forest benchmark"; }

    CCamera camera;
    bool withTrees = true;
    bool wholeScene = false;
};

CForestSceneState* scene = nullptr;

CAppHarness& runningGame()
{
    return startSceneGame([](CAppHarness&) {
        // The sky's dome comes with the base meshes, as the base logic loads them.
        CEngine::instance()->getStaticMeshes()->load("data/base/staticMeshes.xml");
        CEngine::instance()->loadLevelEnvironment(kDemoLevel);
        CEngine::instance()->loadForest(std::string(kDemoLevel) + "forest.xml");
        scene = new CForestSceneState();
        CGame::instance()->getStateStack().push(scene);
    });
}

void keepLastFrame(const CAppHarness& harness, const benchmark::State& state)
{
    const char* folder = std::getenv("VELMORA_BENCH_PICTURES");
    std::vector<uint32_t> pixels;
    unsigned width = 0, height = 0;
    if (!folder || !harness.readFrame(pixels, width, height))
        return;
    const std::string path = std::string(folder) + "/forest_view" + std::to_string(state.range(0)) + "_trees" +
                             std::to_string(state.range(1)) + "_scene" + std::to_string(state.range(2)) + ".tga";
    writeTGA(path, int(width), int(height), pixels.data(), 32, int(width * 4));
}

// Views: 0 a tactics camera over the woods north-west of the field; 1 the
// whole level from its southern edge. `scene` 1 draws everything the level
// shows, 0 the terrain and (with `trees` 1) the forest.
void forestFrame(benchmark::State& state)
{
    CAppHarness& harness = runningGame();
    TRenderContext& context = harness.app().getRenderContext();
    if (!sceneGameRuns(harness) || !scene) {
        state.SkipWithError("no 1024x768 offscreen device");
        return;
    }
    CTerrain& terrain = *CEngine::instance()->getTerrain();
    if (state.range(0) == 0) {
        const TPoint at = terrain.getGroundPoint(TPoint(-150.0f, 0.0f, 120.0f));
        scene->camera.lookAt(at + TPoint(0.0f, 45.0f, -60.0f), at);
    } else
        scene->camera.lookAt(TPoint(0.0f, 140.0f, -360.0f), TPoint(0.0f, 0.0f, 60.0f));
    scene->withTrees = state.range(1) != 0;
    scene->wholeScene = state.range(2) != 0;
    harness.runFrames(2);
    timeSceneFrames(state, harness);
    keepLastFrame(harness, state);
    // The last frame's counts.
    state.counters["trees_3d"] = context.stats[0].counters[4];
    state.counters["billboards"] = context.stats[0].counters[6];
    state.counters["trees_total"] = double(CEngine::instance()->getForest()->getTreeInstances().size());
    state.counters["terrain_triangles"] = context.stats[0].counters[CTerrain::kTerrainTrianglesCounter];
}

void forestLoad(benchmark::State& state)
{
    CAppHarness& harness = runningGame();
    if (!harness.isRunning()) {
        state.SkipWithError("no device");
        return;
    }
    for (auto _ : state)
        CEngine::instance()->loadForest(std::string(kDemoLevel) + "forest.xml");
    state.counters["trees"] = double(CEngine::instance()->getForest()->getTreeInstances().size());
}

} // namespace

BENCHMARK(forestFrame)->ArgNames({"view", "trees", "scene"})->Args({0, 0, 0})->Args({0, 1, 0})->Args({1, 0, 0})->Args({1, 1, 0})
    ->Args({0, 1, 1})->Args({1, 1, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(forestLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
