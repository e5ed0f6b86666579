#pragma once
#include <istream>
#include <string>
#include <vector>

#include "engine/math/Point.h"

// One cubic Bezier piece of a curve, kept both as its control points and as
// the coefficients of its polynomial in the segment parameter u (0..1).
struct TBezierSegment {
    // C3, C2, C1, C0: highest power first.
    TPoint coefficients[4];
    TPoint controlPoints[4];
    // The curve parameter at which the segment ends; it starts where the
    // segment before it ends, the first one at 0.
    float end = 0.0f;

    // Stores the points, computes the coefficients and sets `end` to 0.
    void setControlPoints(const TPoint& p0, const TPoint& p1, const TPoint& p2, const TPoint& p3);
    // ((C3 u + C2) u + C1) u + C0
    TPoint evaluate(float u) const;
};

// A chain of cubic Bezier segments, each starting at the previous one's last
// control point, over a curve parameter from 0 to the last segment's end. It
// is the first block of a camera path file:
//
//   SegmentsCount: n
//   [x,y,z] [x,y,z] [x,y,z] [x,y,z]      the first segment's four points
//   [x,y,z] [x,y,z] [x,y,z]              three more for each further segment
//   SegmentLengths: e1 ... en            cumulative segment ends
//
// White space may come before every item. A count below 1 still reads one
// segment, as the files have always been read. Ends are expected to increase;
// a segment that does not move the parameter on stands for its last point.
class BezierCurve {
public:
    // More segments than any authored path holds; a larger count is damage.
    static constexpr int MAX_SEGMENTS = 10000;

    virtual ~BezierCurve() = default;

    // Replaces the curve with the block read from `in`. False, with `error`
    // saying what is wrong and the curve unchanged, when the block is
    // malformed: an item missing or not a number, or too many segments.
    bool read(std::istream& in, std::string& error);

    // The point at curve parameter t. t past the last segment's end gives the
    // curve's last point; t below 0 continues the first segment's polynomial.
    // An empty curve answers the origin.
    TPoint evaluate(float t) const;

    bool empty() const { return segments.empty(); }
    const std::vector<TBezierSegment>& getSegments() const { return segments; }

private:
    std::vector<TBezierSegment> segments;
};

// The items of the camera path text format, each after optional white space.
// Numbers are read in the "C" form whatever the locale; every reader answers
// false, leaving its output alone, when the item is not there.
bool readPathLabel(std::istream& in, const char* label);
bool readPathCount(std::istream& in, int& count);
bool readPathNumber(std::istream& in, float& value);
// "[x,y,z]", with white space allowed around every part.
bool readPathPoint(std::istream& in, TPoint& point);
