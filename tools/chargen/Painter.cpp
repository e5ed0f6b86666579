/*
 * Paints a square BGRA image in memory and saves it as a TGA. Cells are given in texture
 * coordinates from 0 to 1; the figure-drawing methods split them into smaller rectangles, and
 * these go through one fill routine that adds grain and writes pixels one by one. Later fills
 * cover earlier ones, so base colours have to come before details.
 */
#include "Painter.h"

#include <algorithm>
#include <cmath>

#include "Motion.h"
#include "engine/render/TGAImage.h"

namespace {

TColour scaled(const TColour& c, float f)
{
    return {int(float(c.r) * f), int(float(c.g) * f), int(float(c.b) * f)};
}

} // namespace

// Starts as opaque white, which stays wherever nothing is painted.
CPainter::CPainter(int size, uint32_t seed) : size(size), seed(seed), pixels(size_t(size * size * 4), 255)
{
}

void CPainter::set(int x, int y, const TColour& colour)
{
    // Pixels outside the image are dropped, so a cell may stick out over an edge.
    if (x < 0 || y < 0 || x >= size || y >= size)
        return;
    uint8_t* p = &pixels[size_t((y * size + x) * 4)];
    // TGA keeps blue, green, red, alpha.
    p[0] = uint8_t(std::clamp(colour.b, 0, 255));
    p[1] = uint8_t(std::clamp(colour.g, 0, 255));
    p[2] = uint8_t(std::clamp(colour.r, 0, 255));
    p[3] = 255;
}

// Hashes position and seed into -levels..levels, relying on unsigned wrap-around; 4 levels give h
// % 9 - 4. No state is kept, so the result doesn't depend on painting order.
int CPainter::grain(int x, int y, int levels) const
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return levels == 0 ? 0 : int(h % uint32_t(2 * levels + 1)) - levels;
}

void CPainter::fill(const TCell& cell, const TColour& colour, int levels)
{
    // Truncated, half-open bounds let neighbouring cells share an edge without overlap. A cell
    // thinner than a pixel may vanish: at size 256, 0.5 to 0.503 covers nothing.
    const int x0 = int(cell.u0 * float(size)), x1 = int(cell.u1 * float(size));
    const int y0 = int(cell.v0 * float(size)), y1 = int(cell.v1 * float(size));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            // One value for all three channels changes brightness more than hue.
            const int g = grain(x, y, levels);
            set(x, y, {colour.r + g, colour.g + g, colour.b + g});
        }
    }
}

void CPainter::face(const TCell& cell, const TColour& skin, const TColour& hair, float hairLine)
{
    fill(cell, skin, 4);
    const float w = cell.u1 - cell.u0, h = cell.v1 - cell.v0;
    const TCell top{cell.u0, cell.v0, cell.u1, cell.v0 + h * hairLine};
    fill(top, hair, 10);
    // The back of the head is hair down to the neck.
    fill({cell.u0 + w * 0.05f, cell.v0, cell.u0 + w * 0.45f, cell.v0 + h * 0.8f}, hair, 10);
    // Features hang from the hair line: at 0.3 the eyes span 0.42 to 0.48 of the height, the nose
    // 0.50 to 0.60 and the mouth 0.66 to 0.70.
    const float front = cell.u0 + w * 0.75f, eyes = cell.v0 + h * (hairLine + 0.12f);
    const TColour dark{30, 25, 20};
    for (float side : {-1.0f, 1.0f}) {
        const float x = front + side * w * 0.07f;
        fill({x - w * 0.025f, eyes, x + w * 0.025f, eyes + h * 0.06f}, dark, 0);
    }
    fill({front - w * 0.01f, eyes + h * 0.08f, front + w * 0.01f, eyes + h * 0.18f}, scaled(skin, 0.8f), 0);
    fill({front - w * 0.05f, eyes + h * 0.24f, front + w * 0.05f, eyes + h * 0.28f}, {120, 50, 45}, 0);
}

void CPainter::tabard(const TCell& cell, const TColour& colour, const TColour& emblem)
{
    const float w = cell.u1 - cell.u0, h = cell.v1 - cell.v0;
    // The tube's back is centred at a quarter and its front at three quarters, matching the face.
    for (float centre : {0.25f, 0.75f}) {
        const float x = cell.u0 + w * centre;
        fill({x - w * 0.16f, cell.v0, x + w * 0.16f, cell.v1}, colour, 6);
        fill({x - w * 0.16f, cell.v0, x - w * 0.14f, cell.v1}, scaled(colour, 0.6f), 0);
        fill({x + w * 0.14f, cell.v0, x + w * 0.16f, cell.v1}, scaled(colour, 0.6f), 0);
    }
    // The emblem is a cross of two bars, on the front band only.
    const float x = cell.u0 + w * 0.75f, y = cell.v0 + h * 0.3f;
    fill({x - w * 0.02f, y - h * 0.12f, x + w * 0.02f, y + h * 0.12f}, emblem, 0);
    fill({x - w * 0.07f, y - h * 0.03f, x + w * 0.07f, y + h * 0.03f}, emblem, 0);
}

void CPainter::stripe(const TCell& cell, float from, float to, const TColour& colour)
{
    const float h = cell.v1 - cell.v0;
    fill({cell.u0, cell.v0 + h * from, cell.u1, cell.v0 + h * to}, colour, 3);
}

void CPainter::runes(const TCell& first, int frames, float step, const TColour& glow)
{
    const float w = first.u1 - first.u0, h = first.v1 - first.v0;
    for (int k = 0; k < frames; ++k) {
        const TCell cell{first.u0 + step * float(k), first.v0, first.u1 + step * float(k), first.v1};
        fill(cell, {20, 30, 25}, 2);
        // The rune brightens and dims over the frames.
        const float light = 0.45f + 0.55f * std::sin(kPi * float(k + 1) / float(frames));
        const TColour c = scaled(glow, light);
        fill({cell.u0 + w * 0.45f, cell.v0 + h * 0.15f, cell.u0 + w * 0.55f, cell.v0 + h * 0.85f}, c, 0);
        fill({cell.u0 + w * 0.2f, cell.v0 + h * 0.4f, cell.u0 + w * 0.8f, cell.v0 + h * 0.5f}, c, 0);
    }
}

bool CPainter::write(const std::string& path) const
{
    // writeTGA reports success as 0, turned into true here.
    return writeTGA(path, size, size, pixels.data(), 32, size * 4) == 0;
}
