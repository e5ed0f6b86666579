// The game's broad phase: which cells list a shape, and the walk along a step.

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/waypoints/PolygonShape.h"

namespace {

// A box shape that counts the segment tests it is asked and hits when told.
class CBoxShape : public CCollisionShape {
public:
    CBoxShape(const TPoint& low, const TPoint& high, int shapeId = -2) : box(low, high), id(shapeId) {}
    bool containsPoint(const TPoint& p, float) const override { return box.containsXZ(p); }
    bool pushOut(CSpatialElem&) override { return false; }
    // Looks at the end of the step alone: a step that passes through the box and ends beyond it is
    // no hit. The count rises even when `hits` is off, which tells a shape that was asked from one
    // that was skipped.
    bool clipSegment(CSpatialElem& element) override
    {
        ++tests;
        return hits && box.containsXZ(element.get_position());
    }
    void getBox(CVolAABBox& out) const override { out = box; }
    const std::string& getName() const override { return name; }
    int getShapeKind() const override { return COLLISION_SHAPE_VOLUME; }
    int getId() const override { return id; }

    CVolAABBox box;
    int id;
    bool hits = true;
    int tests = 0;
    std::string name = "box";
};

bool listed(const CCollisionGrid& grid, const TPoint& p, const CCollisionShape& shape)
{
    // There is no bucket off the grid, so a null one counts as not listed.
    const CCollisionGrid::VShapes* bucket = grid.bucketAt(p);
    return bucket && std::find(bucket->begin(), bucket->end(), &shape) != bucket->end();
}

} // namespace

// Widened by 1.5, the box covers x 19.5..39.5 and z 19.5..30.5. With cells 10 wide that is columns
// 1 to 3 and rows 1 to 3, and the table samples cells inside and around this block.
TEST(CollisionGrid, ShapesAreListedInEveryCellTheirWidenedBoxCovers)
{
    CCollisionGrid grid;
    EXPECT_FALSE(grid.hasCells());
    EXPECT_EQ(grid.bucketAt(TPoint()), nullptr);
    grid.init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10); // cells 10 wide
    ASSERT_TRUE(grid.hasCells());
    // Set before the adds, because the margin takes part in choosing the cells a shape enters.
    grid.setMargin(1.5f);
    CBoxShape shape(TPoint(21, 0, 21), TPoint(38, 2, 29));
    grid.add(&shape);
    grid.add(&shape);
    const struct {
        TPoint at;
        bool listed;
    } cases[] = {
        {{25, 0, 25}, true},   {{35, 0, 25}, true},  {{15, 0, 25}, true}, // the margin reaches x 19.5
        {{45, 0, 25}, false},  {{25, 0, 15}, true},  {{25, 0, 35}, true}, // z 19.5 to 30.5
        {{25, 0, 45}, false},  {{5, 0, 5}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listed(grid, c.at, shape), c.listed) << c.at;
    EXPECT_EQ(grid.bucketAt(TPoint(25, 0, 25))->size(), 1u) << "added twice, listed once";
    // The grid is half-open: 0 lies on it, 100 does not. NaN has to be refused as well, since
    // converting it to an integer index is undefined.
    EXPECT_EQ(grid.bucketAt(TPoint(-1, 0, 5)), nullptr);
    EXPECT_EQ(grid.bucketAt(TPoint(100, 0, 5)), nullptr);
    EXPECT_EQ(grid.bucketAt(TPoint(std::nanf(""), 0, 5)), nullptr);

    // One remove is enough after two adds, as the second add left no extra entry.
    grid.remove(&shape);
    for (const auto& c : cases)
        EXPECT_FALSE(listed(grid, c.at, shape)) << c.at;

    // A box without bounds covers the whole grid, and only once per cell.
    const float huge = std::numeric_limits<float>::max();
    // Such bounds do not fit an integer cell index and have to be limited to the grid. The two
    // opposite corner cells, 0 and 9 on each axis, stand for the full extent.
    CBoxShape everywhere(TPoint(-huge, 0, -huge), TPoint(huge, 0, huge));
    grid.add(&everywhere);
    EXPECT_TRUE(listed(grid, TPoint(0, 0, 0), everywhere));
    EXPECT_TRUE(listed(grid, TPoint(99, 0, 99), everywhere));
}

