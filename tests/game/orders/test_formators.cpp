// Formators: the spot each shape gives every place, with its noise from a
// known seed, the frozen layout of a squadron, and the factory calls they
// write of themselves read back through Lua.

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "game/orders/Destination.h"
#include "game/orders/Formator.h"
#include "game/orders/FormationFixture.h"

namespace {

// The height is 0 because expectSpots compares the y of a spot with a plain 0; a raised centre
// would need that check to follow it.
const TPoint kCentre(10.0f, 0.0f, 20.0f);
// Wide enough for expected spots written out to five decimals and for the float sines and cosines
// behind them.
constexpr float kFormatorsTolerance = 1e-4f;

struct TSpot {
    int place;
    float x, z;
};

// Hands the formator a destination whose radius and stay already hold 7 and 3. expectSpots looks
// for these values afterwards, so a shape that overwrote more than the spot and the facing would
// show.
TDestination placed(CFormator& formator, int place, float yaw)
{
    TDestination destination;
    destination.reach_radius = 7.0f;
    destination.time_to_stay = 3.0f;
    formator.place(kCentre, yaw, destination, place);
    return destination;
}

void expectSpots(CFormator& formator, float yaw, const std::vector<TSpot>& spots)
{
    for (const TSpot& spot : spots) {
        const TDestination destination = placed(formator, spot.place, yaw);
        EXPECT_NEAR(destination.loc.x, spot.x, kFormatorsTolerance) << "place " << spot.place;
        EXPECT_NEAR(destination.loc.y, 0.0f, kFormatorsTolerance) << "place " << spot.place;
        EXPECT_NEAR(destination.loc.z, spot.z, kFormatorsTolerance) << "place " << spot.place;
        EXPECT_FLOAT_EQ(destination.yaw, yaw) << "every unit faces the formation's way";
        EXPECT_EQ(destination.reach_radius, 7.0f) << "only the spot and the facing change";
        EXPECT_EQ(destination.time_to_stay, 3.0f);
    }
}

} // namespace

TEST(Formators, BoxTakesUnitsInPairsRowByRowWithItsNoise)
{
    // Facing +x: the rows stand behind the centre along -x, pairs on either
    // side along z.
    CBoxFormator box(2, 1.0f);
    // The table below belongs to this seed and this noise together; changing either means working
    // the spots out again.
    box.setSeed(5);
    box.setNoise(0.5f);
    // Without noise, place 1 would stand at x 8, z 21, place 3 at 8, 23 and place 5, one row
    // further back, at 6, 21. The noise adds (-0.5, 0), (0.25, -0.433) and (0.433, 0.25), three
    // directions of the same length 0.5. Both units of a pair get the same shift, so places 3 and
    // 4 stay 6 apart, and place 0 stays on the centre.
    expectSpots(box, PI_F / 2.0f,
                {{0, 10.0f, 20.0f},
                 {1, 7.5f, 21.0f},
                 {2, 7.5f, 19.0f},
                 {3, 8.25f, 22.56699f},
                 {4, 8.25f, 16.56699f},
                 {5, 6.43301f, 21.25f},
                 {6, 6.43301f, 19.25f}});
}

TEST(Formators, BoxWithoutNoiseIsExactAndZeroColumnsCountAsOne)
{
    // With one column a pair fills a whole row, so place 3 already opens the second row: -S + 4B
    // gives x 9, z 16.
    CBoxFormator box(0, 1.0f);
    // S = (1, 0, 0) and B = (0, 0, -1) facing +z: place 1 at -S + 2B.
    expectSpots(box, 0.0f, {{1, 9.0f, 18.0f}, {2, 11.0f, 18.0f}, {3, 9.0f, 16.0f}, {4, 11.0f, 16.0f}});
    // The written call carries the column count in use, not the 0 handed to the constructor.
    EXPECT_EQ(box.getLuaCode(), "new_box_formator( 1, 1 )");
    EXPECT_EQ(box.getType(), CFormator::BOX);
}

