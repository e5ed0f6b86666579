/*
 * Exercises COcclusionQuery on a device whose transforms are identity, so that depth and coverage
 * follow directly from the numbers given. Each test wraps a drawing function as the proxy, calls
 * issue to draw it under the query and fetchResult to collect the count, usually after a nearer
 * occluder has filled part of the depth buffer. Besides the counts, the tests fix the render
 * states left behind and the rule that an object without a result counts as visible.
 */
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "engine/math/Matrix.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/OcclusionQuery.h"
#include "render/test_shader_device.h"

namespace {

constexpr D3DCOLOR kOcclusionQueryClearColour = 0xFF000080;

// An object whose proxy is whatever the test draws.
class CTestOccludee : public COcclusionQuery {
public:
    // The function runs each time issue reaches drawProxy, so whatever it captures must outlive
    // this object.
    explicit CTestOccludee(std::function<void()> proxy) : proxy(std::move(proxy)) {}
    int proxiesDrawn = 0;

protected:
    void drawProxy(TRenderContext&) override
    {
        ++proxiesDrawn;
        proxy();
    }

private:
    std::function<void()> proxy;
};

class OcclusionQueryTest : public ShaderDeviceFixture {
protected:
    void SetUp() override
    {
        ShaderDeviceFixture::SetUp();
        useVertexColours();
        // Untransformed geometry lands in clip space as given.
        const TMatrix identity = TMatrix::identity();
        D3DMATRIX matrix;
        std::memcpy(matrix.m, identity.m, sizeof(matrix.m));
        device->SetTransform(D3DTS_WORLD, matrix);
        device->SetTransform(D3DTS_VIEW, matrix);
        device->SetTransform(D3DTS_PROJECTION, matrix);
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        // Smaller depth is nearer, so the occluder at 0.1 hides proxies drawn behind it.
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        clear(kOcclusionQueryClearColour);
    }

    // Something nearer than every proxy over the left `width` pixels.
    void drawOccluder(float width) { drawScreenRect(0, 0, width, kHeight, 0xFFFFFFFF, 0.1f); }

    int occludedCount() const { return context.stats[0].counters[COcclusionQuery::kOccludedObjectsCounter]; }

