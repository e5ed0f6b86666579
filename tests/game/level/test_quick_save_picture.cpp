// The quick save's picture in the real program: the thumbnail TGA file shows
// the frame the player saw the right way up in other programs, whether their
// reader follows the file's origin (stb_image) or keeps the stored row order.

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Game.h"
#include "game/GameFixture.h"
#include "harness/AppHarness.h"
#include "harness/Screenshot.h"
#include "support/test_file_support.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#include <stb/stb_image.h>

namespace {

// The brightness of each row of a picture, the rows folded into `bands`
// bands from the top.
std::vector<double> bandBrightness(int width, int height, int bands, const std::function<uint32_t(int, int)>& rgbAt)
{
    std::vector<double> sums(size_t(bands), 0.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t rgb = rgbAt(x, y);
            // Integer division maps a row to its band: with 150 rows and 8 bands, row 18 gives 144
            // / 150 = 0, row 19 gives 152 / 150 = 1 and row 149 gives 7, so the index stays below
            // the band count.
            sums[size_t(y * bands / height)] += double((rgb >> 16 & 0xFF) + (rgb >> 8 & 0xFF) + (rgb & 0xFF));
        }
    // Dividing by the average number of pixels in a band makes pictures of different sizes
    // comparable: the frame is large, the thumbnail small.
    for (double& sum : sums)
        sum /= double(width) * double(height) / double(bands);
    return sums;
}

// Adds up the differences band by band. Both lists need the same length, since the index runs over
// the first.
double distance(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum;
}

TEST(QuickSavePicture, TheThumbnailReadByAnotherProgramIsTheFrameTheRightWayUp)
{
    DataScratchFolder saves{"test_quick_saves_" + std::to_string(::getpid())};
    CAppHarness harness;
    ASSERT_TRUE(harness.start(true));
    CGame& game = *CGame::instance();
    game.setSavedGamesFolder(saves.path);
    // Waits for the level to start, for at most 600 frames, and stops early if no state is left.
    for (int frame = 0; frame < 600 && game.getStateStack().top() &&
                        std::string(game.getStateStack().top()->getName()) != "playing";
         ++frame)
        harness.runFrames(1);
    harness.runFrames(30);
    // Taken just before the key press, so the thumbnail shows a slightly later frame. That is why
    // brightness bands are compared and not pixels.
    const TFrame seen = captureScreenshot(harness, "quick_save_frame");
    harness.pushKey(SDL_SCANCODE_F5, true);
    harness.runFrames(1);
    harness.pushKey(SDL_SCANCODE_F5, false);
    harness.runFrames(1);

    const std::string picture = saves.path + "Game.9998.tga";
    // Asking for four channels makes the decoded pixels RGBA whatever the file holds.
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> decoded(stbi_load(picture.c_str(), &width, &height, &channels, 4),
                                                       stbi_image_free);
    ASSERT_TRUE(decoded) << picture << ": " << stbi_failure_reason();
    const std::string file = readFileText(picture);
    // An uncompressed TGA has an 18-byte header, then four bytes a pixel here. The exact size
    // keeps the raw reads below within the text.
    ASSERT_EQ(file.size(), 18 + size_t(width) * size_t(height) * 4);
    const auto* stored = reinterpret_cast<const uint8_t*>(file.data()) + 18;

    // The check below that the bands differ from their own reversal matters: with a symmetrical
    // frame, upright and turned would score alike and the test would prove nothing.
    constexpr int kBands = 8;
    const std::vector<double> frameBands = bandBrightness(int(seen.width), int(seen.height), kBands, [&](int x, int y) {
        return seen.pixels[size_t(y) * seen.width + size_t(x)];
    });
    // The frame is not the same from top to bottom: sky above, ground below.
    ASSERT_GT(distance(frameBands, std::vector<double>(frameBands.rbegin(), frameBands.rend())), 40.0);
    const struct {
        const char* reader;
        std::function<uint32_t(int, int)> rgbAt;
    } readers[] = {
        {"stb_image, which follows the descriptor",
         [&](int x, int y) {
             // The decoder has already put the top row first, so y counts from the top here.
             const stbi_uc* rgba = decoded.get() + (size_t(y) * size_t(width) + size_t(x)) * 4;
             return uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]);
         }},
        {"the rows as stored, as readers that ignore the descriptor take them",
         [&](int x, int y) {
             // TGA stores blue first, so the red byte is at index 2.
             const uint8_t* bgra = stored + (size_t(y) * size_t(width) + size_t(x)) * 4;
             return uint32_t(bgra[2]) << 16 | uint32_t(bgra[1]) << 8 | uint32_t(bgra[0]);
         }},
    };
    // Both ways of reading can pass together when the file stores its top row first and its
    // descriptor says so.
    for (const auto& test : readers) {
        SCOPED_TRACE(test.reader);
        const std::vector<double> upright = bandBrightness(width, height, kBands, test.rgbAt);
        const std::vector<double> turned(upright.rbegin(), upright.rend());
        EXPECT_LT(distance(upright, frameBands), distance(turned, frameBands))
            << "the thumbnail's top row is the frame's top row";
    }
    harness.close();
}

} // namespace
