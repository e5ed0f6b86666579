/*
 * Runs CImageSurface against a real device and judges it by pixels read back on the CPU. The
 * fixture paints a known screen, the surface captures, scales, saves, loads or textures it, and
 * heldPicture turns what it holds into A8R8G8B8 values that can be compared whatever the source
 * format. Files go through a temporary folder that is made and removed around each test, and
 * warnings are collected so that both silence and exact texts can be checked. The last test needs
 * no device: it checks halvePixels, the step from one mip level to the next, against a plain
 * calculation.
 */
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/ImageSurface.h"
#include "engine/render/PixelConversion.h"
#include "engine/render/TGAImage.h"
#include "platform/Direct3DSurface9.h"
#include "platform/Direct3DTexture9.h"
#include "render/test_debug_draw_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr D3DCOLOR kImageSurfaceRed = 0xFFFF0000u;
constexpr D3DCOLOR kImageSurfaceGreen = 0xFF00FF00u;
constexpr D3DCOLOR kImageSurfaceBlue = 0xFF0000FFu;
// The only test colour whose alpha is not 0xFF, so its quadrant shows whether alpha was kept
// (0x40808080) or forced opaque (0xFF808080).
constexpr D3DCOLOR kTranslucentGrey = 0x40808080u;
constexpr D3DCOLOR kYellow = 0xFFFFFF00u;

// A picture as A8R8G8B8 values, top row first.
struct TPicture {
    // The defaults describe an empty picture, which is also what heldPicture returns when nothing
    // can be read.
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    // Rows follow each other without padding, so the index is y * width + x. An index past the end
    // throws, but an x beyond the width in an upper row silently reads the next row. Fractions
    // given to atFraction must stay below 1: in 400 x 300, (0.25, 0.75) reads (100, 225), while
    // 1.0 would ask for column 400.
    uint32_t at(int x, int y) const { return pixels.at(size_t(y) * size_t(width) + size_t(x)); }
    // The pixel at a fraction of the width and height.
    uint32_t atFraction(float fx, float fy) const { return at(int(fx * float(width)), int(fy * float(height))); }
};

// Packs the bytes blue, green, red, alpha into one value, so 00 00 FF FF becomes 0xFFFF0000. The
// input must hold width * height * 4 bytes with no padding between rows; locked surface memory has
// to go through decodePixels first.
TPicture fromBgra(int width, int height, const uint8_t* bgra)
{
    TPicture picture{width, height, std::vector<uint32_t>(size_t(width) * size_t(height))};
    // The source pointer moves on by one pixel together with the index.
    for (size_t index = 0; index < picture.pixels.size(); ++index, bgra += 4)
        picture.pixels[index] = uint32_t(bgra[0]) | uint32_t(bgra[1]) << 8 | uint32_t(bgra[2]) << 16 | uint32_t(bgra[3]) << 24;
    return picture;
}

// The held picture, whatever its format.
TPicture heldPicture(const CImageSurface& surface)
{
    platform::Direct3DSurface9* held = surface.getSurface();
    D3DLOCKED_RECT locked;
    TPixels pixels;
    // Without a surface or a lock the result is 0 x 0 with no pixels, so a comparison with a real
    // picture fails instead of reading bad memory.
    if (!held || FAILED(held->LockRect(locked, nullptr, D3DLOCK_READONLY)))
        return {};
    // Locked rows may be longer than the visible pixels, hence the pitch. Decoding has to finish
    // before UnlockRect, because pBits is valid only while the lock is held.
    decodePixels(held->formatInfo().format, static_cast<const uint8_t*>(locked.pBits), UINT(locked.Pitch), int(held->width()),
                 int(held->height()), pixels);
    held->UnlockRect();
    return fromBgra(pixels.width, pixels.height, pixels.bgra.data());
}

