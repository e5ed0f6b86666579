// YV12 to 32-bit pixels of one 1280 x 720 picture: our conversion against
// libswscale's conversion of the same planes to the same pixel layout
// (blue, green, red, unused byte), in the same run. And the Theora player's
// decoding of a 1280 x 720 clip at 25 frames per second, in pictures per
// second (without a device: decoding alone, the conversion is measured above).
// Then the title screen's clip as committed (data/video/flight.ogm, run from
// the game's folder): decoded and converted into its texture on the offscreen
// device, as the title screen plays it, in pictures per second and in times
// its own frame rate.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "OffscreenDevice.h"
#include "engine/app/RenderContext.h"
#include "engine/render/TextureManager.h"
#include "media/TheoraBytes.h"
#include "media/TheoraVideoPlayer.h"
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

void BM_TheoraDecode(benchmark::State& state)
{
    theora_bytes::TClip clip;
    clip.width = clip.visibleWidth = kWidth;
    clip.height = clip.visibleHeight = kHeight;
    for (int frame = 0; frame < 25; ++frame)
        clip.lumas.push_back(uint8_t(30 + frame * 7));
    const std::vector<uint8_t> bytes = theora_bytes::encode(clip);
    // The player opens only files inside the game folder: the working folder.
    const std::string file = "bench_video_" + std::to_string(::getpid()) + ".ogm";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    CTextureManager textures;
    int64_t pictures = 0;
    for (auto _ : state) {
        CTheoraVideoPlayer player(textures, false);
        player.open(file);
        player.play();
        // Every picture is decoded before the player stops at the end.
        while (player.getState() == CVideoPlayer::STATE_PLAYING)
            player.update(1.0f / 25.0f);
        pictures += int64_t(clip.lumas.size());
    }
    std::filesystem::remove(file);
    state.counters["pictures_per_second"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheoraDecode)->Unit(benchmark::kMillisecond);

void BM_TheoraTitleClip(benchmark::State& state)
{
    static OffscreenDevice offscreen("Video Bench");
    TRenderContext context;
    context.device = offscreen.deviceFor(state);
    if (!context.device)
        return;
    CTextureManager textures;
    textures.setRenderContext(&context);
    int64_t pictures = 0;
    float frameDuration = 0.0f;
    for (auto _ : state) {
        CTheoraVideoPlayer player(textures, false);
        player.open("data/video/flight.ogm");
        if (!player.isReady() || player.getFrameDuration() <= 0.0f) {
            state.SkipWithError("data/video/flight.ogm does not open: run from the game's folder");
            return;
        }
        frameDuration = player.getFrameDuration();
        player.play();
        while (player.getState() == CVideoPlayer::STATE_PLAYING)
            player.update(frameDuration);
        pictures += player.getFramesDecoded();
        player.close();
    }
    state.counters["pictures_per_second"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
    state.counters["clip_frame_rate"] = 1.0 / frameDuration;
    // Seconds of the clip played per second: above 1, the player keeps up.
    state.counters["times_real_time"] = benchmark::Counter(double(pictures) * frameDuration, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TheoraTitleClip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
