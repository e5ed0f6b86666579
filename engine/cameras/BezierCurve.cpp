#include "engine/cameras/BezierCurve.h"

#include "engine/support/Log.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The cubic Bezier basis: coefficient k (C3, C2, C1, C0) is the sum over j of
// BASIS[k][j] * Pj.
constexpr float BASIS[4][4] = {{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}};

// Longer than any number a path file holds; a longer run is not a number.
constexpr size_t MAX_NUMBER_LENGTH = 64;

bool isBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

void skipBlanks(std::istream& in)
{
    while (isBlank(in.peek()))
        in.get();
}

bool isNumberChar(int c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// The run of number characters after optional white space, without a leading
// '+' (which from_chars does not take); empty when there is none or it is too
// long to be a number.
std::string readNumberText(std::istream& in)
{
    skipBlanks(in);
    std::string text;
    while (isNumberChar(in.peek()) && text.size() <= MAX_NUMBER_LENGTH)
        text += char(in.get());
    if (text.size() > MAX_NUMBER_LENGTH)
        return {};
    if (!text.empty() && text[0] == '+')
        text.erase(0, 1);
    return text;
}

template <typename T> bool parseWhole(const std::string& text, T& value)
{
    T parsed{};
    const char* end = text.data() + text.size();
    const auto [stop, problem] = std::from_chars(text.data(), end, parsed);
    if (text.empty() || problem != std::errc() || stop != end)
        return false;
    value = parsed;
    return true;
}

bool failCurve(std::string& error, const std::string& what)
{
    error = what;
    return false;
}

std::string segmentName(size_t index)
{
    return "segment " + intToString(int(index) + 1);
}

} // namespace

void TBezierSegment::setControlPoints(const TPoint& p0, const TPoint& p1, const TPoint& p2, const TPoint& p3)
{
    controlPoints[0] = p0;
    controlPoints[1] = p1;
    controlPoints[2] = p2;
    controlPoints[3] = p3;
    for (int k = 0; k < 4; ++k) {
        coefficients[k] = TPoint();
        for (int j = 0; j < 4; ++j)
            coefficients[k] = coefficients[k] + controlPoints[j] * BASIS[k][j];
    }
    end = 0.0f;
}

TPoint TBezierSegment::evaluate(float u) const
{
    return ((coefficients[0] * u + coefficients[1]) * u + coefficients[2]) * u + coefficients[3];
}

bool BezierCurve::read(std::istream& in, std::string& error)
{
    int count = 0;
    if (!readPathLabel(in, "SegmentsCount:") || !readPathCount(in, count))
        return failCurve(error, "no \"SegmentsCount:\" with a whole number");
    if (count > MAX_SEGMENTS)
        return failCurve(error, "SegmentsCount " + intToString(count) + " is above " + intToString(MAX_SEGMENTS));

    std::vector<TBezierSegment> chain(size_t(std::max(count, 1)));
    TPoint points[4];
    for (size_t i = 0; i < chain.size(); ++i) {
        // Each further segment starts where the one before it ends.
        const int first = i == 0 ? 0 : 1;
        points[0] = points[3];
        for (int k = first; k < 4; ++k)
            if (!readPathPoint(in, points[k]))
                return failCurve(error, "control point " + intToString(k + 1) + " of " + segmentName(i) +
                                       " is not a point [x,y,z]");
        chain[i].setControlPoints(points[0], points[1], points[2], points[3]);
    }

    if (!readPathLabel(in, "SegmentLengths:"))
        return failCurve(error, "no \"SegmentLengths:\" after the control points");
    for (size_t i = 0; i < chain.size(); ++i)
        if (!readPathNumber(in, chain[i].end))
            return failCurve(error, "the length of " + segmentName(i) + " is not a number");
    segments.swap(chain);
    return true;
}

TPoint BezierCurve::evaluate(float t) const
{
    if (segments.empty()) {
        logWarning("BezierCurve: an empty curve cannot be evaluated");
        return TPoint();
    }
    t = std::min(t, segments.back().end);
    size_t index = 0;
    while (segments[index].end < t)
        ++index;
    const float start = index == 0 ? 0.0f : segments[index - 1].end;
    const float span = segments[index].end - start;
    // Authored files hold segments of no length (and ends that go back): such
    // a segment stands for its last point.
    if (!(span > 0.0f))
        return segments[index].evaluate(1.0f);
    return segments[index].evaluate((t - start) / span);
}

bool readPathLabel(std::istream& in, const char* label)
{
    skipBlanks(in);
    for (const char* c = label; *c; ++c) {
        if (in.peek() != static_cast<unsigned char>(*c))
            return false;
        in.get();
    }
    return true;
}

bool readPathCount(std::istream& in, int& count)
{
    return parseWhole(readNumberText(in), count);
}

bool readPathNumber(std::istream& in, float& value)
{
    return parseWhole(readNumberText(in), value);
}

bool readPathPoint(std::istream& in, TPoint& point)
{
    TPoint read;
    if (!readPathLabel(in, "[") || !readPathNumber(in, read.x) || !readPathLabel(in, ",") ||
        !readPathNumber(in, read.y) || !readPathLabel(in, ",") || !readPathNumber(in, read.z) ||
        !readPathLabel(in, "]"))
        return false;
    point = read;
    return true;
}
