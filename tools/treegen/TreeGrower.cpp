#include "TreeGrower.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kSides = 7;

// File colours keep red in the low byte.
uint32_t fileColour(int r, int g, int b)
{
    return 0xFF000000u | uint32_t(std::clamp(b, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(r, 0, 255));
}

struct TGrowth {
    TTreeFile file;
    float height = 1.0f;
};

// A tube from `base` along `axis` (unit) of `length`, radius tapering from
// r0 to r1, in `rings` segments; each segment is a strip run of even length
// joined to the previous run by repeating the joint indices, so the strip
// keeps its winding.
void addTube(TGrowth& growth, const TPoint& base, const TPoint& axis, float length, float r0, float r1, int rings,
             float windBase, float windTip, uint8_t windMatrix, CGrowRandom& random)
{
    TTreeFile& file = growth.file;
    TPoint side = std::fabs(axis.y) < 0.9f ? TPoint(0, 1, 0).cross(axis) : TPoint(1, 0, 0).cross(axis);
    side.normalize();
    TPoint other = axis.cross(side);
    other.normalize();
    const uint16_t first = uint16_t(file.branchVertices.size());
    for (int k = 0; k <= rings; ++k) {
        const float t = float(k) / float(rings);
        const float r = r0 + (r1 - r0) * t;
        const TPoint centre = base + axis * (length * t);
        const int shade = int(random.range(-8.0f, 8.0f));
        for (int j = 0; j <= kSides; ++j) {
            const float angle = 2.0f * kPi * float(j) / float(kSides);
            TTreeBranchVertex v;
            v.position = centre + side * (r * std::cos(angle)) + other * (r * std::sin(angle));
            const int light = 150 + int(60.0f * std::cos(angle - 0.8f)) + shade;
            v.colour = fileColour(light, light, light);
            v.u = float(j) / float(kSides);
            v.v = length * t / (2.0f * kPi * std::max(r0, 0.05f));
            v.windMatrix = windMatrix;
            v.windWeight = windBase + (windTip - windBase) * t;
            file.branchVertices.push_back(v);
        }
    }
    std::vector<uint16_t>& strip = file.branchStrip;
    const int row = kSides + 1;
    for (int k = 0; k < rings; ++k) {
        const uint16_t top = uint16_t(first + (k + 1) * row), bottom = uint16_t(first + k * row);
        if (!strip.empty()) {
            strip.push_back(strip.back());
            strip.push_back(top);
        }
        for (int j = 0; j <= kSides; ++j) {
            strip.push_back(uint16_t(top + j));
            strip.push_back(uint16_t(bottom + j));
        }
    }
}

TPoint direction(float yaw, float pitch)
{
    return TPoint(std::cos(yaw) * std::cos(pitch), std::sin(pitch), std::sin(yaw) * std::cos(pitch));
}

void addLeaf(TGrowth& growth, const TPoint& at, int r, int g, int b, float wind, CGrowRandom& random)
{
    TTreeLeaf leaf;
    leaf.centre = at;
    const float shade = random.range(0.75f, 1.15f) * std::clamp(0.6f + 0.5f * at.y / growth.height, 0.6f, 1.1f);
    leaf.colour = fileColour(int(float(r) * shade), int(float(g) * shade), int(float(b) * shade));
    leaf.windMatrix = uint8_t(random.next() * 3.999f);
    leaf.windWeight = wind;
    leaf.card = uint8_t(random.next() * float(growth.file.cards.size()) * 0.999f);
    growth.file.leaves.push_back(leaf);
}

// A frond: a strip of leaf texture two segments long from `base` along
// `along`, `width` across `side`, drooping at its tip; four triangles. Its
// texture runs across in u and along in v.
void addFrond(TGrowth& growth, const TPoint& base, const TPoint& along, const TPoint& side, float length, float width,
              float droop, int r, int g, int b, uint8_t windMatrix, float windBase, float windTip, CGrowRandom& random)
{
    TTreeFile& file = growth.file;
    const uint16_t first = uint16_t(file.frondVertices.size());
    const float shade = random.range(0.8f, 1.1f);
    for (int k = 0; k <= 2; ++k) {
        const float t = float(k) / 2.0f;
        const TPoint centre = base + along * (length * t) - TPoint(0.0f, droop * t * t, 0.0f);
        for (int j = 0; j <= 1; ++j) {
            TTreeBranchVertex v;
            v.position = centre + side * (width * (float(j) - 0.5f));
            const float light = shade * std::clamp(0.75f + 0.4f * v.position.y / growth.height, 0.7f, 1.1f);
            v.colour = fileColour(int(float(r) * light), int(float(g) * light), int(float(b) * light));
            v.u = float(j);
            v.v = 1.0f - t;
            v.windMatrix = windMatrix;
            v.windWeight = windBase + (windTip - windBase) * t;
            file.frondVertices.push_back(v);
        }
    }
    for (int k = 0; k < 2; ++k) {
        const uint16_t a = uint16_t(first + 2 * k);
        file.frondTriangles.insert(file.frondTriangles.end(),
                                   {a, uint16_t(a + 1), uint16_t(a + 2), uint16_t(a + 1), uint16_t(a + 3), uint16_t(a + 2)});
    }
}

// A frond across a branch at `at`, turned `yaw` from the branch's heading.
void addFrondAcross(TGrowth& growth, const TPoint& at, const TPoint& branch, float yaw, float pitch, float length,
                    float width, int r, int g, int b, uint8_t windMatrix, float wind, CGrowRandom& random)
{
    const float heading = std::atan2(branch.z, branch.x) + yaw;
    const TPoint along = TPoint(std::cos(heading) * std::cos(pitch), std::sin(pitch), std::sin(heading) * std::cos(pitch));
    TPoint side = TPoint(0.0f, 1.0f, 0.0f).cross(along);
    side.normalize();
    // Tilt the blade a little about its own axis, so it is not seen edge-on.
    side = side * std::cos(0.35f) + TPoint(0.0f, 1.0f, 0.0f) * std::sin(0.35f) * (random.next() < 0.5f ? 1.0f : -1.0f);
    addFrond(growth, at, along, side, length, width, length * 0.25f, r, g, b, windMatrix, wind, wind + 0.25f, random);
}

void growBroadleaf(TGrowth& g, CGrowRandom& random)
{
    g.height = random.range(11.0f, 14.0f);
    const float trunk = g.height * 0.45f;
    addTube(g, TPoint(), direction(0.0f, kPi / 2), trunk + 1.0f, 0.45f, 0.28f, 4, 0.0f, 0.1f, 0, random);
    g.file.branchLodLengths.push_back(uint32_t(g.file.branchStrip.size()));
    const int branches = 7;
    std::vector<std::pair<TPoint, TPoint>> tips;
    for (int i = 0; i < branches; ++i) {
        const float yaw = 2.0f * kPi * (float(i) + random.range(0.0f, 0.6f)) / float(branches);
        const float base = trunk * random.range(0.7f, 1.0f);
        const TPoint axis = direction(yaw, random.range(0.45f, 0.9f));
        const float length = g.height * random.range(0.32f, 0.42f);
        addTube(g, TPoint(0, base, 0), axis, length, 0.2f, 0.06f, 2, 0.1f, 0.5f, uint8_t(i % 4), random);
        tips.emplace_back(TPoint(0, base, 0), TPoint(0, base, 0) + axis * length);
        for (int f = 0; f < 3; ++f)
            addFrondAcross(g, TPoint(0, base, 0) + axis * (length * random.range(0.6f, 1.0f)), axis,
                           random.range(-1.2f, 1.2f), random.range(-0.1f, 0.5f), random.range(1.6f, 2.3f), 1.4f, 86,
                           128, 52, uint8_t(i % 4), 0.4f, random);
    }
    g.file.branchLodLengths.push_back(uint32_t(g.file.branchStrip.size()));
    g.file.cards = {{1.6f, 1.6f, 0.0f}, {1.5f, 1.7f, 0.8f}, {1.8f, 1.55f, 1.9f}, {1.55f, 1.55f, 2.7f}};
    const TPoint crown(0.0f, g.height * 0.66f, 0.0f);
    for (int i = 0; i < 220; ++i) {
        const auto& [from, tip] = tips[size_t(i) % tips.size()];
        const float t = random.range(0.35f, 1.15f);
        const TPoint near = from + (tip - from) * t +
                            TPoint(random.range(-1.6f, 1.6f), random.range(-1.0f, 1.4f), random.range(-1.6f, 1.6f));
        // Leaves sit in the round crown's outer shell, where they are seen,
        // in the directions the branches reach.
        TPoint off = near - crown;
        off.normalize();
        const TPoint at = crown + off * (g.height * 0.42f * random.range(0.72f, 1.0f));
        addLeaf(g, at, 86, 128, 52, random.range(0.4f, 0.9f), random);
    }
}

void growConifer(TGrowth& g, CGrowRandom& random)
{
    g.height = random.range(15.0f, 19.0f);
    addTube(g, TPoint(), direction(0.0f, kPi / 2), g.height, 0.4f, 0.05f, 6, 0.0f, 0.25f, 0, random);
    g.file.branchLodLengths.push_back(uint32_t(g.file.branchStrip.size()));
    const int whorls = 9;
    for (int w = 0; w < whorls; ++w) {
        const float y = g.height * (0.22f + 0.72f * float(w) / float(whorls));
        const float reach = (g.height - y) * 0.38f + 0.6f;
        for (int i = 0; i < 4; ++i) {
            const float yaw = 2.0f * kPi * (float(i) + 0.5f * float(w % 2)) / 4.0f + random.range(-0.2f, 0.2f);
            const TPoint axis = direction(yaw, -0.25f);
            const uint8_t wind = uint8_t((w + i) % 4);
            addTube(g, TPoint(0, y, 0), axis, reach, 0.09f, 0.03f, 1, 0.1f, 0.6f, wind, random);
            // Needle sprays along the branch, swept out to both sides.
            for (int f = 0; f < 2; ++f)
                addFrondAcross(g, TPoint(0, y, 0) + axis * (reach * (0.35f + 0.4f * float(f))), axis,
                               (f == 0 ? -0.7f : 0.7f) + random.range(-0.2f, 0.2f), random.range(-0.35f, -0.1f),
                               std::min(0.6f + reach * 0.45f, 2.4f), 0.8f, 40, 84, 50, wind, 0.35f, random);
        }
    }
    g.file.branchLodLengths.push_back(uint32_t(g.file.branchStrip.size()));
    g.file.cards = {{1.35f, 0.95f, 0.0f}, {1.25f, 1.0f, 0.25f}, {1.5f, 0.9f, -0.2f}};
    for (int i = 0; i < 220; ++i) {
        const float y = g.height * random.range(0.2f, 0.98f);
        const float reach = (g.height - y) * 0.4f + 0.3f;
        // Toward the cone's surface, where they are seen.
        const float yaw = random.range(0.0f, 2.0f * kPi), r = reach * std::sqrt(random.range(0.55f, 1.0f));
        addLeaf(g, TPoint(r * std::cos(yaw), y, r * std::sin(yaw)), 40, 84, 50, random.range(0.3f, 0.8f), random);
    }
}

void growBush(TGrowth& g, CGrowRandom& random)
{
    g.height = random.range(2.4f, 3.2f);
    for (int i = 0; i < 4; ++i) {
        const TPoint axis = direction(2.0f * kPi * float(i) / 4.0f + random.range(0.0f, 0.7f), random.range(1.0f, 1.3f));
        addTube(g, TPoint(), axis, g.height * 0.7f, 0.08f, 0.03f, 2, 0.0f, 0.6f, uint8_t(i), random);
        // Small leafy fronds off the upper stem.
        for (int f = 0; f < 3; ++f)
            addFrondAcross(g, axis * (g.height * 0.7f * random.range(0.45f, 1.0f)), axis, random.range(-1.5f, 1.5f),
                           random.range(0.0f, 0.6f), random.range(0.7f, 1.0f), 0.6f, 74, 110, 48, uint8_t(i), 0.3f, random);
        if (i == 0)
            g.file.branchLodLengths.push_back(uint32_t(g.file.branchStrip.size()));
    }
    g.file.branchLodLengths.push_back(uint32_t(g.file.branchStrip.size()));
    g.file.cards = {{0.85f, 0.85f, 0.0f}, {0.8f, 0.9f, 1.1f}, {0.9f, 0.8f, 2.2f}};
    for (int i = 0; i < 90; ++i) {
        const float yaw = random.range(0.0f, 2.0f * kPi), pitch = random.range(-0.2f, 1.4f);
        // Toward the bush's surface, where they are seen.
        const float r = g.height * 0.5f * std::cbrt(random.range(0.5f, 1.0f));
        const TPoint at = TPoint(0, g.height * 0.45f, 0) + direction(yaw, pitch) * r;
        addLeaf(g, TPoint(at.x * 1.3f, std::max(at.y, 0.4f), at.z * 1.3f), 74, 110, 48, random.range(0.2f, 0.6f), random);
    }
}

// Reorders the leaves so that each one comes as far as it can from those
// before it: every prefix, which is what a lower leaf LOD draws, spreads
// evenly over the crown instead of leaving gaps where chance clustered it.
void spreadLeaves(std::vector<TTreeLeaf>& leaves)
{
    std::vector<float> nearest(leaves.size(), std::numeric_limits<float>::max());
    for (size_t placed = 0; placed + 1 < leaves.size(); ++placed) {
        size_t farthest = placed + 1;
        for (size_t i = placed + 1; i < leaves.size(); ++i) {
            nearest[i] = std::min(nearest[i], (leaves[i].centre - leaves[placed].centre).length());
            if (nearest[i] > nearest[farthest])
                farthest = i;
        }
        std::swap(leaves[placed + 1], leaves[farthest]);
        std::swap(nearest[placed + 1], nearest[farthest]);
    }
}

} // namespace

