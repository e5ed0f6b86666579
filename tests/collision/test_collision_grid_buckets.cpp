// The grid's buckets: where shapes are entered, how crowded cells split, the
// walk along a step and the collide test.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/StaticMeshes/ConcaveShape.h"
#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/waypoints/PolygonShape.h"

namespace {

// Both collide and clipSegment give the same answer, whether the element's current position lies
// in the box on x and z, and neither moves the element. What the tests see is therefore the grid's
// choice of shapes, not the effect of a shape's geometry on the step.
class CCollisionGridBucketsBoxShape : public CCollisionShape {
public:
    CCollisionGridBucketsBoxShape(const TPoint& low, const TPoint& high, int shapeId = -2) : box(low, high), id(shapeId) {}
    bool containsPoint(const TPoint& p, float) const override { return box.containsXZ(p); }
    bool pushOut(CSpatialElem&) override { return false; }
    bool collide(CSpatialElem& element) override { return hits && box.containsXZ(element.get_position()); }
    bool clipSegment(CSpatialElem& element) override { return collide(element); }
    void getBox(CVolAABBox& out) const override { out = box; }
    const std::string& getName() const override { return name; }
    int getShapeKind() const override { return COLLISION_SHAPE_VOLUME; }
    int getId() const override { return id; }

    CVolAABBox box;
    int id;
    bool hits = true;
    std::string name = "box";
};

// A null bucket, as found off the grid, holds nothing.
bool holds(const TCollisionBucket* bucket, const CCollisionShape* shape)
{
    return bucket && std::find(bucket->begin(), bucket->end(), shape) != bucket->end();
}

// The square of the bucket under the point, found from the cell's layout.
struct TSquare {
    float x0, z0, x1, z1;
};
// The point has to lie on the grid, as the cell is used without a null check. Offsets from the
// cell's origin are then not negative, so the cast to int rounds down. With an origin of 40 and
// buckets 10 wide, x 57 gives column 1 and the square 50..60.
TSquare bucketSquare(const CCollisionGrid& grid, const TPoint& p)
{
    const CCollisionGridCell* cell = grid.cellAt(p);
    const float size = cell->getCellSize();
    const int column = int((p.x - cell->getOrigin().x) / size);
    const int row = int((p.z - cell->getOrigin().z) / size);
    const float x0 = cell->getOrigin().x + float(column) * size;
    const float z0 = cell->getOrigin().z + float(row) * size;
    return {x0, z0, x0 + size, z0 + size};
}

// Gives values from low up to just under high, in steps of 1/10007 of the range. The sequence
// repeats for a given srand seed.
float random(float low, float high)
{
    return low + (high - low) * float(std::rand() % 10007) / 10007.0f;
}

// The first call sets the start and the second makes it the previous position, so the element
// carries the step from one to the other.
CSpatialElem movedFrom(const TPoint& from, const TPoint& to)
{
    CSpatialElem element;
    element.set_position(from);
    element.set_position(to);
    return element;
}

} // namespace

TEST(CollisionGridBuckets, EveryBucketTheWidenedBoxReachesListsTheShapeAgainstBruteForce)
{
    // A fixed seed gives the same boxes and points on each run with the same library, so a failure
    // can be repeated.
    std::srand(7);
    CCollisionGrid grid;
    grid.init(TPoint(0, 0, 0), TPoint(160, 0, 160), 4); // cells 40 wide
    grid.setMargin(1.5f);
    std::vector<std::unique_ptr<CCollisionGridBucketsBoxShape>> shapes;
    for (int i = 0; i < 60; ++i) {
        // The corner may fall at -10 or near 150, so some boxes hang over the grid's edges or miss
        // it entirely. These cases have to be clipped without listing the shape in a wrong bucket.
        const TPoint low(random(-10, 150), 0, random(-10, 150));
        shapes.push_back(std::make_unique<CCollisionGridBucketsBoxShape>(low, low + TPoint(random(0.5f, 30), 2, random(0.5f, 30))));
        grid.add(shapes.back().get());
    }
    // Makes sure that the comparison below also covers split cells; with one bucket per cell it
    // would say nothing about how entries are redistributed.
    int refined = 0;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            refined += grid.cellAt(TPoint(column * 40 + 1.0f, 0, row * 40 + 1.0f))->getCellsPerSide() > 1;
    EXPECT_GT(refined, 0) << "crowded cells split their buckets";

    for (int i = 0; i < 2000; ++i) {
        const TPoint p(random(0, 159.9f), 0, random(0, 159.9f));
        const TSquare square = bucketSquare(grid, p);
        for (const auto& shape : shapes) {
            const TPoint low = shape->box.worldMin() - TPoint(1.5f, 0, 1.5f);
            const TPoint high = shape->box.worldMax() + TPoint(1.5f, 0, 1.5f);
            // Buckets are half-open, owning their lower edge and not their upper one. A widened
            // box ending exactly at 50 is listed in the bucket 50..60, while one starting at 50 is
            // not listed in 40..50.
            const bool reaches = low.x < square.x1 && high.x >= square.x0 && low.z < square.z1 && high.z >= square.z0;
            ASSERT_EQ(holds(grid.bucketAt(p), shape.get()), reaches) << p << " box " << low << " .. " << high;
        }
    }
    // The running count has to match what is actually stored, even after splits have moved entries
    // around.
    std::vector<CCollisionShape*> all;
    grid.collectAll(all);
    EXPECT_EQ(all.size(), grid.getEntryCount());
}

