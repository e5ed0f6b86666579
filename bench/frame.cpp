// The engine frame at 1024x768 on the offscreen driver: 10,000 debug lines
// and 2,000 billboards a frame, straight into the back buffer and through the
// post-effect chain. Reports milliseconds and device draw calls per frame.
// bench/frame_reference.cpp draws the same picture with raw OpenGL.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/cameras/Camera.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "game/Game.h"
#include "game/states/GameState.h"
#include "harness/AppHarness.h"
#include "platform/Direct3DDevice9.h"

#include "SceneGame.h"
#include "frame_scene.h"

namespace {

// Fills one scene with random lines and billboards and times the game drawing it, with the
// black-and-white effect off and on. benchScene() builds the scene on first use; runningGame()
// starts the game with a CBenchSceneState on its state stack, and that state draws the shared
// scene in each render call. Code that needs the game asks benchGameReady() first and skips its
// benchmark when the answer is false.
constexpr int kLines = 10000;
constexpr int kBillboards = 2000;

float spread(std::mt19937& random, float range)
{
    return std::uniform_real_distribution<float>(-range, range)(random);
}

} // namespace

TBenchScene::TBenchScene()
{
    // A fixed seed, so that each run of the program draws the same scene.
    std::mt19937 random(7);
    for (int i = 0; i < kLines; ++i) {
        const TPoint a(spread(random, 20.0f), spread(random, 15.0f), spread(random, 20.0f));
        // The second end lies within 2 units of the first on each axis, which keeps the lines
        // short; the mask sets alpha to FF and leaves the other channels random.
        lines.push_back({a, a + TPoint(spread(random, 2.0f), spread(random, 2.0f), spread(random, 2.0f)), D3DCOLOR(0xFF000000u | random())});
    }
    billboards.resize(kBillboards);
    for (TBillboard& billboard : billboards) {
        billboard.position = TPoint(spread(random, 20.0f), spread(random, 15.0f), spread(random, 20.0f));
        billboard.size = 0.5f;
        billboard.colour = TColor(0.5f + spread(random, 0.5f), 0.5f, 0.5f, 1.0f);
    }
    camera.setProjection(0.8f, float(kBenchWidth) / float(kBenchHeight), 1.0f, 200.0f);
    // From 50 units back, line ends at z -22 to 22 lie 28 to 72 units deep, inside the near and
    // far planes at 1 and 200.
    camera.lookAt(TPoint(0, 0, -50), TPoint(0, 0, 0));
}

namespace {

// The game state of the measured frames: the scene's lines one call each
// and its billboards through the batch.
class CBenchSceneState : public CGameState {
public:
    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        TBenchScene& scene = benchScene();
        scene.camera.apply(context, false);
        clearTargetAndDepth(0xFF202830);
        for (const TBenchLine& line : scene.lines)
            drawColouredLine(line.a, line.b, line.colour);
        // Without a batch the frame holds the lines alone.
        if (CBillboardBatch* batch = CBillboardBatch::getRotatingBatch()) {
            batch->begin(context, 2, 1.0f, 1.0f, 1.0f);
            batch->render(context, int(scene.billboards.size()), scene.billboards.data(), int(sizeof(TBillboard)));
            batch->end(context);
        }
    }
    int getKind() const override { return 97; }
    const char* getName() const override { return "frame benchmark"; }
};

} // namespace

TBenchScene& benchScene()
{
    static TBenchScene scene;
    return scene;
}

CAppHarness& runningGame()
{
    static_assert(kBenchWidth == kSceneWidth && kBenchHeight == kSceneHeight, "one size for every scene benchmark");
    return startSceneGame([](CAppHarness&) { CGame::instance()->getStateStack().push(new CBenchSceneState()); });
}

bool benchGameReady()
{
    return sceneGameRuns(runningGame());
}

namespace {

void frame(benchmark::State& state)
{
    if (!benchGameReady()) {
        state.SkipWithError("no 1024x768 offscreen device");
        return;
    }
    CAppHarness& harness = runningGame();
    TRenderContext& context = harness.app().getRenderContext();
    context.r_black_and_white = state.range(0) != 0;
    // One untimed frame after the switch, so that work done on the first frame with this setting
    // stays out of the result.
    harness.runFrames(1);
    state.counters["frames"] = timeSceneFrames(state, harness);
    // The context belongs to the app, so the switch must not stay on for whatever is drawn next.
    context.r_black_and_white = false;
}

} // namespace

BENCHMARK(frame)->ArgName("black_and_white")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
