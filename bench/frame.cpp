// The engine frame at 1024x768 on the offscreen driver: 10,000 debug lines
// and 2,000 billboards a frame, straight into the back buffer and through the
// post-effect chain. Reports milliseconds and device draw calls per frame.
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
#include "game/GameState.h"
#include "harness/AppHarness.h"
#include "platform/Direct3DDevice9.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kLines = 10000;
constexpr int kBillboards = 2000;

struct TLine {
    TPoint a, b;
    D3DCOLOR colour;
};

float spread(std::mt19937& random, float range)
{
    return std::uniform_real_distribution<float>(-range, range)(random);
}

// The world of the measured frames: the lines and billboards in front of the
// camera, placed once.
class CBenchSceneState : public CGameState {
public:
    CBenchSceneState()
    {
        std::mt19937 random(7);
        for (int i = 0; i < kLines; ++i) {
            const TPoint a(spread(random, 20.0f), spread(random, 15.0f), spread(random, 20.0f));
            lines.push_back({a, a + TPoint(spread(random, 2.0f), spread(random, 2.0f), spread(random, 2.0f)), D3DCOLOR(0xFF000000u | random())});
        }
        billboards.resize(kBillboards);
        for (TBillboard& billboard : billboards) {
            billboard.position = TPoint(spread(random, 20.0f), spread(random, 15.0f), spread(random, 20.0f));
            billboard.size = 0.5f;
            billboard.colour = TColor(0.5f + spread(random, 0.5f), 0.5f, 0.5f, 1.0f);
        }
        camera.setProjection(0.8f, float(kWidth) / float(kHeight), 1.0f, 200.0f);
        camera.lookAt(TPoint(0, 0, -50), TPoint(0, 0, 0));
    }
    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        camera.apply(context, false);
        clearTargetAndDepth(0xFF202830);
        for (const TLine& line : lines)
            drawColouredLine(line.a, line.b, line.colour);
        if (CBillboardBatch* batch = CBillboardBatch::getRotatingBatch()) {
            batch->begin(context, 2, 1.0f, 1.0f, 1.0f);
            batch->render(context, kBillboards, billboards.data(), int(sizeof(TBillboard)));
            batch->end(context);
        }
    }
    int getKind() const override { return 97; }
    const char* getName() const override { return "frame benchmark"; }

private:
    std::vector<TLine> lines;
    std::vector<TBillboard> billboards;
    CCamera camera;
};

// One running game for every benchmark of the program.
CAppHarness& runningGame()
{
    static CAppHarness harness;
    static bool started = false;
    if (!started) {
        started = true;
        if (harness.start()) {
            harness.pushWindowResize(kWidth, kHeight);
            harness.runFrames(2);
            CGame::instance()->getStateStack().push(new CBenchSceneState());
        }
    }
    return harness;
}

void frame(benchmark::State& state)
{
    CAppHarness& harness = runningGame();
    TRenderContext& context = harness.app().getRenderContext();
    if (!harness.isRunning() || context.backBufferWidth != kWidth || context.backBufferHeight != kHeight) {
        state.SkipWithError("no 1024x768 offscreen device");
        return;
    }
    context.r_black_and_white = state.range(0) != 0;
    harness.runFrames(1);
    platform::Direct3DDevice9* device = harness.app().getDevice();
    const UINT64 drawsBefore = device->drawCallCount();
    int frames = 0;
    for (auto _ : state)
        frames += harness.runFrames(1);
    context.r_black_and_white = false;
    state.counters["draw_calls_per_frame"] = frames ? double(device->drawCallCount() - drawsBefore) / frames : 0.0;
    state.counters["frames"] = frames;
}

} // namespace

BENCHMARK(frame)->ArgName("black_and_white")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
