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

struct TVertex {
    float x, y, depth, u, v;
    float r, g, b;
};

// Fills a triangle with texture lookups, depth test and an alpha cut.
void fillTriangle(TPicture& target, std::vector<float>& depths, const TPicture& texture, const TVertex& a,
                  const TVertex& b, const TVertex& c)
{
    const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::fabs(area) < 1e-6f)
        return;
    const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(target.width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(target.height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            const float w0 = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / area;
            const float w1 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / area;
            const float w2 = 1.0f - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0)
                continue;
            const float depth = w0 * a.depth + w1 * b.depth + w2 * c.depth;
            float& stored = depths[size_t(y) * size_t(target.width) + size_t(x)];
            if (depth >= stored)
                continue;
            const float u = w0 * a.u + w1 * b.u + w2 * c.u, v = w0 * a.v + w1 * b.v + w2 * c.v;
            const int tx = int((u - std::floor(u)) * float(texture.width)) % texture.width;
            const int ty = int((v - std::floor(v)) * float(texture.height)) % texture.height;
            const uint8_t* t = texture.at(tx, ty);
            if (t[3] < 100)
                continue;
            stored = depth;
            const float r = w0 * a.r + w1 * b.r + w2 * c.r, g = w0 * a.g + w1 * b.g + w2 * c.g,
                        bl = w0 * a.b + w1 * b.b + w2 * c.b;
            setPixel(target.at(x, y), t[2] * r, t[1] * g, t[0] * bl, 255.0f);
        }
}

void colourOf(uint32_t fileColour, TVertex& v)
{
    v.r = float(fileColour & 0xFF) / 255.0f;
    v.g = float(fileColour >> 8 & 0xFF) / 255.0f;
    v.b = float(fileColour >> 16 & 0xFF) / 255.0f;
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
    return picture;
}

TPicture renderBillboard(const CTreeModel& tree, const TPicture& bark, const TPicture& leaves, float turn, int size)
{
    TPicture picture(size, size);
    std::vector<float> depths(size_t(size) * size_t(size), 1e30f);
    const float width = std::max(tree.getBillboardWidth(), 0.01f), height = std::max(tree.getBillboardHeight(), 0.01f);
    const float c = std::cos(turn), s = std::sin(turn);
    // View from -z towards +z after turning the tree: x right, y up.
    auto project = [&](const TPoint& p, TVertex& v) {
        const float x = c * p.x - s * p.z, z = s * p.x + c * p.z;
        v.x = (x / width + 0.5f) * float(size);
        v.y = (1.0f - p.y / height) * float(size);
        v.depth = z;
    };
    const std::vector<TTreeBranchVertex>& vertices = tree.getBranchVertices();
    const std::vector<uint16_t>& strip = tree.getFile().branchStrip;
    for (size_t i = 2; i < strip.size(); ++i) {
        TVertex t[3];
        for (int k = 0; k < 3; ++k) {
            const TTreeBranchVertex& source = vertices[strip[i - 2 + size_t(k)]];
            project(source.position, t[k]);
            t[k].u = source.u;
            t[k].v = source.v;
            colourOf(source.colour, t[k]);
        }
        fillTriangle(picture, depths, bark, t[0], t[1], t[2]);
    }
    const std::vector<float>& table = tree.getLeafBillboardTable();
    static const float corners[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (const TTreeLeaf& leaf : tree.getLeaves()) {
        TVertex q[4];
        for (int k = 0; k < 4; ++k) {
            const float* offset = &table[size_t(leaf.card) * 16 + size_t(k) * 4];
            // The table faces a camera looking along +z; turn it with the view.
            const TPoint turned(c * leaf.centre.x - s * leaf.centre.z, leaf.centre.y, s * leaf.centre.x + c * leaf.centre.z);
            const TPoint at = turned + TPoint(offset[0], offset[1], offset[2]);
            q[k].x = (at.x / width + 0.5f) * float(size);
            q[k].y = (1.0f - at.y / height) * float(size);
            q[k].depth = at.z;
            q[k].u = corners[k][0];
            q[k].v = corners[k][1];
            colourOf(leaf.colour, q[k]);
            const float light = 1.25f;
            q[k].r *= light, q[k].g *= light, q[k].b *= light;
        }
        fillTriangle(picture, depths, leaves, q[0], q[1], q[2]);
        fillTriangle(picture, depths, leaves, q[0], q[2], q[3]);
    }
    return picture;
}

std::vector<uint8_t> renderShadow(const CTreeModel& tree, int size)
{
    std::vector<uint8_t> shadow(size_t(size) * size_t(size), 255);
    const float reach = std::max(tree.getBillboardWidth() * 0.5f, 0.01f);
    for (const TTreeLeaf& leaf : tree.getLeaves()) {
        const int cx = int((leaf.centre.x / reach * 0.5f + 0.5f) * float(size - 1) + 0.5f);
        const int cy = int((leaf.centre.z / reach * 0.5f + 0.5f) * float(size - 1) + 0.5f);
        for (int y = cy - 1; y <= cy + 1; ++y)
            for (int x = cx - 1; x <= cx + 1; ++x)
                if (x >= 0 && y >= 0 && x < size && y < size) {
                    uint8_t& cell = shadow[size_t(y) * size_t(size) + size_t(x)];
                    cell = uint8_t(std::max(120, int(cell) - 14));
                }
    }
    return shadow;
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
