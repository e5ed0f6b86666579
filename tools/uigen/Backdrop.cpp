/*
 * Paints a landscape pixel by pixel and then sets a banner on top. For each column paintBackdrop
 * works out where the layers begin, as fractions of the height counted downward, and for each
 * pixel it picks the nearest layer and asks that layer's function for a colour. Brush streaks and
 * a vignette then go over that colour, while the banner comes after the loop and stays free of
 * both. The irregular shapes and textures come from fractalNoise and valueNoise, which rest on a
 * hash without stored state, and offsets added to the seed keep the layers' patterns apart.
 */
#include "tools/uigen/Backdrop.h"

#include <algorithm>
#include <cmath>

namespace {

// Unsigned arithmetic wraps, so negative lattice coordinates work like positive ones. The last
// shift folds the well mixed high bits into the low 16 that lattice uses. Changing a constant or
// the order of steps changes every picture painted from a given seed.
uint32_t hash(int x, int y, uint32_t seed)
{
    uint32_t h = seed ^ 0x9E3779B9u;
    h ^= uint32_t(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= uint32_t(y) * 0xC2B2AE35u;
    h *= 0x27D4EB2Fu;
    h ^= h >> 15;
    return h;
}

float lattice(int x, int y, uint32_t seed)
{
    return float(hash(x, y, seed) & 0xFFFFu) / 65535.0f;
}

// The slope is zero at 0 and at 1, so neighbouring noise cells meet without a visible crease. An
// input of 0.25 gives about 0.156.
float smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

float saturate(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// Height of a ridge line (fraction of the picture from the top) at x.
float ridge(float x, float base, float amplitude, float scale, int octaves, uint32_t seed)
{
    // Noise of 0..1 becomes an offset of at most the amplitude either way, and high noise lifts
    // the ridge because smaller values lie higher. The far range, 0.40 with amplitude 0.14, stays
    // within 0.26 to 0.54.
    return base - amplitude * (fractalNoise(x * scale, 0.5f, octaves, seed) - 0.5f) * 2.0f;
}

// The river's centre (fraction of the width) at a height of the valley floor:
// it winds from the far end of the valley to the bottom of the picture.
float riverCentre(float y, uint32_t seed)
{
    // The swing grows with nearness: at y = 0.6 the sine moves the centre by at most 0.024, at y =
    // 1 by 0.12. The noise adds up to 0.02 either way.
    return 0.55f + 0.12f * std::sin(y * 14.0f) * (y - 0.5f) * 2.0f + 0.04f * (valueNoise(y * 6.0f, 2.0f, seed) - 0.5f);
}

// Upper edges of the layers in one column, as fractions of the height from the top. They aren't
// sorted: mid can lie slightly below valley.
struct TLayers {
    float far;
    float mid;
    float valley;
    float hill;
};

TRgba sky(float u, float v, uint32_t seed)
{
    const TRgba zenith{0.16f, 0.22f, 0.42f, 1.0f};
    const TRgba middle{0.55f, 0.52f, 0.62f, 1.0f};
    const TRgba horizon{0.98f, 0.72f, 0.42f, 1.0f};
    // Both ramps meet in the middle colour at v = 0.25. At v = 0.35 the second is halfway to the
    // horizon colour, which it reaches at 0.45.
    TRgba colour = v < 0.25f ? mix(zenith, middle, v / 0.25f) : mix(middle, horizon, saturate((v - 0.25f) / 0.2f));
    // Clouds: stretched noise, lit orange from below.
    const float cloud = saturate((fractalNoise(u * 3.0f, v * 9.0f, 5, seed + 11u) - 0.52f) * 3.0f);
    const TRgba cloudColour = mix({0.95f, 0.86f, 0.80f, 1.0f}, {1.0f, 0.62f, 0.38f, 1.0f}, saturate(v / 0.45f));
    // Clouds cover at most 0.7 of the sky. They start to thin at v of about 0.11 and keep 0.39 of
    // their strength at 0.45.
    return mix(colour, cloudColour, cloud * 0.7f * saturate(1.2f - v * 1.8f));
}

TRgba mountains(float u, float v, float top, uint32_t seed)
{
    // Haze thickens toward the foot of the range; snow lies above a line.
    const float depth = saturate((v - top) / 0.2f);
    TRgba colour = mix({0.42f, 0.46f, 0.62f, 1.0f}, {0.60f, 0.58f, 0.66f, 1.0f}, depth);
    // The snow reaches between 0.035 and 0.055 below the ridge, with noise fine enough to make its
    // lower edge ragged.
    const float snowLine = top + 0.035f + 0.02f * valueNoise(u * 40.0f, 1.0f, seed + 3u);
    if (v < snowLine)
        colour = mix(colour, {0.95f, 0.90f, 0.92f, 1.0f}, 0.8f);
    // Light from the west: slopes facing left are brighter.
    const float slope = ridge(u + 0.002f, 0.0f, 1.0f, 3.0f, 6, seed + 1u) - ridge(u, 0.0f, 1.0f, 3.0f, 6, seed + 1u);
    return mix(colour, {1.0f, 0.85f, 0.70f, 1.0f}, saturate(slope * 60.0f) * 0.25f);
}

TRgba hills(float u, float v, float top, uint32_t seed)
{
    const float trees = fractalNoise(u * 60.0f, v * 60.0f, 3, seed + 21u);
    const TRgba colour = mix({0.16f, 0.30f, 0.20f, 1.0f}, {0.30f, 0.40f, 0.26f, 1.0f}, saturate((v - top) * 6.0f));
    return mix(colour, {0.08f, 0.16f, 0.12f, 1.0f}, trees * 0.45f);
}

TRgba valley(float u, float v, float top, uint32_t seed)
{
    const float t = saturate((v - top) / (1.0f - top));
    TRgba colour = mix({0.45f, 0.55f, 0.32f, 1.0f}, {0.32f, 0.46f, 0.22f, 1.0f}, t);
    // Fields: a patchwork of greens and wheat.
    const float field = valueNoise(u * 14.0f, v * 30.0f, seed + 31u);
    // Wheat begins where the noise passes 0.62 and is strongest from 0.87 on, so the greater part
    // of the noise range stays green.
    colour = mix(colour, {0.72f, 0.64f, 0.36f, 1.0f}, saturate((field - 0.62f) * 4.0f) * 0.6f);
    // The river: wider as it comes nearer, reflecting the sky.
    const float width = 0.004f + 0.05f * t * t;
    // The distance is measured from the centre, so width is half the river's breadth: 0.004 at the
    // far end and 0.054 at the bottom. The banks soften over 0.004.
    const float distance = std::fabs(u - riverCentre(v, seed));
    const float water = saturate((width - distance) / 0.004f);
    return mix(colour, mix({0.62f, 0.70f, 0.82f, 1.0f}, {0.95f, 0.78f, 0.55f, 1.0f}, 1.0f - t), water * 0.9f);
}

TRgba hill(float u, float v, float top, uint32_t seed)
{
    const float grass = fractalNoise(u * 40.0f, v * 80.0f, 4, seed + 41u);
    const TRgba colour = mix({0.22f, 0.32f, 0.14f, 1.0f}, {0.10f, 0.16f, 0.08f, 1.0f}, saturate((v - top) * 4.0f));
    return mix(colour, {0.36f, 0.42f, 0.18f, 1.0f}, grass * 0.5f);
}

// Tarnwick's banner on the foreground hill: a dark pole and a red cloth
// waving in the wind, with a golden tower on it.
void paintBanner(CCanvas& canvas, float footX, float footY)
{
    // The banner's measures are pixels in a picture 768 high, so a height of 384 halves them.
    const float scale = float(canvas.height()) / 768.0f;
    const float poleTop = footY - 260.0f * scale;
    paintLine(canvas, footX, footY, footX, poleTop, 7.0f * scale, {0.18f, 0.12f, 0.08f, 1.0f});
    paintDisc(canvas, footX, poleTop, 7.0f * scale, {0.85f, 0.68f, 0.25f, 1.0f});
    const float clothWidth = 170.0f * scale;
    const float clothHeight = 110.0f * scale;
    const float top = poleTop + 12.0f * scale;
    const int minX = int(footX);
    const int maxX = int(footX + clothWidth);
    for (int x = minX; x <= maxX; ++x) {
        const float along = (float(x) - footX) / clothWidth;
        // The factor along holds the cloth still at the pole and lets the swing grow toward the
        // free end, to no more than 10 scaled pixels.
        const float wave = std::sin(along * 7.0f) * 10.0f * scale * along;
        // The cloth ends in a swallow tail.
        const float notch = std::max(0.0f, (along - 0.8f) / 0.2f) * clothHeight * 0.45f;
        const float y0 = top + wave;
        const float y1 = top + clothHeight + wave;
        const float shade = 0.75f + 0.25f * std::cos(along * 7.0f);
        for (int y = int(y0); y <= int(y1); ++y) {
            const float across = (float(y) - y0) / clothHeight;
            // Skips a wedge around the cloth's middle line. It opens at 0.8 of the length and
            // takes 45 percent of the height at the end, about 50 of 110 pixels.
            if (std::fabs(across - 0.5f) * clothHeight < notch * 0.5f)
                continue;
            canvas.blend(x, y, {0.70f * shade, 0.10f * shade, 0.10f * shade, 1.0f});
        }
    }
    // The tower: a golden keep with battlements in the cloth's middle.
    const TRgba gold{0.95f, 0.78f, 0.30f, 1.0f};
    const float cx = footX + clothWidth * 0.42f;
    // Repeats the cloth's wave at along = 0.42, so the tower rides on the cloth. A change to the
    // wave above must be made here too.
    const float cy = top + clothHeight * 0.55f + std::sin(0.42f * 7.0f) * 10.0f * scale * 0.42f;
    const float half = 16.0f * scale;
    for (int i = 0; i < 3; ++i) {
        const float bx = cx - half + float(i) * half;
        paintLine(canvas, bx, cy - half * 1.6f, bx, cy - half * 1.2f, 6.0f * scale, gold);
    }
    paintLine(canvas, cx, cy - half * 1.2f, cx, cy + half * 1.4f, half * 2.0f, gold);
}

} // namespace

float valueNoise(float x, float y, uint32_t seed)
{
    // floor rather than a cast keeps the fractions within 0..1 for negative coordinates: -0.25
    // belongs to cell -1 with fraction 0.75.
    const int ix = int(std::floor(x));
    const int iy = int(std::floor(y));
    const float fx = smooth(x - float(ix));
    const float fy = smooth(y - float(iy));
    const float top = lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * fx;
    const float bottom = lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * fx;
    return top + (bottom - top) * fy;
}

float fractalNoise(float x, float y, int octaves, uint32_t seed)
{
    float sum = 0.0f;
    float weight = 0.5f;
    float total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += valueNoise(x, y, seed + uint32_t(octave) * 101u) * weight;
        total += weight;
        x *= 2.0f;
        y *= 2.0f;
        weight *= 0.5f;
    }
    // Dividing by the summed weights keeps the result in 0..1 for any number of octaves from 1 up.
    // Two octaves weigh 0.5 and 0.25, so the sum is divided by 0.75.
    return sum / total;
}

CCanvas paintBackdrop(int width, int height, uint32_t seed)
{
    CCanvas canvas(width, height);
    for (int x = 0; x < width; ++x) {
        const float u = (float(x) + 0.5f) / float(width);
        // The far ridge's scale, octaves and seed offset are repeated in mountains, whose shading
        // follows the same noise, so change them together. The hill's edge is highest at u = 0.1,
        // at 0.78, and sinks to about 0.97 at u = 0.75.
        const TLayers layers{ridge(u, 0.40f, 0.14f, 3.0f, 6, seed + 1u), ridge(u, 0.56f, 0.05f, 5.0f, 5, seed + 2u),
                             0.60f, 0.78f + 0.22f * (u - 0.1f) * (u - 0.1f) * 2.0f};
        for (int y = 0; y < height; ++y) {
            const float v = (float(y) + 0.5f) / float(height);
            // The nearest layer is tested first because the ranges overlap. With mid at 0.55 the
            // hills fill the strip down to 0.60; with mid at 0.61 mountains show down to there and
            // the valley follows directly.
            TRgba colour;
            if (v >= layers.hill && u < 0.75f)
                colour = hill(u, v, layers.hill, seed);
            else if (v >= layers.valley && v >= layers.mid)
                colour = valley(u, v, layers.valley, seed);
            else if (v >= layers.mid)
                colour = hills(u, v, layers.mid, seed);
            else if (v >= layers.far)
                colour = mountains(u, v, layers.far, seed);
            else
                colour = sky(u, v, seed);
            // Brush strokes: short horizontal streaks of light and shade.
            const float stroke = fractalNoise(u * 30.0f, v * 220.0f, 2, seed + 51u) - 0.5f;
            // Noise lies at most 0.5 from its middle, so a streak shifts the colour by no more
            // than 0.08.
            colour = mix(colour, stroke > 0.0f ? TRgba{1.0f, 0.95f, 0.85f, 1.0f} : TRgba{0.05f, 0.05f, 0.1f, 1.0f},
                         std::fabs(stroke) * 0.16f);
            // A gentle vignette holds the eye on the middle.
            const float edge = std::hypot(u - 0.5f, v - 0.5f);
            // Darkening starts 0.45 from the centre and reaches about 0.31 in the corners.
            colour = mix(colour, {0.0f, 0.0f, 0.0f, 1.0f}, saturate((edge - 0.45f) * 1.2f));
            canvas.at(x, y) = withAlpha(colour, 1.0f);
        }
    }
    // The foot at (0.16, 0.90) lies below the hill's edge, which is near 0.78 there, so the pole
    // stands in the grass.
    paintBanner(canvas, float(width) * 0.16f, float(height) * 0.90f);
    return canvas;
}