float CGrowRandom::next()
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return float(state & 0xFFFFFF) / float(0x1000000);
}

TTreeFile growTree(ETreeKind kind, uint32_t seed, const std::string& barkTexture, const std::string& leafTexture)
{
    CGrowRandom random(seed);
    TGrowth growth;
    growth.file.branchTexture = barkTexture;
    growth.file.leafTexture = leafTexture;
    // Growing marks the strip's length after the trunk and after the main
    // branches; with the whole strip they are the branch LODs.
    switch (kind) {
    case ETreeKind::Broadleaf:
        growBroadleaf(growth, random);
        break;
    case ETreeKind::Conifer:
        growConifer(growth, random);
        break;
    case ETreeKind::Bush:
        growBush(growth, random);
        break;
    }
    TTreeFile& file = growth.file;
    std::vector<uint32_t> marks = file.branchLodLengths;
    marks.push_back(uint32_t(file.branchStrip.size()));
    std::sort(marks.begin(), marks.end(), std::greater<uint32_t>());
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    file.branchLodLengths = marks;
    // The first leaf at random, the rest spread from it.
    if (!file.leaves.empty())
        std::swap(file.leaves[0],
                  file.leaves[size_t(random.next() * float(file.leaves.size())) % file.leaves.size()]);
    spreadLeaves(file.leaves);
    // Lower leaf LODs: fewer, larger cards covering clearly less in all, as
    // a far crown needs less to read as full; the share of the most detailed
    // level's card area that each level keeps.
    const uint32_t leaves = uint32_t(file.leaves.size());
    const std::pair<float, float> kLeafLevels[] = {{1.0f, 1.0f}, {1.3f, 0.65f}, {1.5f, 0.45f}};
    for (const auto& [size, share] : kLeafLevels)
        file.leafLods.push_back({size, uint32_t(float(leaves) * share / (size * size) + 0.5f)});
    // Fronds in random order too, each whole (four triangles, twelve
    // indices), thinned in the leaves' proportions at each leaf LOD.
    constexpr size_t kFrondIndices = 12;
    const size_t fronds = file.frondTriangles.size() / kFrondIndices;
    for (size_t i = fronds; i > 1; --i) {
        const size_t other = size_t(random.next() * float(i)) % i;
        std::swap_ranges(file.frondTriangles.begin() + long((i - 1) * kFrondIndices),
                         file.frondTriangles.begin() + long(i * kFrondIndices),
                         file.frondTriangles.begin() + long(other * kFrondIndices));
    }
    if (fronds > 0)
        for (const TTreeLeafLod& lod : file.leafLods)
            file.frondLodLengths.push_back(uint32_t(fronds * lod.leafCount / std::max(leaves, 1u) * kFrondIndices));
    TTreeCollisionObject trunk;
    trunk.kind = 1;
    const float radius = kind == ETreeKind::Bush ? 0.0f : kind == ETreeKind::Conifer ? 0.4f : 0.45f;
    trunk.dimensions = TPoint(100.0f * radius / growth.height, growth.height, 0.0f);
    if (radius > 0.0f)
        file.collisionObjects.push_back(trunk);
    return file;
}
