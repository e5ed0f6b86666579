#include "ItemMeshes.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "LevelGround.h"
#include "LogicSection.h"
#include "MeshBuilder.h"
#include "Textures.h"
#include "engine/support/FileUtils.h"

namespace {

constexpr float kPi = 3.14159265f;
// Where an item shows its prop: this far above the item, pitched a quarter
// turn about x, which takes a point (x, y, z) of the prop to (x, -z, y).
constexpr float kPropRaise = 1.0f;
// The herb's texture: the blade across u 0 to kLeafU, the flower beyond.
constexpr float kLeafU = 0.75f;

// A point of the herb given over the ground under the item (y up), in the
// prop's own frame.
TPoint propPoint(float x, float up, float z)
{
    return TPoint(x, z, kPropRaise - up);
}

// Hash noise in [0, 1): the same plant from the same seed everywhere.
float jitter(uint32_t seed, int index)
{
    uint32_t h = seed * 2654435761u + uint32_t(index) * 40503u;
    h = (h ^ (h >> 15)) * 2246822519u;
    return float((h ^ (h >> 13)) & 0xFFFF) / 65536.0f;
}

// A surface of rows x columns cells seen from both sides: `at(r, c)` gives
// each vertex. Leaves and cloth have no back to cull.
template <class At>
void addTwoSided(CMeshBuilder& builder, int material, int rows, int columns, At at)
{
    builder.addGrid(material, rows, columns, at);
    builder.addGrid(material, rows, columns, [&](int r, int c) { return at(r, columns - c); });
}

// One blade from the heart of the plant outwards along `heading`, arching up
// and drooping at its tip, folded along its midrib.
void addLeaf(CMeshBuilder& builder, float heading, float length, float width, float rise)
{
    constexpr int rows = 6;
    const float dx = std::sin(heading), dz = std::cos(heading);
    addTwoSided(builder, 0, rows, 2, [&](int r, int c) {
        const float t = float(r) / rows;
        const float halfWidth = width * 0.5f * std::pow(std::sin(kPi * (0.08f + 0.92f * t)), 0.7f);
        const float across = float(c - 1) * halfWidth;
        const float fold = c == 1 ? 0.012f : 0.0f;
        const float along = length * t;
        const float up = 0.02f + rise * std::sin(kPi * 0.85f * t) + fold;
        CMeshBuilder::TVertex vertex;
        vertex.position = propPoint(dx * along + dz * across, up, dz * along - dx * across);
        vertex.u = kLeafU * float(c) / 2.0f;
        vertex.v = t;
        return vertex;
    });
}

// A stem standing from the heart, leaning along `heading`, with a flower on
// top.
void addFlower(CMeshBuilder& builder, float heading, float height, float lean)
{
    const float dx = std::sin(heading), dz = std::cos(heading);
    const TPoint top(dx * lean, height, dz * lean);
    const float stem = 0.01f;
    addTwoSided(builder, 0, 1, 1, [&](int r, int c) {
        const float side = c == 0 ? -stem : stem;
        CMeshBuilder::TVertex vertex;
        vertex.position = r == 0 ? propPoint(dz * side, 0.0f, -dx * side)
                                 : propPoint(top.x + dz * side, top.y, top.z - dx * side);
        vertex.u = kLeafU * 0.5f;
        vertex.v = float(r);
        return vertex;
    });
    // The flower head: one card facing up, tipped a little towards the light.
    const float petal = 0.08f;
    addTwoSided(builder, 0, 1, 1, [&](int r, int c) {
        const float side = c == 0 ? -petal : petal;
        const float depth = r == 0 ? -petal : petal;
        CMeshBuilder::TVertex vertex;
        vertex.position = propPoint(top.x + dx * side + dz * depth, top.y + 0.25f * depth, top.z + dz * side - dx * depth);
        vertex.u = kLeafU + (1.0f - kLeafU) * float(c);
        vertex.v = (1.0f - kLeafU) * float(r);
        return vertex;
    });
}

bool writeMesh(const std::string& dataFolder, const char* name, const CMeshBuilder& builder,
               const std::vector<std::string>& textures)
{
    TIMeshFile mesh;
    mesh.version = 2;
    mesh.bodies.push_back(builder.build(textures, "", false));
    const std::string path = dataFolder + "geometry/items/" + name + ".imesh";
    createDirectoriesForPath(path);
    if (writeIMeshFile(path, mesh))
        return true;
    std::fprintf(stderr, "make_demo_meshes: cannot write %s\n", path.c_str());
    return false;
}

// A clump of broad leaves over a metre across, standing out of the grass,
// with three white flowers on stems above them.
bool makeHerb(const std::string& dataFolder, uint32_t seed)
{
    CMeshBuilder builder(1);
    constexpr int leaves = 9;
    for (int i = 0; i < leaves; ++i) {
        const float heading = 2 * kPi * (float(i) + 0.4f * jitter(seed, i)) / leaves;
        const float length = 0.5f + 0.25f * jitter(seed, i + 20);
        addLeaf(builder, heading, length, 0.17f + 0.05f * jitter(seed, i + 40), 0.2f + 0.15f * jitter(seed, i + 60));
    }
    for (int i = 0; i < 3; ++i)
        addFlower(builder, 2 * kPi * (float(i) + jitter(seed, i + 80)) / 3, 0.6f + 0.15f * jitter(seed, i + 90),
                  0.12f);
    return writeMesh(dataFolder, "herb", builder, {"herb.tga"});
}

// A block of yawed sides, seen from outside, with its top.
void addBlock(CMeshBuilder& builder, int material, const TPoint& centre, float halfX, float height, float halfZ,
              float yaw)
{
    const float c = std::cos(yaw), s = std::sin(yaw);
    const auto corner = [&](float x, float y, float z) {
        return TPoint(centre.x + x * c + z * s, centre.y + y, centre.z - x * s + z * c);
    };
    const TPoint lo[4] = {corner(-halfX, 0, halfZ), corner(halfX, 0, halfZ), corner(halfX, 0, -halfZ),
                          corner(-halfX, 0, -halfZ)};
    const TPoint hi[4] = {corner(-halfX, height, halfZ), corner(halfX, height, halfZ), corner(halfX, height, -halfZ),
                          corner(-halfX, height, -halfZ)};
    // Sides +z, +x, -z, -x, each from its bottom-left seen from outside.
    for (int i = 0; i < 4; ++i)
        builder.addQuad(material, lo[i], lo[(i + 1) % 4], hi[(i + 1) % 4], hi[i], 0.5f);
    builder.addQuad(material, hi[0], hi[1], hi[2], hi[3], 0.5f);
}

// A banner of the field: a pole with a crossbar and a cloth hanging from it,
// a knob on top, in a ring of stones where units stand to take it.
bool makeBanner(const std::string& dataFolder, uint32_t seed)
{
    enum { WOOD, CLOTH, STONE };
    CMeshBuilder builder(3);
    constexpr float poleTop = 4.4f, barHeight = 4.1f, clothTop = 4.05f, clothBottom = 2.2f;
    addBlock(builder, WOOD, TPoint(0, 0, 0), 0.06f, poleTop, 0.06f, 0.0f);
    addBlock(builder, WOOD, TPoint(0.7f, barHeight, 0), 0.75f, 0.07f, 0.035f, 0.0f);
    addBlock(builder, STONE, TPoint(0, poleTop, 0), 0.1f, 0.16f, 0.1f, kPi / 4);
    // The cloth ripples across its width and a little more towards its foot.
    constexpr int rows = 8, columns = 10;
    addTwoSided(builder, CLOTH, rows, columns, [&](int r, int c) {
        const float u = float(c) / columns, v = float(r) / rows;
        const float x = 0.08f + 1.3f * u;
        const float y = clothBottom + (clothTop - clothBottom) * v;
        const float ripple = (0.06f + 0.06f * (1.0f - v)) * std::sin(6.0f * u + 1.5f * v) * u;
        CMeshBuilder::TVertex vertex;
        vertex.position = TPoint(x, y, ripple);
        vertex.u = u;
        vertex.v = 1.0f - v;
        return vertex;
    });
    constexpr int stones = 14;
    constexpr float ring = 1.6f;
    for (int i = 0; i < stones; ++i) {
        const float angle = 2 * kPi * float(i) / stones + 0.15f * jitter(seed, i);
        const TPoint at(ring * std::sin(angle), -0.05f, ring * std::cos(angle));
        addBlock(builder, STONE, at, 0.18f + 0.06f * jitter(seed, i + 30), 0.16f + 0.08f * jitter(seed, i + 50),
                 0.14f + 0.04f * jitter(seed, i + 70), angle + 0.3f * jitter(seed, i + 90));
    }
    return writeMesh(dataFolder, "war_banner", builder, {"wood.tga", "banner.tga", "metal.tga"});
}

// A little below the ground, so that nothing floats on a gentle slope.
constexpr float kFoundationDepth = 0.05f;

struct TPlacedItem {
    const char* core;
    float x, z;
};

// The herbs beside the captain's way down to the field and one at the
// village's edge; the banner on the field where the two armies meet.
const TPlacedItem kDemoItems[] = {
    {"healing_herb", -70.0f, 38.5f}, {"healing_herb", -68.0f, 33.0f}, {"healing_herb", -74.5f, 31.5f},
    {"healing_herb", -60.0f, 27.0f}, {"field_banner", -64.5f, 42.5f},
};

// The definitions, attributes in the order the level's writer keeps.
const char kDefinitions[] =
    "\t<item_def name=\"healing_herb\" category=\"pickups\" prop_name=\"healing_herb\" mesh_name=\"\" type=\"3\" "
    "time_to_reborn=\"60\" time_to_refresh=\"0\" time_to_take=\"0.25\" is_domination_point=\"0\" automatic_pick=\"1\" "
    "can_start_to_pick_function_name=\"can_start_to_pick_item\" on_pick_function_name=\"on_pick_item\" />\n"
    "\t<item_def name=\"field_banner\" category=\"domination\" prop_name=\"\" mesh_name=\"war_banner\" type=\"0\" "
    "time_to_reborn=\"0\" time_to_refresh=\"0\" time_to_take=\"4\" is_domination_point=\"1\" automatic_pick=\"1\" "
    "can_start_to_pick_function_name=\"can_start_to_pick_item\" on_pick_function_name=\"on_pick_item\" />\n"
    "\t<item_def name=\"drop_item\" category=\"weapons\" prop_name=\"\" mesh_name=\"\" type=\"1\" "
    "time_to_reborn=\"0\" time_to_refresh=\"0\" time_to_take=\"0\" is_domination_point=\"0\" automatic_pick=\"0\" "
    "can_start_to_pick_function_name=\"can_start_to_pick_item\" on_pick_function_name=\"on_pick_item\" />\n";

bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

} // namespace

bool writeItemMeshes(const std::string& dataFolder, uint32_t seed)
{
    const std::string textures = dataFolder + "geometry/items/textures/";
    createDirectoriesForPath(textures + "x");
    return writeHerbTexture(textures + "herb.tga", seed + 20) && writeBannerTexture(textures + "banner.tga", seed + 21) &&
           makeHerb(dataFolder, seed + 22) && makeBanner(dataFolder, seed + 23);
}

bool placeDemoItems(const std::string& dataFolder, const CLevelGround& ground)
{
    std::ostringstream section;
    section << "<items>\n" << kDefinitions;
    for (const TPlacedItem& item : kDemoItems)
        section << "\t<item core=\"" << item.core << "\" position=\"" << item.x << " "
                << ground.heightAt(item.x, item.z, kFoundationDepth) << " " << item.z << "\" side=\"-1\" />\n";
    section << "</items>\n";
    const std::string path = dataFolder + "Levels/demo/logic.xml";
    const std::string logic = withLogicSection(path, "items", section.str());
    if (!logic.empty() && writeText(path, logic))
        return true;
    std::fprintf(stderr, "make_demo_meshes: cannot write %s\n", path.c_str());
    return false;
}