::testing::AssertionResult near(uint32_t actual, uint32_t expected, int tolerance)
{
    // Compares byte by byte from blue up to alpha, so an error in one channel cannot hide behind
    // another. With a tolerance of 8, 0xFFF80000 passes for 0xFFFF0000, being 7 off in red; with 0
    // the values must be equal.
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
    return ::testing::AssertionSuccess();
}

// A 400 x 300 screen whose quadrants are red, green, blue and translucent
// grey inside a yellow frame eight pixels wide; the picture under test is one
// of the test's own.
class ImageSurfaceTest : public RenderDeviceTest {
protected:
    static constexpr int kFrame = 8;

    ImageSurfaceTest()
    {
        // Set in the constructor so that the values are in place before RenderDeviceTest::SetUp
        // runs. The format has an alpha channel, without which the translucent quadrant could not
        // be told from an opaque one.
        screenWidth = 400;
        screenHeight = 300;
        backBufferFormat = D3DFMT_A8R8G8B8;
    }
    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        // The process id keeps test processes that run at the same time from writing to or
        // deleting each other's files.
        folder = fs::temp_directory_path() / ("velmora_pictures_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        // The picture's surface and texture belong to the device, so they go before the base class
        // tears down. Left to the member's destructor, they would be released only after TearDown.
        picture.release();
        fs::remove_all(folder);
        RenderDeviceTest::TearDown();
    }

    void fill(int left, int top, int right, int bottom, D3DCOLOR colour)
    {
        // Right and bottom are exclusive. Clear writes to whichever target is bound and does not
        // blend, so a translucent colour is stored with its own alpha.
        const D3DRECT rect{left, top, right, bottom};
        device->Clear(1, &rect, D3DCLEAR_TARGET, colour, 1.0f, 0);
    }
    void paintScreen()
    {
        const int width = int(screenWidth), height = int(screenHeight);
        // Yellow covers everything first and the quadrants then overwrite the inside, leaving the
        // frame; the order matters. At 400 x 300 the red quadrant spans columns 8 to 199 and rows
        // 8 to 149.
        fill(0, 0, width, height, kYellow);
        fill(kFrame, kFrame, width / 2, height / 2, kImageSurfaceRed);
        fill(width / 2, kFrame, width - kFrame, height / 2, kImageSurfaceGreen);
        fill(kFrame, height / 2, width / 2, height - kFrame, kImageSurfaceBlue);
        fill(width / 2, height / 2, width - kFrame, height - kFrame, kTranslucentGrey);
    }
    // The quadrants' middles hold their colours exactly, whatever the size.
    void expectQuadrants(const TPicture& shown, int tolerance, bool opaque = false)
    {
        // With opaque set, the grey is expected as 0xFF808080; the other three colours already
        // have full alpha.
        const uint32_t grey = opaque ? kTranslucentGrey | 0xFF000000u : kTranslucentGrey;
        EXPECT_TRUE(near(shown.atFraction(0.25f, 0.25f), kImageSurfaceRed, tolerance));
        EXPECT_TRUE(near(shown.atFraction(0.75f, 0.25f), kImageSurfaceGreen, tolerance));
        EXPECT_TRUE(near(shown.atFraction(0.25f, 0.75f), kImageSurfaceBlue, tolerance));
        EXPECT_TRUE(near(shown.atFraction(0.75f, 0.75f), grey, tolerance));
    }
    std::string pathOf(const char* name) const { return (folder / name).string(); }

    CImageSurface picture;
    CWarningLog warnings;
    fs::path folder;
};

