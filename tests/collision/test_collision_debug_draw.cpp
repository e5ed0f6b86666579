#include <gtest/gtest.h>

#include "engine/StaticMeshes/CollisionableMesh.h"
#include "engine/render/MatrixStack.h"
#include "game/waypoints/PolygonShape.h"
#include "render/test_debug_draw_fixture.h"

namespace {

// Identity view and projection: world x and y are the screen's, from -1 to 1.
class CollisionDebugDrawTest : public RenderDeviceTest {
protected:
    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        const TMatrix identity = TMatrix::identity();
        device->SetTransform(D3DTS_VIEW, identity.m);
        device->SetTransform(D3DTS_PROJECTION, identity.m);
        matrices.setDevice(device);
        matrices.reset();
        context.matrixStack = &matrices;
        disableZBuffer();
    }
    void TearDown() override
    {
        matrices.setDevice(nullptr);
        RenderDeviceTest::TearDown();
    }

    CMatrixStack matrices;
};

} // namespace

TEST_F(CollisionDebugDrawTest, MeshesDrawWhiteFromBothSidesWhereTheyArePlaced)
{
    // One triangle facing away in the left half of the screen, one facing
    // the viewer: both are drawn whatever the culling.
    std::vector<TPoint> vertices = {{-0.9f, -0.5f, 0.5f}, {-0.1f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f},
                                    {-0.9f, -0.9f, 0.5f}, {-0.8f, -0.9f, 0.5f}, {-0.85f, -0.8f, 0.5f}};
    CollisionableMesh mesh;
    ASSERT_TRUE(mesh.build({0, 1, 2, 3, 5, 4}, vertices, context));
    CollisionableMeshInstance instance(&mesh);
    setCullCCW();
    instance.renderDebug(context);
    const int width = int(screenWidth);
    const int height = int(screenHeight);
    std::vector<uint32_t> pixels = frame();
    EXPECT_EQ(pixels[size_t(height / 2) * size_t(width) + size_t(width / 4)], 0xFFFFFFFFu);
    EXPECT_TRUE(colourNear(pixels, int(0.075f * float(width)), int(0.93f * float(height)), 0xFFFFFFFFu));
    EXPECT_EQ(countDrawn(pixels, width / 2, 0, width, height), 0);
    EXPECT_EQ(renderState(D3DRS_CULLMODE), DWORD(D3DCULL_CCW)); // culling back as it was

    // Moved right by one: now in the right half.
    clearTargetAndDepth(kBackground);
    TMatrix placement = TMatrix::identity();
    placement.m[3][0] = 1.0f;
    instance.setTransform(placement, 1.0f);
    instance.renderDebug(context);
    pixels = frame();
    EXPECT_EQ(pixels[size_t(height / 2) * size_t(width) + size_t(3 * width / 4)], 0xFFFFFFFFu);
    EXPECT_EQ(countDrawn(pixels, 0, 0, width / 2, height), 0);
    EXPECT_EQ(matrices.getDepth(), 1);

    // After a device reset the buffers come back from the kept copy.
    mesh.releaseDeviceObjects();
    clearTargetAndDepth(kBackground);
    instance.renderDebug(context);
    EXPECT_EQ(countDrawn(frame(), 0, 0, width, height), 0);
    mesh.restoreDeviceObjects(context);
    instance.renderDebug(context);
    EXPECT_GT(countDrawn(frame(), width / 2, 0, width, height), 0);
}

TEST_F(CollisionDebugDrawTest, OutlinesDrawInTheColourOfTheirKind)
{
    // Outlines in the x-z plane appear edge-on, as a line across the middle.
    struct Case {
        bool blocking;
        bool limiter;
        D3DCOLOR colour;
    };
    const Case cases[] = {{true, false, 0xFFFF0000u}, {false, false, 0xFFFF00FFu}, {true, true, 0xFF00FFFFu}};
    for (const Case& c : cases) {
        CPolygonShape polygon;
        for (const TPoint& p : {TPoint(-0.5f, 0, 0.2f), TPoint(0.5f, 0, 0.2f), TPoint(0.5f, 0, 0.6f)})
            polygon.addVertex(p);
        polygon.close(c.blocking, true);
        polygon.setBotLimiter(c.limiter);
        clearTargetAndDepth(kBackground);
        polygon.renderDebug(context);
        const std::vector<uint32_t> pixels = frame();
        EXPECT_TRUE(colourNear(pixels, int(screenWidth) / 2, int(screenHeight) / 2, c.colour)) << std::hex << c.colour;
    }
}