TEST(CollisionGridBuckets, AFifthShapeSplitsTheCellOnceAndTheFinestCellNeverAgain)
{
    CCollisionGrid grid;
    grid.init(TPoint(0, 0, 0), TPoint(100, 0, 100), 1);
    std::vector<std::unique_ptr<CCollisionGridBucketsBoxShape>> shapes;
    const auto addCorner = [&](float x, float z) {
        // The box is one unit wide, small enough to stay within a single bucket in the splits of
        // this test's first half.
        shapes.push_back(std::make_unique<CCollisionGridBucketsBoxShape>(TPoint(x, 0, z), TPoint(x + 1, 1, z + 1)));
        grid.add(shapes.back().get());
    };
    for (int i = 0; i < 4; ++i)
        addCorner(10, 10);
    // The reference is read again after further adds, so a split has to change the cell in place.
    const CCollisionGridCell& cell = *grid.cellAt(TPoint(1, 0, 1));
    EXPECT_EQ(cell.getCellsPerSide(), 1) << "four shapes do not crowd a bucket";
    // The fifth shape overfills the single bucket although it lies far from the others. The cell
    // splits into 2 by 2 buckets 50 wide, which leaves four shapes in the first bucket and one in
    // the last.
    addCorner(80, 80);
    EXPECT_EQ(cell.getCellsPerSide(), 2);
    EXPECT_FALSE(cell.refineRequested());
    EXPECT_EQ(grid.bucketAt(TPoint(10, 0, 10))->size(), 4u);
    EXPECT_EQ(grid.bucketAt(TPoint(80, 0, 80))->size(), 1u);
    // A bucket without shapes on the grid is empty, not null; null is kept for points off the
    // grid.
    EXPECT_TRUE(grid.bucketAt(TPoint(80, 0, 10))->empty());

    // Each add that overfills a bucket again splits one level more, to 16.
    for (int i = 0; i < 8; ++i)
        addCorner(10, 10);
    EXPECT_EQ(cell.getCellsPerSide(), CCollisionGridCell::MAX_BUCKETS_PER_SIDE);
    addCorner(10, 10);
    EXPECT_EQ(cell.getCellsPerSide(), CCollisionGridCell::MAX_BUCKETS_PER_SIDE);
    // At the limit no request may stay pending, or the cell would keep asking for a split it
    // cannot make.
    EXPECT_FALSE(cell.refineRequested());
}