TEST_F(ImageSurfaceTest, CapturesTheRenderTargetInItsOwnFormat)
{
    paintScreen();
    ASSERT_TRUE(picture.captureRenderTarget(context));
    EXPECT_TRUE(picture.hasPicture());
    EXPECT_EQ(picture.getWidth(), 400);
    EXPECT_EQ(picture.getHeight(), 300);
    EXPECT_EQ(picture.getSurface()->formatInfo().format, D3DFMT_A8R8G8B8);
    // All 120000 pixels must match exactly in all four channels.
    EXPECT_EQ(heldPicture(picture).pixels, frame());
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(ImageSurfaceTest, CapturesTheBackBufferWhateverTargetIsBound)
{
    paintScreen();
    platform::Direct3DSurface9* target = nullptr;
    platform::Direct3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(screenWidth, screenHeight, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, false, &target), S_OK);
    // GetRenderTarget adds a reference, which the Release below gives back.
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), S_OK);
    device->SetRenderTarget(0, target);
    // The bound target is now plain red, so a capture of the wrong surface would show no
    // quadrants.
    fill(0, 0, int(screenWidth), int(screenHeight), kImageSurfaceRed);
    // The result is only kept here and asserted after the back buffer is bound again and both
    // references are released, because a failed ASSERT leaves the function at once.
    const bool captured = picture.captureBackBuffer(context);
    device->SetRenderTarget(0, backBuffer);
    backBuffer->Release();
    target->Release();
    ASSERT_TRUE(captured);
    EXPECT_EQ(picture.getWidth(), 400);
    EXPECT_EQ(heldPicture(picture).pixels, frame()) << "the back buffer, not the bound target";
}

TEST_F(ImageSurfaceTest, ResizingKeepsTheWholePictureScaled)
{
    // Shrinking, enlarging, squeezing the width alone, and a resize to the size already held.
    const struct {
        int width, height;
    } sizes[] = {{200, 150}, {800, 600}, {100, 300}, {400, 300}};
    for (const auto& size : sizes) {
        paintScreen();
        // Captured anew on each pass, so that each scaling starts from the 400 x 300 screen and
        // not from the previous result.
        ASSERT_TRUE(picture.captureRenderTarget(context));
        ASSERT_TRUE(picture.resize(context, size.width, size.height));
        EXPECT_EQ(picture.getWidth(), size.width);
        EXPECT_EQ(picture.getHeight(), size.height);
        EXPECT_EQ(picture.getSurface()->formatInfo().format, D3DFMT_A8R8G8B8);
        const TPicture shown = heldPicture(picture);
        ASSERT_EQ(shown.width, size.width);
        ASSERT_EQ(shown.height, size.height);
        // Tolerance 0 can hold because each sample lies deep inside one colour, where filtering
        // averages equal values. The edge samples below get 48: at 100 x 300 the frame is only 2
        // pixels wide at the sides, so red or blue may blend into it.
        expectQuadrants(shown, 0);
        // The frame at every edge survives the scaling: nothing is cut off.
        for (const auto& [x, y] : {std::pair{0, size.height / 4}, std::pair{size.width - 1, size.height / 4},
                                   std::pair{size.width / 4, 0}, std::pair{size.width / 4, size.height - 1}})
            EXPECT_TRUE(near(shown.at(x, y), kYellow, 48)) << size.width << " x " << size.height << " at " << x << ", " << y;
    }
}

