#include <gtest/gtest.h>

#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/cameras/Camera.h"
#include "engine/render/RenderHelpers.h"
#include "render/test_shader_device.h"

namespace {

constexpr D3DCOLOR kSkyColour = 0xFF404040;

int alphaOf(D3DCOLOR colour)
{
    return int(colour >> 24);
}

// The sun stands straight ahead of the camera along +z.
class GlareTest : public ShaderDeviceFixture {
protected:
    void SetUp() override
    {
        ShaderDeviceFixture::SetUp();
        useVertexColours();
        atmosphere.sunDirection = TPoint(0.0f, 0.0f, -1.0f);
        glare.set_color(TColor(1.0f, 0.5f, 0.0f, 1.0f));
        look(TPoint(0.0f, 0.0f, 10.0f));
        context.camera = &camera;
        clear(kSkyColour);
    }
    void TearDown() override
    {
        glare.release();
        ShaderDeviceFixture::TearDown();
    }

    void look(const TPoint& target) { camera.lookAt(TPoint(0.0f, 0.0f, 0.0f), target); }

    // Measures the sky as it is and reads the measure: the glare reads a
    // query's count at the update after the one that issued it.
    void measure()
    {
        glare.update(context, atmosphere);
        glare.update(context, atmosphere);
    }

    // The world in front of the sky over a rectangle of the screen, writing depth.
    void drawWorld(float left, float top, float right, float bottom)
    {
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        drawScreenRect(left, top, right, bottom, kSkyColour, 0.5f);
    }

    // The top quarter of the screen, whose sky the glare measures.
    static constexpr float kStripBottom = kHeight / 4.0f;