TEST(CollisionGridBuckets, AConcaveOutlineSkipsTheBucketsItNeitherCrossesNorEncloses)
{
    // An L whose pocket holds a whole bucket: x 0..40, z 0..40 without the
    // square x 20..40, z 20..40.
    CPolygonShape outline;
    for (const TPoint& p : {TPoint(0, 0, 0), TPoint(40, 0, 0), TPoint(40, 0, 20), TPoint(20, 0, 20),
                            TPoint(20, 0, 40), TPoint(0, 0, 40)})
        outline.addVertex(p);
    outline.close(true, true);
    ConcaveShape concave(outline);
    // A convex result would make the pocket case below meaningless, so the test stops here.
    ASSERT_FALSE(concave.isConvex());

    CCollisionGrid grid;
    grid.init(TPoint(0, 0, 0), TPoint(80, 0, 80), 1);
    grid.setMargin(1.0f);
    // Crowd the cell so that it splits to buckets 10 wide.
    std::vector<std::unique_ptr<CCollisionGridBucketsBoxShape>> crowd;
    // The fifth, sixth and seventh box each trigger a split: the single bucket of 80 goes to 40,
    // 20 and then 10 wide. They sit in the far corner, away from the points checked below.
    for (int i = 0; i < 7; ++i) {
        crowd.push_back(std::make_unique<CCollisionGridBucketsBoxShape>(TPoint(72, 0, 72), TPoint(73, 1, 73)));
        grid.add(crowd.back().get());
    }
    // The points in the table are chosen for this width.
    ASSERT_EQ(grid.cellAt(TPoint())->getCellSize(), 10.0f);
    grid.add(&concave);
    // The margin of 1 takes the outline's reach to x 41, which enters the bucket 40..50 but not
    // 50..60. In the pocket the inner edges at 20 reach 21, short of the bucket that starts at 30.
    const struct {
        TPoint at;
        bool listed;
    } cases[] = {
        {{5, 0, 5}, true},    // crossed by the outer edges
        {{15, 0, 15}, true},  // enclosed
        {{25, 0, 15}, true},  // crossed by the inner edge
        {{35, 0, 35}, false}, // in the pocket, within the box
        {{45, 0, 5}, true},   // reached by the margin
        {{55, 0, 5}, false},  // beyond the widened box
    };
    for (const auto& c : cases)
        EXPECT_EQ(holds(grid.bucketAt(c.at), &concave), c.listed) << c.at;
}

TEST(CollisionGridBuckets, TheWalkerSamplesEveryFiveUnitsAndTheEnd)
{
    CCollisionGrid grid;
    grid.init(TPoint(0, 0, 0), TPoint(20, 0, 20), 20); // one-unit buckets
    // Collects the bucket at each sample, in order and with repeats. A null bucket is recorded and
    // does not end the walk; isDone does.
    const auto walked = [&](const TPoint& from, const TPoint& to) {
        std::vector<const TCollisionBucket*> buckets;
        for (CGridSegmentWalker walk = grid.beginSegment(from, to); !walk.isDone(); walk.advance())
            buckets.push_back(walk.current());
        return buckets;
    };
    // Buckets are compared by address, so each expected entry names one exact bucket in the row at
    // z 0.5.
    const auto at = [&](float x) { return grid.bucketAt(TPoint(x, 0, 0.5f)); };
    EXPECT_EQ(walked(TPoint(0, 0, 0.5f), TPoint(12, 0, 0.5f)),
              (std::vector<const TCollisionBucket*>{at(0), at(5), at(10), at(12)}));
    EXPECT_EQ(walked(TPoint(3, 0, 0.5f), TPoint(3, 0, 0.5f)), (std::vector<const TCollisionBucket*>{at(3), at(3)}))
        << "a step of no length samples its bucket twice";
    // Samples at 0, -5, -10 and -12 would make four entries. Three are expected: after the first
    // sample off the grid, the walk goes straight to the end of the step.
    EXPECT_EQ(walked(TPoint(0, 0, 0.5f), TPoint(-12, 0, 0.5f)),
              (std::vector<const TCollisionBucket*>{at(0), nullptr, nullptr}))
        << "off the grid the walk finds no bucket; the end is sampled once more";
    // Likewise -1 is not sampled here: the start at -6 is off the grid and the next sample is the
    // end at 4.
    EXPECT_EQ(walked(TPoint(-6, 0, 0.5f), TPoint(4, 0, 0.5f)),
              (std::vector<const TCollisionBucket*>{nullptr, at(4)}))
        << "a step from off the grid still reaches it";
    // Neither value gives a usable length or direction, so the walk has to fall back to the start,
    // or it might not end.
    const float nan = std::nanf("");
    const float endless = std::numeric_limits<float>::infinity();
    EXPECT_EQ(walked(TPoint(3, 0, 0.5f), TPoint(nan, 0, 0.5f)), (std::vector<const TCollisionBucket*>{at(3), at(3)}))
        << "a step to nowhere is sampled where it starts";
    EXPECT_EQ(walked(TPoint(3, 0, 0.5f), TPoint(endless, 0, 0.5f)),
              (std::vector<const TCollisionBucket*>{at(3), at(3)}));
    EXPECT_EQ(walked(TPoint(nan, 0, 0.5f), TPoint(3, 0, 0.5f)),
              (std::vector<const TCollisionBucket*>{nullptr, nullptr}));
    // At 5 units a sample this step would need two million of them.
    EXPECT_EQ(walked(TPoint(3, 0, 0.5f), TPoint(1e7f, 0, 0.5f)), (std::vector<const TCollisionBucket*>{at(3), at(3)}))
        << "a step longer than the world is as one to nowhere";
}

