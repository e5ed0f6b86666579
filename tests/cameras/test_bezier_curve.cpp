/*
 * Checks BezierCurve from its text form to the points it answers. Most tests parse a short block
 * through curveOf and evaluate the curve at chosen parameters, comparing with points worked out by
 * hand or with a single segment's own evaluate. The numbers after "SegmentLengths:" act as running
 * end parameters, not as separate lengths, and the expected values throughout depend on that. The
 * remaining tests cover refused input, segments that do not advance the parameter, and the empty
 * curve.
 */
#include "engine/cameras/BezierCurve.h"

#include "math/MathAssertions.h"
#include "support/test_file_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

// The cubic Bezier in its Bernstein form, independent of the coefficients.
TPoint bernstein(const TPoint (&p)[4], float u)
{
    // The four weights add up to 1 for every u. At u = 0.25 they are 0.421875, 0.421875, 0.140625
    // and 0.015625.
    const float v = 1.0f - u;
    return p[0] * (v * v * v) + p[1] * (3 * u * v * v) + p[2] * (3 * u * u * v) + p[3] * (u * u * u);
}

// Uses EXPECT_TRUE because gtest's ASSERT macros return without a value and so can't stand in a
// function that returns a curve. After a failed read the test goes on with whatever the curve
// holds.
BezierCurve curveOf(const std::string& text)
{
    BezierCurve curve;
    std::istringstream in(text);
    std::string error;
    EXPECT_TRUE(curve.read(in, error)) << error;
    return curve;
}

// The second segment lists three points because it begins at [3,0,1], the last point of the first.
// It runs from parameter 1 to 3, so it is 2 wide, not 3.
const char* const TWO_SEGMENTS = "SegmentsCount: 2\n"
                                 "[0,0,0] [1,0,0] [2,0,1] [3,0,1]\n"
                                 "[4,0,1] [5,2,0] [6,2,0]\n"
                                 "SegmentLengths: 1.0 3.0\n";

TEST(BezierSegment, EvaluatesTheCubicBezierOfItsControlPoints)
{
    const TPoint sets[][4] = {
        {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 0, 1}},
        {{-5, 2, 7}, {4, -8, 0.5f}, {10, 10, -3}, {1, 1, 1}},
        {{2, 2, 2}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}},
    };
    for (const auto& points : sets) {
        TBezierSegment segment;
        // A value other than zero, so that the check below shows setControlPoints resetting end.
        // Code that sets both must therefore set end after the points.
        segment.end = 5.0f;
        segment.setControlPoints(points[0], points[1], points[2], points[3]);
        EXPECT_EQ(segment.end, 0.0f);
        for (float u : {0.0f, 0.25f, 0.5f, 0.8f, 1.0f})
            EXPECT_TRUE(pointsNear(segment.evaluate(u), bernstein(points, u), 1e-4f)) << "u = " << u;
        EXPECT_TRUE(pointsNear(segment.evaluate(0.0f), points[0]));
        EXPECT_TRUE(pointsNear(segment.evaluate(1.0f), points[3], 1e-4f));
    }
}

TEST(BezierCurve, FurtherSegmentsStartAtThePreviousLastPoint)
{
    const BezierCurve curve = curveOf(TWO_SEGMENTS);
    // Has to stop the test on failure, as the next line takes a reference to the second element.
    ASSERT_EQ(curve.getSegments().size(), 2u);
    const TBezierSegment& second = curve.getSegments()[1];
    EXPECT_TRUE(pointsNear(second.controlPoints[0], TPoint(3, 0, 1)));
    EXPECT_TRUE(pointsNear(second.controlPoints[3], TPoint(6, 2, 0)));
    EXPECT_EQ(curve.getSegments()[0].end, 1.0f);
    EXPECT_EQ(second.end, 3.0f);
}

