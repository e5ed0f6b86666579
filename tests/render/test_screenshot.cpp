/*
 * Checks captures by reading them back: a test draws known colours, captures the current render
 * target to a TGA file, loads it with CTGAImage and compares size, header and pixels. The target's
 * format decides the bits per pixel, and a format that yields 0 leaves no file. Refused captures
 * are recognised by the missing file, and those asked for by scripts by a warning too. Files go to
 * a temporary folder that lives for one test, while the script capture lands in the working
 * directory.
 */
#include "engine/render/Screenshot.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/render/TGAImage.h"
#include "platform/Direct3DSurface9.h"
#include "render/test_debug_draw_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr D3DCOLOR kScreenshotRed = 0xFFFF0000u;
constexpr D3DCOLOR kScreenshotGreen = 0xFF00FF00u;
constexpr D3DCOLOR kScreenshotBlue = 0xFF0000FFu;

// Captures into a folder of the test's own.
class ScreenshotTest : public RenderDeviceTest {
protected:
    // googletest runs the constructor before SetUp, so the format is in place when the base set-up
    // runs.
    explicit ScreenshotTest(D3DFORMAT format = D3DFMT_X8R8G8B8) { backBufferFormat = format; }

    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        // The process id keeps test processes that run side by side out of one another's folder.
        folder = fs::temp_directory_path() / ("velmora_shots_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        fs::remove_all(folder);
        RenderDeviceTest::TearDown();
    }

    std::string shotPath(const char* name) const { return (folder / name).string(); }

    // Opaque colours straight into the current target.
    void fillRect(float left, float top, float right, float bottom, D3DCOLOR colour)
    {
        TScreenVertex quad[4];
        // Strip order: the two triangles share the edge from top right to bottom left.
        const float corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
        for (int i = 0; i < 4; ++i) {
            quad[i].x = corners[i][0];
            quad[i].y = corners[i][1];
            quad[i].colour = colour;
        }
        disableZBuffer();
        disableCulling();
        drawScreenTriangleStrip(quad, nullptr, 2);
    }

    fs::path folder;
};

class ScreenshotOfAlphaTargetTest : public ScreenshotTest {
protected:
    ScreenshotOfAlphaTargetTest() : ScreenshotTest(D3DFMT_A8R8G8B8) {}
};