TEST(CollisionGridBuckets, SegmentAnswersTheIdOfTheFirstBucketsHit)
{
    CCollisionGrid grid;
    grid.init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
    CCollisionGridBucketsBoxShape anonymous(TPoint(30, 0, 0), TPoint(32, 1, 10));
    grid.add(&anonymous);
    CSpatialElem step = movedFrom(TPoint(1, 0, 5), TPoint(31, 0, 5));
    // A hit may return a negative id: -2 is a shape without an id and -1 is no hit. Callers must
    // compare with -1 and not test the sign.
    EXPECT_EQ(grid.intersectSegment(step), -2) << "a shape without an id";
    EXPECT_EQ(grid.getLastCollisionShape(), &anonymous);
    // Ends at x 21, short of the box at 30, so the shape does not hit whichever buckets list it.
    CSpatialElem clear = movedFrom(TPoint(1, 0, 5), TPoint(21, 0, 5));
    EXPECT_EQ(grid.intersectSegment(clear), -1);

    CCollisionGridBucketsBoxShape never(TPoint(50, 0, 50), TPoint(52, 1, 52));
    const size_t entries = grid.getEntryCount();
    grid.remove(&never);
    EXPECT_EQ(grid.getEntryCount(), entries) << "removing a shape never added changes nothing";
    grid.remove(&anonymous);
    EXPECT_EQ(grid.getEntryCount(), 0u);
    // The grid holds plain pointers, so one kept after the removal would dangle once the shape is
    // destroyed.
    EXPECT_EQ(grid.getLastCollisionShape(), nullptr) << "a shape taken out is not kept as the last hit";
}

TEST(CollisionGridBuckets, CollideTestsTheBucketAndKeepsTheElementOutOfWalls)
{
    CCollisionGrid grid;
    grid.init(TPoint(-50, 0, -50), TPoint(50, 0, 50), 4);
    // The cells are 25 wide with a border at x 0, just where the wall begins. The margin widens
    // the wall's box to x -1 and so lists it in the cell on the left, where the walker stands;
    // without it that bucket would not know the wall.
    grid.setMargin(1.0f);
    CPolygonShape wall;
    for (const TPoint& p : {TPoint(0, 0, 0), TPoint(0, 0, 4), TPoint(4, 0, 4), TPoint(4, 0, 0)})
        wall.addVertex(p);
    wall.close(true, true);
    grid.add(&wall);

    // The radius decides how far from the wall the element's centre has to stay.
    struct TWalker : CSpatialElem {
        float get_radius() const override { return 1.0f; }
    } walker;
    walker.set_position(TPoint(-3, 0, 2));
    walker.set_position(TPoint(-0.5f, 0, 2.5f));
    EXPECT_TRUE(grid.collide(walker));
    // The centre is pushed back to the wall's x of 0 less the radius of 1 and a gap of 0.01.
    EXPECT_NEAR(walker.get_position().x, -1.01f, 1e-4f);
    EXPECT_NEAR(walker.get_position().z, 2.5f, 1e-4f) << "the move along the wall is kept";
    EXPECT_EQ(grid.getLastCollisionShape(), &wall);
    const int tests = grid.getCollisionTestCount();
    EXPECT_GT(tests, 0);

    // Still in the cell that lists the wall, so the wall is tested once and found too far away.
    walker.set_position(TPoint(-10, 0, 2));
    EXPECT_FALSE(grid.collide(walker));
    wall.enabled = false;
    walker.set_position(TPoint(-0.5f, 0, 2));
    EXPECT_FALSE(grid.collide(walker)) << "a disabled shape is not asked";
    // The one extra test is the miss at x -10; the call with the disabled wall adds none.
    EXPECT_EQ(grid.getCollisionTestCount(), tests + 1);
}
