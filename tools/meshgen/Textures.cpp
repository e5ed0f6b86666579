/*
 * Computes each picture pixel by pixel: a writer passes a function from pixel position to packed
 * colour, and one shared helper fills the buffer and saves it. The surface pictures layer hashed
 * noise, smoothed between grid points and summed over octaves, on simple patterns of rows and
 * columns. The cursor, ring, arrow and lightmap use geometry alone. Nothing is kept between calls,
 * so the writers can run in any order.
 */
#include "Textures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/TGAImage.h"

namespace {

// Roof rows and planks are 32 pixels wide, so eight fit exactly. The even number also keeps the
// roof's half-tile offset alternating where the picture repeats.
constexpr int kSize = 256;

// Integer hash noise: deterministic on every platform.
float hashNoise(int x, int y, uint32_t seed)
{
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Both 0 and 1 can come out.
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

// Smooth value noise that tiles every `period` cells.
float valueNoise(float x, float y, int period, uint32_t seed)
{
    const int x0 = int(std::floor(x));
    const int y0 = int(std::floor(y));
    const float fx = x - float(x0);
    const float fy = y - float(y0);
    // The remainder of a negative number is negative in C++, hence the second step: with period 8,
    // cell -1 becomes 7 and cell 8 becomes 0, which joins opposite edges.
    const auto at = [&](int i, int j) { return hashNoise(((i % period) + period) % period, ((j % period) + period) % period, seed); };
    // This curve is flat at 0 and 1, so the grid lines show no creases; plain linear blending
    // would leave them visible.
    const float sx = fx * fx * (3 - 2 * fx);
    const float sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Four octaves over a tiling picture of kSize pixels.
float fractal(int x, int y, int baseCells, uint32_t seed)
{
    float sum = 0.0f, amplitude = 0.5f;
    int cells = baseCells;
    for (int octave = 0; octave < 4; ++octave) {
        // A whole number of cells spans the picture in every octave, which is what lets the sum
        // tile: a base of 4 gives 4, 8, 16 and 32.
        sum += amplitude * valueNoise(float(x) * float(cells) / kSize, float(y) * float(cells) / kSize, cells, seed + uint32_t(octave));
        amplitude *= 0.5f;
        cells *= 2;
    }
    // The amplitudes 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375, so this brings the result back
    // to 0..1.
    return sum / 0.9375f;
}

uint32_t argb(float r, float g, float b, float a = 1.0f)
{
    // Callers may overshoot 0..1, as the lightmap does; without the clamp a channel would spill
    // into its neighbour. Adding 0.5 rounds to nearest, so 0.5 becomes 128.
    const auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (byte(a) << 24) | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

template <class Pixel>
bool writePicture(const std::string& path, int size, Pixel pixel)
{
    std::vector<uint32_t> pixels(size_t(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            pixels[size_t(y) * size + x] = pixel(x, y);
    }
    // The last argument is a row's length in bytes, and a result of 0 means success.
    return writeTGA(path, size, size, pixels.data(), 32, size * 4) == 0;
}

} // namespace

bool writePlasterTexture(const std::string& path, uint32_t seed)
{
    return writePicture(path, kSize, [seed](int x, int y) {
        const float n = fractal(x, y, 8, seed);
        // Only noise above 0.55 stains, which leaves separate broad patches; the strongest darkens
        // the shade by about 0.17.
        const float stain = std::max(0.0f, fractal(x, y, 2, seed + 9) - 0.55f) * 1.5f;
        const float shade = 0.78f + 0.2f * n - stain * 0.25f;
        return argb(shade * 0.98f, shade * 0.92f, shade * 0.80f);
    });
}

bool writeRoofTexture(const std::string& path, uint32_t seed)
{
    // Rows of overlapping tiles, each row offset by half a tile.
    return writePicture(path, kSize, [seed](int x, int y) {
        const int row = y / 32;
        const int column = (x + (row % 2) * 16) / 32;
        const float inRow = float(y % 32) / 32.0f;
        const float tone = 0.8f + 0.2f * hashNoise(column, row, seed);
        // The last four pixel rows of a tile are dark like a shadow line; above them the shade
        // falls from 1 to about 0.79.
        const float edge = inRow > 0.85f ? 0.55f : 1.0f - 0.25f * inRow;
        const float gap = ((x + (row % 2) * 16) % 32) < 2 ? 0.6f : 1.0f;
        const float n = 0.9f + 0.1f * fractal(x, y, 16, seed + 3);
        const float shade = tone * edge * gap * n;
        return argb(0.62f * shade, 0.27f * shade, 0.18f * shade);
    });
}

bool writeWoodTexture(const std::string& path, uint32_t seed)
{
    // Vertical planks with grain.
    return writePicture(path, kSize, [seed](int x, int y) {
        const int plank = x / 32;
        // The sine alone would draw straight lines about 7 pixels apart; the noise shifts its
        // phase by up to 6 radians and bends them. Adding the plank to the seed keeps the grain
        // from running on across a seam.
        const float grain = 0.5f + 0.5f * std::sin(float(x) * 0.9f + 6.0f * fractal(x, y, 4, seed + uint32_t(plank)));
        const float tone = 0.75f + 0.25f * hashNoise(plank, 0, seed);
        const float seam = (x % 32) < 2 ? 0.45f : 1.0f;
        const float shade = tone * seam * (0.8f + 0.2f * grain);
        return argb(0.55f * shade, 0.38f * shade, 0.22f * shade);
    });
}

bool writeStoneTexture(const std::string& path, uint32_t seed)
{
    // Courses of stones of varying length with mortar between them.
    return writePicture(path, kSize, [seed](int x, int y) {
        const int course = y / 32;
        // Constant along a course, this moves its upright joints by 0 to 40 pixels so that they do
        // not line up with the next course's.
        const int shift = int(hashNoise(course, 7, seed) * 40.0f);
        const int stone = (x + shift) / 48;
        const bool mortar = (y % 32) < 3 || ((x + shift) % 48) < 3;
        const float tone = 0.65f + 0.3f * hashNoise(stone, course, seed);
        const float n = 0.85f + 0.15f * fractal(x, y, 16, seed + 5);
        // Mortar skips the stone's tone, or its colour would jump from stone to stone.
        if (mortar)
            return argb(0.55f * n, 0.53f * n, 0.48f * n);
        const float shade = tone * n;
        return argb(0.58f * shade, 0.56f * shade, 0.52f * shade);
    });
}

bool writeRockTexture(const std::string& path, uint32_t seed)
{
    return writePicture(path, kSize, [seed](int x, int y) {
        const float n = fractal(x, y, 4, seed);
        // Moss appears only where the noise passes 0.6, and shifts colour towards green by at most
        // 0.08 a channel.
        const float moss = std::max(0.0f, fractal(x, y, 8, seed + 11) - 0.6f) * 2.0f;
        const float shade = 0.45f + 0.4f * n;
        return argb(shade * 0.95f - moss * 0.1f, shade * 0.92f + moss * 0.1f, shade * 0.85f - moss * 0.1f);
    });
}

bool writeCursorTexture(const std::string& path)
{
    constexpr int size = 64;
    return writePicture(path, size, [](int x, int y) {
        // Pixel centres map evenly to about -0.98..0.98, so the ring is symmetric.
        const float dx = (float(x) + 0.5f) / (size / 2.0f) - 1.0f;
        const float dy = (float(y) + 0.5f) / (size / 2.0f) - 1.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        // Full at radius 0.8 and gone at 0.65 and 0.95, so the ring fades out before the picture's
        // border. It also serves as alpha.
        const float ring = std::max(0.0f, 1.0f - std::fabs(r - 0.8f) / 0.15f);
        return argb(0.4f + 0.6f * ring, 1.0f, 0.5f + 0.3f * ring, ring);
    });
}

bool writeSelectionRingTexture(const std::string& path)
{
    constexpr int size = 64;
    return writePicture(path, size, [](int x, int y) {
        // u runs along one dash and its gap, v across the band.
        const float along = (float(x) + 0.5f) / size;
        const float across = (float(y) + 0.5f) / size - 0.5f;
        // Rises from 0 at 0.06 to 1 at 0.14, and falls again from 0.86 to 0.94. The dark ends of
        // neighbouring repeats join into the gap.
        const float dash = std::clamp(std::min(along - 0.06f, 0.94f - along) / 0.08f, 0.0f, 1.0f);
        const float band = std::exp(-across * across / (0.2f * 0.2f));
        const float light = dash * band;
        return argb(light, light, light, light);
    });
}

bool writeArrowTexture(const std::string& path)
{
    constexpr int size = 16;
    return writePicture(path, size, [](int x, int y) {
        const bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
        const float light = edge ? 0.75f : 1.0f;
        return argb(light, light, light);
    });
}

bool writeLightmap(const std::string& path, int cells, const TPoint* normals, int faces, const TPoint& sunDirection,
                   float warmth)
{
    constexpr int size = 128;
    // `cells` must divide 128 and leave cells at least two pixels wide, since the height below
    // divides by cell - 1. With 4, a cell is 32 pixels.
    const int cell = size / cells;
    return writePicture(path, size, [&](int x, int y) {
        const int k = (y / cell) * cells + x / cell;
        // Cells past the last face stay white; the test must come before normals[k] is read.
        if (k >= faces)
            return argb(1, 1, 1);
        // The sun's direction points away from it, so a lit face has a negative product; faces
        // turned away get 0.
        const float facing = std::max(0.0f, -(normals[k] * sunDirection));
        // Rows run top to bottom in the picture; a face's lower edge is its
        // cell's last row, where the ground shades it.
        const float height = 1.0f - float(y % cell) / float(cell - 1);
        // The root keeps the darkening near the ground: the factor is 0.7 at the foot and already
        // 0.85 a quarter of the way up.
        const float occlusion = 0.7f + 0.3f * std::sqrt(height);
        const float light = (0.5f + 0.55f * facing) * occlusion;
        // Positive warmth raises red and lowers blue; a negative value does the reverse.
        return argb(light * (1.0f + 0.08f * warmth), light, light * (1.0f - 0.1f * warmth));
    });
}
