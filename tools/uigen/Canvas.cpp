/*
 * Paints soft-edged shapes onto a canvas of float colours and turns the result into bytes for
 * picture files. The paint functions work out how much of each pixel a shape covers, from 0 to 1,
 * and hand that to CCanvas::blend(), which clips to the canvas and lays the colour over what is
 * there. Later shapes therefore cover earlier ones, and the order of paint calls matters. Colours
 * stay floats until toBgra() or toRgb() rounds them, so stacked layers add no byte rounding of
 * their own.
 */
#include "tools/uigen/Canvas.h"

#include <algorithm>
#include <cmath>

namespace {

uint8_t toByte(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Distance from the point to the segment.
float segmentDistance(float px, float py, float x0, float y0, float x1, float y1)
{
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    // This is the squared length, which is what the projection divides by. A segment of no length
    // takes t = 0 and gives the distance to its start point; paintDisc() relies on that.
    const float length = dx * dx + dy * dy;
    const float t = length > 0.0f ? std::clamp(((px - x0) * dx + (py - y0) * dy) / length, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

// Cross product whose sign tells on which side of the line through the two points the first point
// lies; it is zero on the line itself.
float edgeSign(float px, float py, float x0, float y0, float x1, float y1)
{
    return (px - x1) * (y0 - y1) - (x0 - x1) * (py - y1);
}

} // namespace

TRgba mix(const TRgba& from, const TRgba& to, float t)
{
    // t is not limited here: values outside 0..1 run past the two colours, and only blend() and
    // toByte() clamp later.
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
            from.a + (to.a - from.a) * t};
}

TRgba withAlpha(const TRgba& colour, float alpha)
{
    return {colour.r, colour.g, colour.b, alpha};
}

// The cast comes before the multiplication so that the pixel count is worked out in size_t and not
// in int.
CCanvas::CCanvas(int width, int height, const TRgba& fill) : w(width), h(height), pixels(size_t(width) * height, fill) {}

void CCanvas::blend(int x, int y, const TRgba& colour, float coverage)
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return;
    const float alpha = std::clamp(colour.a * coverage, 0.0f, 1.0f);
    if (alpha <= 0.0f)
        return;
    TRgba& pixel = at(x, y);
    // Straight alpha needs the colour sum divided by the resulting alpha. White at alpha 0.5 over
    // black at 0.5 gives out = 0.5 + 0.5 * 0.5 = 0.75 and a channel of 0.5 / 0.75, about 0.67.
    const float out = alpha + pixel.a * (1.0f - alpha);
    auto channel = [&](float source, float target) {
        return out > 0.0f ? (source * alpha + target * pixel.a * (1.0f - alpha)) / out : 0.0f;
    };
    // The new value is built completely before it is assigned, so each channel still reads the old
    // pixel.
    pixel = {channel(colour.r, pixel.r), channel(colour.g, pixel.g), channel(colour.b, pixel.b), out};
}

std::vector<uint8_t> CCanvas::toBgra() const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * 4);
    for (const TRgba& pixel : pixels) {
        bytes.push_back(toByte(pixel.b));
        bytes.push_back(toByte(pixel.g));
        bytes.push_back(toByte(pixel.r));
        bytes.push_back(toByte(pixel.a));
    }
    return bytes;
}

std::vector<uint8_t> CCanvas::toRgb() const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels.size() * 3);
    // The colour is not multiplied by the dropped alpha: a half transparent red comes out as full
    // red.
    for (const TRgba& pixel : pixels) {
        bytes.push_back(toByte(pixel.r));
        bytes.push_back(toByte(pixel.g));
        bytes.push_back(toByte(pixel.b));
    }
    return bytes;
}

float roundedRectCoverage(float x, float y, float left, float top, float right, float bottom, float radius)
{
    // The nearest point of the rectangle shrunk by the radius; the distance to it minus the radius
    // is negative inside the shape. The rectangle must be at least two radii wide and high,
    // because std::clamp needs its lower bound not to exceed the upper.
    const float cx = std::clamp(x, left + radius, right - radius);
    const float cy = std::clamp(y, top + radius, bottom - radius);
    const float distance = std::hypot(x - cx, y - cy) - radius;
    // The edge is spread over one pixel: a centre on the outline gets 0.5, one half a pixel inside
    // gets 1. Deep inside, the distance is -radius, so a radius below 0.5 would never reach full
    // coverage.
    return std::clamp(0.5f - distance, 0.0f, 1.0f);
}