TEST(CollisionGrid, TheStepIsWalkedCellByCellUntilAShapeHits)
{
    CCollisionGrid grid;
    grid.init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
    // `first` and `missed` share one box and therefore the same cells; they differ in id and in
    // whether they hit.
    CBoxShape first(TPoint(30, 0, 0), TPoint(32, 1, 10), 4);
    CBoxShape missed(TPoint(30, 0, 0), TPoint(32, 1, 10), 6);
    missed.hits = false;
    CBoxShape beyond(TPoint(60, 0, 0), TPoint(62, 1, 10), 9);
    for (CBoxShape* shape : {&first, &missed, &beyond})
        grid.add(shape);

    CSpatialElem element;
    // A step runs from the previous position to the current one, so each pair of set_position
    // calls lays down one step, here from x 1 to 31.
    element.set_position(TPoint(1, 0, 5));
    element.set_position(TPoint(31, 0, 5));
    // The step ends inside both boxes at x 30..32. `first` gives the id, and `missed` is still
    // asked because a hit does not cut short the rest of its cell.
    EXPECT_EQ(grid.intersectSegment(element), 4) << "the last shape of the cell that hit";
    EXPECT_EQ(missed.tests, 1);
    EXPECT_EQ(beyond.tests, 0) << "the walk stops at the first cell with a hit";

    // The longer step passes the cell of the disabled shape, where `missed` again gives no hit,
    // and goes on to `beyond` at x 60..62.
    first.enabled = false;
    element.set_position(TPoint(1, 0, 5));
    element.set_position(TPoint(61, 0, 5));
    EXPECT_EQ(grid.intersectSegment(element), 9);
    EXPECT_EQ(first.tests, 1) << "a disabled shape is skipped";

    // The shape the element stands on is asked first.
    CBoxShape support(TPoint(0, 0, 0), TPoint(100, 1, 100), 2);
    element.setSupport(&support);
    element.set_position(TPoint(80, 0, 80));
    element.set_position(TPoint(81, 0, 80));
    EXPECT_EQ(grid.intersectSegment(element), 2);
    // From x 80 to 81 the element stays in column 8, so nothing changes; the next step, from 81 to
    // 91, crosses the border at 90.
    EXPECT_TRUE(grid.updateRegistration(element) == false);
    element.set_position(TPoint(91, 0, 80));
    EXPECT_TRUE(grid.updateRegistration(element));
}

TEST(CollisionGrid, TheNearestObstacleOnARouteIsFoundAcrossCells)
{
    CCollisionGrid grid;
    grid.init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
    // Square outlines across the route along z = 5, wound with their normals inwards.
    auto square = [](float x0, float x1, bool blocking) {
        // The grid is given plain pointers, so the callers' locals have to keep the outlines alive
        // during the queries.
        auto shape = std::make_unique<CPolygonShape>();
        for (const TPoint& p : {TPoint(x0, 0, 0), TPoint(x0, 0, 10), TPoint(x1, 0, 10), TPoint(x1, 0, 0)})
            shape->addVertex(p);
        shape->close(blocking, true);
        return shape;
    };
    auto limiter = square(20, 24, false);
    limiter->setBotLimiter(true);
    auto nearWall = square(42, 46, true);
    auto farWall = square(72, 76, true);
    // Entered farthest first, so that the order of adding cannot produce the nearest wall by
    // chance.
    for (CPolygonShape* shape : {farWall.get(), nearWall.get(), limiter.get()})
        grid.add(shape);

    TCollisionHit hit;
    // The last argument decides whether bot limiters are passed over: with true the answer is the
    // wall at x 42, with false the limiter at 20.
    ASSERT_TRUE(grid.findObstacleOnRoute(TPoint(1, 0, 5), TPoint(95, 0, 5), hit, true));
    EXPECT_NEAR(hit.point.x, 42.0f, 1e-3f) << "the nearer wall, the limiter passed over";
    ASSERT_TRUE(grid.findObstacleOnRoute(TPoint(1, 0, 5), TPoint(95, 0, 5), hit, false));
    EXPECT_NEAR(hit.point.x, 20.0f, 1e-3f);
    EXPECT_FALSE(grid.findObstacleOnRoute(TPoint(1, 0, 5), TPoint(15, 0, 5), hit, false)) << "short of everything";
    ASSERT_TRUE(grid.findBotLimiterOnRoute(TPoint(1, 0, 5), TPoint(95, 0, 5), hit));
    EXPECT_NEAR(hit.point.x, 20.0f, 1e-3f);
    // The route starts at x 30, already past the limiter's far side at 24, and meets nothing but
    // the two walls.
    EXPECT_FALSE(grid.findBotLimiterOnRoute(TPoint(30, 0, 5), TPoint(95, 0, 5), hit)) << "walls are no limiters";
}
