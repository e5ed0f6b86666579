// YV12 to 32-bit pixels of one 1280 x 720 picture: our conversion against
// libswscale's conversion of the same planes to the same pixel layout
// (blue, green, red, unused byte), in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "media/YV12Conversion.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct TFrame {
    std::vector<uint8_t> y, u, v, out;
    TFrame() : y(size_t(kWidth) * kHeight), u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size()), out(size_t(kWidth) * kHeight * 4)
    {
        // A picture with detail everywhere, so no branch predicts a flat one.
        for (size_t index = 0; index < y.size(); ++index)
            y[index] = uint8_t(index * 13 + index / kWidth * 7);
        for (size_t index = 0; index < u.size(); ++index) {
            u[index] = uint8_t(index * 5 + 40);
            v[index] = uint8_t(index * 3 + index / (kWidth / 2));
        }
    }
};

void BM_YV12ToRGB32(benchmark::State& state)
{
    TFrame frame;
    for (auto _ : state) {
        convertYV12ToRGB32(frame.y.data(), frame.u.data(), frame.v.data(), kWidth, kWidth / 2, frame.out.data(), kWidth * 4,
                           kWidth, kHeight);
        benchmark::DoNotOptimize(frame.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_YV12ToRGB32);

void BM_SwscaleYV12ToRGB32(benchmark::State& state)
{
    TFrame frame;
    SwsContext* context = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUV420P, kWidth, kHeight, AV_PIX_FMT_BGR0, SWS_POINT,
                                         nullptr, nullptr, nullptr);
    if (!context) {
        state.SkipWithError("libswscale offers no YUV420P to BGR0 conversion");
        return;
    }
    const uint8_t* const planes[3] = {frame.y.data(), frame.u.data(), frame.v.data()};
    const int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
    uint8_t* const destination[1] = {frame.out.data()};
    const int pitch[1] = {kWidth * 4};
    for (auto _ : state) {
        sws_scale(context, planes, strides, 0, kHeight, destination, pitch);
        benchmark::DoNotOptimize(frame.out.data());
        benchmark::ClobberMemory();
    }
    sws_freeContext(context);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SwscaleYV12ToRGB32);

} // namespace
