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
    TPicture picture(128, 128);
    CGrowRandom random(seed);
    const int count = kind == ETreeKind::Conifer ? 70 : 16;
    for (int n = 0; n < count; ++n) {
        const float cx = random.range(24.0f, 104.0f), cy = random.range(24.0f, 104.0f);
        const float angle = random.range(0.0f, 2.0f * kPi);
        const float length = kind == ETreeKind::Conifer ? random.range(18.0f, 30.0f) : random.range(16.0f, 24.0f);
        const float width = kind == ETreeKind::Conifer ? 1.6f : length * 0.45f;
        const float tone = random.range(0.75f, 1.1f);
        const float ca = std::cos(angle), sa = std::sin(angle);
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const float dx = float(x) - cx, dy = float(y) - cy;
                const float along = dx * ca + dy * sa, across = -dx * sa + dy * ca;
                const float e = (along * along) / (length * length * 0.25f) + (across * across) / (width * width);
                if (e > 1.0f)
                    continue;
                const float vein = std::fabs(across) < 0.8f && kind != ETreeKind::Conifer ? 0.8f : 1.0f;
                const float light = tone * vein * (0.85f + 0.15f * valueNoise(float(x) / 3.0f, float(y) / 3.0f, 64, seed));
                setPixel(picture.at(x, y), 200.0f * light, 230.0f * light, 170.0f * light, 255.0f);
            }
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
