// make_demo_meshes writes the static meshes of the demo data: the IMesh
// files, their procedural textures and lightmaps, the base static meshes
// document (sky dome, ground cursor, selection ring, rock), the demo level's village, the
// props units hold and the items that lie in the demo level (with their
// section of its logic.xml).
// Everything is deterministic from the seed; the output is committed, so a
// clone runs without it. It is built with everything else so that it keeps
// compiling.
//
//   make_demo_meshes <data folder> [seed]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ItemMeshes.h"
#include "LevelGround.h"
#include "MeshBuilder.h"
#include "PropMeshes.h"
#include "Textures.h"
#include "engine/Terrain/Terrain.h"
#include "engine/support/FileUtils.h"

namespace {

constexpr float kPi = 3.14159265f;
// House lightmaps: the base picture and two numbered variants under suns
// from other sides, for houses named house1 and house2.
constexpr int kHouseLightmaps = 3;
constexpr int kLightmapCells = 4;

std::string dataFolder;
uint32_t seed = 1;

bool writeMesh(const std::string& relative, const TIMeshFile& mesh)
{
    const std::string path = dataFolder + relative;
    createDirectoriesForPath(path);
    if (writeIMeshFile(path, mesh))
        return true;
    std::fprintf(stderr, "make_demo_meshes: cannot write %s\n", path.c_str());
    return false;
}

// Lightmap cell k of the atlas, inset by one texel against bleeding.
void lightmapCell(int k, float& lu, float& lv, float& size)
{
    const float inset = 1.0f / 128.0f;
    size = 1.0f / kLightmapCells - 2 * inset;
    lu = float(k % kLightmapCells) / kLightmapCells + inset;
    lv = float(k / kLightmapCells) / kLightmapCells + inset;
}

// A box's side faces (and top unless `roofed`), seen from outside;
// `firstCell` numbers their lightmap cells when `cells` is given.
void addBox(CMeshBuilder& builder, int material, const TPoint& lo, const TPoint& hi, float tile, bool top,
            std::vector<TPoint>* cells = nullptr)
{
    const TPoint c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                         {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    // bl, br, tr, tl of each side as seen from outside: +z, +x, -z, -x.
    const int sides[4][4] = {{3, 2, 6, 7}, {2, 1, 5, 6}, {1, 0, 4, 5}, {0, 3, 7, 4}};
    for (const auto& side : sides) {
        float lu = 0, lv = 0, ls = 0;
        if (cells) {
            lightmapCell(int(cells->size()), lu, lv, ls);
            TPoint normal = (c[side[1]] - c[side[0]]).cross(c[side[3]] - c[side[0]]);
            normal.normalize();
            cells->push_back(normal);
        }
        builder.addQuad(material, c[side[0]], c[side[1]], c[side[2]], c[side[3]], tile, lu, lv, ls, ls);
    }
    if (top)
        builder.addQuad(material, c[7], c[6], c[5], c[4], tile);
}

std::vector<uint16_t> boxTriangles(std::vector<TPoint>& vertices, const TPoint& lo, const TPoint& hi)
{
    const uint16_t base = uint16_t(vertices.size());
    const TPoint c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                         {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    vertices.insert(vertices.end(), c, c + 8);
    const int faces[6][4] = {{3, 2, 6, 7}, {2, 1, 5, 6}, {1, 0, 4, 5}, {0, 3, 7, 4}, {7, 6, 5, 4}, {0, 1, 2, 3}};
    std::vector<uint16_t> indices;
    for (const auto& f : faces) {
        for (int i : {f[0], f[1], f[2], f[0], f[2], f[3]})
            indices.push_back(uint16_t(base + i));
    }
    return indices;
}

TIMeshOutline rectangleOutline(int kind, float x0, float z0, float x1, float z1)
{
    TIMeshOutline outline;
    outline.kind = kind;
    outline.points = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    return outline;
}

// A house: plaster walls, two gables, a tiled roof and a wooden door, with
// a lightmap atlas of its eight faces; footprint outline (plain), yard
// outline (bot limiter), door and chimney points and collision triangles.
bool makeHouse()
{
    const float hx = 3.0f, hz = 2.5f, wall = 3.0f, ridge = 5.0f, eave = 0.4f;
    CMeshBuilder builder(3);
    std::vector<TPoint> cells;
    addBox(builder, 0, {-hx, 0, -hz}, {hx, wall, hz}, 2.0f, false, &cells);
    // Gables on the x sides, seen from outside: the apex is both top corners.
    float lu, lv, ls;
    for (float side : {1.0f, -1.0f}) {
        lightmapCell(int(cells.size()), lu, lv, ls);
        cells.push_back(TPoint(side, 0, 0));
        const TPoint bl(side * hx, wall, side * hz), br(side * hx, wall, -side * hz), apex(side * hx, ridge, 0);
        builder.addQuad(0, bl, br, apex, apex, 2.0f, lu, lv, ls, ls);
    }
    // Roof slopes, overhanging the walls.
    for (float side : {1.0f, -1.0f}) {
        lightmapCell(int(cells.size()), lu, lv, ls);
        TPoint normal(0, hz, side * (ridge - wall));
        normal.normalize();
        cells.push_back(normal);
        const float ex = hx + eave, ez = hz + eave, drop = eave * (ridge - wall) / hz;
        const TPoint bl(-side * ex, wall - drop, side * ez), br(side * ex, wall - drop, side * ez);
        const TPoint tr(side * ex, ridge, 0), tl(-side * ex, ridge, 0);
        builder.addQuad(1, bl, br, tr, tl, 1.5f, lu, lv, ls, ls);
        // The underside, seen from below.
        builder.addQuad(1, br, bl, tl, tr, 1.5f, lu, lv, ls, ls);
    }
    lightmapCell(0, lu, lv, ls);
    builder.addQuad(2, {-0.6f, 0, hz + 0.02f}, {0.6f, 0, hz + 0.02f}, {0.6f, 2.1f, hz + 0.02f}, {-0.6f, 2.1f, hz + 0.02f},
                    1.2f, lu + ls * 0.4f, lv + ls * 0.3f, ls * 0.2f, ls * 0.7f);

    TIMeshFile mesh;
    mesh.version = 7;
    mesh.outlines.push_back(rectangleOutline(0, -hx, -hz, hx, hz));
    mesh.outlines.push_back(rectangleOutline(2, -hx - 2.0f, -hz - 1.5f, hx + 2.0f, hz + 3.5f));
    mesh.namedPoints = {{"chimney", {1.5f, ridge, 0.0f}, {0, 1, 0}}, {"door", {0, 0, hz + 0.5f}, {0, 0, 1}}};
    mesh.hasCollision = true;
    mesh.collisionIndices = boxTriangles(mesh.collisionVertices, {-hx, 0, -hz}, {hx, wall, hz});
    // Roof slopes and gables from the box's top corners (4 to 7) to the ridge.
    const int a0 = int(mesh.collisionVertices.size()), a1 = a0 + 1;
    mesh.collisionVertices.push_back({-hx, ridge, 0});
    mesh.collisionVertices.push_back({hx, ridge, 0});
    for (int i : {7, 6, a1, 7, a1, a0, 5, 4, a0, 5, a0, a1, 6, 5, a1, 4, 7, a0})
        mesh.collisionIndices.push_back(uint16_t(i));
    mesh.bodies.push_back(builder.build({"plaster.tga", "roof.tga", "wood.tga"}, "house_lm.tga", false));

    const std::string folder = dataFolder + "staticmeshes/village/";
    for (int n = 0; n < kHouseLightmaps; ++n) {
        const float angle = 0.6f + float(n) * 2.0f * kPi / kHouseLightmaps;
        TPoint sun(std::cos(angle), -0.8f, std::sin(angle));
        sun.normalize();
        const std::string name = n == 0 ? "house_lm.tga" : "house_lm0" + std::to_string(n) + ".tga";
        if (!writeLightmap(folder + name, kLightmapCells, cells.data(), int(cells.size()), sun, 1.0f - float(n) * 0.6f))
            return false;
    }
    return writeMesh("staticmeshes/village/house.imesh", mesh);
}

// A barn: a longer wooden house without lightmaps (one coordinate set).
bool makeBarn()
{
    const float hx = 4.0f, hz = 3.0f, wall = 3.5f, ridge = 6.0f;
    CMeshBuilder builder(2);
    addBox(builder, 0, {-hx, 0, -hz}, {hx, wall, hz}, 2.0f, false);
    for (float side : {1.0f, -1.0f}) {
        const TPoint bl(side * hx, wall, side * hz), br(side * hx, wall, -side * hz), apex(side * hx, ridge, 0);
        builder.addQuad(0, bl, br, apex, apex, 2.0f);
        const TPoint rbl(-side * (hx + 0.3f), wall - 0.3f, side * (hz + 0.3f)), rbr(side * (hx + 0.3f), wall - 0.3f, side * (hz + 0.3f));
        const TPoint rtr(side * (hx + 0.3f), ridge, 0), rtl(-side * (hx + 0.3f), ridge, 0);
        builder.addQuad(1, rbl, rbr, rtr, rtl, 1.5f);
        builder.addQuad(1, rbr, rbl, rtl, rtr, 1.5f);
    }
    TIMeshFile mesh;
    mesh.version = 6;
    mesh.outlines.push_back(rectangleOutline(1, -hx, -hz, hx, hz));
    mesh.namedPoints = {{"door", {hx + 0.5f, 0, 0}, {1, 0, 0}}};
    mesh.bodies.push_back(builder.build({"wood.tga", "roof.tga"}, "", false));
    return writeMesh("staticmeshes/village/barn.imesh", mesh);
}

// A straight stone wall with a blocking outline and collision triangles.
bool makeWall()
{
    const float hx = 2.0f, hz = 0.25f, height = 1.8f;
    CMeshBuilder builder(1);
    addBox(builder, 0, {-hx, 0, -hz}, {hx, height, hz}, 1.5f, true);
    TIMeshFile mesh;
    mesh.version = 7;
    mesh.outlines.push_back(rectangleOutline(1, -hx, -hz, hx, hz));
    mesh.hasCollision = true;
    mesh.collisionIndices = boxTriangles(mesh.collisionVertices, {-hx, 0, -hz}, {hx, height, hz});
    mesh.bodies.push_back(builder.build({"stone.tga"}, "", false));
    return writeMesh("staticmeshes/village/wall.imesh", mesh);
}

// An L-shaped corner of the wall: its blocking outline is concave.
bool makeWallCorner()
{
    const float arm = 4.0f, t = 0.5f, height = 1.8f;
    CMeshBuilder builder(1);
    addBox(builder, 0, {0, 0, 0}, {arm, height, t}, 1.5f, true);
    addBox(builder, 0, {0, 0, t}, {t, height, arm}, 1.5f, true);
    TIMeshFile mesh;
    mesh.version = 7;
    TIMeshOutline outline;
    outline.kind = 1;
    outline.points = {{0, 0, 0}, {arm, 0, 0}, {arm, 0, t}, {t, 0, t}, {t, 0, arm}, {0, 0, arm}};
    mesh.outlines.push_back(outline);
    mesh.hasCollision = true;
    mesh.collisionIndices = boxTriangles(mesh.collisionVertices, {0, 0, 0}, {arm, height, t});
    for (uint16_t index : boxTriangles(mesh.collisionVertices, {0, 0, t}, {t, height, arm}))
        mesh.collisionIndices.push_back(index);
    mesh.bodies.push_back(builder.build({"stone.tga"}, "", false));
    return writeMesh("staticmeshes/village/wall_corner.imesh", mesh);
}

// A wooden crate; version 4 outlines carry no kind.
bool makeCrate()
{
    CMeshBuilder builder(1);
    addBox(builder, 0, {-0.5f, 0, -0.5f}, {0.5f, 1.0f, 0.5f}, 1.0f, true);
    TIMeshFile mesh;
    mesh.version = 4;
    mesh.outlines.push_back(rectangleOutline(0, -0.5f, -0.5f, 0.5f, 0.5f));
    mesh.bodies.push_back(builder.build({"wood.tga"}, "", false));
    return writeMesh("staticmeshes/village/crate.imesh", mesh);
}

// A lumpy boulder of `rings` x `segments`, radius displaced by hashed noise.
TIMeshBody rockBody(int rings, int segments)
{
    CMeshBuilder builder(1);
    const auto bump = [](float a, float b) {
        return 1.0f + 0.18f * std::sin(3.0f * a + 1.3f) * std::cos(2.0f * b + 0.7f) + 0.08f * std::sin(7.0f * a) * std::sin(5.0f * b);
    };
    builder.addGrid(0, rings, segments, [&](int r, int c) {
        // Rows from the bottom pole up, columns clockwise seen from outside.
        const float phi = -kPi / 2 + kPi * float(r) / float(rings);
        const float theta = -2.0f * kPi * float(c) / float(segments);
        const float radius = bump(phi, theta);
        CMeshBuilder::TVertex vertex;
        vertex.normal = TPoint(std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta));
        vertex.position = TPoint(vertex.normal.x * radius * 1.2f, (vertex.normal.y * 0.65f + 0.45f) * radius, vertex.normal.z * radius);
        vertex.u = 2.0f * float(c) / float(segments);
        vertex.v = float(r) / float(rings);
        return vertex;
    });
    return builder.build({"rock.tga"}, "", true);
}

// The rock with two coarser levels of detail; version 5: no named points.
bool makeRock()
{
    TIMeshFile mesh;
    mesh.version = 5;
    mesh.bodies = {rockBody(10, 20), rockBody(6, 12), rockBody(4, 8)};
    return writeMesh("staticmeshes/common/rock.imesh", mesh);
}

// The boulder that drops into the lane at the demo's opening: the rock's
// shape in a file of its own, so that the falling particle's mesh is never
// the core the level's rocks are placed from.
bool makeBoulder()
{
    TIMeshFile mesh;
    mesh.version = 5;
    mesh.bodies = {rockBody(10, 20)};
    return writeMesh("staticmeshes/common/boulder.imesh", mesh);
}

// The ground cursor: one flat square with the ring picture; version 2.
bool makeCursor()
{
    CMeshBuilder builder(1);
    builder.addQuad(0, {-0.5f, 0.05f, 0.5f}, {0.5f, 0.05f, 0.5f}, {0.5f, 0.05f, -0.5f}, {-0.5f, 0.05f, -0.5f}, 1.0f);
    TIMeshFile mesh;
    mesh.version = 2;
    mesh.bodies.push_back(builder.build({"cursor.tga"}, "", false));
    return writeMesh("staticmeshes/common/cursor_1.imesh", mesh);
}

// The arrow of the squadron orders' formation preview, pointing along +z (the
// facing of yaw 0): a shaft and a head, each two slopes falling from a ridge
// along the middle to the edges. The follow camera looks along the ground
// from behind the player's unit: a flat arrow would show it only an edge;
// version 2.
bool makeSquadronArrow()
{
    constexpr float ridge = 0.35f;
    CMeshBuilder builder(1);
    builder.addQuad(0, {-0.25f, 0, 0.5f}, {0, ridge, 0.5f}, {0, ridge, -1.5f}, {-0.25f, 0, -1.5f}, 1.0f);
    builder.addQuad(0, {0, ridge, 0.5f}, {0.25f, 0, 0.5f}, {0.25f, 0, -1.5f}, {0, ridge, -1.5f}, 1.0f);
    builder.addQuad(0, {-0.05f, 0, 1.5f}, {0, ridge, 1.5f}, {0, ridge, 0.5f}, {-0.8f, 0, 0.5f}, 1.0f);
    builder.addQuad(0, {0, ridge, 1.5f}, {0.05f, 0, 1.5f}, {0.8f, 0, 0.5f}, {0, ridge, 0.5f}, 1.0f);
    TIMeshFile mesh;
    mesh.version = 2;
    mesh.bodies.push_back(builder.build({"arrow.tga"}, "", false));
    return writeMesh("staticmeshes/common/dev_squadron_arrow.imesh", mesh);
}

// The ring under highlighted units: a flat band of radius 1 (drawing scales
// it to the unit), four dashes round, which spins as it is drawn; version 2.
bool makeSelectionRing()
{
    constexpr int segments = 64, dashes = 4;
    constexpr float inner = 0.8f, outer = 1.0f, lift = 0.05f;
    CMeshBuilder builder(1);
    builder.addGrid(0, 1, segments, [&](int r, int c) {
        const float angle = 2.0f * kPi * float(c) / float(segments);
        const float radius = r == 0 ? inner : outer;
        CMeshBuilder::TVertex vertex;
        vertex.position = TPoint(radius * std::cos(angle), lift, radius * std::sin(angle));
        vertex.u = float(dashes * c) / float(segments);
        vertex.v = float(r);
        vertex.normal = TPoint(0, 1, 0);
        return vertex;
    });
    TIMeshFile mesh;
    mesh.version = 2;
    mesh.bodies.push_back(builder.build({"selection.tga"}, "", false));
    return writeMesh("staticmeshes/common/unit_selected.imesh", mesh);
}

// The flag the level's waypoints are drawn with: a pole 20 units high with
// a pennant, in the rock's grey so that each waypoint's colour tints it.
bool makeWaypointFlag()
{
    CMeshBuilder builder(1);
    addBox(builder, 0, {-0.4f, 0, -0.4f}, {0.4f, 20.0f, 0.4f}, 1.0f, true);
    addBox(builder, 0, {0.4f, 13.0f, -0.2f}, {8.0f, 19.0f, 0.2f}, 1.0f, true);
    TIMeshFile mesh;
    mesh.version = 2;
    mesh.bodies.push_back(builder.build({"rock.tga"}, "", false));
    return writeMesh("staticmeshes/common/waypoint_flag.imesh", mesh);
}

// The sky dome, seen from inside, from well below the horizon (so that a
// camera high over the level, looking down past the ground's far edge, still
// sees sky there) to the zenith; no texture of its own (the sky binds the
// level's). The sky picture is one column: v runs from the zenith (0) to the
// horizon (1), below which the horizon's colour goes on.
bool makeSky()
{
    constexpr int rings = 12, segments = 32;
    constexpr float radius = 500.0f, below = -0.6f;
    CMeshBuilder builder(1);
    builder.addGrid(0, rings, segments, [&](int r, int c) {
        const float elevation = below + (kPi / 2 - below) * float(r) / float(rings);
        const float azimuth = 2.0f * kPi * float(c) / float(segments);
        CMeshBuilder::TVertex vertex;
        vertex.position = TPoint(radius * std::cos(elevation) * std::cos(azimuth), radius * std::sin(elevation),
                                 radius * std::cos(elevation) * std::sin(azimuth));
        vertex.u = float(c) / float(segments);
        vertex.v = std::min(1.0f, std::max(0.0f, 1.0f - elevation / (kPi / 2)));
        return vertex;
    });
    TIMeshFile mesh;
    mesh.version = 3;
    mesh.bodies.push_back(builder.build({"_EMPTY"}, "", false));
    return writeMesh("staticmeshes/common/sky.imesh", mesh);
}

bool makeTextures()
{
    const std::string village = dataFolder + "staticmeshes/village/";
    const std::string common = dataFolder + "staticmeshes/common/";
    return writePlasterTexture(village + "plaster.tga", seed) && writeRoofTexture(village + "roof.tga", seed + 1) &&
           writeWoodTexture(village + "wood.tga", seed + 2) && writeStoneTexture(village + "stone.tga", seed + 3) &&
           writeRockTexture(common + "rock.tga", seed + 4) && writeCursorTexture(common + "cursor.tga") &&
           writeSelectionRingTexture(common + "selection.tga") && writeArrowTexture(common + "arrow.tga");
}

std::string coreLine(const char* type, const char* file, bool alphaBlend, bool slope)
{
    std::ostringstream line;
    line << "\t<StaticMesh type=\"" << type << "\" fileName=\"data/staticmeshes/" << file
         << "\" use_alpha_test=\"false\" use_alpha_blend=\"" << (alphaBlend ? "true" : "false")
         << "\" adopt_terrain_light=\"true\" adopt_terrain_slope=\"" << (slope ? "true" : "false")
         << "\" effect_type=\"\" />\n";
    return line.str();
}

bool writeBaseDocument()
{
    std::ofstream out(dataFolder + "base/staticMeshes.xml", std::ios::trunc);
    out << "<StaticMeshes count=\"6\">\n"
        << coreLine("sky", "common/sky.IMesh", false, false) << coreLine("cursor_1", "common/cursor_1.IMesh", true, true)
        << coreLine("rock", "common/rock.IMesh", false, true)
        << coreLine("WaypointFlag", "common/waypoint_flag.IMesh", false, false)
        << coreLine("unit_selected", "common/unit_selected.IMesh", true, false)
        << coreLine("dev_squadron_arrow", "common/dev_squadron_arrow.IMesh", true, false) << "\n</StaticMeshes>\n";
    return bool(out);
}

// Deterministic numbers in 0..1 for the layout.
float layoutRandom()
{
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1u << 24);
}

struct TPlacement {
    const char* type;
    std::string name;
    float x, z, yaw, size;
};

// A little below the ground, so that no edge of a building floats on a gentle
// slope. The instance stands on the ground, where the level loading puts it,
// and its offset sinks it.
constexpr float kFoundationDepth = 0.2f;

void placeInstance(std::ostream& out, const TPlacement& p, const CLevelGround& ground)
{
    char position[96];
    std::snprintf(position, sizeof(position), "%g %g %g", p.x, ground.heightAt(p.x, p.z, 0.0f), p.z);
    out << "<MeshInstance\n\tflip_x=\"0\"\n\tflip_z=\"0\"\n\tname=\"" << p.name << "\"\n\toffset=\""
        << -kFoundationDepth << "\"\n\tposition=\"" << position << "\"\n\tpitch=\"0\"\n\troll=\"0\"\n\tsize=\""
        << p.size << "\"\n\ttype=\"" << p.type << "\"\n\tyaw=\"" << p.yaw << "\"\n>\n</MeshInstance>\n";
}

// The village: two rows of houses and barns along a street running east,
// crates by the doors, a stone wall around it with corners, and rocks
// scattered in the fields outside.
std::vector<TPlacement> villageLayout()
{
    std::vector<TPlacement> placements;
    int houses = 0;
    for (int i = 0; i < 16; ++i) {
        for (int side : {-1, 1}) {
            const float x = -60.0f + float(i) * 8.0f;
            const float z = float(side) * 9.0f;
            const bool barn = (i + (side > 0)) % 5 == 0;
            // Front doors face the street.
            const float yaw = side > 0 ? kPi : 0.0f;
            if (barn) {
                placements.push_back({"barn", "", x, z, yaw + kPi / 2, 1.0f});
            } else {
                const int variant = houses++ % kHouseLightmaps;
                placements.push_back({"house", variant == 0 ? "house" : "house" + std::to_string(variant), x, z, yaw, 1.0f});
            }
            placements.push_back({"crate", "", x + 1.8f, z - float(side) * 3.3f, layoutRandom(), 0.8f + 0.3f * layoutRandom()});
        }
    }
    // The wall: straight pieces along the four sides, corners at the ends.
    const float west = -70.0f, east = 70.0f, north = -20.0f, south = 20.0f;
    for (float x = west + 4.0f; x < east - 4.0f; x += 4.0f) {
        placements.push_back({"wall", "", x + 2.0f, north, 0.0f, 1.0f});
        if (std::fabs(x + 2.0f) > 4.0f)  // the gate on the street stays open
            placements.push_back({"wall", "", x + 2.0f, south, 0.0f, 1.0f});
    }
    for (float z = north + 4.0f; z < south - 4.0f; z += 4.0f) {
        if (std::fabs(z + 2.0f) > 3.0f) {
            placements.push_back({"wall", "", west, z + 2.0f, kPi / 2, 1.0f});
            placements.push_back({"wall", "", east, z + 2.0f, kPi / 2, 1.0f});
        }
    }
    placements.push_back({"wall_corner", "", west, north, 0.0f, 1.0f});
    placements.push_back({"wall_corner", "", east, north, -kPi / 2, 1.0f});
    placements.push_back({"wall_corner", "", east, south, kPi, 1.0f});
    placements.push_back({"wall_corner", "", west, south, kPi / 2, 1.0f});
    for (int i = 0; i < 64; ++i) {
        const float angle = layoutRandom() * 2.0f * kPi;
        const float distance = 80.0f + 60.0f * layoutRandom();
        placements.push_back({"rock", "", std::cos(angle) * distance, std::sin(angle) * distance * 0.6f,
                              layoutRandom() * 2.0f * kPi, 0.6f + 1.6f * layoutRandom()});
    }
    return placements;
}

bool writeVillageDocument(const CLevelGround& ground)
{
    std::ofstream out(dataFolder + "Levels/demo/staticMeshes.xml", std::ios::trunc);
    out << "<StaticMeshes count=\"6\">\n"
        << coreLine("house", "village/house.IMesh", false, false) << coreLine("barn", "village/barn.IMesh", false, false)
        << coreLine("wall", "village/wall.IMesh", false, false)
        << coreLine("wall_corner", "village/wall_corner.IMesh", false, false)
        << coreLine("crate", "village/crate.IMesh", false, true) << coreLine("rock", "common/rock.IMesh", false, true)
        << "\n";
    const std::vector<TPlacement> placements = villageLayout();
    for (const TPlacement& placement : placements)
        placeInstance(out, placement, ground);
    out << "</StaticMeshes>\n";
    std::printf("make_demo_meshes: %zu instances in the village\n", placements.size());
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_demo_meshes <data folder> [seed]\n");
        return 2;
    }
    dataFolder = argv[1];
    if (dataFolder.back() != '/')
        dataFolder += '/';
    if (argc > 2)
        seed = uint32_t(std::strtoul(argv[2], nullptr, 10));
    // The village stands on the demo level's terrain: without it nothing is
    // written.
    CLevelGround ground;
    if (!ground.load(dataFolder, "demo")) {
        std::fprintf(stderr,
                     "make_demo_meshes: the demo level's terrain cannot be read from '%sLevels/demo/level.xml'; "
                     "give the game's data folder, which holds Levels/demo/\n",
                     dataFolder.c_str());
        return 1;
    }
    createDirectoriesForPath(dataFolder + "staticmeshes/village/x");
    createDirectoriesForPath(dataFolder + "staticmeshes/common/x");
    createDirectoriesForPath(dataFolder + "base/x");
    const bool ok = makeTextures() && makeHouse() && makeBarn() && makeWall() && makeWallCorner() && makeCrate() &&
                    makeRock() && makeBoulder() && makeCursor() && makeSelectionRing() && makeSquadronArrow() && makeWaypointFlag() && makeSky() &&
                    writeBaseDocument() && writeVillageDocument(ground) && writePropMeshes(dataFolder, seed) &&
                    writeItemMeshes(dataFolder, seed) && placeDemoItems(dataFolder, ground);
    return ok ? 0 : 1;
}
