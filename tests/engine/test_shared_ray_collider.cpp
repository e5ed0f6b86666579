#include <memory>

#include <gtest/gtest.h>

#include "engine/StaticMeshes/CollisionableMesh.h"
#include "harness/AppHarness.h"

// The engine makes the one ray collider with its device objects and drops
// it with itself, so collision meshes answer queries only while it lives.
TEST(SharedRayCollider, LivesWithTheEnginesDeviceObjects)
{
    EXPECT_FALSE(CollisionableMesh::hasRayCollider());
    {
        auto harness = std::make_unique<CAppHarness>();
        ASSERT_TRUE(harness->start());
        EXPECT_TRUE(CollisionableMesh::hasRayCollider());

        CollisionableMesh mesh;
        TRenderContext context;
        ASSERT_TRUE(mesh.build({0, 1, 2}, {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, context));
        const TMatrix identity = TMatrix::identity();
        EXPECT_TRUE(mesh.intersectRay(TPoint(0.2f, 1, 0.2f), TPoint(0.2f, -1, 0.2f), identity, identity, 1.0f));
        harness->close();
    }
    EXPECT_FALSE(CollisionableMesh::hasRayCollider());
}
