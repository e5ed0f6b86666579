// make_animated_meshes writes the animated scenery of the demo data under
// data/animated/: a windmill whose sails turn, a village gate that opens and
// closes by itself and a banner swaying on its pole, each as IMesh parts
// with procedural textures and keyframe animations; the cores file that
// defines their states; and their instances, standing on the ground, in the
// "animated_meshes" section of the demo level's and the ford's logic.xml.
// Everything is deterministic from the seed.
//
//   make_animated_meshes <data folder> [seed]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LevelGround.h"
#include "LogicSection.h"
#include "MeshBuilder.h"
#include "Textures.h"
#include "engine/Terrain/Terrain.h"
#include "engine/support/FileUtils.h"

namespace {

constexpr float kPi = 3.14159265f;
// One turn of the sails takes this long; with four sails the picture
// repeats every quarter of it.
constexpr float kSailTurn = 8.0f;
constexpr float kGateSwing = 3.0f;
constexpr float kGateHold = 4.0f;

std::string dataFolder;
uint32_t seed = 11;

bool writeMesh(const std::string& relative, CMeshBuilder& builder, const std::vector<std::string>& textures,
               const std::vector<TIMeshOutline>& outlines = {})
{
    TIMeshFile mesh;
    mesh.version = 7;
    mesh.outlines = outlines;
    mesh.bodies.push_back(builder.build(textures, "", true));
    const std::string path = dataFolder + relative;
    createDirectoriesForPath(path);
    if (writeIMeshFile(path, mesh))
        return true;
    std::fprintf(stderr, "make_animated_meshes: cannot write %s\n", path.c_str());
    return false;
}

bool writeText(const std::string& relative, const std::string& text)
{
    std::ofstream out(dataFolder + relative, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

// A quad seen from both sides: thin parts (sails, flags, planks) are seen
// from behind as often as from the front.
void addTwoSided(CMeshBuilder& builder, int material, const TPoint& bl, const TPoint& br, const TPoint& tr,
                 const TPoint& tl, float tile)
{
    builder.addQuad(material, bl, br, tr, tl, tile);
    builder.addQuad(material, br, bl, tl, tr, tile);
}

// The four sides and the top of a box, seen from outside.
void addBlock(CMeshBuilder& builder, int material, const TPoint& lo, const TPoint& hi, float tile)
{
    const TPoint c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z},
                         {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[5][4] = {{3, 2, 6, 7}, {2, 1, 5, 6}, {1, 0, 4, 5}, {0, 3, 7, 4}, {7, 6, 5, 4}};
    for (const auto& f : faces)
        builder.addQuad(material, c[f[0]], c[f[1]], c[f[2]], c[f[3]], tile);
}

// A ring of `sides` faces from radius r0 at y0 to r1 at y1, seen from outside.
void addFrustum(CMeshBuilder& builder, int material, int sides, float r0, float y0, float r1, float y1, float tile)
{
    builder.addGrid(material, 1, sides, [&](int r, int c) {
        const float angle = -2.0f * kPi * float(c) / float(sides);
        const float radius = r == 0 ? r0 : r1;
        CMeshBuilder::TVertex vertex;
        vertex.position = TPoint(radius * std::cos(angle), r == 0 ? y0 : y1, radius * std::sin(angle));
        vertex.normal = TPoint(std::cos(angle), (r0 - r1) / (y1 - y0), std::sin(angle));
        vertex.normal.normalize();
        vertex.u = float(c) * 2.0f * kPi * r0 / float(sides) / tile;
        vertex.v = (r == 0 ? 0.0f : y1 - y0) / tile;
        return vertex;
    });
}

TIMeshOutline squareOutline(float half)
{
    TIMeshOutline outline;
    outline.kind = 1;
    outline.points = {{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}};
    return outline;
}

// The windmill: a tapering plastered tower of eight sides under a tiled cap,
// and the sails' cross of four lattice blades around a hub in front of it.
bool makeWindmill()
{
    CMeshBuilder tower(3);
    addFrustum(tower, 0, 8, 3.2f, 0.0f, 2.2f, 10.0f, 2.5f);
    addFrustum(tower, 1, 8, 2.8f, 10.0f, 0.05f, 13.5f, 1.5f);
    tower.addQuad(2, {-0.6f, 0.0f, 3.2f}, {0.6f, 0.0f, 3.2f}, {0.6f, 2.2f, 3.05f}, {-0.6f, 2.2f, 3.05f}, 1.2f);
    CMeshBuilder sails(1);
    for (int k = 0; k < 4; ++k) {
        const float angle = float(k) * kPi / 2.0f;
        const TPoint along(std::cos(angle), std::sin(angle), 0.0f), across(-std::sin(angle), std::cos(angle), 0.0f);
        // The stock: a narrow plank from the hub to the tip.
        addTwoSided(sails, 0, along * 0.0f - across * 0.15f, along * 7.5f - across * 0.15f, along * 7.5f + across * 0.15f,
                    across * 0.15f, 1.0f);
        // The cloth on one side of the stock, a little behind it.
        const TPoint back(0.0f, 0.0f, -0.05f);
        addTwoSided(sails, 0, along * 1.2f + across * 0.15f + back, along * 7.2f + across * 0.15f + back,
                    along * 7.2f + across * 1.6f + back, along * 1.2f + across * 1.6f + back, 2.0f);
    }
    return writePlasterTexture(dataFolder + "animated/windmill/mill_wall.tga", seed) &&
           writeRoofTexture(dataFolder + "animated/windmill/mill_roof.tga", seed + 1) &&
           writeWoodTexture(dataFolder + "animated/windmill/mill_sail.tga", seed + 2) &&
           writeMesh("animated/windmill/tower.imesh", tower, {"mill_wall.tga", "mill_roof.tga", "mill_sail.tga"},
                     {squareOutline(3.0f)}) &&
           writeMesh("animated/windmill/sails.imesh", sails, {"mill_sail.tga"});
}

// The gate: two stone posts and one wooden wing of planks, hinged at its
// origin and reaching along +x; the second wing is the first turned round.
bool makeGate()
{
    CMeshBuilder posts(1);
    addBlock(posts, 0, {-6.8f, 0.0f, -0.4f}, {-6.0f, 3.2f, 0.4f}, 1.5f);
    addBlock(posts, 0, {6.0f, 0.0f, -0.4f}, {6.8f, 3.2f, 0.4f}, 1.5f);
    CMeshBuilder wing(1);
    addBlock(wing, 0, {0.0f, 0.1f, -0.08f}, {5.9f, 2.4f, 0.08f}, 1.0f);
    // A diagonal brace on either face.
    addTwoSided(wing, 0, {0.3f, 0.3f, 0.12f}, {0.9f, 0.3f, 0.12f}, {5.6f, 2.1f, 0.12f}, {5.0f, 2.1f, 0.12f}, 1.0f);
    addTwoSided(wing, 0, {0.3f, 0.3f, -0.12f}, {0.9f, 0.3f, -0.12f}, {5.6f, 2.1f, -0.12f}, {5.0f, 2.1f, -0.12f}, 1.0f);
    TIMeshOutline left = squareOutline(0.4f), right = squareOutline(0.4f);
    for (TPoint& p : left.points)
        p.x -= 6.4f;
    for (TPoint& p : right.points)
        p.x += 6.4f;
    return writeStoneTexture(dataFolder + "animated/gate/gate_stone.tga", seed + 3) &&
           writeWoodTexture(dataFolder + "animated/gate/gate_wood.tga", seed + 4) &&
           writeMesh("animated/gate/posts.imesh", posts, {"gate_stone.tga"}, {left, right}) &&
           writeMesh("animated/gate/wing.imesh", wing, {"gate_wood.tga"});
}

// The banner: a tall pole and a cloth hanging from its top.
bool makeBanner()
{
    CMeshBuilder pole(1);
    addBlock(pole, 0, {-0.08f, 0.0f, -0.08f}, {0.08f, 7.0f, 0.08f}, 1.0f);
    CMeshBuilder cloth(1);
    addTwoSided(cloth, 0, {0.1f, 4.6f, 0.0f}, {2.6f, 4.8f, 0.0f}, {2.6f, 6.6f, 0.0f}, {0.1f, 6.8f, 0.0f}, 2.5f);
    return writeWoodTexture(dataFolder + "animated/banner/banner_pole.tga", seed + 5) &&
           writeRoofTexture(dataFolder + "animated/banner/banner_cloth.tga", seed + 6) &&
           writeMesh("animated/banner/pole.imesh", pole, {"banner_pole.tga"}) &&
           writeMesh("animated/banner/cloth.imesh", cloth, {"banner_cloth.tga"});
}

struct TKey {
    float time;
    TPoint position;
    TPoint rotation;
};

std::string point(const TPoint& p)
{
    std::ostringstream text;
    text << p.x << " " << p.y << " " << p.z;
    return text.str();
}

std::string track(const char* id, const std::vector<TKey>& keys)
{
    std::string text = "\t<object id=\"" + std::string(id) + "\">\n";
    for (const TKey& key : keys) {
        std::ostringstream line;
        line << "\t\t<key time=\"" << key.time << "\" position=\"" << point(key.position) << "\" rotation=\""
             << point(key.rotation) << "\" scale=\"1 1 1\"/>\n";
        text += line.str();
    }
    return text + "\t</object>\n";
}

bool writeAnimation(const std::string& relative, const std::string& tracks, const TPoint& low, const TPoint& high)
{
    return writeText(relative, "<animation>\n" + tracks + "\t<box min_loc=\"" + point(low) + "\" max_loc=\"" +
                                   point(high) + "\"/>\n</animation>\n");
}

bool writeAnimations()
{
    const TPoint hub(0.0f, 9.0f, 3.0f);
    // Sails keyed every quarter turn, so that the keys read as a turn.
    std::vector<TKey> sails;
    for (int k = 0; k <= 4; ++k)
        sails.push_back({kSailTurn * float(k) / 4.0f, hub, {0.0f, 0.0f, 90.0f * float(k)}});
    const bool mill = writeAnimation("animated/windmill/turning.xml",
                                     track("tower", {{0, {}, {}}}) + track("sails", sails), {-8, 0, -3.5f}, {8, 17, 3.5f});
    // The wings swing outwards, away from the village.
    const TPoint leftHinge(-6.0f, 0, 0), rightHinge(6.0f, 0, 0);
    const auto wings = [&](float from, float to, float length) {
        return track("posts", {{0, {}, {}}}) +
               track("wing", {{0, leftHinge, {0, from, 0}}, {length, leftHinge, {0, to, 0}}}) +
               track("wing", {{0, rightHinge, {0, 180.0f - from, 0}}, {length, rightHinge, {0, 180.0f - to, 0}}});
    };
    const TPoint low(-7, 0, -6.5f), high(7, 3.5f, 6.5f);
    const bool gate = writeAnimation("animated/gate/closed.xml", wings(0, 0, kGateHold), low, high) &&
                      writeAnimation("animated/gate/swing.xml", wings(0, -90, kGateSwing), low, high) &&
                      writeAnimation("animated/gate/open.xml", wings(-90, -90, kGateHold), low, high);
    const bool banner = writeAnimation("animated/banner/sway.xml",
                                       track("pole", {{0, {}, {}}}) +
                                           track("cloth", {{0, {}, {0, 0, 0}},
                                                           {1.2f, {}, {0, 24, 0}},
                                                           {2.0f, {}, {0, 8, 0}},
                                                           {3.1f, {}, {0, -20, 0}},
                                                           {4.0f, {}, {0, 0, 0}}}),
                                       {-3, 0, -3}, {3, 7.5f, 3});
    return mill && gate && banner;
}

bool writeCores()
{
    return writeText(
        "animated/animated_meshes.xml",
        "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
        "<!-- The animated scenery of the demo levels, made by tools/animgen. -->\n"
        "<animated_meshes>\n"
        "\t<animated_mesh name=\"windmill\" category=\"village\" data_path=\"data/animated/windmill/\" "
        "adopt_terrain_light=\"1\">\n"
        "\t\t<state name=\"turning\" animation=\"turning.xml\" loops=\"1\"/>\n"
        "\t</animated_mesh>\n"
        "\t<animated_mesh name=\"village_gate\" category=\"village\" data_path=\"data/animated/gate/\" "
        "adopt_terrain_light=\"1\">\n"
        "\t\t<state name=\"closed\" animation=\"closed.xml\" next_state=\"opening\"/>\n"
        "\t\t<state name=\"opening\" animation=\"swing.xml\" next_state=\"open\">\n"
        "\t\t\t<on_enter>game.gate_openings = ( game.gate_openings or 0 ) + 1</on_enter>\n"
        "\t\t</state>\n"
        "\t\t<state name=\"open\" animation=\"open.xml\" next_state=\"closing\"/>\n"
        "\t\t<state name=\"closing\" animation=\"swing.xml\" start=\"-1\" end=\"0\" next_state=\"closed\">\n"
        "\t\t\t<on_enter>game.gate_closings = ( game.gate_closings or 0 ) + 1</on_enter>\n"
        "\t\t</state>\n"
        "\t</animated_mesh>\n"
        "\t<animated_mesh name=\"banner\" category=\"village\" data_path=\"data/animated/banner/\" "
        "adopt_terrain_light=\"1\">\n"
        "\t\t<state name=\"swaying\" animation=\"sway.xml\" loops=\"1\" initial_random=\"1\"/>\n"
        "\t</animated_mesh>\n"
        "</animated_meshes>\n");
}

// A little below the ground, so that no edge floats on a gentle slope. The
// instance stands on the ground, where the level loading puts it, and its
// offset sinks it.
constexpr float kFoundationDepth = 0.1f;

struct TPlacement {
    const char* core;
    const char* name;
    float x, z, yaw;
    const char* state;
};

// Puts the level's instances into its logic.xml: the "animated_meshes"
// section is replaced, or added before the root's end.
bool placeInLogic(const std::string& level, const std::vector<TPlacement>& placements)
{
    CLevelGround ground;
    if (!ground.load(dataFolder, level)) {
        std::fprintf(stderr, "make_animated_meshes: the ground of level '%s' cannot be read\n", level.c_str());
        return false;
    }
    std::ostringstream section;
    section << "<animated_meshes>\n";
    for (const TPlacement& p : placements) {
        section << "\t<animated_mesh_instance core=\"" << p.core << "\" name=\"" << p.name << "\" position=\"" << p.x
                << " " << ground.heightAt(p.x, p.z, 0.0f) << " " << p.z << "\" yaw=\"" << p.yaw
                << "\" scale=\"1\" offset=\"" << -kFoundationDepth << "\" state=\"" << p.state << "\" />\n";
    }
    section << "</animated_meshes>\n";
    const std::string path = dataFolder + "Levels/" + level + "/logic.xml";
    const std::string logic = withLogicSection(path, "animated_meshes", section.str());
    return !logic.empty() && writeText("Levels/" + level + "/logic.xml", logic);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_animated_meshes <data folder> [seed]\n");
        return 2;
    }
    dataFolder = argv[1];
    if (dataFolder.back() != '/')
        dataFolder += '/';
    if (argc > 2)
        seed = uint32_t(std::strtoul(argv[2], nullptr, 10));
    for (const char* folder : {"windmill", "gate", "banner"})
        createDirectoriesForPath(dataFolder + "animated/" + folder + "/x");
    const bool ok = makeWindmill() && makeGate() && makeBanner() && writeAnimations() && writeCores() &&
                    placeInLogic("demo",
                                 {{"windmill", "windmill", -50.0f, 38.0f, 0.35f, "turning"},
                                  {"village_gate", "south_gate", 0.0f, 20.0f, 0.0f, "closed"},
                                  {"banner", "banner", -8.0f, 4.0f, 0.0f, "swaying"}}) &&
                    placeInLogic("ford_of_ashes", {{"windmill", "ford_mill", 100.0f, -40.0f, -0.6f, "turning"}});
    return ok ? 0 : 1;
}