TEST_F(ImageSurfaceTest, ASavedThumbnailIsAnOpaque32BitTgaFile)
{
    paintScreen();
    ASSERT_TRUE(picture.captureRenderTarget(context));
    ASSERT_TRUE(picture.resize(context, 200, 150));
    ASSERT_TRUE(picture.saveTga(pathOf("slot.tga")));

    CTGAImage saved;
    ASSERT_TRUE(saved.load(pathOf("slot.tga")));
    EXPECT_EQ(saved.width, 200);
    EXPECT_EQ(saved.height, 150);
    EXPECT_EQ(saved.bitsPerPixel, 32);
    // fromBgra steps four bytes per pixel, which fits the 32 bits per pixel checked above.
    const TPicture file = fromBgra(saved.width, saved.height, saved.getPixels());
    // The top byte is alpha. The grey quadrant was captured with 0x40, so this holds only if
    // saving raised it to 0xFF.
    EXPECT_TRUE(std::all_of(file.pixels.begin(), file.pixels.end(), [](uint32_t pixel) { return pixel >> 24 == 0xFF; }));
    expectQuadrants(file, 0, true);
    // The held picture is opaque too, so a texture made from it shows what was saved.
    expectQuadrants(heldPicture(picture), 0, true);
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(ImageSurfaceTest, ASixteenBitTargetIsSavedAt32Bits)
{
    platform::Direct3DSurface9* target = nullptr;
    platform::Direct3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(screenWidth, screenHeight, D3DFMT_R5G6B5, D3DMULTISAMPLE_NONE, 0, false, &target), S_OK);
    ASSERT_EQ(device->GetRenderTarget(0, &backBuffer), S_OK);
    device->SetRenderTarget(0, target);
    // Painted after the 16-bit target is bound, so the colours are reduced to 5-6-5 as they are
    // written.
    paintScreen();
    const bool captured = picture.captureRenderTarget(context);
    device->SetRenderTarget(0, backBuffer);
    backBuffer->Release();
    target->Release();
    ASSERT_TRUE(captured);
    EXPECT_EQ(picture.getSurface()->formatInfo().format, D3DFMT_R5G6B5);

    ASSERT_TRUE(picture.saveTga(pathOf("sixteen.tga")));
    CTGAImage saved;
    ASSERT_TRUE(saved.load(pathOf("sixteen.tga")));
    EXPECT_EQ(saved.bitsPerPixel, 32);
    EXPECT_EQ(saved.width, 400);
    // The tolerance covers the loss of the low bits: 0x80 held in five bits as 16 widens to 132
    // when its bits are repeated, 4 off. The format stores no alpha, so the grey is expected
    // opaque.
    expectQuadrants(fromBgra(saved.width, saved.height, saved.getPixels()), 8, true);
}

TEST_F(ImageSurfaceTest, APictureFileIsLoadedAtTheScreenSize)
{
    // Smaller than the screen, larger, equal, and one with other proportions. In the 3 x 500 file,
    // width / 2 is 1, so column 0 is the left half and columns 1 and 2 are blue.
    const struct {
        int width, height;
    } files[] = {{8, 6}, {800, 600}, {400, 300}, {3, 500}};
    for (const auto& size : files) {
        // Left half red, right half blue, with an opaque black top-left
        // eighth that the colour key makes transparent.
        std::vector<uint32_t> pixels(size_t(size.width) * size_t(size.height));
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                pixels[size_t(y) * size_t(size.width) + size_t(x)] =
                    x < size.width / 2 ? (y < size.height / 4 ? 0xFF000000u : kImageSurfaceRed) : kImageSurfaceBlue;
        // Zero means success here, unlike the bool results of CImageSurface. The last argument is
        // the length of a row in bytes.
        ASSERT_EQ(writeTGA(pathOf("saved.tga"), size.width, size.height, pixels.data(), 32, size.width * 4), 0);

        ASSERT_TRUE(picture.loadFromFile(context, pathOf("saved.tga"))) << size.width << " x " << size.height;
        EXPECT_EQ(picture.getWidth(), 400);
        EXPECT_EQ(picture.getHeight(), 300);
        // The samples (0, 0), (0, 297) and (396, 150) keep away from the colour borders, so they
        // stay exact after scaling. The black block of the 8 x 6 file, 4 x 1 pixels, grows to
        // about 200 x 50. Keyed pixels lose their alpha as well, hence the expected 0x00000000.
        const TPicture shown = heldPicture(picture);
        ASSERT_EQ(shown.width, 400);
        EXPECT_TRUE(near(shown.atFraction(0.0f, 0.0f), 0x00000000u, 0)) << "colour-keyed black";
        EXPECT_TRUE(near(shown.atFraction(0.0f, 0.99f), kImageSurfaceRed, 0));
        EXPECT_TRUE(near(shown.atFraction(0.99f, 0.5f), kImageSurfaceBlue, 0));
    }
    EXPECT_TRUE(warnings.all().empty());
}

