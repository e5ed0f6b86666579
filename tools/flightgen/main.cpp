// make_flight_video <output folder> [--stills=<folder>]: renders the title
// flight over the demo valley with the game itself, headless (the offscreen
// driver, the test harness's clock), and writes it as flight.ogm (Ogg
// Theora, for the Theora player) and flight.mp4 (H.264, for the player of
// every other format) into the output folder, the game's data/video/. Run it
// from the game's folder (build/bin, with data/ beside it):
//
//   cd build/bin && ./make_flight_video ../../data/video
//
// The level plays its opening first; then a camera of the generator's own
// flies the valley, one picture per step of the game's clock. A run
// reproduces flight.ogm byte for byte (with the same llvmpipe and libtheora);
// flight.mp4 may differ a little, since a few of the game's pictures differ
// by a few pixels from run to run and H.264 keeps such differences where
// Theora's coarser quantisation drops them. With --stills every second's
// picture is also kept as a TGA file there, to look at.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Flight.h"
#include "Mp4Writer.h"
#include "TheoraWriter.h"
#include "YuvPicture.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraControllerFixed.h"
#include "engine/render/TGAImage.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "harness/AppHarness.h"

extern "C" {
#include <libavutil/log.h>
}

namespace fs = std::filesystem;

namespace {

// Sides are multiples of 16, so the Theora stream needs no border and both
// players show the same picture size.
constexpr int kWidth = 640;
constexpr int kHeight = 352;
constexpr int kFramesPerSecond = 25;
constexpr int kFrames = 10 * kFramesPerSecond;
// The level's opening (its fade from black, the falling boulder and the
// garrison's name over its men) plays before the flight starts.
constexpr int kOpeningFrames = 11 * kFramesPerSecond;
constexpr int kTheoraBitsPerSecond = 240000;
constexpr int kH264BitsPerSecond = 240000;

struct TOptions {
    fs::path output;
    fs::path stills;
};

bool parse(int argc, char** argv, TOptions& options)
{
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument.rfind("--stills=", 0) == 0)
            options.stills = argument.substr(9);
        else if (options.output.empty() && argument.rfind("--", 0) != 0)
            options.output = argument;
        else
            return false;
    }
    return !options.output.empty();
}

// The title shows the valley alone: no lines in the message log (the level's
// goals and news) and no scene of the lines meeting, with its black bands.
void quietenLevel()
{
    setUserInfoHandler(nullptr, nullptr);
    setNetworkLogHandler(nullptr, nullptr);
    CGame::instance()->getScripter()->runString("if game and game.demo then game.demo.scene_shown = true end",
                                                "make_flight_video");
}

bool startLevel(CAppHarness& harness)
{
    harness.setFrameStep(1.0 / kFramesPerSecond);
    if (!harness.start(true))
        return false;
    harness.pushWindowResize(kWidth, kHeight);
    for (int frame = 0; frame < kOpeningFrames && harness.isRunning(); ++frame) {
        harness.runFrames(1);
        quietenLevel();
    }
    const TRenderContext& context = harness.app().getRenderContext();
    return harness.isRunning() && context.camera && context.backBufferWidth == kWidth &&
           context.backBufferHeight == kHeight;
}

void keepStill(const fs::path& folder, int frame, const std::vector<uint32_t>& pixels)
{
    const fs::path path = folder / ("flight_" + std::to_string(frame) + ".tga");
    writeTGA(path.string(), kWidth, kHeight, pixels.data(), 32, kWidth * 4);
}

// Flies the flight and hands every picture to both writers; false when a
// picture could not be read back.
bool record(CAppHarness& harness, const TOptions& options, CTheoraWriter& theora, CMp4Writer& mp4)
{
    const CFlight flight = CFlight::titleFlight();
    CCamera& camera = *harness.app().getRenderContext().camera;
    const CFlight::TPose start = flight.poseAt(0.0f, CEngine::instance()->getTerrain());
    auto* fixed = new CCameraControllerFixed(start.eye, start.target);
    camera.pushController(fixed);
    std::vector<uint32_t> pixels;
    for (int frame = 0; frame < kFrames; ++frame) {
        const CFlight::TPose pose = flight.poseAt(float(frame) / float(kFrames - 1), CEngine::instance()->getTerrain());
        fixed->setPosition(pose.eye);
        fixed->setTarget(pose.target);
        quietenLevel();
        unsigned width = 0, height = 0;
        if (harness.runFrames(1) != 1 || !harness.readFrame(pixels, width, height) || int(width) != kWidth ||
            int(height) != kHeight)
            return false;
        const TYuvPicture picture = TYuvPicture::fromPixels(pixels, kWidth, kHeight);
        theora.write(picture, frame + 1 == kFrames);
        mp4.write(picture);
        if (!options.stills.empty() && frame % kFramesPerSecond == 0)
            keepStill(options.stills, frame, pixels);
    }
    camera.popController();
    mp4.finish();
    return true;
}

// Records the flight into both files; false (and says why) on a failure.
bool writeClips(CAppHarness& harness, const TOptions& options, const fs::path& theoraPath, const fs::path& mp4Path)
{
    CTheoraWriter theora(theoraPath.string(), kWidth, kHeight, kFramesPerSecond, kTheoraBitsPerSecond);
    CMp4Writer mp4(mp4Path.string(), kWidth, kHeight, kFramesPerSecond, kH264BitsPerSecond);
    if (!record(harness, options, theora, mp4)) {
        std::fprintf(stderr, "make_flight_video: a picture could not be read back\n");
        return false;
    }
    if (!theora.close() || !mp4.isGood()) {
        std::fprintf(stderr, "make_flight_video: writing failed: %s%s\n", theora.isGood() ? "" : "flight.ogm ",
                     mp4.getError().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    TOptions options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: make_flight_video <output folder> [--stills=<folder>]\n");
        return 2;
    }
    fs::create_directories(options.output);
    if (!options.stills.empty())
        fs::create_directories(options.stills);
    // The encoders' statistics are not wanted; their errors are.
    av_log_set_level(AV_LOG_ERROR);
    CAppHarness harness;
    if (!startLevel(harness)) {
        std::fprintf(stderr, "make_flight_video: the demo level does not run at %dx%d on this machine\n", kWidth, kHeight);
        return 1;
    }
    const fs::path theoraPath = options.output / "flight.ogm", mp4Path = options.output / "flight.mp4";
    if (!writeClips(harness, options, theoraPath, mp4Path))
        return 1;
    std::printf("make_flight_video: %d pictures, %s (%ju bytes), %s (%ju bytes)\n", kFrames, theoraPath.c_str(),
                std::uintmax_t(fs::file_size(theoraPath)), mp4Path.c_str(), std::uintmax_t(fs::file_size(mp4Path)));
    return 0;
}
