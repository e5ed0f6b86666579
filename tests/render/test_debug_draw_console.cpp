#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Screenshot.h"
#include "engine/render/TGAImage.h"
#include "engine/render/Texture.h"
#include "engine/support/Console.h"
#include "harness/AppHarness.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DFont.h"

namespace {

// The game running headless: its render step prints the console prompt and
// the statistics line at the top left while the console is open.
class ConsoleOverlayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.start()); }

    void openConsole()
    {
        harness.pushKey(SDL_SCANCODE_GRAVE, true); // virtual key 220
        harness.pushKey(SDL_SCANCODE_GRAVE, false);
        harness.runFrames(2);
        ASSERT_TRUE(CEngine::instance()->getConsole()->isOpen());
    }

    // Pixels of rows [top, bottom) of the last frame that are not black.
    int litPixels(int top, int bottom)
    {
        std::vector<uint32_t> pixels;
        unsigned width = 0, height = 0;
        EXPECT_TRUE(harness.readFrame(pixels, width, height));
        int count = 0;
        for (int y = top; y < bottom && y < int(height); ++y)
            for (unsigned x = 0; x < width; ++x)
                if ((pixels[size_t(y) * width + x] & 0x00FFFFFFu) != 0)
                    ++count;
        return count;
    }

    int lineHeight() const { return getDebugFont() ? getDebugFont()->lineHeight() : 0; }

    CAppHarness harness;
};

TEST_F(ConsoleOverlayTest, TheOverlayAppearsOnlyWhileTheConsoleIsOpen)
{
    harness.runFrames(2);
    ASSERT_GT(lineHeight(), 0);
    EXPECT_EQ(litPixels(0, 3 * lineHeight()), 0);
    openConsole();
    EXPECT_GT(litPixels(0, lineHeight()), 0) << "no prompt line";
    EXPECT_GT(litPixels(lineHeight(), 2 * lineHeight()), 0) << "no statistics line";
}

TEST_F(ConsoleOverlayTest, ThePromptAndTheStatisticsLineReadAsExpected)
{
    openConsole();
    std::vector<uint32_t> shown;
    unsigned width = 0, height = 0;
    ASSERT_TRUE(harness.readFrame(shown, width, height));

    // The same two lines drawn by hand, in opaque white from x = 3.
    platform::Direct3DDevice9* device = harness.app().getDevice();
    const TRenderContext& context = harness.app().getRenderContext();
    const std::string statistics = "V:" + std::to_string(context.vertexBufferBytes) + " I:" + std::to_string(context.indexBufferBytes) +
                                   " T:" + std::to_string(CTexture::memoryUsed);
    clearTargetAndDepth(0xFF000000u);
    const int first = drawText(3, 0, 0xFFFFFFFFu, "%s", CEngine::instance()->getConsole()->getPromptText().c_str());
    drawText(3, first, 0xFFFFFFFFu, "%s", statistics.c_str());
    std::vector<uint32_t> expected;
    ASSERT_TRUE(device->readBackBuffer(expected, width, height));
    // Nothing clears the boot state's frames, so the overlay is drawn over
    // itself and its edges build up: compare which pixels the text covers.
    const size_t band = size_t(2 * lineHeight()) * width;
    size_t differences = 0;
    for (size_t i = 0; i < band; ++i)
        if (((expected[i] & 0x00FFFFFFu) != 0) != ((shown[i] & 0x00FFFFFFu) != 0))
            ++differences;
    EXPECT_EQ(differences, 0u);
}

TEST_F(ConsoleOverlayTest, AScreenshotShowsTheStatisticsLine)
{
    openConsole();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("velmora_console_" + std::to_string(::getpid()) + ".tga")).string();
    captureSnapShot(path.c_str());
    CTGAImage image;
    ASSERT_TRUE(image.load(path));
    std::filesystem::remove(path);
    EXPECT_EQ(image.bitsPerPixel, 32);
    int lit = 0;
    for (int y = lineHeight(); y < 2 * lineHeight(); ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* pixel = image.getPixels() + (size_t(y) * size_t(image.width) + size_t(x)) * 4;
            if (pixel[0] != 0 && pixel[0] == pixel[1] && pixel[1] == pixel[2])
                ++lit;
        }
    EXPECT_GT(lit, 20) << "no grey text pixels in the statistics line";
}

} // namespace
