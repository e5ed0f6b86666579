/*
 * Draws the splash over a painted screen and compares the pixels read back with colours worked out
 * from the source pictures. The fixture reads the two bar tiles itself and derives the bar's place
 * from the screen size, so the expected values don't come from the splash. A test usually loads a
 * picture of four quarters, sets the progress, renders and then samples points or a whole row of
 * the bar. Other tests look at the textures behind the picture, the limits of the progress and the
 * device state left after drawing.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine/Splash.h"
#include "engine/test_fonts_screen.h"
#include "platform/Direct3DDevice9.h"

namespace {

constexpr uint32_t kTopLeft = 0xFF3060A0u;
constexpr uint32_t kTopRight = 0xFFA06030u;
constexpr uint32_t kBottomLeft = 0xFF30A060u;
constexpr uint32_t kBottomRight = 0xFF606060u;
// Magenta is neither black nor close to one of the quarters, so a spot the splash failed to cover
// can't pass for a cleared or a drawn one.
constexpr D3DCOLOR kPainted = 0xFFFF00FFu;

// The splash over the running game's screen, with the game's own bar tiles
// and pictures of four coloured quarters.
class SplashTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function. Without this check the
        // code below would go on to dereference textures and a context that may not have been
        // made.
        if (HasFatalFailure())
            return;
        splash = std::make_unique<CSplash>(*textures, *context);
        // The tiles are read as plain pictures, apart from the splash's own textures, to serve as
        // the reference for the bar's colours.
        upTile = readPicture(CSplash::kUpTileFile);
        downTile = readPicture(CSplash::kDownTileFile);
        ASSERT_GT(upTile.height, 0u);
        // The bar starts at 90 % of the height, is 80 % of the width wide and takes its height
        // from the tile's proportions. On an 800 x 600 screen a 256 x 16 tile would give a top of
        // 540, a height of 640 * 16 / 256 = 40 and a bottom of 580.
        barTop = 0.9f * float(height);
        barBottom = barTop + 0.8f * float(width) * float(upTile.height) / float(upTile.width);
    }

    // A 64 x 48 picture of four quarters; `shade` tells pictures apart.
    std::string writeQuarters(const std::string& name, uint32_t shade = 0)
    {
        std::vector<uint32_t> pixels;
        // Pixels go in row by row from the top. XOR with a shade of 0x00FFFFFF inverts the colour
        // and keeps the alpha: 0xFF3060A0 becomes 0xFFCF9F5F.
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                pixels.push_back((y < 24 ? (x < 32 ? kTopLeft : kTopRight) : (x < 32 ? kBottomLeft : kBottomRight)) ^ shade);
        return writePicture(folder / name, 64, pixels);
    }

    // The screen after the splash drew over a painted one.
    TPicture render()
    {
        return show([&](TRenderContext& renderContext) {
            // The paint must come before the splash in the same callback, or it would cover what
            // the splash drew.
            clearTargetAndDepth(kPainted);
            splash->render(renderContext);
        });
    }

    // The colour the bar shows at screen column x on its middle row: the tile
    // texel under it, the up tile over the down tile where it is drawn.
    uint32_t expectedBarColour(int x, float progress) const
    {
        // The column as a part of the bar's width, which also picks the texel. With a width of
        // 800, column 240 gives (240 - 80) / 640 = 0.25, texel 64 of a tile 256 wide. The column
        // must lie within the bar, or the texel would fall outside the tile.
        const float fraction = (float(x) - 0.1f * float(width)) / (0.8f * float(width));
        const unsigned row = downTile.height / 2;
        const uint32_t down = downTile.at(unsigned(fraction * float(downTile.width)), row);
        if (fraction >= progress)
            return down;
        const uint32_t up = upTile.at(unsigned(fraction * float(upTile.width)), row);
        // Only a fully opaque up texel hides the down tile here; no mixture of the two is worked
        // out.
        return (up >> 24) == 0xFF ? up : down;
    }

    // Columns from `from` to `to` of the bar's middle row, away from the
    // edges of the up tile where filtering mixes the two.
    std::string compareBarRow(const TPicture& frame, float progress) const
    {
        const int row = int((barTop + barBottom) / 2.0f);
        const float upLeft = 0.1f * float(width);
        const float upRight = (0.1f + 0.8f * progress) * float(width);
        // Starts and stops 8 columns inside the bar, which keeps the fraction between 0 and 1 and
        // leaves out the bar's own ends.
        for (int x = int(0.1f * float(width)) + 8; x < int(0.9f * float(width)) - 8; ++x) {
            // The right edge moves with the progress: at width 800 and progress 0.5 it is column
            // 400, so 398 to 402 are skipped.
            if (std::fabs(float(x) - upLeft) < 3.0f || std::fabs(float(x) - upRight) < 3.0f)
                continue;
            // Alpha is set to opaque on both sides, so only the colours are compared.
            const uint32_t actual = frame.at(unsigned(x), unsigned(row)) | 0xFF000000u;
            const uint32_t expected = expectedBarColour(x, progress) | 0xFF000000u;
            // The first column that differs ends the search and is described. An empty result
            // means the row matches, so a failed EXPECT_EQ against "" prints the reason.
            if (!nearColour(actual, expected, 6))
                return "column " + std::to_string(x) + " is " + hexColour(actual) + ", not " + hexColour(expected);
        }
        return "";
    }

    std::unique_ptr<CSplash> splash;
    TPicture upTile;
    TPicture downTile;
    float barTop = 0.0f;
    float barBottom = 0.0f;
};

TEST_F(SplashTest, WithoutAPictureTheScreenIsOnlyCleared)
{
    // The first round draws before anything was loaded, and its end loads and unloads a picture
    // for the second. The getters are checked after the last unload.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "before any load" : "after unload");
        const TPicture frame = render();
        for (unsigned y = 0; y < frame.height; y += 7)
            for (unsigned x = 0; x < frame.width; x += 7)
                ASSERT_EQ(frame.at(x, y) & 0x00FFFFFFu, 0u) << x << ", " << y;
        splash->load(writeQuarters("picture.tga"));
        splash->unload();
    }
    EXPECT_EQ(splash->getTexture(), nullptr);
    EXPECT_EQ(splash->getUpTile(), nullptr);
    EXPECT_EQ(splash->getDownTile(), nullptr);
}

TEST_F(SplashTest, ThePictureCoversTheScreenAboveTheBar)
{
    splash->load(writeQuarters("picture.tga"));
    const TPicture frame = render();
    // A quarter and three quarters of each side are the middles of the picture's quarters, far
    // from the borders where filtering mixes colours. The lower points, at 75 % of the height, are
    // still above the bar.
    const unsigned quarterX = width / 4, quarterY = height / 4;
    EXPECT_TRUE(nearColour(frame.at(quarterX, quarterY), kTopLeft, 2)) << hexColour(frame.at(quarterX, quarterY));
    EXPECT_TRUE(nearColour(frame.at(3 * quarterX, quarterY), kTopRight, 2));
    EXPECT_TRUE(nearColour(frame.at(quarterX, 3 * quarterY), kBottomLeft, 2));
    EXPECT_TRUE(nearColour(frame.at(3 * quarterX, 3 * quarterY), kBottomRight, 2));
    EXPECT_TRUE(nearColour(frame.at(2, height - 2), kBottomLeft, 2)) << "left of the bar, to the bottom edge";
    EXPECT_TRUE(nearColour(frame.at(width - 2, unsigned(barTop) + 4), kBottomRight, 2)) << "right of the bar";
}

// 0, 30, 50 and 100 per cent: the up tile spans the first `progress` of the
// bar from its left end, its texture cropped (not squeezed) to that part.
TEST_F(SplashTest, TheBarFillsFromLeftToRight)
{
    splash->load(writeQuarters("picture.tga"));
    for (const float progress : {0.0f, 0.3f, 0.5f, 1.0f}) {
        SCOPED_TRACE(progress);
        splash->setProgress(progress);
        const TPicture frame = render();
        EXPECT_EQ(compareBarRow(frame, progress), "");
    }
}

TEST_F(SplashTest, TheBarStartsAt90PerCentAndKeepsTheTileProportions)
{
    splash->load(writeQuarters("picture.tga"));
    EXPECT_FLOAT_EQ(splash->getTileAspect(), float(upTile.width) / float(upTile.height));
    splash->setProgress(1.0f);
    const TPicture frame = render();
    const unsigned middle = width / 2;
    // The down tile's frame shows in its top and bottom rows; the picture
    // just outside them (away from the quarters' border, where the filtered
    // picture blends two quarters).
    const unsigned inRightQuarter = width * 5 / 8;
    EXPECT_TRUE(nearColour(frame.at(inRightQuarter, unsigned(barTop) - 2), kBottomRight, 2));
    EXPECT_TRUE(nearColour(frame.at(middle, unsigned(barTop) + 1), downTile.at(downTile.width / 2, 0), 6))
        << hexColour(frame.at(middle, unsigned(barTop) + 1));
    EXPECT_TRUE(nearColour(frame.at(middle, unsigned(barBottom) - 1), downTile.at(downTile.width / 2, downTile.height - 1), 6))
        << hexColour(frame.at(middle, unsigned(barBottom) - 1));
    EXPECT_TRUE(nearColour(frame.at(inRightQuarter, unsigned(barBottom) + 2), kBottomRight, 2));
    // Across: from 10 % to 90 % of the width.
    const unsigned row = unsigned(barTop) + 1;
    EXPECT_TRUE(nearColour(frame.at(unsigned(0.1f * float(width)) - 2, row), kBottomLeft, 2));
    // Two columns inside the left end the picture must no longer show, while two columns outside
    // it still does. Together they place the edge to within a few pixels.
    EXPECT_FALSE(nearColour(frame.at(unsigned(0.1f * float(width)) + 2, row), kBottomLeft, 2));
    EXPECT_TRUE(nearColour(frame.at(unsigned(0.9f * float(width)) + 2, row), kBottomRight, 2));
}

TEST_F(SplashTest, ALaterLoadShowsItsOwnPictureThroughTheSameTextures)
{
    splash->load(writeQuarters("first.tga"));
    CTexture* picture = splash->getTexture();
    ASSERT_NE(picture, nullptr);
    // The inverted colours make sure that the first picture, if it were still shown, would fail
    // the colour check below.
    const std::string second = writeQuarters("second.tga", 0x00FFFFFFu);
    splash->load(second);
    EXPECT_EQ(splash->getTexture(), picture) << "the one texture named \"splash\"";
    EXPECT_EQ(textures->findTexture("splash"), picture);
    EXPECT_EQ(picture->getFileName(), second);
    const TPicture frame = render();
    EXPECT_TRUE(nearColour(frame.at(width / 4, height / 4), kTopLeft ^ 0x00FFFFFFu, 2)) << hexColour(frame.at(width / 4, height / 4));

    // One reference each, however often the splash was loaded.
    for (CTexture* texture : {picture, splash->getUpTile(), splash->getDownTile()}) {
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->getReferenceCount(), 1) << texture->getFileName();
    }
    EXPECT_EQ(textures->findTexture(CSplash::kUpTileName), splash->getUpTile());
    EXPECT_EQ(textures->findTexture(CSplash::kDownTileName), splash->getDownTile());
    EXPECT_FALSE(splash->getUpTile()->getHasMipmaps());
    EXPECT_FALSE(picture->getHasMipmaps());

    // The pointers are taken before the unload because the splash's getters return null
    // afterwards. Both textures are still read after it, so unloading has to empty them without
    // destroying the objects.
    CTexture* up = splash->getUpTile();
    splash->unload();
    EXPECT_FALSE(picture->isLoaded());
    EXPECT_FALSE(up->isLoaded());
}

TEST_F(SplashTest, AMissingPictureIsReportedAndOnlyClears)
{
    splash->load(folder / "no_picture.tga");
    EXPECT_TRUE(warned("no_picture.tga"));
    EXPECT_NE(splash->getUpTile(), nullptr) << "the tiles load all the same";
    const TPicture frame = render();
    EXPECT_EQ(frame.at(width / 2, height / 2) & 0x00FFFFFFu, 0u);
}

TEST_F(SplashTest, ProgressIsHeldWithinTheBar)
{
    // All cases run on one splash. NaN compares false with both limits, so it needs its own
    // outcome, 0, and the 1.0 after it shows that a normal value is taken again.
    const struct {
        float given, held;
    } cases[] = {{0.25f, 0.25f}, {-0.5f, 0.0f}, {1.5f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, {1.0f, 1.0f}};
    for (const auto& c : cases) {
        splash->setProgress(c.given);
        EXPECT_EQ(splash->getProgress(), c.held) << c.given;
    }
}

TEST_F(SplashTest, DrawingLeavesDepthCullingAndSamplingAsTheGameUsesThem)
{
    splash->load(writeQuarters("picture.tga"));
    splash->setProgress(0.5f);
    platform::Direct3DDevice9* device = context->device;
    // Each variable starts at a value other than the expected one, so a query that wrote nothing
    // would fail the test.
    DWORD zEnable = 0, zWrite = 0, cull = 0, blend = 1, addressU = 0, addressV = 0;
    show([&](TRenderContext& renderContext) {
        splash->render(renderContext);
        // The states are read inside the callback, straight after the splash, before the rest of
        // the frame can change them.
        device->GetRenderState(D3DRS_ZENABLE, zEnable);
        device->GetRenderState(D3DRS_ZWRITEENABLE, zWrite);
        device->GetRenderState(D3DRS_CULLMODE, cull);
        device->GetRenderState(D3DRS_ALPHABLENDENABLE, blend);
        device->GetSamplerState(0, D3DSAMP_ADDRESSU, addressU);
        device->GetSamplerState(0, D3DSAMP_ADDRESSV, addressV);
    });
    EXPECT_EQ(zEnable, DWORD(D3DZB_TRUE));
    EXPECT_EQ(zWrite, DWORD(TRUE));
    EXPECT_EQ(cull, DWORD(D3DCULL_CCW));
    EXPECT_EQ(blend, DWORD(FALSE));
    EXPECT_EQ(addressU, DWORD(D3DTADDRESS_WRAP));
    EXPECT_EQ(addressV, DWORD(D3DTADDRESS_WRAP));
}

} // namespace