TEST(Formators, CircleFillsRingsAndSpreadsTheLastOneEvenly)
{
    // Scale 0: radius 2 holds 4 units, radius 5 holds 10; 12 living units
    // (place 0 at the centre) leave 7 for the second ring, a seventh of a
    // turn apart.
    CCircleFormator circle(0.0f);
    // The spacing of the last ring depends on this count, so it must be set before placing. With
    // 15 living units the second ring would be full, its 10 places 36 degrees apart.
    circle.setLivingCount(12);
    // At yaw 0 a ring starts on +z and runs towards +x. Place 6 is the second of seven on the
    // outer ring, at 360 / 7 = 51.43 degrees: x = 10 + 5 sin = 13.909, z = 20 + 5 cos = 23.117.
    expectSpots(circle, 0.0f,
                {{0, 10.0f, 20.0f},
                 {1, 10.0f, 22.0f},
                 {2, 12.0f, 20.0f},
                 {3, 10.0f, 18.0f},
                 {4, 8.0f, 20.0f},
                 {5, 10.0f, 25.0f},
                 {6, 13.90916f, 23.11745f},
                 {7, 14.87464f, 18.88740f},
                 {8, 12.16942f, 15.49516f},
                 {9, 7.83058f, 15.49516f},
                 {10, 5.12536f, 18.88740f},
                 {11, 6.09084f, 23.11745f}});
    EXPECT_EQ(circle.getType(), CFormator::CIRCLE);
}

TEST(Formators, CircleScatterFollowsTheSeed)
{
    CCircleFormator circle(1.0f);
    circle.setLivingCount(5);
    circle.setSeed(4);
    circle.setNoise(0.5f);
    // At scale 1 the first ring has radius 3, and the yaw turns its start. Place 1 would stand at
    // x = 10 + 3 sin 1 = 12.524, z = 20 + 3 cos 1 = 21.621; the noise moves it 0.5 to the spot
    // listed.
    expectSpots(circle, 1.0f,
                {{0, 10.0f, 20.0f},
                 {1, 12.50082f, 22.12035f},
                 {2, 11.20017f, 17.20544f},
                 {3, 7.91991f, 18.14980f},
                 {4, 8.60839f, 22.96874f}});
    // The same formator gives the same unit the same spot every time.
    expectSpots(circle, 1.0f, {{3, 7.91991f, 18.14980f}});
}

TEST(Formators, TriangleRowsAreCentredOnTheCentreWithTheTipInFront)
{
    // 6 living units: 3 rows; the tip stands 1.5 spacings (of 2.0) in front.
    CTriangleFormator exact(1.0f);
    exact.setLivingCount(6);
    // Rows lie 2 apart in depth and neighbours in a row 6 apart, counted from the +x side: the
    // second row has x 13 and 7, the third begins with 16 and 10.
    expectSpots(exact, 0.0f,
                {{1, 10.0f, 23.0f}, {2, 13.0f, 21.0f}, {3, 7.0f, 21.0f}, {4, 16.0f, 19.0f}, {5, 10.0f, 19.0f}});

    CTriangleFormator scattered(1.0f);
    scattered.setLivingCount(6);
    scattered.setSeed(3);
    scattered.setNoise(0.25f);
    // Here every place but 0 has a direction of its own, unlike the pairs of the box: place 1
    // moves by (0.125, 0.217) and place 2 by (-0.217, 0.125), both 0.25 long.
    expectSpots(scattered, 0.0f,
                {{0, 10.0f, 20.0f},
                 {1, 10.125f, 23.21651f},
                 {2, 12.78349f, 21.125f},
                 {3, 7.0f, 20.75f},
                 {4, 16.21651f, 19.125f},
                 {5, 9.875f, 19.21651f}});
    EXPECT_EQ(scattered.getType(), CFormator::TRIANGLE);
}

TEST(Formators, AbsurdScalesStillGiveFiniteSpots)
{
    // A ring of no radius would hold no place at all.
    CCircleFormator circle(-2.0f);
    // The first ring has radius 2 at scale 0 and 3 at scale 1, so by the same step scale -2 would
    // bring it to 0. Forty units make sure that places beyond the first ring are asked for too.
    circle.setLivingCount(40);
    for (int place = 0; place < 40; ++place) {
        const TDestination destination = placed(circle, place, 0.0f);
        EXPECT_TRUE(std::isfinite(destination.loc.x) && std::isfinite(destination.loc.z)) << place;
    }
}

using FreezeFormators = FormationFixture;