void paintPanel(CCanvas& canvas, const TPanelStyle& style)
{
    const float left = style.inset;
    const float top = style.inset;
    const float right = float(canvas.width()) - style.inset;
    const float bottom = float(canvas.height()) - style.inset;
    const float b = style.borderWidth;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const float px = float(x) + 0.5f;
            const float py = float(y) + 0.5f;
            const float outer = roundedRectCoverage(px, py, left, top, right, bottom, style.radius);
            if (outer <= 0.0f)
                continue;
            // The inner radius shrinks with the border to keep the corners concentric, but stops
            // at 0.5, the least that still gives full coverage in the middle.
            const float inner =
                roundedRectCoverage(px, py, left + b, top + b, right - b, bottom - b, std::max(style.radius - b, 0.5f));
            const float t = (py - top) / std::max(bottom - top, 1.0f);
            TRgba face = mix(style.top, style.bottom, t);
            // Light falls from above: the upper rim is lit, the lower one shaded.
            const float rimDepth = b + 2.0f;
            // The rim is measured from the inner edge of the border. With no inset and a border of
            // 2 the limit is 2 + 4 = 6, so rows 0 to 5 qualify and the four below the border show
            // it. Passing face.a on keeps the panel's transparency unchanged.
            if (py < top + b + rimDepth)
                face = mix(face, {1.0f, 1.0f, 0.95f, face.a}, style.rim);
            else if (py > bottom - b - rimDepth)
                face = mix(face, {0.0f, 0.0f, 0.0f, face.a}, style.rim);
            // The border gets only the coverage the face does not take, so a translucent face has
            // no border colour beneath it.
            canvas.blend(x, y, style.border, outer * (1.0f - inner));
            canvas.blend(x, y, face, inner);
        }
}

void paintTriangle(CCanvas& canvas, float x0, float y0, float x1, float y1, float x2, float y2, const TRgba& colour)
{
    constexpr int kSamples = 4;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            int inside = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const float px = float(x) + (float(sx) + 0.5f) / kSamples;
                    const float py = float(y) + (float(sy) + 0.5f) / kSamples;
                    const float d0 = edgeSign(px, py, x0, y0, x1, y1);
                    const float d1 = edgeSign(px, py, x1, y1, x2, y2);
                    const float d2 = edgeSign(px, py, x2, y2, x0, y0);
                    const bool negative = d0 < 0.0f || d1 < 0.0f || d2 < 0.0f;
                    const bool positive = d0 > 0.0f || d1 > 0.0f || d2 > 0.0f;
                    // A sample is inside unless it has edges on both sides of it, so the corners
                    // may be given in either winding order. Samples exactly on an edge count as
                    // inside.
                    inside += !(negative && positive);
                }
            canvas.blend(x, y, colour, float(inside) / (kSamples * kSamples));
        }
}

void paintLine(CCanvas& canvas, float x0, float y0, float x1, float y1, float width, const TRgba& colour)
{
    const float half = width * 0.5f;
    // The box reaches one pixel past the half width, beyond the soft edge, and is cut to the
    // canvas. A line wholly outside leaves an empty range.
    const int minX = std::max(0, int(std::floor(std::min(x0, x1) - half - 1.0f)));
    const int maxX = std::min(canvas.width() - 1, int(std::ceil(std::max(x0, x1) + half + 1.0f)));
    const int minY = std::max(0, int(std::floor(std::min(y0, y1) - half - 1.0f)));
    const int maxY = std::min(canvas.height() - 1, int(std::ceil(std::max(y0, y1) + half + 1.0f)));
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            const float distance = segmentDistance(float(x) + 0.5f, float(y) + 0.5f, x0, y0, x1, y1);
            // With a width of 3 the coverage is full up to a distance of 1 and gone at 2. The
            // distance to the end points is what rounds the ends.
            canvas.blend(x, y, colour, std::clamp(half + 0.5f - distance, 0.0f, 1.0f));
        }
}

void paintDisc(CCanvas& canvas, float cx, float cy, float radius, const TRgba& colour)
{
    // A segment of no length is all round end, and half of the doubled radius is the radius again.
    paintLine(canvas, cx, cy, cx, cy, radius * 2.0f, colour);
}
