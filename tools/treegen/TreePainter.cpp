#include "TreePainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float kPi = 3.14159265f;

// Periodic value noise on a grid of `period` cells, 0..1.
float valueNoise(float x, float y, int period, uint32_t seed)
{
    auto lattice = [&](int i, int j) {
        uint32_t h = uint32_t((i % period + period) % period) * 73856093u ^
                     uint32_t((j % period + period) % period) * 19349663u ^ seed * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return float(h & 0xFFFF) / 65535.0f;
    };
    const int i = int(std::floor(x)), j = int(std::floor(y));
    float fx = x - float(i), fy = y - float(j);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const float a = lattice(i, j) + (lattice(i + 1, j) - lattice(i, j)) * fx;
    const float b = lattice(i, j + 1) + (lattice(i + 1, j + 1) - lattice(i, j + 1)) * fx;
    return a + (b - a) * fy;
}

void setPixel(uint8_t* p, float r, float g, float b, float a)
{
    p[0] = uint8_t(std::clamp(b, 0.0f, 255.0f));
    p[1] = uint8_t(std::clamp(g, 0.0f, 255.0f));
    p[2] = uint8_t(std::clamp(r, 0.0f, 255.0f));
    p[3] = uint8_t(std::clamp(a, 0.0f, 255.0f));
}

// One blade (a leaf, or a needle when thin): an ellipse `length` long and
// twice `width` across, turned `angle`.
struct TBlade {
    float cx, cy, angle, length, width, tone;
};

// Paints the blade over what lies under it; returns the texels it newly covers.
size_t paintBlade(TPicture& picture, const TBlade& blade, bool vein, uint32_t seed)
{
    const float ca = std::cos(blade.angle), sa = std::sin(blade.angle);
    const int half = int(std::max(blade.length * 0.5f, blade.width)) + 2;
    size_t covered = 0;
    for (int y = std::max(0, int(blade.cy) - half); y < std::min(picture.height, int(blade.cy) + half + 1); ++y)
        for (int x = std::max(0, int(blade.cx) - half); x < std::min(picture.width, int(blade.cx) + half + 1); ++x) {
            const float dx = float(x) - blade.cx, dy = float(y) - blade.cy;
            const float along = dx * ca + dy * sa, across = -dx * sa + dy * ca;
            const float e = (along * along) / (blade.length * blade.length * 0.25f) +
                            (across * across) / (blade.width * blade.width);
            if (e > 1.0f)
                continue;
            // One side of the blade catches the light, so that blades stay
            // apart where they crowd.
            const float shade = (vein && std::fabs(across) < 0.8f ? 0.8f : 1.0f) * (1.0f + 0.2f * across / blade.width);
            const float light =
                blade.tone * shade * (0.85f + 0.15f * valueNoise(float(x) / 3.0f, float(y) / 3.0f, 64, seed));
            uint8_t* pixel = picture.at(x, y);
            covered += pixel[3] == 0 ? 1 : 0;
            setPixel(pixel, 200.0f * light, 230.0f * light, 170.0f * light, 255.0f);
        }
    return covered;
}

// Broad leaves over a round cluster.
TBlade placeLeaf(CGrowRandom& random)
{
    const float reach = 54.0f * std::sqrt(random.next()), at = random.range(0.0f, 2.0f * kPi);
    const float length = random.range(16.0f, 24.0f);
    return {64.0f + reach * std::cos(at), 64.0f + reach * std::sin(at), random.range(0.0f, 2.0f * kPi), length,
            length * 0.45f, 1.0f};
}

// Needles off a sprig: a twig down the middle of the square and side twigs
// slanting up from it, needles swept forward on both sides. On a card or a
// frond (which runs the texture's height along its length) it reads as a
// needle spray.
TBlade placeNeedle(CGrowRandom& random)
{
    const int twig = int(random.next() * 6.999f);
    float x0 = 64.0f, y0 = 128.0f, dx = 0.0f, dy = -1.0f, reach = 128.0f;
    if (twig > 0) {
        const float side = twig % 2 == 0 ? 1.0f : -1.0f;
        y0 = 118.0f - 17.0f * float(twig);
        dx = side * 0.8f;
        dy = -0.6f;
        reach = 62.0f;
    }
    const float t = random.range(0.05f, 1.0f) * reach;
    const float heading = std::atan2(dy, dx) + (random.next() < 0.5f ? 1.0f : -1.0f) * random.range(0.5f, 0.9f);
    const float length = random.range(18.0f, 28.0f) * (1.0f - 0.35f * t / reach);
    const float x = x0 + dx * t + std::cos(heading) * length * 0.5f;
    const float y = y0 + dy * t + std::sin(heading) * length * 0.5f;
    return {x, y, heading, length, 1.5f, 1.0f};
}

} // namespace

