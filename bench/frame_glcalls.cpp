// OpenGL calls per draw through the device layer when nothing changed
// between the draws, counted by wrapping the GL entry points: a vertex-buffer
// draw alone (arg 0) or after setting the same format, stream, texture,
// render state and world transform again (arg 1, as mesh drawing does); and
// a debug line, gathered with its neighbours.
#include <cstring>

#include <benchmark/benchmark.h>

#include "engine/app/GameApplication.h"
#include "engine/render/DebugDraw.h"
#include "harness/AppHarness.h"
#include "platform/Direct3DBuffer9.h"
#include "platform/Direct3DDevice9.h"

#include "GLCallCounter.h"
#include "frame_scene.h"

namespace {

// Measures how many OpenGL calls a draw or a debug line costs, not how long they take. Both
// benchmarks get the device from benchDevice(), do their setup, and then keep a CGLCallCounter
// alive in an inner block around the timed loop alone. The count is read before that block ends
// and divided by the draws or lines made inside it.
struct TVertex {
    float x, y, z;
    D3DCOLOR colour;
};
// The flags must match TVertex: three floats, then the colour at byte 12, 16 bytes in all.
constexpr DWORD kFVF = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// A null result means the benchmark is already marked as skipped, so callers just return.
platform::Direct3DDevice9* benchDevice(benchmark::State& state)
{
    if (!benchGameReady()) {
        state.SkipWithError("no 1024x768 offscreen device");
        return nullptr;
    }
    return runningGame().app().getDevice();
}

void gl_calls_per_draw(benchmark::State& state)
{
    platform::Direct3DDevice9* device = benchDevice(state);
    platform::Direct3DVertexBuffer9* buffer = nullptr;
    if (!device || FAILED(device->CreateVertexBuffer(3 * sizeof(TVertex), 0, kFVF, D3DPOOL_MANAGED, &buffer))) {
        if (device)
            state.SkipWithError("no vertex buffer");
        return;
    }
    void* data = nullptr;
    const TVertex triangle[3] = {{0, 0, 0, 0xFFFF0000u}, {1, 0, 0, 0xFF00FF00u}, {0, 1, 0, 0xFF0000FFu}};
    buffer->Lock(0, 0, &data, 0);
    std::memcpy(data, triangle, sizeof triangle);
    buffer->Unlock();
    D3DMATRIX world{};
    for (int i = 0; i < 4; ++i)
        world.m[i][i] = 1.0f;
    const bool setAgain = state.range(0) != 0;
    auto setStates = [&] {
        device->SetFVF(kFVF);
        device->SetStreamSource(0, buffer, 0, sizeof(TVertex));
        device->SetTexture(0, nullptr);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetTransform(D3DTS_WORLD, world);
    };
    setStates();
    // One draw before counting, so that the calls which first bring these states to OpenGL are
    // left out and the loop starts with nothing changed.
    device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    const UINT64 drawsBefore = device->drawCallCount();
    uint64_t calls = 0;
    {
        CGLCallCounter counter;
        for (auto _ : state) {
            if (setAgain)
                setStates();
            device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        }
        calls = counter.calls();
    }
    const double draws = double(device->drawCallCount() - drawsBefore);
    state.counters["gl_calls_per_draw"] = draws > 0 ? double(calls) / draws : 0.0;
    // The stream is unbound first, so the device no longer draws from the buffer when this
    // reference is given up.
    device->SetStreamSource(0, nullptr, 0, 0);
    buffer->Release();
}
BENCHMARK(gl_calls_per_draw)->ArgName("same_states_set_again")->Arg(0)->Arg(1);

void gl_calls_per_debug_line(benchmark::State& state)
{
    platform::Direct3DDevice9* device = benchDevice(state);
    if (!device)
        return;
    const TBenchScene& scene = benchScene();
    uint64_t calls = 0, lines = 0;
    {
        CGLCallCounter counter;
        for (auto _ : state) {
            for (const TBenchLine& line : scene.lines)
                drawColouredLine(line.a, line.b, line.colour);
            // Lines are gathered, so without this flush their draw could fall outside the count.
            // With 10,000 lines a pass, 20 calls would come to 0.002 per line.
            device->flushGatheredDraws();
            lines += scene.lines.size();
        }
        calls = counter.calls();
    }
    state.counters["gl_calls_per_line"] = lines ? double(calls) / double(lines) : 0.0;
}
BENCHMARK(gl_calls_per_debug_line)->Unit(benchmark::kMillisecond);

} // namespace