    DWORD renderState(D3DRENDERSTATETYPE state)
    {
        DWORD value = 0;
        device->GetRenderState(state, value);
        return value;
    }
};

TEST_F(OcclusionQueryTest, ABoxInViewIsVisibleAndABoxBehindAWallIsNot)
{
    CTestOccludee box([] { drawSolidBox(TPoint(-0.5f, -0.5f, 0.4f), TPoint(0.5f, 0.5f, 0.6f), 0xFFFF0000); });
    box.issue(context);
    box.fetchResult(context);
    EXPECT_FALSE(box.isOccluded());
    // The box spans half of clip space, 32 x 24 pixels. This is a lower bound, as its other faces
    // may add to the count.
    EXPECT_GE(box.getVisiblePixels(), DWORD(32 * 24)) << "the box covers half the screen each way";
    EXPECT_EQ(occludedCount(), 0);

    // The wall's depth stays in the buffer, so the same box now fails the depth test everywhere.
    drawOccluder(kWidth);
    box.issue(context);
    box.fetchResult(context);
    EXPECT_TRUE(box.isOccluded());
    EXPECT_EQ(box.getVisiblePixels(), 0u);
    EXPECT_EQ(occludedCount(), 1) << "the frame counts the hidden object";
}

TEST_F(OcclusionQueryTest, CountsThePixelsThatPassTheDepthTest)
{
    // The square covers 16 x 16 = 256 pixels. The occluder over the left 24 columns hides columns
    // 16 to 23, leaving 8 x 16 = 128; one passing pixel is enough to count as visible.
    CTestOccludee square([this] { drawScreenRect(16, 16, 32, 32, 0xFFFF0000, 0.5f); });
    square.issue(context);
    square.fetchResult(context);
    EXPECT_EQ(square.getVisiblePixels(), 256u);
    drawOccluder(24);
    square.issue(context);
    square.fetchResult(context);
    EXPECT_EQ(square.getVisiblePixels(), 128u) << "the left half is behind the occluder";
    EXPECT_FALSE(square.isOccluded());
}

TEST_F(OcclusionQueryTest, TheProxyLeavesNeitherColourNorDepth)
{
    CTestOccludee square([this] { drawScreenRect(0, 0, kWidth, kHeight, 0xFFFF0000, 0.2f); });
    square.issue(context);
    square.fetchResult(context);
    EXPECT_TRUE(near(pixelAt(10, 10), kOcclusionQueryClearColour));
    // At 0.5 this is behind the proxy's 0.2, so it can appear only if the proxy left the depth
    // buffer untouched.
    drawScreenRect(0, 0, kWidth, kHeight, 0xFF00FF00, 0.5f);
    EXPECT_TRUE(near(pixelAt(10, 10), 0xFF00FF00)) << "the proxy wrote no depth";
}

TEST_F(OcclusionQueryTest, AfterTheQueryAlphaWritesStayOff)
{
    // Both states start opposite to what is expected afterwards: issue does not restore the
    // caller's values but leaves colour writes on without alpha and depth writes on. Code that
    // needs other values must set them again after issue.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    CTestOccludee square([this] { drawScreenRect(0, 0, 8, 8, 0xFFFF0000, 0.5f); });
    square.issue(context);
    EXPECT_EQ(renderState(D3DRS_COLORWRITEENABLE), DWORD(D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE));
    EXPECT_EQ(renderState(D3DRS_ZWRITEENABLE), DWORD(TRUE));
}

TEST_F(OcclusionQueryTest, SwitchedOffItDrawsNothingAndSeesNothingHidden)
{
    CTestOccludee square([this] { drawScreenRect(0, 0, 8, 8, 0xFFFF0000, 0.5f); });
    drawOccluder(kWidth);
    // Issued once behind the wall while queries are on, so a result saying hidden would be there
    // to collect.
    square.issue(context);
    context.r_occlusions = false;
    // Set again because the first issue changed it; a second issue that touched the states would
    // not leave 0xF.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    square.issue(context);
    EXPECT_EQ(square.proxiesDrawn, 1);
    EXPECT_EQ(renderState(D3DRS_COLORWRITEENABLE), 0xFu) << "the states are left alone";
    square.fetchResult(context);
    EXPECT_FALSE(square.isOccluded());
    // Zero pixels here does not mean hidden, so callers should ask isOccluded instead of testing
    // the count.
    EXPECT_EQ(square.getVisiblePixels(), 0u);
    EXPECT_EQ(occludedCount(), 0);
}

TEST_F(OcclusionQueryTest, AQueryNeverIssuedOrLostCountsAsVisible)
{
    CTestOccludee square([this] { drawScreenRect(0, 0, 8, 8, 0xFFFF0000, 0.5f); });
    square.fetchResult(context);
    EXPECT_FALSE(square.isOccluded());
    // With the whole screen covered, any real result would be hidden, so visible can only come
    // from the missing result.
    drawOccluder(kWidth);
    ASSERT_EQ(square.create(context), S_OK);
    square.fetchResult(context);
    EXPECT_FALSE(square.isOccluded()) << "created but never issued";

    // Losing the device drops the query, and fetching without one must still answer visible.
    square.onLostDevice();
    square.fetchResult(context);
    EXPECT_FALSE(square.isOccluded());
    square.restore(context);
    square.issue(context);
    square.fetchResult(context);
    EXPECT_TRUE(square.isOccluded()) << "the next issue makes the query again";
    // Only the final fetch had a real hidden result; the earlier ones added nothing to the
    // counter.
    EXPECT_EQ(occludedCount(), 1);
}

} // namespace