TPicture paintBark(ETreeKind kind, uint32_t seed)
{
    TPicture picture(64, 128);
    const float base[3] = {kind == ETreeKind::Conifer ? 96.0f : 110.0f, kind == ETreeKind::Conifer ? 70.0f : 92.0f,
                           kind == ETreeKind::Conifer ? 52.0f : 74.0f};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const float ridges = valueNoise(float(x) / 4.0f, float(y) / 24.0f, 16, seed);
            const float grain = valueNoise(float(x) / 2.0f, float(y) / 2.0f, 32, seed + 1);
            const float k = 0.55f + 0.5f * ridges + 0.2f * grain;
            setPixel(picture.at(x, y), base[0] * k, base[1] * k, base[2] * k, 255.0f);
        }
    return picture;
}

TPicture paintLeaves(ETreeKind kind, uint32_t seed)
{
    // Blades are laid until most of the square is covered, so a card shows
    // leaves over most of its area and can be small for the crown it fills.
    // The first ones lie underneath and get less light.
    TPicture picture(128, 128);
    CGrowRandom random(seed);
    const bool needles = kind == ETreeKind::Conifer;
    const size_t target = size_t((needles ? 0.6f : 0.66f) * float(picture.width * picture.height));
    size_t opaque = 0;
    // Bounded, should a kind's placement never reach its target.
    for (int n = 0; n < 4000 && opaque < target; ++n) {
        TBlade blade = needles ? placeNeedle(random) : placeLeaf(random);
        blade.tone = random.range(0.7f, 1.1f) * (0.75f + 0.35f * float(opaque) / float(target));
        opaque += paintBlade(picture, blade, !needles, seed);
    }
    giveTransparencyTheMeanColour(picture);
    return picture;
}

void giveTransparencyTheMeanColour(TPicture& picture)
{
    double sum[3] = {0.0, 0.0, 0.0};
    size_t opaque = 0;
    for (size_t i = 0; i < picture.pixels.size(); i += 4)
        if (picture.pixels[i + 3] != 0) {
            for (int c = 0; c < 3; ++c)
                sum[c] += picture.pixels[i + size_t(c)];
            ++opaque;
        }
    if (opaque == 0)
        return;
    for (size_t i = 0; i < picture.pixels.size(); i += 4)
        if (picture.pixels[i + 3] == 0)
            for (int c = 0; c < 3; ++c)
                picture.pixels[i + size_t(c)] = uint8_t(sum[c] / double(opaque) + 0.5);
}

std::vector<uint8_t> makeNoiseDDS(int size, uint32_t seed)
{
    std::vector<uint8_t> bytes(128 + size_t(size) * size_t(size) * 4, 0);
    auto put = [&](size_t offset, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[offset + size_t(i)] = uint8_t(value >> (8 * i));
    };
    std::memcpy(bytes.data(), "DDS ", 4);
    put(4, 124);
    put(8, 0x100F);
    put(12, uint32_t(size));
    put(16, uint32_t(size));
    put(20, uint32_t(size) * 4);
    put(76, 32);
    put(80, 0x41);
    put(88, 32);
    put(92, 0x00FF0000);
    put(96, 0x0000FF00);
    put(100, 0x000000FF);
    put(104, 0xFF000000);
    put(108, 0x1000);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float n = 0.65f * valueNoise(float(x) / 4.0f, float(y) / 4.0f, size / 4, seed) +
                            0.35f * valueNoise(float(x) / 2.0f, float(y) / 2.0f, size / 2, seed + 7);
            uint8_t* p = &bytes[128 + (size_t(y) * size_t(size) + size_t(x)) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(std::clamp(110.0f + 145.0f * n, 0.0f, 255.0f));
        }
    return bytes;
}