TEST_F(FreezeFormators, PlacingWithTheMeanFacingPutsEveryUnitBack)
{
    join(red, TPoint(0.0f, 0.0f, 0.0f), 0.3f);
    join(red, TPoint(4.0f, 1.0f, 2.0f), 0.5f);
    join(red, TPoint(-1.0f, 0.0f, 6.0f), 0.1f);
    join(red, TPoint(50.0f, 0.0f, 50.0f), 0.0f, true);
    TPoint mean;
    float meanYaw = 0.0f;
    // The formator must have measured its offsets from this same mean and facing, or the units
    // would not come back to where they stand. The dead unit is put far out, at 50, 50, so
    // counting it on one side only would miss by a wide margin.
    ASSERT_TRUE(red.computeMeanPositionAndYaw(mean, meanYaw));
    CFreezeFormator freeze(red);
    EXPECT_EQ(freeze.getOffsets().size(), 3u) << "the dead keep no spot";
    for (const auto& member : members) {
        // A dead unit has no stored spot to come back to.
        if (member->dead)
            continue;
        const TDestination destination = placed(freeze, member->getPlaceIndex(), meanYaw);
        EXPECT_NEAR(destination.loc.x, kCentre.x + member->get_position().x - mean.x, kFormatorsTolerance);
        EXPECT_NEAR(destination.loc.y, kCentre.y + member->get_position().y - mean.y, kFormatorsTolerance);
        EXPECT_NEAR(destination.loc.z, kCentre.z + member->get_position().z - mean.z, kFormatorsTolerance);
        EXPECT_NEAR(destination.yaw, member->get_yaw(), kFormatorsTolerance);
    }
    EXPECT_EQ(freeze.getType(), CFormator::FREEZE);
}

TEST_F(FreezeFormators, ATurnedFacingTurnsTheWholeLayout)
{
    // Both face +z, side by side along x: the layout turned a quarter turn
    // lies along -z, and both face +x.
    join(red, TPoint(-1.0f, 0.0f, 0.0f), 0.0f);
    join(red, TPoint(1.0f, 0.0f, 0.0f), 0.0f);
    CFreezeFormator freeze(red);
    const TDestination left = placed(freeze, 0, PI_F / 2.0f);
    const TDestination right = placed(freeze, 1, PI_F / 2.0f);
    EXPECT_NEAR(left.loc.x, 10.0f, kFormatorsTolerance);
    EXPECT_NEAR(left.loc.z, 21.0f, kFormatorsTolerance);
    EXPECT_NEAR(right.loc.x, 10.0f, kFormatorsTolerance);
    EXPECT_NEAR(right.loc.z, 19.0f, kFormatorsTolerance);
    EXPECT_NEAR(left.yaw, PI_F / 2.0f, kFormatorsTolerance);
    EXPECT_NEAR(right.yaw, PI_F / 2.0f, kFormatorsTolerance);
    // The scale works on the stored offsets while placing, so it may change after the freeze: the
    // right unit's offset of 1 becomes 2, and z goes from 19 to 18.
    freeze.setScale(2.0f);
    EXPECT_NEAR(placed(freeze, 1, PI_F / 2.0f).loc.z, 18.0f, kFormatorsTolerance) << "the scale spreads the layout";
}

TEST_F(FreezeFormators, ALateUnitGetsARandomSpotWithinTheLayoutAndKeepsIt)
{
    join(red, TPoint(-3.0f, 0.0f, 0.0f), 0.0f);
    join(red, TPoint(3.0f, 0.0f, 0.0f), 0.0f);
    CFreezeFormator freeze(red);
    seedRandom(11);
    const TDestination first = placed(freeze, 7, 0.0f);
    // The layout reaches 3 from its mean along x and nothing along z, yet the late unit may stray
    // up to 3 both ways.
    EXPECT_LE(std::fabs(first.loc.x - kCentre.x), 3.0f + kFormatorsTolerance);
    EXPECT_LE(std::fabs(first.loc.z - kCentre.z), 3.0f + kFormatorsTolerance);
    EXPECT_LE(std::fabs(first.yaw), PI_F + kFormatorsTolerance);
    // Another seed would give another spot if the formator drew again, so equal results show that
    // the first draw was stored.
    seedRandom(99);
    const TDestination again = placed(freeze, 7, 0.0f);
    EXPECT_EQ(again.loc.x, first.loc.x);
    EXPECT_EQ(again.loc.z, first.loc.z);
    EXPECT_EQ(again.yaw, first.yaw);
    // Two members and the late unit, whose spot joined the layout on its first placing.
    EXPECT_EQ(freeze.getOffsets().size(), 3u);
}

