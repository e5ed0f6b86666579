/*
 * Resets the engine's device objects and checks what is released, what comes back and in which
 * order, then how elements are aligned to the ground under them. The fixture starts an application
 * for each test, and the tests work on the engine singleton behind it. A reset is
 * invalidateDeviceObjects() followed by restoreDeviceObjects(), and each test that makes one then
 * sets the default render states. Small stub classes count the calls or supply a slope of known
 * angle.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/test_progress_support.h"
#include "engine/Engine/ManagedResource.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/GameApplication.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/TextureManager.h"
#include "harness/AppHarness.h"
#include "math/MathAssertions.h"

namespace {

// Counts the calls it gets. It does nothing to join the engine's list: constructing and destroying
// the base class does that, as the managed resources test shows.
class CCountingResource : public CManagedResource {
public:
    void releaseDeviceObjects() override { ++released; }
    void restoreDeviceObjects(TRenderContext&) override { ++restored; }
    int released = 0;
    int restored = 0;
};

// A roof sloping down towards +x by `angle`.
class CSlopedRoof : public CCollisionShape {
public:
    // The angle is in radians. At 0.3 the normal is about (0.296, 0.955, 0), which has length 1
    // and leans towards +x.
    explicit CSlopedRoof(float angle) : angle(angle) {}
    // Accepts any point at a fixed height, so the normal is the one thing about the roof that
    // depends on the angle.
    bool containsPoint(const TPoint&, float) const override { return true; }
    float getHeightAt(const TPoint&) const override { return 2.0f; }
    bool pushOut(CSpatialElem&) override { return false; }
    void getBox(CVolAABBox&) const override {}
    const std::string& getName() const override { return name; }
    int getShapeKind() const override { return COLLISION_SHAPE_VOLUME; }
    std::string name = "roof";
    TPoint getSurfaceNormal(const TPoint&) const override { return TPoint(std::sin(angle), std::cos(angle), 0.0f); }
    float angle;
};

// Sets the base class's position and yaw directly, giving an element that stands at a chosen place
// and heading without a model or a level.
class CPlacedThing : public CSpatialElem {
public:
    CPlacedThing(const TPoint& at, float heading)
    {
        position = at;
        yaw = heading;
    }
};

class EngineDeviceTest : public ::testing::Test {
protected:
    // If the application does not start, the fatal failure keeps the test body from using an
    // engine that is not there.
    void SetUp() override { ASSERT_TRUE(harness.start()); }
    CEngine& engine() { return *CEngine::instance(); }

    CAppHarness harness;
};

TEST_F(EngineDeviceTest, ADeviceResetReportsEachStepOnceInItsOrder)
{
    // Must exist before the invalidation, whose message is the first step expected.
    RecordingObserver recorder;
    engine().invalidateDeviceObjects();
    engine().restoreDeviceObjects();
    const std::vector<std::string> expected = {
        "Unloading resources from device...", "Restoring resources to device...", "Restoring Textures...",
        "Restoring Forest...", "Restoring Models...", "Restoring Particles...", "Restoring Shadows...",
        "Restoring Static Meshes...", "Restoring Managed resources...", "Restoring Glare...",
        "Restoring Motion Blur...", "Restoring Billboards...",
    };
    EXPECT_FALSE(engine().getTerrain()->isValid()) << "no terrain: its step is skipped";
    EXPECT_EQ(recorder.steps, expected);
    engine().setDefaultRenderStates();
    EXPECT_EQ(harness.runFrames(2), 2) << "the game draws on after the reset";
}

TEST_F(EngineDeviceTest, ManagedResourcesFollowResetsUntilTheyAreDestroyed)
{
    CCountingResource kept;
    auto* dropped = new CCountingResource();
    // Two entries mean that both objects joined the list when constructed and that the engine
    // holds no others, so the exact comparison below is fair.
    ASSERT_EQ(engine().getManagedResources().size(), 2u);
    engine().invalidateDeviceObjects();
    EXPECT_EQ(kept.released, 1);
    EXPECT_EQ(dropped->released, 1);
    // Deleted between release and restore: if the engine kept its pointer, the restore would call
    // into freed memory.
    delete dropped;
    engine().restoreDeviceObjects();
    EXPECT_EQ(kept.restored, 1);
    EXPECT_EQ(engine().getManagedResources(), std::vector<CManagedResource*>{&kept});
    engine().setDefaultRenderStates();
}

TEST_F(EngineDeviceTest, TheSceneIsATextureNamedBackbuffer)
{
    CTextureManager& textures = *engine().getTextures();
    const CRenderTexture& scene = *engine().getSceneTargetA();
    // The size is read from the scene target, so the test does not depend on the window's
    // dimensions.
    const std::string expected = "Filename: Backbuffer \r\nMem: 0\r\n" + std::to_string(scene.getWidth()) + "x" +
                                 std::to_string(scene.getHeight()) + " (1 refs)\r\n";
    EXPECT_EQ(textures.getTextureInfo("backbuffer"), expected);
    // The same pointer is used before and after the reset: the texture object stays, and only its
    // loaded state goes and returns.
    CTexture* texture = textures.findTexture("backbuffer");
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->isLoaded());
    engine().invalidateDeviceObjects();
    EXPECT_FALSE(texture->isLoaded());
    engine().restoreDeviceObjects();
    EXPECT_TRUE(texture->isLoaded());
    engine().setDefaultRenderStates();
}

TEST_F(EngineDeviceTest, DeviceObjectsAreInitialisedOnce)
{
    CWarningRecorder warnings;
    CTerrain* terrain = engine().getTerrain();
    // Starting the harness has already done this once. The second call must warn and leave the
    // terrain object as it is, which the unchanged pointer shows.
    engine().initDeviceObjects(harness.app().getRenderContext(), engine().getWindow());
    EXPECT_EQ(engine().getTerrain(), terrain);
    EXPECT_TRUE(warnings.contains("once per engine"));
}

TEST_F(EngineDeviceTest, GroundAlignmentFollowsTheFlatTerrainOrTheSupport)
{
    CPlacedThing onGround(TPoint(3, 0, -4), 0.7f);
    // The element is away from the origin and turned by 0.7, yet the result is the identity: the
    // matrix holds the tilt alone, without position or heading.
    EXPECT_TRUE(matricesNear(engine().getGroundAlignedMatrix(onGround), TMatrix::identity(), 1e-6f));

    const float slope = 0.3f;
    CSlopedRoof roof(slope);
    CPlacedThing onRoof(TPoint(1, 2, 1), 0.0f);
    onRoof.setSupport(&roof);
    TMatrix tilted = TMatrix::identity();
    // A rotation about z. Its second row, the element's up axis, is (sin, cos, 0), the same as the
    // roof's normal.
    const float rows[3][3] = {{std::cos(slope), -std::sin(slope), 0}, {std::sin(slope), std::cos(slope), 0}, {0, 0, 1}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            tilted.set(row, column, rows[row][column]);
    EXPECT_TRUE(matricesNear(engine().getGroundAlignedMatrix(onRoof), tilted, 1e-6f));

    // Facing along +x, the same roof slopes away ahead of the element.
    CPlacedThing facingX(TPoint(1, 2, 1), float(M_PI) / 2.0f);
    // A yaw of a quarter turn faces the element along +x, the way the roof falls. Seen from the
    // element, the normal then leans ahead and not sideways, so the up row becomes about (0,
    // 0.955, 0.296).
    facingX.setSupport(&roof);
    const TMatrix turned = engine().getGroundAlignedMatrix(facingX);
    EXPECT_TRUE(pointsNear(TPoint(turned.get(1, 0), turned.get(1, 1), turned.get(1, 2)),
                           TPoint(0, std::cos(slope), std::sin(slope)), 1e-6f));
}

} // namespace