TEST(BezierCurve, ParameterIsMappedIntoTheSegmentThatHoldsIt)
{
    const BezierCurve curve = curveOf(TWO_SEGMENTS);
    const TBezierSegment& first = curve.getSegments()[0];
    const TBezierSegment& second = curve.getSegments()[1];
    // Within a segment the local parameter is (t - start) / (end - start). For t = 1.5 in the
    // second segment, that is (1.5 - 1) / (3 - 1) = 0.25, and t = 2 gives 0.5. At t = 1 the two
    // segments meet in [3,0,1].
    struct TCase {
        float t;
        TPoint expected;
    } cases[] = {
        {0.0f, {0, 0, 0}},
        {0.5f, first.evaluate(0.5f)},
        {1.0f, {3, 0, 1}},
        {1.5f, second.evaluate(0.25f)},
        {2.0f, second.evaluate(0.5f)},
        {3.0f, {6, 2, 0}},
        // Past the end the curve stays at its last point ...
        {7.5f, {6, 2, 0}},
        // ... while below 0 the first polynomial goes on.
        {-1.0f, first.evaluate(-1.0f)},
    };
    for (const TCase& c : cases)
        EXPECT_TRUE(pointsNear(curve.evaluate(c.t), c.expected, 1e-4f)) << "t = " << c.t;
}

TEST(BezierCurve, CountBelowOneStillReadsOneSegment)
{
    for (const char* count : {"0", "-4"}) {
        const BezierCurve curve =
            curveOf(std::string("SegmentsCount: ") + count + " [0,0,0] [1,1,1] [2,2,2] [3,3,3] SegmentLengths: 2");
        ASSERT_EQ(curve.getSegments().size(), 1u) << count;
        // The end is 2, so t = 1 is u = 0.5. The points are evenly spaced on a line, which makes
        // each coordinate 3u = 1.5.
        EXPECT_TRUE(pointsNear(curve.evaluate(1.0f), TPoint(1.5f, 1.5f, 1.5f)));
    }
}

TEST(BezierCurve, ItemsMayBeSpacedAndSignedFreely)
{
    // Mixes tabs, a CRLF, points with no gap between them, blanks inside brackets, plus signs, an
    // exponent, and numbers with no digit before or after the point.
    const BezierCurve curve = curveOf("  SegmentsCount:\t1\r\n[ +1 , -2.5e1 ,3. ]\n[0,0,0][0,0,0]   [ .5,0,0 ] "
                                      "SegmentLengths:   +4");
    EXPECT_TRUE(pointsNear(curve.evaluate(0.0f), TPoint(1, -25, 3)));
    EXPECT_TRUE(pointsNear(curve.evaluate(4.0f), TPoint(0.5f, 0, 0), 1e-4f));
}

