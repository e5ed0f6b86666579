// The selection region drawn on a real device (offscreen): the ground inside
// the region's box is tinted blue through the stencil count of the box's
// faces; the ground outside it and what lies beyond the ground stay as they
// were.

#include <gtest/gtest.h>

#include "editor/EditTools.h"
#include "engine/cameras/Camera.h"
#include "engine/render/DebugDraw.h"
#include "render/test_debug_draw_fixture.h"

namespace {

constexpr D3DCOLOR kGround = 0xFF808080u;

class RegionBoxTest : public RenderDeviceTest {
protected:
    RegionBoxTest()
    {
        screenWidth = 160;
        screenHeight = 120;
    }

    // The pixel a world point lands on.
    uint32_t colourOf(const std::vector<uint32_t>& pixels, const TPoint& point) const
    {
        const TPoint v = camera.getViewProjection().transformCoord(point);
        const int x = int(float(screenWidth) * (v.x + 1.0f) * 0.5f);
        const int y = int(float(screenHeight) * (1.0f - v.y) * 0.5f);
        return pixels.at(size_t(y) * screenWidth + size_t(x));
    }

    CCamera camera;
};

TEST_F(RegionBoxTest, OnlyTheGroundInsideTheRegionIsTinted)
{
    camera.setProjection(1.0471976f, float(screenWidth) / float(screenHeight), 1.0f, 500.0f);
    camera.lookAt(TPoint(0.0f, 40.0f, -60.0f), TPoint(0.0f, 0.0f, 0.0f));
    camera.apply(context, false);
    device->BeginScene();
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, kBackground, 1.0f,
                  CEditTools::kStencilClear);
    // A flat ground, far smaller than the view: the background lies beyond it.
    enableZBuffer();
    enableZWrite();
    disableAlphaBlend();
    disableCulling();
    drawSolidBox(TPoint(-40.0f, -1.0f, -30.0f), TPoint(40.0f, 0.0f, 30.0f), kGround);
    disableAlphaTest();
    // A region as the tools make it: from the ground up to the terrain's top.
    CEditTools::drawRegionBox(TPoint(-10.0f, 0.0f, -10.0f), TPoint(10.0f, 30.0f, 10.0f));
    device->EndScene();
    const std::vector<uint32_t> pixels = frame();

    const uint32_t inside = colourOf(pixels, TPoint(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(inside & 0x00FFFF00u, kGround & 0x00FFFF00u) << std::hex << inside << ": red and green kept";
    EXPECT_GT(inside & 0xFFu, kGround & 0xFFu) << std::hex << inside << ": blue added";
    EXPECT_EQ(colourOf(pixels, TPoint(25.0f, 0.0f, 0.0f)), kGround) << "the ground beside the region";
    EXPECT_EQ(colourOf(pixels, TPoint(0.0f, 0.0f, 25.0f)), kGround) << "the ground behind the region";
    EXPECT_EQ(pixels.at(2 * screenWidth + screenWidth / 2), kBackground) << "the sky above the box";
}

} // namespace
