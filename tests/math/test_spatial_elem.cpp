/*
 * Pins down what a plain CSpatialElem answers, which setters it ignores, and how position, yaw and
 * support behave. Two small subclasses serve the tests: one shows that the base calls set_yaw
 * virtually, the other stands in as a collision shape to be used as a support.
 */
#include "MathAssertions.h"

#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SpatialElem, NewElementAnswersTheNeutralDefaults)
{
    CSpatialElem elem;
    EXPECT_TRUE(pointsNear(elem.get_position(), TPoint()));
    EXPECT_TRUE(pointsNear(elem.getDisplacement(), TPoint()));
    EXPECT_TRUE(pointsNear(elem.getScale(), TPoint(1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(elem.get_yaw(), 0.0f);
    EXPECT_EQ(elem.get_net_id(), -1);
    EXPECT_EQ(elem.to_net_code(), "");
    EXPECT_EQ(elem.get_core_name(), "");
    EXPECT_TRUE(elem.isVisible());
    EXPECT_EQ(elem.getSupport(), nullptr);
    EXPECT_EQ(elem.get_radius(), 0.0f);
    // The segment runs right through the element's position at the origin, yet an element of
    // radius 0 is not hit.
    EXPECT_FALSE(elem.intersectsSegment(TPoint(-1, 0, 0), TPoint(2, 0, 0)));
    EXPECT_FALSE(elem.ignoresSupports());
}

TEST(SpatialElem, HooksWithoutMeaningForThePlainElementAreIgnored)
{
    CSpatialElem elem;
    // The values differ from the defaults, so a setter that did store them would be noticed below.
    elem.setScale(TPoint(3.0f, 3.0f, 3.0f));
    elem.setHeightOffset(2.0f);
    elem.setFlipX(true);
    elem.setFlipZ(true);
    elem.setNetId(12);
    EXPECT_TRUE(pointsNear(elem.getScale(), TPoint(1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(elem.getHeightOffset(), 0.0f);
    EXPECT_FALSE(elem.getFlipX());
    EXPECT_FALSE(elem.getFlipZ());
    EXPECT_EQ(elem.get_net_id(), -1);
}

TEST(SpatialElem, DisplacementIsTheLastMove)
{
    CSpatialElem elem;
    const TPoint a(1.0f, 2.0f, 3.0f);
    const TPoint b(4.0f, 2.0f, -1.0f);
    elem.set_position(a);
    elem.set_position(b);
    EXPECT_TRUE(pointsNear(elem.getPreviousPosition(), a));
    EXPECT_TRUE(pointsNear(elem.getDisplacement(), b - a));
    // Setting the same position again still counts as a move: the previous position becomes b as
    // well, and the displacement drops from (3, 0, -4) to zero.
    elem.set_position(b);
    EXPECT_TRUE(pointsNear(elem.getDisplacement(), TPoint()));
}

TEST(SpatialElem, RotationKeepsOnlyTheYaw)
{
    CSpatialElem elem;
    elem.set_rotation(TPoint(0.3f, 1.2f, 0.7f));
    // The 9s prove that getRotation writes all three outputs, including the zeros.
    float pitch = 9.0f, yaw = 9.0f, roll = 9.0f;
    elem.getRotation(pitch, yaw, roll);
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(yaw, 1.2f);
    EXPECT_EQ(roll, 0.0f);
    elem.setVisible(false);
    EXPECT_FALSE(elem.isVisible());
}

// A kind that keeps its yaw elsewhere: the base's set_rotation must reach it.
class CTurret : public CSpatialElem {
public:
    // Stores the value only here and does not call the base, whose own yaw thus stays as it was.
    void set_yaw(float value) override { aim = value; }
    float aim = 0.0f;
};

TEST(SpatialElem, SetRotationDispatchesToTheKindsSetYaw)
{
    std::unique_ptr<CSpatialElem> elem = std::make_unique<CTurret>();
    // The call goes through the base type, and the y component, -0.5, is what must arrive in aim.
    elem->set_rotation(TPoint(0.0f, -0.5f, 0.0f));
    EXPECT_EQ(static_cast<CTurret&>(*elem).aim, -0.5f);
    // get_yaw is not overridden, so it still reads the base's untouched yaw.
    EXPECT_EQ(elem->get_yaw(), 0.0f);
}

// The smallest shape that can be instantiated: constant answers, and a getBox that leaves its
// argument unchanged.
class CFlatRoof : public CCollisionShape {
public:
    bool containsPoint(const TPoint& point, float) const override { return point.x >= 0.0f; }
    float getHeightAt(const TPoint&) const override { return 3.0f; }
    bool pushOut(CSpatialElem&) override { return false; }
    void getBox(CVolAABBox&) const override {}
    const std::string& getName() const override { return name; }
    int getShapeKind() const override { return COLLISION_SHAPE_VOLUME; }
    std::string name = "roof";
};

TEST(SpatialElem, SupportIsLinkedNotOwned)
{
    CFlatRoof roof;
    {
        CSpatialElem elem;
        elem.setSupport(&roof);
        EXPECT_EQ(elem.getSupport(), &roof);
        // Copying an element copies the pointer, so both share one roof, which lives on the stack
        // and must not be deleted by either destructor.
        CSpatialElem copy = elem;
        EXPECT_EQ(copy.getSupport(), &roof);
    }
    EXPECT_EQ(roof.getHeightAt(TPoint()), 3.0f); // still alive after both elements went
}

} // namespace
