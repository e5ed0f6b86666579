#pragma once
#include <cstdint>
#include <cstddef>
#include <vector>

// A colour with straight (not premultiplied) alpha, components 0..1.
struct TRgba {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

TRgba mix(const TRgba& from, const TRgba& to, float t);
TRgba withAlpha(const TRgba& colour, float alpha);

// A picture being painted, top row first. Painting blends over what is there.
class CCanvas {
public:
    CCanvas(int width, int height, const TRgba& fill = {0.0f, 0.0f, 0.0f, 0.0f});

    int width() const { return w; }
    int height() const { return h; }
    const TRgba& at(int x, int y) const { return pixels[size_t(y) * w + x]; }
    TRgba& at(int x, int y) { return pixels[size_t(y) * w + x]; }
    // "Over" blending of a colour with its own alpha times `coverage`.
    void blend(int x, int y, const TRgba& colour, float coverage = 1.0f);

    // Rows of B, G, R, A bytes, as the TGA writer stores 32-bit pictures.
    std::vector<uint8_t> toBgra() const;
    // Rows of R, G, B bytes (the JPEG writer's layout); alpha is dropped.
    std::vector<uint8_t> toRgb() const;

private:
    int w;
    int h;
    std::vector<TRgba> pixels;
};

// The shapes the control pictures are made of, each with soft (one pixel)
// edges so that scaled pictures keep smooth outlines.

// Coverage of a rounded rectangle at the pixel's centre: 1 inside, 0 outside.
float roundedRectCoverage(float x, float y, float left, float top, float right, float bottom, float radius);
// A bevelled panel: a vertical gradient from `top` to `bottom` inside a
// rounded rectangle inset by `inset`, with a border of `borderWidth` pixels,
// a light upper rim and a dark lower rim.
struct TPanelStyle {
    TRgba top;
    TRgba bottom;
    TRgba border;
    float borderWidth = 2.0f;
    float radius = 6.0f;
    float inset = 0.0f;
    float rim = 0.18f;
};
void paintPanel(CCanvas& canvas, const TPanelStyle& style);
// A filled triangle given by three corners, antialiased by supersampling.
void paintTriangle(CCanvas& canvas, float x0, float y0, float x1, float y1, float x2, float y2, const TRgba& colour);
// A thick line segment with round ends.
void paintLine(CCanvas& canvas, float x0, float y0, float x1, float y1, float width, const TRgba& colour);
// A filled disc.
void paintDisc(CCanvas& canvas, float cx, float cy, float radius, const TRgba& colour);