uint16_t readU16(const uint8_t* bytes)
{
    // TGA stores numbers low byte first: the bytes 0x40, 0x01 read as 0x0140, which is 320.
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

TEST(ScreenshotFormats, BitsPerPixelByTargetFormat)
{
    const struct {
        D3DFORMAT format;
        int bits;
    } cases[] = {{D3DFMT_X8R8G8B8, 32}, {D3DFMT_R8G8B8, 24}, {D3DFMT_R5G6B5, 16}, {D3DFMT_A8R8G8B8, 0},
                 {D3DFMT_X1R5G5B5, 0},  {D3DFMT_A8B8G8R8, 0}, {D3DFMT_DXT1, 0},    {D3DFMT_UNKNOWN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(getSnapShotBitsPerPixel(c.format), c.bits) << c.format;
}

TEST_F(ScreenshotTest, TheBackBufferIsWrittenAsAnUpright32BitFile)
{
    // The three channel values differ, so swapped channels show up in the comparison. The
    // rectangles of unequal size in opposite corners do the same for a flipped picture.
    clearTargetAndDepth(0xFF102030u);
    fillRect(0, 0, 10, 5, kScreenshotRed);
    fillRect(screenWidth - 6, screenHeight - 4, screenWidth, screenHeight, kScreenshotGreen);
    const std::string path = shotPath("shot.tga");
    captureSnapShot(path.c_str());

    ASSERT_EQ(fs::file_size(path), 18u + screenWidth * screenHeight * 4u);
    CTGAImage image;
    ASSERT_TRUE(image.load(path));
    EXPECT_EQ(image.width, int(screenWidth));
    EXPECT_EQ(image.height, int(screenHeight));
    EXPECT_EQ(image.bitsPerPixel, 32);
    const uint8_t* header = image.getFileImage();
    EXPECT_EQ(header[2], 2) << "uncompressed true colour";
    EXPECT_EQ(readU16(header + 12), screenWidth);
    EXPECT_EQ(readU16(header + 14), screenHeight);
    EXPECT_EQ(header[17], 0) << "bottom row first, no alpha bits";

    // B, G, R of every pixel as the device shows them, top row first.
    const std::vector<uint32_t> shown = frame();
    const uint8_t* pixels = image.getPixels();
    for (size_t i = 0; i < shown.size(); ++i) {
        // Puts the bytes B, G, R together as 0x00RRGGBB: 0x30, 0x20, 0x10 give 0x102030, the
        // layout of the device's pixels. The mask below drops their top byte, which holds no
        // colour.
        const uint32_t bgr = uint32_t(pixels[i * 4]) | uint32_t(pixels[i * 4 + 1]) << 8 | uint32_t(pixels[i * 4 + 2]) << 16;
        ASSERT_EQ(bgr, shown[i] & 0x00FFFFFFu) << "pixel " << i;
    }
    EXPECT_EQ(pixels[0 * 4 + 2], 0xFF) << "the red corner is not at the top left";
}

TEST_F(ScreenshotTest, ASecondCaptureReplacesTheFile)
{
    const std::string path = shotPath("again.tga");
    clearTargetAndDepth(kScreenshotRed);
    captureSnapShot(path.c_str());
    clearTargetAndDepth(kScreenshotBlue);
    captureSnapShot(path.c_str());
    CTGAImage image;
    ASSERT_TRUE(image.load(path));
    EXPECT_EQ(fs::file_size(path), 18u + screenWidth * screenHeight * 4u);
    EXPECT_EQ(image.getPixels()[0], 0xFF);
    EXPECT_EQ(image.getPixels()[2], 0x00);
}

TEST_F(ScreenshotTest, A16BitTargetIsWrittenInTheTgaLayout)
{
    // This target's format differs from the back buffer's, so a 16 bit file proves that the
    // capture reads whichever target is bound.
    platform::Direct3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(screenWidth, screenHeight, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, false, &target), S_OK);
    ASSERT_EQ(device->SetRenderTarget(0, target), S_OK);
    clearTargetAndDepth(kScreenshotRed);
    fillRect(0, 0, 8, 8, kScreenshotGreen);
    fillRect(8, 0, 16, 8, kScreenshotBlue);
    const std::string path = shotPath("sixteen.tga");
    captureSnapShot(path.c_str());
    platform::Direct3DSurface9* backBuffer = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    device->SetRenderTarget(0, backBuffer);
    backBuffer->Release();
    target->Release();

    CTGAImage image;
    ASSERT_TRUE(image.load(path));
    EXPECT_EQ(image.bitsPerPixel, 16);
    EXPECT_EQ(fs::file_size(path), 18u + screenWidth * screenHeight * 2u);
    // Rows follow one another without padding. Full green, 63 in R5G6B5, loses its lowest bit and
    // becomes 31: 31 << 5 is 0x03E0, and the set top bit makes it 0x83E0. Red moves to bits 10 to
    // 14, so 0x7C00 becomes 0xFC00.
    auto pixel = [&image, this](int x, int y) { return readU16(image.getPixels() + (size_t(y) * screenWidth + size_t(x)) * 2); };
    // X1R5G5B5 with the unused bit set.
    EXPECT_EQ(pixel(2, 2), 0x83E0) << "green";
    EXPECT_EQ(pixel(10, 2), 0x801F) << "blue";
    EXPECT_EQ(pixel(30, 30), 0xFC00) << "red";
}

TEST_F(ScreenshotOfAlphaTargetTest, ATargetWithAlphaWritesNoFile)
{
    const std::string path = shotPath("alpha.tga");
    captureSnapShot(path.c_str());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ScreenshotTest, NothingIsWrittenWithoutADeviceOrAFolder)
{
    const std::string missingFolder = shotPath("no/such/folder/shot.tga");
    captureSnapShot(missingFolder.c_str());
    EXPECT_FALSE(fs::exists(missingFolder));
    captureSnapShot(nullptr);
    // Comes after the missing folder and null cases, which need a working device to be tested for
    // their own sake.
    releaseRenderHelpers();
    const std::string path = shotPath("nodevice.tga");
    captureSnapShot(path.c_str());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(ScreenshotTest, ScriptsCaptureOnlyInsideTheGameFolder)
{
    const std::string inside = "velmora_script_shot_" + std::to_string(::getpid()) + ".tga";
    capture_snap_shot(inside);
    EXPECT_TRUE(fs::exists(inside));
    fs::remove(inside);

    // The temporary folder exists, so the absolute path could be written if it were not refused.
    // On a POSIX system c:shot.tga is an ordinary relative name, so the drive prefix has to be
    // refused by the function itself.
    const std::string outside[] = {shotPath("absolute.tga"), "../escaped_" + std::to_string(::getpid()) + ".tga", "c:shot.tga"};
    for (const std::string& path : outside) {
        CWarningLog warnings;
        capture_snap_shot(path);
        EXPECT_TRUE(warnings.contains("capture_snap_shot:")) << path;
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    // No name: nothing to write.
    capture_snap_shot("");
}

} // namespace
