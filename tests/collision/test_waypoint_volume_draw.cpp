// The debug drawing of waypoint paths and volumes, seen through identity
// view and projection: world x and y are the screen's, from -1 to 1.

#include <gtest/gtest.h>

#include "engine/math/Matrix.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "render/test_debug_draw_fixture.h"

namespace {

class WaypointVolumeDrawTest : public RenderDeviceTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, since the lines below already use the device. Depth
        // testing is turned off so that what is drawn does not depend on the z values chosen.
        RenderDeviceTest::SetUp();
        const TMatrix identity = TMatrix::identity();
        device->SetTransform(D3DTS_VIEW, identity.m);
        device->SetTransform(D3DTS_PROJECTION, identity.m);
        device->SetTransform(D3DTS_WORLD, identity.m);
        disableZBuffer();
    }

    // The pixel of world point (x, y).
    int column(float x) const { return int(float(screenWidth) * (x + 1.0f) * 0.5f); }
    // Rows grow downwards while y grows upwards, hence 1 - y: y = 1 is row 0. y = -1 gives
    // screenHeight, one past the last row, so points to be probed must stay above it.
    int row(float y) const { return int(float(screenHeight) * (1.0f - y) * 0.5f); }
};

} // namespace

TEST_F(WaypointVolumeDrawTest, PathsAreDrawnInTheirColourAndOnlyClosedOnesClose)
{
    // Triangles standing in the screen plane; a path point is drawn 0.3
    // above its flag.
    const struct {
        bool closed;
        bool closingDrawn;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        clearTargetAndDepth(kBackground);
        CWaypointManager waypoints;
        waypoints.createWaypoint("path", "", 0xFF00FF00u, c.closed, false, false, false);
        // Lifted by 0.3 the corners appear at (-0.6,-0.5), (0.6,-0.5) and (0,0.5). The three
        // probes below are the middles of the sides, and (-0.3,0) is on the side drawn only for a
        // closed path.
        for (const TPoint& p : {TPoint(-0.6f, -0.8f, 0.5f), TPoint(0.6f, -0.8f, 0.5f), TPoint(0.0f, 0.2f, 0.5f)})
            waypoints.createFlag(p, "path");
        waypoints.render(context);
        const std::vector<uint32_t> pixels = frame();
        EXPECT_TRUE(colourNear(pixels, column(0.0f), row(-0.5f), 0xFF00FF00u)) << "first segment";
        EXPECT_TRUE(colourNear(pixels, column(0.3f), row(0.0f), 0xFF00FF00u)) << "second segment";
        EXPECT_EQ(colourNear(pixels, column(-0.3f), row(0.0f), 0xFF00FF00u), c.closingDrawn) << c.closed;
    }
}

TEST_F(WaypointVolumeDrawTest, VolumesAreFilledInTheirDefinitionsColour)
{
    CVolumeManager volumes;
    volumes.addDefinition("gate", "", 0xFF0000FFu);
    volumes.addDefinition("moat", "", 0xFFFF0000u);
    // Only "gate" gets an instance; "moat" is defined but never placed, so its colour must not
    // show. Scaled by 0.02, the 20-unit box is 0.4 wide and stays left of the middle column.
    volumes.createInstance("gate", TPoint(-0.5f, -0.2f, 0.5f));
    // Both live in a 20-unit box by default; scaled down to fit the screen.
    for (CSpatialElem* instance : volumes.getInstances())
        instance->setScale(TPoint(0.02f, 0.02f, 0.02f));
    volumes.render(context);
    const std::vector<uint32_t> pixels = frame();
    // The mask drops the alpha byte, leaving just the colour to compare.
    EXPECT_EQ(pixels[size_t(row(0.0f)) * screenWidth + size_t(column(-0.5f))] & 0x00FFFFFFu, 0x0000FFu);
    EXPECT_EQ(countDrawn(pixels, column(0.0f), 0, int(screenWidth), int(screenHeight)), 0)
        << "nothing where no volume stands";
}

TEST_F(WaypointVolumeDrawTest, AVolumeAmongTheShapesIsAMagentaWireBoxAndTheFillComesBack)
{
    const struct {
        bool wireframe;
        DWORD fillAfter;
    } cases[] = {{false, DWORD(D3DFILL_SOLID)}, {true, DWORD(D3DFILL_WIREFRAME)}};
    for (const auto& c : cases) {
        clearTargetAndDepth(kBackground);
        // The definition is declared before the volume that receives its address, so it also
        // outlives it.
        TVolumeDef gate{"gate", "", 0xFF0000FFu};
        CVolumeInstance volume(&gate, TPoint(0, 0, 0.5f), TPoint(-0.5f, -0.5f, -0.1f), TPoint(0.5f, 0.5f, 0.1f));
        context.r_wireframe = c.wireframe;
        volume.renderDebug(context);
        const std::vector<uint32_t> pixels = frame();
        EXPECT_TRUE(colourNear(pixels, column(-0.5f), row(0.0f), 0xFFFF00FFu, 2)) << "an edge of the box";
        // This patch is inside the box but away from its sides; row(0.1f) comes first because it
        // is the upper row.
        EXPECT_EQ(countDrawn(pixels, column(0.25f), row(0.1f), column(0.35f), row(0.0f)), 0) << "not filled";
        // Drawing the wire box changes the fill mode, and afterwards it must match the context's
        // wireframe setting, not simply be solid.
        EXPECT_EQ(renderState(D3DRS_FILLMODE), c.fillAfter) << c.wireframe;
        setSolidFill();
    }
    context.r_wireframe = false;
}