TEST_F(ImageSurfaceTest, MakesAMipmappedTextureOfThePicture)
{
    EXPECT_EQ(picture.getTexture(), nullptr);
    paintScreen();
    ASSERT_TRUE(picture.captureRenderTarget(context));
    ASSERT_TRUE(picture.resize(context, 200, 150));
    ASSERT_TRUE(picture.createTexture(context));
    platform::Direct3DTexture9* texture = picture.getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 200u);
    EXPECT_EQ(texture->height(), 150u);
    EXPECT_EQ(texture->format(), D3DFMT_A8R8G8B8);
    EXPECT_EQ(texture->pool(), D3DPOOL_MANAGED);
    EXPECT_NE(texture->usage() & D3DUSAGE_AUTOGENMIPMAP, 0u);
    D3DLOCKED_RECT locked;
    // A managed texture can be locked for reading by the CPU, which an ordinary default-pool
    // texture does not allow. Level 0 is the full-size one.
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, D3DLOCK_READONLY), S_OK);
    TPixels top;
    decodePixels(D3DFMT_A8R8G8B8, static_cast<const uint8_t*>(locked.pBits), UINT(locked.Pitch), 200, 150, top);
    texture->UnlockRect(0);
    // The top level must be a pixel-for-pixel copy, alpha included; the smaller levels are not
    // compared.
    EXPECT_EQ(fromBgra(200, 150, top.bgra.data()).pixels, heldPicture(picture).pixels);

    // Releasing drops the picture and the texture made from it together, and the size goes back to
    // 0 x 0.
    picture.release();
    EXPECT_FALSE(picture.hasPicture());
    EXPECT_EQ(picture.getTexture(), nullptr);
    EXPECT_EQ(picture.getWidth(), 0);
    EXPECT_EQ(picture.getHeight(), 0);
}

TEST_F(ImageSurfaceTest, FailuresAreReportedAndLeaveNoBlankPicture)
{
    // The explicit length is needed because the bytes contain zeros, where a plain C string would
    // end. Eight bytes are fewer than the 18 of a TGA header. The temporary stream closes at the
    // end of the statement, so the file is complete before it is loaded.
    std::ofstream(pathOf("short.tga"), std::ios::binary) << std::string("\0\0\2\0\0\0\0\0", 8);
    paintScreen();
    const struct {
        const char* what;
        // Says whether a picture is captured first. Where it is, the failed operation must also
        // drop that older picture rather than leave it standing.
        bool pictureBefore;
        std::function<bool()> operation;
        const char* warning;
    } failures[] = {
        {"a missing file", true, [&] { return picture.loadFromFile(context, pathOf("missing.tga")); }, "CImageSurface: '"},
        {"a truncated file", true, [&] { return picture.loadFromFile(context, pathOf("short.tga")); }, "CImageSurface: '"},
        {"a render target of another size", true,
         [&] {
             // Makes the context disagree with the 400 pixel wide target for this one call. The
             // width is put back before returning, since the case loop and later operations use
             // the same context.
             context.backBufferWidth = 100;
             const bool captured = picture.captureRenderTarget(context);
             context.backBufferWidth = int32_t(screenWidth);
             return captured;
         },
         "CImageSurface: the 400 x 300 render target cannot be captured as a 100 x 300 picture"},
        {"saving nothing", false, [&] { return picture.saveTga(pathOf("nothing.tga")); }, "CImageSurface: no picture to save as"},
        {"resizing nothing", false, [&] { return picture.resize(context, 200, 150); }, "CImageSurface: no picture is held"},
        {"a texture of nothing", false, [&] { return picture.createTexture(context); }, "CImageSurface: no picture is held"},
    };
    for (const auto& failure : failures) {
        // Each case starts from an empty surface, whatever the one before left behind.
        picture.release();
        if (failure.pictureBefore) {
            ASSERT_TRUE(picture.captureRenderTarget(context));
        }
        EXPECT_FALSE(failure.operation()) << failure.what;
        EXPECT_FALSE(picture.hasPicture()) << failure.what;
        EXPECT_EQ(picture.getTexture(), nullptr) << failure.what;
        EXPECT_TRUE(warnings.contains(failure.warning)) << failure.what;
    }
    EXPECT_FALSE(fs::exists(pathOf("nothing.tga")));
}

