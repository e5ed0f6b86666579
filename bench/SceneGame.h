#pragma once
// What the scene benchmarks share: the real game running headless at
// 1024 x 768, started once per benchmark program, and the loop that times its
// frames and counts their draw calls.
#include <benchmark/benchmark.h>

#include "engine/app/GameApplication.h"
#include "harness/AppHarness.h"
#include "platform/Direct3DDevice9.h"

constexpr int kSceneWidth = 1024;
constexpr int kSceneHeight = 768;

// The running game; `prepare` runs once, after the first frames at the
// benchmarks' size. Check sceneGameRuns before use.
template <typename Prepare>
CAppHarness& startSceneGame(Prepare prepare)
{
    static CAppHarness harness;
    static bool started = false;
    if (!started) {
        started = true;
        if (harness.start()) {
            harness.pushWindowResize(kSceneWidth, kSceneHeight);
            harness.runFrames(2);
            prepare(harness);
        }
    }
    return harness;
}

// Whether the game runs with a device of the benchmarks' size.
inline bool sceneGameRuns(CAppHarness& harness)
{
    const TRenderContext& context = harness.app().getRenderContext();
    return harness.isRunning() && context.backBufferWidth == kSceneWidth && context.backBufferHeight == kSceneHeight;
}

// Times one frame per iteration and reports the draw calls each made;
// answers the frames run.
inline int timeSceneFrames(benchmark::State& state, CAppHarness& harness)
{
    platform::Direct3DDevice9* device = harness.app().getDevice();
    const UINT64 drawsBefore = device->drawCallCount();
    int frames = 0;
    for (auto _ : state)
        frames += harness.runFrames(1);
    state.counters["draw_calls_per_frame"] = frames ? double(device->drawCallCount() - drawsBefore) / frames : 0.0;
    return frames;
}
