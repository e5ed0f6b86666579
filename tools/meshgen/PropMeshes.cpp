/*
 * Builds each held prop from a few straight beams and saves it as a mesh file of one body that
 * names one texture. The entry point at the end writes the two shared textures first, then runs
 * the makers in turn. A maker fills its own builder through the beam helper and hands it to the
 * common writer, which adds the path. The chain stops at the first failure and leaves the files
 * already written in place.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "MeshBuilder.h"
#include "PropMeshes.h"
#include "Textures.h"
#include "engine/support/FileUtils.h"

namespace {

// A beam of square section from a to b: its four sides, seen from outside,
// and its two ends. `up` fixes which way the first side faces.
void addBeam(CMeshBuilder& builder, const TPoint& a, const TPoint& b, float halfWidth, float halfDepth,
             const TPoint& up = TPoint(0, 0, 1))
{
    TPoint axis = b - a;
    axis.normalize();
    // `up` must not be parallel to the beam, or this product is zero and gives no direction.
    // `front` then comes out as the part of `up` square to the axis, so halfDepth is measured
    // towards `up` and halfWidth across it: for a beam along y with the default `up`, width lies
    // along x and depth along z.
    TPoint side = axis.cross(up);
    side.normalize();
    TPoint front = side.cross(axis);
    front.normalize();
    const TPoint s = side * halfWidth, f = front * halfDepth;
    // The section's corners counter-clockwise seen from a towards b.
    const TPoint c[4] = {s + f, s * -1.0f + f, s * -1.0f - f, s - f};
    for (int i = 0; i < 4; ++i) {
        const TPoint& p = c[i];
        const TPoint& q = c[(i + 1) % 4];
        builder.addQuad(0, a + q, a + p, b + p, b + q, 0.25f);
    }
    builder.addQuad(0, b + c[0], b + c[1], b + c[2], b + c[3], 0.25f);
    builder.addQuad(0, a + c[3], a + c[2], a + c[1], a + c[0], 0.25f);
}

// dataFolder must end in a slash, since the path is made by plain joining.
bool write(const std::string& dataFolder, const char* name, const CMeshBuilder& builder, const char* texture)
{
    TIMeshFile mesh;
    mesh.version = 2;
    mesh.bodies.push_back(builder.build({texture}, "", false));
    const std::string path = dataFolder + "geometry/items/" + name + ".imesh";
    createDirectoriesForPath(path);
    if (writeIMeshFile(path, mesh))
        return true;
    std::fprintf(stderr, "make_demo_meshes: cannot write %s\n", path.c_str());
    return false;
}

bool makeSword(const std::string& data)
{
    CMeshBuilder builder(1);
    addBeam(builder, {0, -0.12f, 0}, {0, 0.08f, 0}, 0.025f, 0.025f);
    // With `up` along y the depth is the guard's height: it covers y from 0.06 to 0.12 and so
    // hides the grip's end at 0.08 and the blade's start at 0.1.
    addBeam(builder, {-0.14f, 0.09f, 0}, {0.14f, 0.09f, 0}, 0.025f, 0.03f, TPoint(0, 1, 0));
    addBeam(builder, {0, 0.1f, 0}, {0, 0.95f, 0}, 0.035f, 0.008f);
    return write(data, "sword", builder, "metal.tga");
}

bool makeShield(const std::string& data)
{
    CMeshBuilder builder(1);
    // A round board of eight wedges' worth of beams, spanning 0.7.
    constexpr int rows = 7;
    for (int r = 0; r < rows; ++r) {
        // Row centres run from -0.3 to 0.3. The half-row offset keeps them inside the circle, so
        // no beam shrinks to zero length and loses its axis.
        const float y = -0.35f + 0.7f * (float(r) + 0.5f) / rows;
        // Half the circle's chord at this height: about 0.18 for the outer rows, 0.35 for the
        // middle one.
        const float half = std::sqrt(std::max(0.0f, 0.35f * 0.35f - y * y));
        addBeam(builder, {-half, y, 0}, {half, y, 0}, 0.05f, 0.02f, TPoint(0, 1, 0));
    }
    return write(data, "shield", builder, "wood.tga");
}

bool makeBow(const std::string& data)
{
    CMeshBuilder builder(1);
    constexpr int pieces = 8;
    constexpr float radius = 0.9f, spread = 0.6f;
    for (int i = 0; i < pieces; ++i) {
        // The arc bends round (radius, 0), so angle 0 falls on the origin, where the hand is. Each
        // piece starts at the angle where the last one ended.
        const float a0 = -spread + 2 * spread * float(i) / pieces;
        const float a1 = -spread + 2 * spread * float(i + 1) / pieces;
        addBeam(builder, {radius * (1 - std::cos(a0)), radius * std::sin(a0), 0},
                {radius * (1 - std::cos(a1)), radius * std::sin(a1), 0}, 0.018f, 0.018f);
    }
    const float tip = radius * std::sin(spread), depth = radius * (1 - std::cos(spread));
    // The string joins the arc's two ends, at x about 0.157 and y about 0.508 either way.
    addBeam(builder, {depth, -tip, 0}, {depth, tip, 0}, 0.004f, 0.004f);
    return write(data, "bow", builder, "wood.tga");
}

bool makeArrow(const std::string& data)
{
    CMeshBuilder builder(1);
    addBeam(builder, {0, -0.35f, 0}, {0, 0.4f, 0}, 0.008f, 0.008f);
    addBeam(builder, {0, 0.4f, 0}, {0, 0.48f, 0}, 0.02f, 0.004f);
    // Thin in x and broad in z, at right angles to the head.
    addBeam(builder, {0, -0.35f, 0}, {0, -0.25f, 0}, 0.004f, 0.025f);
    return write(data, "arrow", builder, "wood.tga");
}

bool makeSpear(const std::string& data)
{
    CMeshBuilder builder(1);
    addBeam(builder, {0, -0.9f, 0}, {0, 1.2f, 0}, 0.018f, 0.018f);
    addBeam(builder, {0, 1.2f, 0}, {0, 1.45f, 0}, 0.04f, 0.008f);
    return write(data, "spear", builder, "wood.tga");
}

// A wizard's staff, held near its middle, with a knot at the head.
bool makeStaff(const std::string& data)
{
    CMeshBuilder builder(1);
    addBeam(builder, {0, -0.7f, 0}, {0, 1.1f, 0}, 0.02f, 0.02f);
    addBeam(builder, {0, 1.1f, 0}, {0, 1.25f, 0}, 0.045f, 0.045f);
    return write(data, "staff", builder, "wood.tga");
}

} // namespace

bool writePropMeshes(const std::string& dataFolder, uint32_t seed)
{
    const std::string textures = dataFolder + "geometry/items/textures/";
    // The texture writers make no folders themselves, so this comes before them.
    createDirectoriesForPath(textures + "x");
    return writeWoodTexture(textures + "wood.tga", seed + 10) && writeStoneTexture(textures + "metal.tga", seed + 11) &&
           makeSword(dataFolder) && makeShield(dataFolder) && makeBow(dataFolder) && makeArrow(dataFolder) &&
           makeSpear(dataFolder) && makeStaff(dataFolder);
}
