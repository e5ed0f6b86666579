/*
 * Draws with the debug drawing helpers on a small offscreen frame and checks the pixels read back.
 * A fixture test usually aims the camera with look(), calls a helper, copies the back buffer with
 * frame(), and then asks colourAt() whether a world point's projected pixel has the expected
 * colour. SetUp() gives each fixture test a black frame and the same starting states, and a test
 * that draws several pictures clears between them, since drawing accumulates. The DebugText tests
 * need no device and check text formatting and colour conversion directly.
 */
#include "engine/render/DebugDraw.h"

#include <clocale>
#include <cmath>
#include <string>

#include "engine/cameras/Camera.h"
#include "engine/cameras/OrthoCamera.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix.h"
#include "engine/render/Texture.h"
#include "platform/Direct3DFont.h"
#include "render/test_debug_draw_fixture.h"

namespace {

// Colours are packed as alpha, red, green, blue from the top byte down. Tests compare them
// exactly, alpha included, so blending or filtering that alters a pixel makes it stop matching.
constexpr D3DCOLOR kRed = 0xFFFF0000u;
constexpr D3DCOLOR kGreen = 0xFF00FF00u;
constexpr D3DCOLOR kBlue = 0xFF0000FFu;
constexpr D3DCOLOR kWhite = 0xFFFFFFFFu;

struct TPixel {
    int x = 0, y = 0;
};

// The drawn pixels' bounding box.
struct TBounds {
    // The start values are an inverted box: the first drawn pixel replaces all four through min
    // and max. If nothing is drawn, right stays -1, below left, and empty() is true. Both edges
    // are inclusive.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < left; }
};

class DebugDrawTest : public RenderDeviceTest {
protected:
    DebugDrawTest()
    {
        // The size has to be set in the constructor, because the base SetUp() reads it when it
        // creates the window and the back buffer.
        screenWidth = 160;
        screenHeight = 120;
    }

    void SetUp() override
    {
        // The base class creates the device and initialises the render helpers, so it must run
        // before the state changes below.
        RenderDeviceTest::SetUp();
        // Debug drawing over an untouched frame: no depth, no culling.
        disableZBuffer();
        disableCulling();
        disableAlphaBlend();
        disableAlphaTest();
    }

    // A perspective camera at `eye` looking at `at`.
    void look(const TPoint& eye, const TPoint& at)
    {
        // The angle is pi/3, or 60 degrees, and the aspect ratio is 160 / 120. The depth range of
        // 1 to 100 is what the hidden text test relies on for its points.
        camera.setProjection(1.0471976f, float(screenWidth) / float(screenHeight), 1.0f, 100.0f);
        camera.lookAt(eye, at);
        // project() reads its matrix from this same camera, so look() must come before any
        // project() or colourAt() call. Otherwise the expected pixels belong to another view than
        // the one drawn.
        camera.apply(context, false);
    }

    // The pixel a world point lands on, as the text placement computes it.
    TPixel project(const TPoint& point) const
    {
        // After the transform, x and y run from -1 to 1 across the view. The result (0, 0) lands
        // on pixel (80, 60) of the 160 x 120 frame. Y is flipped because pixel rows count
        // downwards, and the cast drops the fraction.
        const TPoint v = camera.getViewProjection().transformCoord(point);
        return {int(float(screenWidth) * (v.x + 1.0f) * 0.5f), int(float(screenHeight) * (1.0f - v.y) * 0.5f)};
    }

    bool colourAt(const std::vector<uint32_t>& pixels, const TPoint& point, uint32_t colour, int radius = 1) const
    {
        // The radius allows for a line being rasterised one pixel beside the truncated projection.
        // Pass 0 for points inside filled areas, or where a neighbouring pixel must not count.
        const TPixel p = project(point);
        return colourNear(pixels, p.x, p.y, colour, radius);
    }

    TBounds drawnBounds(const std::vector<uint32_t>& pixels) const
    {
        TBounds bounds;
        // Scans the whole frame, so anything else drawn in it widens the box. Callers measure one
        // text on an otherwise untouched frame.
        for (int y = 0; y < int(screenHeight); ++y)
            for (int x = 0; x < int(screenWidth); ++x)
                if (pixels[size_t(y) * screenWidth + size_t(x)] != kBackground) {
                    bounds.left = std::min(bounds.left, x);
                    bounds.right = std::max(bounds.right, x);
                    bounds.top = std::min(bounds.top, y);
                    bounds.bottom = std::max(bounds.bottom, y);
                }
        return bounds;
    }