TEST_F(ImageSurfaceTest, RefusedSizesAndUnwritableFilesKeepThePicture)
{
    paintScreen();
    ASSERT_TRUE(picture.captureRenderTarget(context));
    // A copy of the pixels, so that the refusals can be shown to change the content no more than
    // the size.
    const TPicture before = heldPicture(picture);
    // Zero, negative and just above the limit, each in one dimension only, so a check of the other
    // side alone would not be enough.
    for (const auto& [width, height] : {std::pair{0, 150}, std::pair{200, -1}, std::pair{CImageSurface::kMaxSize + 1, 10}})
        EXPECT_FALSE(picture.resize(context, width, height)) << width << " x " << height;
    EXPECT_TRUE(warnings.contains("CImageSurface: a picture of 0 x 150 cannot be made"));
    EXPECT_EQ(picture.getWidth(), 400);
    EXPECT_EQ(heldPicture(picture).pixels, before.pixels);

    // The parent folder does not exist, so the file cannot be opened. Unlike a failed load, a
    // failed save keeps the picture.
    EXPECT_FALSE(picture.saveTga(pathOf("no/such/folder/slot.tga")));
    EXPECT_TRUE(warnings.contains("CImageSurface: the picture cannot be written to"));
    EXPECT_TRUE(picture.hasPicture());
}

// Each pixel of the next mip level is the rounded mean of the two by two
// pixels it covers, channel by channel; a side of one pixel pairs a pixel
// with itself. Sizes odd and even, wide and narrow, with every channel's
// extremes so that no sum overflows or rounds the wrong way.
TEST(HalvedPixels, AreTheRoundedMeansOfTheBlocksTheyCover)
{
    // Halving rounds down but never below 1: 7 x 5 becomes 3 x 2, leaving its last column and row
    // out of every block, and 1 x 6 becomes 1 x 3.
    const std::pair<int, int> sizes[] = {{16, 16}, {7, 5}, {9, 2}, {1, 6}, {6, 1}, {1, 1}, {11, 11}};
    for (const auto& [width, height] : sizes) {
        TPixels source;
        source.width = width;
        source.height = height;
        // Multiples of 7 give 255, other multiples of 5 give 0 and the rest are scattered: i = 35
        // gives 255 because 7 is tested first, and i = 8 gives (296 + 2) % 256 = 42.
        for (int i = 0; i < width * height * 4; ++i)
            source.bgra.push_back(uint8_t(i % 7 == 0 ? 255 : i % 5 == 0 ? 0 : (i * 37 + i / 3) % 256));
        const TPixels half = halvePixels(source);
        ASSERT_EQ(half.width, std::max(1, width / 2));
        ASSERT_EQ(half.height, std::max(1, height / 2));
        // Clamping makes a one-pixel side pair with itself: at width 1, column 2 * 0 + 1 falls
        // back to column 0, which then counts twice.
        const auto at = [&](int x, int y, int channel) {
            return int(source.bgra[size_t((std::min(y, height - 1) * width + std::min(x, width - 1)) * 4 + channel)]);
        };
        for (int y = 0; y < half.height; ++y)
            for (int x = 0; x < half.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Summed as int, since four channels reach 1020, too much for a byte. Adding 2
                    // before dividing by 4 rounds halves up: a sum of 2 gives 1, a sum of 1 gives
                    // 0, and 1020 gives 255.
                    const int sum = at(2 * x, 2 * y, c) + at(2 * x + 1, 2 * y, c) + at(2 * x, 2 * y + 1, c) +
                                    at(2 * x + 1, 2 * y + 1, c);
                    ASSERT_EQ(int(half.bgra[size_t((y * half.width + x) * 4 + c)]), (sum + 2) / 4)
                        << width << " x " << height << " at " << x << ", " << y << " channel " << c;
                }
    }
}

} // namespace
