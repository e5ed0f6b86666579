#include <gtest/gtest.h>

#include "engine/Sky/Atmosphere.h"
#include "engine/Sky/Glare.h"
#include "engine/cameras/Camera.h"
#include "engine/render/RenderHelpers.h"
#include "render/test_shader_device.h"

namespace {

constexpr D3DCOLOR kSkyColour = 0xFF404040;

// The sun stands straight ahead of the camera along +z.
class GlareTest : public ShaderDeviceFixture {
protected:
    void SetUp() override
    {
        ShaderDeviceFixture::SetUp();
        useVertexColours();
        atmosphere.sunDirection = TPoint(0.0f, 0.0f, -1.0f);
        glare.init(TColor(1.0f, 0.5f, 0.0f, 1.0f));
        camera.lookAt(TPoint(0.0f, 0.0f, 0.0f), TPoint(0.0f, 0.0f, 10.0f));
        context.camera = &camera;
        clear(kSkyColour);
    }
    void TearDown() override
    {
        glare.release();
        ShaderDeviceFixture::TearDown();
    }

    // The world in front of the sky over the left `width` pixels, writing depth.
    void drawGround(float width)
    {
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        drawScreenRect(0, 0, width, kHeight, kSkyColour, 0.5f);
    }

    CAtmosphere atmosphere;
    Glare glare;
    CCamera camera;
};

TEST_F(GlareTest, TheOpenSkyDecidesTheSunsVisibility)
{
    const struct {
        float coveredWidth;
        float visibility;
    } cases[] = {{0.0f, 1.0f}, {kWidth / 4.0f, 0.75f}, {float(kWidth), 0.0f}};
    for (const auto& c : cases) {
        clear(kSkyColour);
        drawGround(c.coveredWidth);
        glare.update(context, atmosphere);
        EXPECT_FLOAT_EQ(glare.getSunVisibility(), c.visibility) << c.coveredWidth;
        EXPECT_FLOAT_EQ(glare.getStrength(), std::min(Glare::kMaxStrength, c.visibility)) << c.coveredWidth;
    }
}

TEST_F(GlareTest, TheWashFollowsTheColourAndFadesAwayFromTheSun)
{
    glare.update(context, atmosphere);
    glare.render(context);
    const uint32_t facing = pixelAt(10, 10);
    // Added over the sky's grey 0x40: (255, 128, 0) at the strongest alpha.
    const auto added = [](int channel) { return uint32_t(0x40 + channel * Glare::kMaxStrength + 0.5f); };
    EXPECT_TRUE(near(facing, 0xFF000000 | added(255) << 16 | added(128) << 8 | 0x40, 3)) << std::hex << facing;

    // Looking sideways the glare is gone; looking away too.
    for (const TPoint& target : {TPoint(10.0f, 0.0f, 0.0f), TPoint(0.0f, 0.0f, -10.0f)}) {
        clear(kSkyColour);
        camera.lookAt(TPoint(0.0f, 0.0f, 0.0f), target);
        glare.update(context, atmosphere);
        EXPECT_EQ(glare.getStrength(), 0.0f);
        glare.render(context);
        EXPECT_TRUE(near(pixelAt(10, 10), kSkyColour)) << std::hex << pixelAt(10, 10);
    }
}

TEST_F(GlareTest, WithoutOcclusionQueriesTheSkyCountsAsOpenAndNothingIsDrawnForTheQuery)
{
    context.r_occlusions = false;
    drawGround(float(kWidth));
    glare.update(context, atmosphere);
    EXPECT_FLOAT_EQ(glare.getSunVisibility(), 1.0f);
    EXPECT_TRUE(near(pixelAt(10, 10), kSkyColour));
}

} // namespace