    CAtmosphere atmosphere;
    Glare glare;
    CCamera camera;
};

TEST(GlareColourTest, TheGlareIsSunlightUntilAColourIsSet)
{
    Glare glare;
    const TColor sunlight(232.0f / 255.0f, 205.0f / 255.0f, 99.0f / 255.0f, 1.0f);
    EXPECT_EQ(glare.getColor().toARGB(), sunlight.toARGB());
    EXPECT_FLOAT_EQ(glare.getColor().r, 0.9098039f);
    glare.set_color(TColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_FLOAT_EQ(glare.getColor().a, 0.4f);
    glare.setColorBytes(51, 102, 255);
    EXPECT_EQ(glare.getColor().toARGB(), TColor(0.2f, 0.4f, 1.0f, 1.0f).toARGB()) << "bytes give an opaque colour";
}

// Only the sky in the top quarter of the screen counts: ground below it
// takes nothing from the glare, ground across it all of it.
TEST_F(GlareTest, TheOpenSkyAtTheTopOfTheScreenDecidesTheVisibility)
{
    const struct {
        const char* name;
        float left, top, right, bottom;
        float visibility;
    } cases[] = {
        {"open sky", 0.0f, 0.0f, 0.0f, 0.0f, 1.0f},
        {"ground below the strip", 0.0f, kStripBottom, float(kWidth), float(kHeight), 1.0f},
        {"the strip's left half covered", 0.0f, 0.0f, kWidth / 2.0f, kStripBottom, 0.5f},
        {"the strip covered", 0.0f, 0.0f, float(kWidth), kStripBottom, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear(kSkyColour);
        drawWorld(c.left, c.top, c.right, c.bottom);
        measure();
        // The occluder spans the screen to its last pixel column and row.
        EXPECT_NEAR(glare.getVisibility(), c.visibility, 0.03f);
        EXPECT_EQ(glare.getFacing(), 1.0f);
    }
    glare.render(context);
    EXPECT_EQ(alphaOf(glare.getFlashColour()), 0) << "no flash with the strip covered";
    EXPECT_TRUE(near(pixelAt(10, 30), kSkyColour));
}

TEST_F(GlareTest, TheFlashGrowsAsTheCameraTurnsToTheSun)
{
    context.r_occlusions = false;
    const struct {
        const char* name;
        TPoint target;
        int alpha;
    } cases[] = {
        {"facing the sun", TPoint(0.0f, 0.0f, 10.0f), 128},
        {"sixty degrees off", TPoint(0.8660254f, 0.0f, 0.5f), 64},
        {"sideways", TPoint(10.0f, 0.0f, 0.0f), 0},
        {"away", TPoint(0.0f, 0.0f, -10.0f), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        look(c.target);
        glare.update(context, atmosphere);
        EXPECT_EQ(glare.getVisibility(), 1.0f) << "without occlusion tests the sky counts as open";
        EXPECT_GE(glare.getFacing(), 0.0f);
        EXPECT_NEAR(alphaOf(glare.getFlashColour()), c.alpha, 1);
    }
}

// A flash of no alpha would blend every pixel to add nothing: it is not drawn.
TEST_F(GlareTest, OnlyAFlashWithAlphaIsDrawn)
{
    context.r_occlusions = false;
    const struct {
        const char* name;
        TPoint target;
        UINT64 draws;
    } cases[] = {
        {"facing the sun", TPoint(0.0f, 0.0f, 10.0f), 1},
        {"sideways", TPoint(10.0f, 0.0f, 0.0f), 0},
        {"away", TPoint(0.0f, 0.0f, -10.0f), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        look(c.target);
        glare.update(context, atmosphere);
        const UINT64 before = device->drawCallCount();
        glare.render(context);
        pixelAt(0, 0); // hands any gathered draw to the driver
        EXPECT_EQ(device->drawCallCount() - before, c.draws);
    }
}

TEST_F(GlareTest, TheFlashAddsTheGlareColourAtItsAlpha)
{
    context.r_occlusions = false;
    glare.update(context, atmosphere);
    ASSERT_EQ(glare.getFlashColour(), 0x80FF7F00u);
    glare.render(context);
    // Added over the sky's grey 0x40: (255, 127, 0) at alpha 128 of 255.
    const auto added = [](int channel) { return uint32_t(0x40 + channel * 128 / 255); };
    EXPECT_TRUE(near(pixelAt(10, 30), 0xFF000000 | added(255) << 16 | added(127) << 8 | 0x40, 3));

    glare.set_color(TColor(1.0f, 0.5f, 0.0f, 0.5f));
    EXPECT_EQ(glare.getFlashColour(), 0x80FF7F00u) << "the colour's alpha plays no part";
}

TEST_F(GlareTest, LookingAwayKeepsTheLastMeasureAndDrawsNoQuery)
{
    drawWorld(0.0f, 0.0f, kWidth / 2.0f, kStripBottom);
    measure();
    const float measured = glare.getVisibility();
    ASSERT_NEAR(measured, 0.5f, 0.03f);

    clear(kSkyColour);
    drawWorld(0.0f, 0.0f, float(kWidth), float(kHeight));
    look(TPoint(0.0f, 0.0f, -10.0f));
    glare.update(context, atmosphere);
    glare.update(context, atmosphere);
    EXPECT_EQ(glare.getFacing(), 0.0f);
    EXPECT_EQ(glare.getVisibility(), measured) << "a query now would find the sky covered";
    EXPECT_EQ(alphaOf(glare.getFlashColour()), 0);

    look(TPoint(0.0f, 0.0f, 10.0f));
    measure();
    EXPECT_EQ(glare.getVisibility(), 0.0f);
}

// The count of a frame's query is read at the next update, when the frame
// that drew it has gone to the rasteriser whole: reading it at once would
// wait for everything drawn before it.
TEST_F(GlareTest, TheSkyMeasuredAtOneUpdateIsReadAtTheNext)
{
    const struct {
        const char* name;
        float right;
        float visibility;
    } frames[] = {
        {"open sky", 0.0f, 0.0f}, // nothing measured before
        {"the strip's left half covered", kWidth / 2.0f, 1.0f},
        {"the strip covered", float(kWidth), 0.5f},
        {"open sky again", 0.0f, 0.0f},
    };
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.name);
        clear(kSkyColour);
        drawWorld(0.0f, 0.0f, frame.right, kStripBottom);
        glare.update(context, atmosphere);
        EXPECT_NEAR(glare.getVisibility(), frame.visibility, 0.03f);
    }
}

} // namespace