    // Reads the frame back anew on each call, so it counts what is on the back buffer now and not
    // an earlier copy.
    int drawnCount() { return countDrawn(frame(), 0, 0, int(screenWidth), int(screenHeight)); }

    // A 2 x 2 texture: top row red, bottom row blue.
    platform::Direct3DTexture9* makeTopBottomTexture()
    {
        // The caller owns the returned reference. Two different rows let a test tell an upright
        // image from a flipped one, which a single colour could not show.
        platform::Direct3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
        D3DLOCKED_RECT locked;
        EXPECT_EQ(texture->LockRect(0, locked, nullptr, 0), S_OK);
        auto* rows = static_cast<uint8_t*>(locked.pBits);
        reinterpret_cast<uint32_t*>(rows)[0] = reinterpret_cast<uint32_t*>(rows)[1] = kRed;
        // The second row is reached through the pitch, because a locked row may take more bytes
        // than its two texels' 8.
        reinterpret_cast<uint32_t*>(rows + locked.Pitch)[0] = reinterpret_cast<uint32_t*>(rows + locked.Pitch)[1] = kBlue;
        texture->UnlockRect(0);
        return texture;
    }

    CCamera camera;
};

TEST(DebugText, FormattingUsesPointDecimalsInAnyLocale)
{
    // The string copy is needed: setlocale returns a pointer to storage that the next setlocale
    // call may overwrite.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // German number formatting writes a decimal comma, so a formatter that followed the locale
    // would give "1,500" here.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is not installed";
    char text[32];
    auto format = [&text](const char* pattern, ...) {
        va_list args;
        va_start(args, pattern);
        formatDebugText(text, sizeof text, pattern, args);
        va_end(args);
    };
    format("%.3f|%g|%d", 1.5, 0.25, 12);
    // The locale is process wide, so it is restored before the checks and does not leak into later
    // tests.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_STREQ(text, "1.500|0.25|12");
    // Eight bytes hold seven characters and the terminator, so the long text is cut to "a text "
    // with its trailing space.
    char small[8];
    auto formatSmall = [&small](const char* pattern, ...) {
        va_list args;
        va_start(args, pattern);
        formatDebugText(small, sizeof small, pattern, args);
        va_end(args);
    };
    formatSmall("%s", "a text longer than the buffer");
    EXPECT_STREQ(small, "a text ");
}

TEST(DebugText, ColoursAreClampedAndRounded)
{
    // Each channel is clamped to 0..1, scaled by 255 and rounded to nearest: 0.5 gives 127.5 and
    // so 0x80, 0.1 gives 25.5 and so 0x1A, and 0.999 gives 254.7 and so 0xFF. Truncation would
    // yield 0x7F, 0x19 and 0xFE. NaN must become 0, because converting it to an integer is
    // undefined.
    const struct {
        TColor colour;
        D3DCOLOR expected;
    } cases[] = {
        {TColor(1, 1, 1, 1), 0xFFFFFFFFu},
        {TColor(0.5f, 0.5f, 0.5f, 1), 0xFF808080u},
        {TColor(2.0f, -1.0f, 0.0f, 0.999f), 0xFFFF0000u},
        {TColor(0.1f, 0.2f, 0.3f, 0.0f), 0x001A334Du},
        {TColor(NAN, 0, 0, 1), 0xFF000000u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundedColour(c.colour), c.expected) << c.colour.toString();
}

TEST_F(DebugDrawTest, TextIsDrawnBelowAndRightOfItsCornerAndReportsItsHeight)
{
    const int height = drawText(20, 30, kGreen, "Velmora %d", 7);
    // The returned height is one line of the debug font, which lets a caller place the next text
    // directly below.
    EXPECT_EQ(height, getDebugFont()->lineHeight());
    const std::vector<uint32_t> pixels = frame();
    const TBounds bounds = drawnBounds(pixels);
    ASSERT_FALSE(bounds.empty());
    EXPECT_GE(bounds.left, 20);
    EXPECT_GE(bounds.top, 30);
    EXPECT_LT(bounds.bottom, 30 + height);
    EXPECT_GT(bounds.right, 20 + 20) << "the text is too narrow for its characters";
    // The mask keeps the red and blue channels. Soft glyph edges over black may be darker greens,
    // but a red or blue part would mean the colour was not applied.
    for (uint32_t pixel : pixels)
        ASSERT_EQ(pixel & 0x00FF00FFu, 0u) << "a text pixel is not a shade of the text colour";
}

TEST_F(DebugDrawTest, EmptyTextDrawsNothingAndHasNoHeight)
{
    EXPECT_EQ(drawText(10, 10, kWhite, "%s", ""), 0);
    EXPECT_EQ(drawnCount(), 0);
}

TEST_F(DebugDrawTest, MatrixElementsAreLaidOutInAGridWithThreeDecimals)
{
    TMatrix matrix = TMatrix::identity();
    // The two changed elements are off the diagonal and differ, so a transposed layout would show
    // them in each other's place.
    matrix.m[0][1] = -2.5f;
    matrix.m[1][0] = 1234.5678f;
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    // Only this call runs under the German locale. The reference texts further down are ready-made
    // strings, so they do not depend on number formatting.
    drawMatrix(2, 3, kGreen, matrix);
    std::setlocale(LC_ALL, previous.c_str());
    const std::vector<uint32_t> drawn = frame();

    // The drawn frame is already copied, so the same back buffer can be reused for the reference
    // picture.
    clearTargetAndDepth(kBackground);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const char* text = row == column ? "1.000" : "0.000";
            if (row == 0 && column == 1)
                text = "-2.500";
            if (row == 1 && column == 0)
                text = "1234.568";
            // Columns are 60 pixels apart and rows 17, starting at (2, 3): element [1][0] is drawn
            // at (2, 20) and [0][1] at (62, 3).
            drawText(2 + 60 * column, 3 + 17 * row, kGreen, "%s", text);
        }
    EXPECT_EQ(drawn, frame());
    // Two equal frames could both lack the last row, so its first cell, from y = 54 up to 71, is
    // checked for pixels.
    EXPECT_GT(countDrawn(drawn, 2, 3 + 17 * 3, 60, 3 + 17 * 4), 0) << "the last row is missing";
}

TEST_F(DebugDrawTest, Text3DIsCentredOnTheProjectedPoint)
{
    look(TPoint(0, 0, 10), TPoint(0, 0, 0));
    // The point is off the view's centre, so text that was merely centred on the screen would
    // fail.
    const TPoint point(1.0f, 0.5f, 0.0f);
    drawText3D(point, context, kWhite, "XX");
    const TBounds bounds = drawnBounds(frame());
    ASSERT_FALSE(bounds.empty());
    const TPixel centre = project(point);
    // The box measures the lit pixels of the glyphs and not their full cells, hence the tolerance
    // of a few pixels.
    EXPECT_NEAR((bounds.left + bounds.right) / 2.0, centre.x, 3.0);
    EXPECT_NEAR((bounds.top + bounds.bottom) / 2.0, centre.y, 4.0);
}

TEST_F(DebugDrawTest, Text3DOutsideTheDepthRangeIsNotDrawn)
{
    look(TPoint(0, 0, 10), TPoint(0, 0, 0));
    // With the eye at z = 10 looking towards -z, the first point lies 10 units behind it, the
    // second 210 units ahead and past the far plane at 100, and the third exactly at the eye.
    const TPoint hidden[] = {TPoint(0, 0, 20), TPoint(0, 0, -200), TPoint(0, 0, 10)};
    for (const TPoint& point : hidden) {
        drawText3D(point, context, kWhite, "hidden");
        drawText3Df(point, context, kWhite, "%s", "hidden");
    }
    EXPECT_EQ(drawnCount(), 0);
}

TEST_F(DebugDrawTest, FormattedText3DMatchesThePlainText)
{
    look(TPoint(0, 0, 10), TPoint(0, 0, 0));
    drawText3Df(TPoint(), context, kWhite, "S:%s %1.2f", "walk", 0.5);
    const std::vector<uint32_t> formatted = frame();
    clearTargetAndDepth(kBackground);
    drawText3D(TPoint(), context, kWhite, "S:walk 0.50");
    EXPECT_EQ(formatted, frame());
    // Without this check two blank frames would also count as equal.
    EXPECT_GT(countDrawn(formatted, 0, 0, int(screenWidth), int(screenHeight)), 0);
}

TEST_F(DebugDrawTest, LinesFollowTheirEndsAndTheHeightOffset)
{
    look(TPoint(0, 0, 10), TPoint(0, 0, 0));
    drawColouredLine(TPoint(-3, -1, 0), TPoint(3, -1, 0), kRed);
    // The last argument raises both ends along y, so a line given at y = 0 appears at y = 2.
    drawLine3D(TPoint(-3, 0, 0), TPoint(3, 0, 0), kGreen, 2.0f);
    const std::vector<uint32_t> pixels = frame();
    for (float x : {-2.0f, 0.0f, 2.0f}) {
        EXPECT_TRUE(colourAt(pixels, TPoint(x, -1, 0), kRed)) << x;
        EXPECT_TRUE(colourAt(pixels, TPoint(x, 2, 0), kGreen)) << x;
        // The wider radius makes this check stricter: no green may lie within two pixels of the
        // unshifted line.
        EXPECT_FALSE(colourAt(pixels, TPoint(x, 0, 0), kGreen, 2)) << "the offset was not applied";
    }
}

TEST_F(DebugDrawTest, AxesAreRedGreenAndBlueOfOneTwoAndThreeLengths)
{
    look(TPoint(8, 6, 12), TPoint(0, 1, 0));
    // With a length of 2 the axes end at x = 2, y = 4 and z = 6. The points below lie half a unit
    // inside each end, and half a unit beyond it for x and z.
    drawAxes(2.0f);
    const std::vector<uint32_t> pixels = frame();
    EXPECT_TRUE(colourAt(pixels, TPoint(1.5f, 0, 0), kRed));
    EXPECT_TRUE(colourAt(pixels, TPoint(0, 3.5f, 0), kGreen));
    EXPECT_TRUE(colourAt(pixels, TPoint(0, 0, 5.5f), kBlue));
    EXPECT_FALSE(colourAt(pixels, TPoint(2.5f, 0, 0), kRed, 0)) << "the x axis is too long";
    EXPECT_FALSE(colourAt(pixels, TPoint(0, 0, 6.5f), kBlue, 0)) << "the z axis is too long";
}

TEST_F(DebugDrawTest, CirclesLieInTheirPlane)
{
    // The plane number names the axis that stays constant: 0 is the yz plane, 1 is xz and 2 is xy.
    // The four points are where a circle of radius 2 crosses the remaining two axes.
    const struct {
        int plane;
        TPoint onCircle[4];
    } cases[] = {
        {0, {TPoint(0, 2, 0), TPoint(0, 0, 2), TPoint(0, -2, 0), TPoint(0, 0, -2)}},
        {1, {TPoint(2, 0, 0), TPoint(0, 0, 2), TPoint(-2, 0, 0), TPoint(0, 0, -2)}},
        {2, {TPoint(2, 0, 0), TPoint(0, 2, 0), TPoint(-2, 0, 0), TPoint(0, -2, 0)}},
    };
    // The eye is off all three coordinate planes, so no circle is seen edge on and collapses into
    // a line.
    look(TPoint(7, 9, 11), TPoint(0, 0, 0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plane);
        clearTargetAndDepth(kBackground);
        drawCircle(TPoint(), 2.0f, c.plane, kRed);
        const std::vector<uint32_t> pixels = frame();
        for (const TPoint& point : c.onCircle)
            EXPECT_TRUE(colourAt(pixels, point, kRed)) << point.to_net_code();
        EXPECT_FALSE(colourAt(pixels, TPoint(), kRed, 2)) << "the centre was drawn";
    }
    clearTargetAndDepth(kBackground);
    // A plane number outside 0..2 gives no circle, and at most the pixel at the centre may be
    // drawn.
    drawCircle(TPoint(), 2.0f, 5, kRed);
    EXPECT_LE(drawnCount(), 1) << "another plane collapses to the centre";
}

TEST_F(DebugDrawTest, AHorizontalCircleAroundAnOffsetCentre)
{
    look(TPoint(3, 12, 4), TPoint(3, 0, 1));
    // Centre and radius give the expected points directly: 3 + 2 = 5 and 3 - 2 = 1 along x, 1 + 2
    // = 3 and 1 - 2 = -1 along z.
    drawCircle(TPoint(3, 0, 1), 2.0f, 1, kGreen);
    const std::vector<uint32_t> pixels = frame();
    for (const TPoint& point : {TPoint(5, 0, 1), TPoint(3, 0, 3), TPoint(1, 0, 1), TPoint(3, 0, -1)})
        EXPECT_TRUE(colourAt(pixels, point, kGreen)) << point.to_net_code();
}

TEST_F(DebugDrawTest, SolidBoxesAreTheSameWhicheverCornersAreGiven)
{
    look(TPoint(6, 5, 9), TPoint(0, 0, 0));
    drawSolidBox(TPoint(-1, -1, -1), TPoint(1, 2, 1), kBlue);
    const std::vector<uint32_t> first = frame();
    // The box leaves the alpha test on, passing only alpha above 127. Whatever is drawn afterwards
    // is subject to it until a caller turns it off.
    EXPECT_EQ(renderState(D3DRS_ALPHATESTENABLE), DWORD(TRUE));
    EXPECT_EQ(renderState(D3DRS_ALPHAFUNC), DWORD(D3DCMP_GREATER));
    EXPECT_EQ(renderState(D3DRS_ALPHAREF), 127u);
    EXPECT_TRUE(colourAt(first, TPoint(0, 0.5f, 0), kBlue, 0));
    EXPECT_TRUE(colourAt(first, TPoint(0.9f, 1.9f, 0.9f), kBlue, 0));
    EXPECT_FALSE(colourAt(first, TPoint(0, 3.5f, 0), kBlue, 0));

    // The first pair swaps the corners whole. The second mixes low and high values, so the corners
    // must be ordered on each axis separately and not just exchanged.
    const TPoint swaps[][2] = {{TPoint(1, 2, 1), TPoint(-1, -1, -1)}, {TPoint(-1, 2, 1), TPoint(1, -1, -1)}};
    for (const auto& corners : swaps) {
        clearTargetAndDepth(kBackground);
        drawSolidBox(corners[0], corners[1], kBlue);
        EXPECT_EQ(frame(), first);
    }
}

TEST_F(DebugDrawTest, SolidBoxesDrawEvenWhenTheAlphaTestWouldRefuseThem)
{
    look(TPoint(6, 5, 9), TPoint(0, 0, 0));
    // The colour's alpha is 0x10, or 16, which fails both against the 200 set here and against the
    // 127 that a box leaves behind. The box must appear all the same.
    enableAlphaTest(200);
    drawSolidBox(TPoint(-1, -1, -1), TPoint(1, 1, 1), 0x10FF0000u);
    EXPECT_GT(drawnCount(), 0);
}

TEST_F(DebugDrawTest, WireBoxesDrawTheTwelveEdges)
{
    look(TPoint(6, 5, 9), TPoint(0, 0, 0));
    drawWireBox(TPoint(-1, -1, -1), TPoint(1, 1, 1), kGreen);
    const std::vector<uint32_t> pixels = frame();
    // One point in the middle of each edge: four edges at z = -1, four at z = 1 and four that join
    // them.
    const TPoint edgeMiddles[] = {TPoint(0, -1, -1), TPoint(1, 0, -1), TPoint(0, 1, -1), TPoint(-1, 0, -1),
                                  TPoint(0, -1, 1),  TPoint(1, 0, 1),  TPoint(0, 1, 1),  TPoint(-1, 0, 1),
                                  TPoint(-1, -1, 0), TPoint(1, -1, 0), TPoint(1, 1, 0),  TPoint(-1, 1, 0)};
    int visible = 0;
    for (const TPoint& middle : edgeMiddles)
        visible += colourAt(pixels, middle, kGreen) ? 1 : 0;
    EXPECT_EQ(visible, 12);
    // The fill mode must be solid again afterwards, or later shapes would be drawn as outlines.
    EXPECT_EQ(renderState(D3DRS_FILLMODE), DWORD(D3DFILL_SOLID));

    clearTargetAndDepth(kBackground);
    drawSolidBox(TPoint(-1, -1, -1), TPoint(1, 1, 1), kGreen);
    // The solid box has the same corners and view, so it covers the same silhouette. The edges
    // must take less than a third of its pixels.
    EXPECT_LT(countDrawn(pixels, 0, 0, int(screenWidth), int(screenHeight)) * 3, drawnCount()) << "faces were filled";
}

TEST_F(DebugDrawTest, PathLinesCloseTheOutlineAndShowDetours)
{
    look(TPoint(0, 12, 6), TPoint(0, 0, 0));
    std::vector<TPathLineVertex> outline(4);
    outline[0].position = TPoint(-3, 0, -3);
    outline[1].position = TPoint(3, 0, -3);
    outline[2].position = TPoint(3, 0, 3);
    outline[3].position = TPoint(-3, 0, 3);
    // Vertex 1 leads to (1, 0, 0) before the strip goes on to vertex 2. The middle of that detour
    // is (2, 0, -1.5), while (3, 0, 0) lies on the direct way that must stay empty.
    outline[1].detour = true;
    outline[1].secondPoint = TPoint(1, 0, 0);
    drawPathLines(outline, kWhite);
    const std::vector<uint32_t> pixels = frame();
    // The strip runs 0, 1, (1, second point) without blue, 2, 3 and back to 0.
    EXPECT_TRUE(colourAt(pixels, TPoint(0, 0, -3), kWhite));
    EXPECT_TRUE(colourAt(pixels, TPoint(2, 0, -1.5f), 0xFFFFFF00u)) << "the detour is not drawn without blue";
    EXPECT_TRUE(colourAt(pixels, TPoint(0, 0, 3), kWhite));
    EXPECT_TRUE(colourAt(pixels, TPoint(-3, 0, 0), kWhite)) << "the outline is not closed";
    EXPECT_FALSE(colourAt(pixels, TPoint(3, 0, 0), kWhite, 2)) << "a detouring vertex went straight on";

    clearTargetAndDepth(kBackground);
    // A single vertex has no segment to draw and an empty outline has no first vertex to return
    // to, so both must leave the frame untouched.
    drawPathLines(std::vector<TPathLineVertex>(1), kWhite);
    drawPathLines({}, kWhite);
    EXPECT_EQ(drawnCount(), 0);
}

TEST_F(DebugDrawTest, ScreenLinesAndRectanglesIgnoreTheBoundTexture)
{
    // Green times red is black, which equals the background, so a line still modulated by this
    // texture would vanish.
    platform::Direct3DTexture9* texture = makeTexture(kGreen);
    device->SetTexture(0, texture);
    drawLine2D(4, 10, 150, 10, kRed);
    // The line call empties stage 0 and does not restore it, so a caller that needs its texture
    // must bind it again.
    EXPECT_EQ(stageTexture(0), nullptr);
    std::vector<uint32_t> pixels = frame();
    EXPECT_EQ(pixels[10 * screenWidth + 80], kRed);
    EXPECT_EQ(pixels[12 * screenWidth + 80], kBackground);

    clearTargetAndDepth(kBackground);
    // The arguments are left, right, top and bottom, not two corner points: the sides are at x =
    // 20 and 100, and at y = 30 and 90.
    drawRect2D(20, 100, 30, 90, kWhite);
    pixels = frame();
    for (const TPixel& p : {TPixel{60, 30}, TPixel{100, 60}, TPixel{60, 90}, TPixel{20, 60}})
        EXPECT_TRUE(colourNear(pixels, p.x, p.y, kWhite, 0)) << p.x << "," << p.y;
    EXPECT_EQ(countDrawn(pixels, 22, 32, 99, 89), 0) << "the rectangle was filled";
    texture->Release();
}

TEST_F(DebugDrawTest, ScreenSquaresShowStageZeroUpright)
{
    platform::Direct3DTexture9* texture = makeTopBottomTexture();
    device->SetTexture(0, texture);
    // Point sampling keeps the texels pure red and blue, so the exact comparisons below hold.
    setPointFilter(0);
    // The third argument is half the side: centre (80, 60) and 10 cover x from 70 to 89 and y from
    // 50 to 69, which is 400 pixels.
    drawScreenSquare(80, 60, 10);
    const std::vector<uint32_t> pixels = frame();
    EXPECT_EQ(pixels[52 * screenWidth + 80], kRed);
    EXPECT_EQ(pixels[67 * screenWidth + 80], kBlue);
    EXPECT_EQ(countDrawn(pixels, 0, 0, int(screenWidth), int(screenHeight)), 20 * 20);
    // The same count as for the whole frame shows that no pixel lies outside the square.
    EXPECT_EQ(countDrawn(pixels, 70, 50, 90, 70), 20 * 20);
    EXPECT_EQ(stageTexture(0), texture);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DebugDrawTest, ScreenQuadsCoverTheBackBuffer)
{
    drawScreenQuad(0.0f, 0.0f, kGreen);
    // All 160 x 120 = 19200 pixels must differ from the background. The two corner pixels below
    // catch a quad shifted by a pixel.
    EXPECT_EQ(countDrawn(frame(), 0, 0, int(screenWidth), int(screenHeight)), int(screenWidth * screenHeight));
    EXPECT_EQ(pixelAt(0, 0), kGreen);
    EXPECT_EQ(pixelAt(int(screenWidth) - 1, int(screenHeight) - 1), kGreen);

    // Texture coordinates from 0 at the top to 1 + 1/H at the bottom.
    platform::Direct3DTexture9* texture = makeTopBottomTexture();
    device->SetTexture(0, texture);
    setPointFilter(0);
    // The bottom coordinate goes slightly past 1. Clamping holds the blue row there, whereas
    // wrapping would start again with red.
    setClampAddressing(0);
    drawScreenQuad(1.0f, 1.0f, kWhite);
    EXPECT_EQ(pixelAt(80, 10), kRed);
    EXPECT_EQ(pixelAt(80, 110), kBlue);
    device->SetTexture(0, nullptr);
    texture->Release();
}

TEST_F(DebugDrawTest, FullScreenQuadsFillTheOrthoCameraUpright)
{
    COrthoCamera ortho;
    // The quad takes its place from the applied camera, so the orthographic one must be set before
    // the call.
    ortho.apply(context, false);
    drawFullScreenQuad(nullptr, kGreen);
    EXPECT_EQ(countDrawn(frame(), 0, 0, int(screenWidth), int(screenHeight)), int(screenWidth * screenHeight));

    platform::Direct3DTexture9* texture = makeTopBottomTexture();
    device->SetTexture(0, texture);
    setPointFilter(0);
    setClampAddressing(0);
    drawFullScreenQuad(nullptr, kWhite);
    EXPECT_EQ(pixelAt(80, 10), kRed);
    EXPECT_EQ(pixelAt(80, 110), kBlue);
    EXPECT_EQ(stageTexture(0), texture) << "no texture given: stage 0 keeps its own";
    device->SetTexture(0, nullptr);
    texture->Release();

    CTexture given(makeTopBottomTexture());
    clearTargetAndDepth(kBackground);
    drawFullScreenQuad(&given, kWhite);
    // Stage 0 was emptied above, so the texture found here can only have been bound by the call
    // itself.
    EXPECT_EQ(stageTexture(0), given.getD3DTexture());
    EXPECT_EQ(pixelAt(80, 10), kRed);
    EXPECT_EQ(pixelAt(80, 110), kBlue);
    // Unbinds the texture while the wrapper that holds it is still alive.
    device->SetTexture(0, nullptr);
}

// Debug drawing as overlays draw it: lines gathered between the calls that
// change states. Each call's changes (stage 0 emptied, wireframe fill, the
// alpha test a solid box leaves on) take effect as of that call, and the frame
// is the one drawn call by call.
TEST_F(DebugDrawTest, GatheredLinesPaintAsDrawnOneByOne)
{
    platform::Direct3DTexture9* texture = makeTopBottomTexture();
    const std::vector<TPathLineVertex> outline = {{TPoint(-4, -2, 0), TPoint(), false},
                                                  {TPoint(-2, -2, 0), TPoint(-2, -3, 0), true},
                                                  {TPoint(-3, -1, 0), TPoint(), false}};
    // Paints the whole scene and returns its pixels, with the number of draw calls in `draws`. It
    // resets the states first, because the previous run's solid box leaves the alpha test on and
    // its lines empty stage 0.
    auto paint = [&](bool oneByOne, UINT64& draws) {
        const UINT64 before = device->drawCallCount();
        clearTargetAndDepth(kBackground);
        disableAlphaTest();
        setModulateAlpha();
        look(TPoint(0, 0, 12), TPoint(0, 0, 0));
        auto step = [&](auto&& draw) {
            draw();
            // Flushing after each step gives the reference picture, in which no line can wait past
            // a later state change.
            if (oneByOne)
                device->flushGatheredDraws();
        };
        step([&] { device->SetTexture(0, texture); drawColouredLine(TPoint(-5, 3, 0), TPoint(5, 3.5f, 0), kGreen); });
        // The product wraps at 32 bits, so each line gets its own colour while alpha stays high: i
        // = 1 gives 0xFE204060 and i = 5 gives 0xFA60C120. The growing offset separates the lines
        // by 0.1 units.
        for (int i = 0; i < 6; ++i)
            step([&] { drawLine3D(TPoint(-5, 2, 0), TPoint(5, 1, 0), D3DCOLOR(0xFF102030u * unsigned(i + 1)), 0.1f * float(i)); });
        step([&] { drawCircle(TPoint(2, -1, 0), 1.5f, 2, kWhite); });
        step([&] { drawAxes(1.0f); });
        step([&] { drawWireBox(TPoint(-1, -1, -1), TPoint(0, 0, 1), kRed); });
        step([&] { drawColouredLine(TPoint(-5, -3, 0), TPoint(0, -4, 0), kBlue); });
        step([&] { drawSolidBox(TPoint(3, 2, -1), TPoint(4, 3, 0), kBlue); });
        // Refused by the alpha test the box left on, then drawn without it.
        step([&] { drawColouredLine(TPoint(-5, -4.5f, 0), TPoint(5, -4.5f, 0), 0x40FFFF00u); });
        step([&] { disableAlphaTest(); drawColouredLine(TPoint(-5, 4.5f, 0), TPoint(5, 4.5f, 0), 0x40FF00FFu); });
        step([&] { drawPathLines(outline, 0xFFFFFF80u); });
        step([&] { device->SetTexture(0, texture); drawRect2D(10, 40, 10, 30, kWhite); });
        step([&] { drawLine2D(50, 16, 150, 22, kRed); });
        const std::vector<uint32_t> pixels = frame();
        draws = device->drawCallCount() - before;
        return pixels;
    };
    UINT64 oneByOneDraws = 0, gatheredDraws = 0;
    const std::vector<uint32_t> oneByOne = paint(true, oneByOneDraws);
    const std::vector<uint32_t> gathered = paint(false, gatheredDraws);
    texture->Release();
    EXPECT_EQ(gathered, oneByOne);
    // Equal pixels alone would also result if nothing were gathered, so the second run must need
    // fewer draw calls.
    EXPECT_LT(gatheredDraws, oneByOneDraws);
    // Lines keep their colours with a texture bound; the alpha test the
    // solid box left on refuses the translucent line drawn after it only.
    EXPECT_TRUE(colourAt(gathered, TPoint(0, 3.25f, 0), kGreen));
    // The band is the projected row and one row on either side. The line's alpha of 0x40 is 64,
    // not above 127, so nothing may show here, while the line at y = 4.5 must.
    EXPECT_EQ(countDrawn(gathered, 0, project(TPoint(0, -4.5f, 0)).y - 1, int(screenWidth), project(TPoint(0, -4.5f, 0)).y + 2), 0);
    EXPECT_GT(countDrawn(gathered, 0, project(TPoint(0, 4.5f, 0)).y - 1, int(screenWidth), project(TPoint(0, 4.5f, 0)).y + 2), 0);
    EXPECT_TRUE(colourNear(gathered, 25, 10, kWhite));
}

} // namespace