TEST_F(FreezeFormators, ASquadronWithoutLivingUnitsFreezesAnEmptyLayout)
{
    join(red, TPoint(5.0f, 0.0f, 5.0f), 0.0f, true);
    CFreezeFormator freeze(red);
    EXPECT_TRUE(freeze.getOffsets().empty());
    const TDestination destination = placed(freeze, 0, 0.0f);
    EXPECT_NEAR(destination.loc.x, kCentre.x, kFormatorsTolerance);
    EXPECT_NEAR(destination.loc.z, kCentre.z, kFormatorsTolerance);
}

using FormatorScripts = FormationFixture;

TEST_F(FormatorScripts, WrittenFactoryCallsReadBackToTheSameFormator)
{
    // The left call is run, the right one is what the formator writes back: a column count of 0
    // comes back as 1, and the single quotes around the name as double ones.
    const struct {
        const char* made;
        const char* written;
    } cases[] = {
        {"new_box_formator( 0, 2 )", "new_box_formator( 1, 2 )"},
        {"new_box_formator( 3, 0.75 )", "new_box_formator( 3, 0.75 )"},
        {"new_circle_formator( 1.5 )", "new_circle_formator( 1.5 )"},
        {"new_triangle_formator( 2 )", "new_triangle_formator( 2 )"},
        {"new_freeze_formator( get_squadron( 'red' ) )", "new_freeze_formator( get_squadron(\"red\") )"},
    };
    join(red, TPoint(1.0f, 0.0f, 1.0f), 0.0f);
    for (const auto& test : cases) {
        ASSERT_TRUE(run(std::string("get_squadron( 'red' ):set_formator( ") + test.made + " )")) << test.made;
        ASSERT_NE(red.getFormator(), nullptr);
        // Kept as a copy, because running the status code sets a formator on the squadron again.
        const std::string written = red.getFormator()->getLuaCode();
        EXPECT_EQ(written, test.written);
        ASSERT_TRUE(run(red.getFormatorStatusCode())) << red.getFormatorStatusCode();
        EXPECT_EQ(red.getFormator()->getLuaCode(), written) << "read back";
    }
    EXPECT_EQ(red.getFormatorStatusCode(), "get_squadron(\"red\"):set_formator(new_freeze_formator( get_squadron(\"red\") ));\n");
}

TEST_F(FormatorScripts, TheSquadronTellsItsFormatorTheLivingCountAndTheNoise)
{
    red.formationNoiseAmount = 0.0f;
    join(red, TPoint(0.0f, 0.0f, 0.0f), 0.0f);
    join(red, TPoint(2.0f, 0.0f, 0.0f), 0.0f);
    ASSERT_TRUE(run("get_squadron( 'red' ):set_formator( new_circle_formator( 1 ) )"));
    ASSERT_NE(red.getFormator(), nullptr);
    EXPECT_EQ(red.getFormator()->getLivingCount(), 2);
    join(red, TPoint(4.0f, 0.0f, 0.0f), 0.0f);
    EXPECT_EQ(red.getFormator()->getLivingCount(), 3) << "a joining unit counts";
    members.back()->dead = true;
    // Raising the flag alone tells the squadron nothing; this count passes the new number on to
    // the formator.
    red.countLivingUnits();
    EXPECT_EQ(red.getFormator()->getLivingCount(), 2) << "a dead one no longer does";
    ASSERT_TRUE(run("get_squadron( 'red' ):set_formator( nil )"));
    EXPECT_EQ(red.getFormator()->getType(), CFormator::CIRCLE) << "nil keeps the formator";
}

TEST_F(FormatorScripts, ScalesThatAreNotFiniteAreRefused)
{
    for (const char* code : {"new_box_formator( 2, 0/0 )", "new_circle_formator( 1/0 )",
                             "new_triangle_formator( -1/0 )"}) {
        CWarningRecorder warnings;
        // Lua divides by zero without an error, giving a NaN or an infinity, so the factory itself
        // has to turn the value down. It does so with nil and a warning, and the script runs on.
        EXPECT_EQ(eval(std::string("tostring( ") + code + " )"), "nil") << code;
        EXPECT_TRUE(warnings.any("Formator: ")) << code;
    }
}
