/*
 * Pins down what a collision shape does when it overrides only the required operations. CPost
 * supplies those and counts its pushes; one test reads the inherited defaults, the other moves an
 * element into the post and checks that the inherited clipSegment() hands the work to pushOut().
 */
#include <gtest/gtest.h>

#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"

namespace {

// A shape with only the operations every kind must give: a post that pushes
// whatever comes within 1 of it back by one unit of x.
class CPost : public CCollisionShape {
public:
    bool containsPoint(const TPoint& point, float radius) const override
    {
        // Height is ignored and the rim itself counts as inside.
        return point.distancexz(TPoint()) <= 1.0f + radius;
    }
    bool pushOut(CSpatialElem& element) override
    {
        // Counted before the containment test, so calls that push nothing are counted too.
        ++pushes;
        if (!containsPoint(element.get_position(), 0.0f))
            return false;
        element.setClippedPosition(element.get_position() + TPoint(1, 0, 0));
        return true;
    }
    void getBox(CVolAABBox& box) const override { box = CVolAABBox(TPoint(-1, 0, -1), TPoint(1, 2, 1)); }
    const std::string& getName() const override { return name; }
    int getShapeKind() const override { return COLLISION_SHAPE_VOLUME; }

    std::string name = "post";
    int pushes = 0;
};

} // namespace

TEST(CollisionShape, DefaultsOfTheInterface)
{
    CPost post;
    EXPECT_TRUE(post.enabled);
    EXPECT_FALSE(post.isBlocking());
    EXPECT_FALSE(post.isDamaging());
    EXPECT_EQ(post.getId(), -2);
    post.setId(5);
    // The default setId() keeps nothing; a shape that needs an id has to override it.
    EXPECT_EQ(post.getId(), -2);
    EXPECT_EQ(post.getHeightAt(TPoint(0, 3, 0)), 0.0f);
    EXPECT_EQ(post.getSurfaceNormal(TPoint()).y, 1.0f);

    TCollisionHit hit;
    EXPECT_EQ(hit.point.x, 0.0f);
    EXPECT_EQ(hit.steeringPoint.y, 0.0f);
    EXPECT_EQ(hit.normal.z, 0.0f);
    EXPECT_FALSE(post.findRoute(TPoint(-5, 0, 0), TPoint(5, 0, 0), hit));
    TPoint out(7, 7, 7);
    // The default reports the position as free and leaves out untouched, even though the origin is
    // inside the post.
    EXPECT_TRUE(post.findFreePosition(nullptr, TPoint(), 1.0f, out));
    EXPECT_EQ(out.x, 7.0f);
}

TEST(CollisionShape, ClipSegmentFallsBackOnPushOut)
{
    CPost post;
    CSpatialElem walker;
    walker.set_position(TPoint(-3, 0, 0));
    walker.set_position(TPoint(0.5f, 0, 0));
    EXPECT_TRUE(post.clipSegment(walker));
    EXPECT_EQ(post.pushes, 1);
    EXPECT_EQ(walker.get_position().x, 1.5f);
    EXPECT_EQ(walker.getPreviousPosition().x, -3.0f); // the step's start stays
    // The first push left the walker at 1.5, beyond the post's reach of 1, so pushOut() is called
    // again but refuses.
    EXPECT_FALSE(post.clipSegment(walker));
    EXPECT_EQ(post.pushes, 2);
}