TEST(BezierCurve, MalformedBlocksAreRefusedAndTheCurveKept)
{
    const std::string points = " [0,0,0] [1,0,0] [2,0,1] [3,0,1]";
    // The messages count segments and points from 1, and an inherited start counts as point 1. In
    // "second segment cut short", [4,0,0] and [5,0,0] are therefore points 2 and 3, and point 4 is
    // the one reported.
    struct TCase {
        const char* name;
        std::string text;
        const char* error;
    } cases[] = {
        {"nothing", "", "no \"SegmentsCount:\" with a whole number"},
        {"misspelt label", "SegmentCount: 1" + points, "no \"SegmentsCount:\" with a whole number"},
        {"count in words", "SegmentsCount: one" + points, "no \"SegmentsCount:\" with a whole number"},
        {"fractional count", "SegmentsCount: 1.5" + points, "no \"SegmentsCount:\" with a whole number"},
        {"count beyond int", "SegmentsCount: 99999999999" + points, "no \"SegmentsCount:\" with a whole number"},
        {"absurd count", "SegmentsCount: 2000000000" + points, "SegmentsCount 2000000000 is above 10000"},
        {"three points only", "SegmentsCount: 1 [0,0,0] [1,0,0] [2,0,1] SegmentLengths: 1",
         "control point 4 of segment 1 is not a point [x,y,z]"},
        {"second segment cut short", "SegmentsCount: 2" + points + " [4,0,0] [5,0,0]",
         "control point 4 of segment 2 is not a point [x,y,z]"},
        {"comma decimals", "SegmentsCount: 1 [0,5;0,0]", "control point 1 of segment 1 is not a point [x,y,z]"},
        {"point without bracket", "SegmentsCount: 1 0,0,0", "control point 1 of segment 1 is not a point [x,y,z]"},
        {"no lengths label", "SegmentsCount: 1" + points + " 1.0", "no \"SegmentLengths:\" after the control points"},
        {"length missing", "SegmentsCount: 1" + points + " SegmentLengths:", "the length of segment 1 is not a number"},
        {"length in words", "SegmentsCount: 1" + points + " SegmentLengths: long",
         "the length of segment 1 is not a number"},
        {"number too long", "SegmentsCount: 1" + points + " SegmentLengths: 1" + std::string(80, '0'),
         "the length of segment 1 is not a number"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from a filled curve, so that a read which cleared or half replaced it before
        // failing would show in the checks below.
        BezierCurve curve = curveOf(TWO_SEGMENTS);
        std::istringstream in(c.text);
        std::string error;
        EXPECT_FALSE(curve.read(in, error));
        EXPECT_EQ(error, c.error);
        ASSERT_EQ(curve.getSegments().size(), 2u);
        // The old curve ends at parameter 3 in [6,2,0], which proves that its points and ends are
        // both still there.
        EXPECT_TRUE(pointsNear(curve.evaluate(3.0f), TPoint(6, 2, 0)));
    }
}

TEST(BezierCurve, SegmentsThatDoNotMoveTheParameterOnStandForTheirLastPoint)
{
    const std::string points = " [0,0,0] [1,0,0] [2,0,1] [3,0,1]";
    const BezierCurve zero = curveOf("SegmentsCount: 1" + points + " SegmentLengths: 0");
    // The segment runs from 0 to 0, so the usual mapping would divide by zero; its last point is
    // the answer instead.
    EXPECT_TRUE(pointsNear(zero.evaluate(0.0f), TPoint(3, 0, 1)));
    EXPECT_TRUE(pointsNear(zero.evaluate(2.0f), TPoint(3, 0, 1)));

    // The middle segment has no length: the curve jumps over it.
    const BezierCurve middle = curveOf("SegmentsCount: 3" + points + " [4,0,0] [5,0,0] [6,0,0]" +
                                       " [7,0,0] [8,0,0] [9,0,0] SegmentLengths: 1 1 3");
    // With ends 1, 1 and 3, the first segment still holds t = 1: the middle one would have
    // answered with its own last point, [6,0,0]. The third then starts at 1, so t = 2 is its u =
    // 0.5.
    EXPECT_TRUE(pointsNear(middle.evaluate(1.0f), TPoint(3, 0, 1)));
    EXPECT_TRUE(pointsNear(middle.evaluate(2.0f), middle.getSegments()[2].evaluate(0.5f), 1e-4f));

    // The second end, 1.5, lies before the first, 2. Only finite coordinates are asked for here,
    // at parameters before, between, on and beyond the two ends; which point is answered is left
    // open.
    const BezierCurve back = curveOf("SegmentsCount: 2" + points + " [4,0,0] [5,0,0] [6,0,0] SegmentLengths: 2 1.5");
    for (float t : {-0.5f, 0.0f, 1.0f, 1.5f, 1.75f, 2.0f, 9.0f}) {
        const TPoint p = back.evaluate(t);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "t = " << t;
    }
}

TEST(BezierCurve, EmptyCurveAnswersTheOriginWithAWarning)
{
    WarningRecorder warnings;
    const BezierCurve curve;
    EXPECT_TRUE(pointsNear(curve.evaluate(0.5f), TPoint()));
    // Exactly one warning is expected for the one call, and the check has to stop the test before
    // texts()[0] is read from an empty list.
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0], "BezierCurve: an empty curve cannot be evaluated");
}

} // namespace
