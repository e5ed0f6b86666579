// make_armies writes the armies file (units.xml) of the demo level and of the
// ford: two sides, Tarnwick's garrison and the raiders, each with squadrons
// of swordsmen or spearmen and of archers with their casters, standing in
// ranks on the ground and facing each other; at the ford the garrison has
// horses with riders beside them, who mount as the level starts. The text is the one the game's
// army manager writes back, so a file read and saved again is unchanged.
// Everything is laid out in code; nothing is random.
//
//   make_armies <data folder>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LevelGround.h"
#include "engine/math/FloatText.h"

namespace {

constexpr float kPi = 3.14159265f;
// Between neighbours in a rank and between ranks, in metres.
constexpr float kSpacing = 1.8f;

// A block of ranks: the cores of each rank's units from the left, the
// block's centre and the way it faces.
struct TFormation {
    const char* squadron;
    const char* picture;
    const char* weaponPicture;
    std::vector<std::vector<const char*>> ranks;
    float x, z, yaw;
    // Whether the squadron's vehicles look for riders around them.
    bool searchRiders = false;
    float spacing = kSpacing;
};

struct TSide {
    const char* name;
    const char* definition;
    std::vector<TFormation> squadrons;
};

struct TLevel {
    const char* folder;
    const char* comment;
    std::vector<TSide> sides;
};

std::vector<const char*> rank(const char* core, int count)
{
    return std::vector<const char*>(size_t(count), core);
}

// A rank of one core with a few others standing in the middle of it.
std::vector<const char*> rankWith(const char* core, int count, const char* other, int others)
{
    std::vector<const char*> units = rank(core, count);
    const int first = (count - others) / 2;
    for (int i = 0; i < others; ++i)
        units[size_t(first + i)] = other;
    return units;
}

// A rank of soldiers led by a sergeant (a hero) at its left end.
std::vector<const char*> sergeantAndSoldiers(int count)
{
    std::vector<const char*> units = rank("soldier", count);
    units.front() = "hero";
    return units;
}

std::string quoted(const char* name, const std::string& value)
{
    return std::string(name) + "=\"" + value + "\" ";
}

// Out of combat a unit notices enemies all round within this many metres
// (and further ahead, in its vision cone): survivors whose squadrons have no
// enemy left still find each other across the field, while the two lines
// stand beyond it before they advance.
const char kPerceptionRadius[] = "20";

std::string squadronTag(const TFormation& formation)
{
    return "<squadron " + quoted("name", formation.squadron) + quoted("neutral", "false") +
           quoted("full_perception_radius", kPerceptionRadius) + quoted("full_perception_radius_in_combat", "50") +
           quoted("vision_aperture", "90") + quoted("vision_depth", "20") + quoted("throw_events", "false") +
           quoted("picture_name", formation.picture) + quoted("weapon_picture_name", formation.weaponPicture) +
           quoted("is_persecutor", "true") + quoted("panic_threshold", "0") +
           quoted("panic_ratio_threshold", "20") + quoted("pull_over_bot_limiters", "false") +
           quoted("search_raiders", formation.searchRiders ? "true" : "false") +
           quoted("can_be_rided_by_players", "true") +
           quoted("is_immortal", "false") + ">";
}

struct TUnitLine {
    std::string core;
    std::string text;
};

// The units of a block, front rank first, each rank from its left end.
std::vector<TUnitLine> layOut(const TFormation& formation, const CLevelGround& ground, int& nextId)
{
    std::vector<TUnitLine> lines;
    const float frontX = std::sin(formation.yaw), frontZ = std::cos(formation.yaw);
    const float rightX = frontZ, rightZ = -frontX;
    const float spacing = formation.spacing;
    const float depth = float(formation.ranks.size() - 1) * spacing;
    for (size_t r = 0; r < formation.ranks.size(); ++r) {
        const std::vector<const char*>& cores = formation.ranks[r];
        const float width = float(cores.size() - 1) * spacing;
        for (size_t i = 0; i < cores.size(); ++i) {
            const float across = float(i) * spacing - width * 0.5f;
            const float along = depth * 0.5f - float(r) * spacing;
            const float x = formation.x + rightX * across + frontX * along;
            const float z = formation.z + rightZ * across + frontZ * along;
            const float y = ground.heightAt(x, z, 0.0f);
            std::ostringstream line;
            line << "\t\t\t<unit core=\"" << cores[i] << "\" "
                 << quoted("position", floatToText(x) + " " + floatToText(y) + " " + floatToText(z))
                 << quoted("yaw", floatToText(formation.yaw)) << quoted("net_id", std::to_string(nextId++)) << "/>\n";
            lines.push_back({cores[i], line.str()});
        }
    }
    return lines;
}

bool writeLevel(const std::string& dataFolder, const TLevel& level)
{
    const std::string levelName = level.folder;
    CLevelGround ground;
    if (!ground.load(dataFolder, levelName)) {
        std::fprintf(stderr, "make_armies: cannot read the ground of %s\n", level.folder);
        return false;
    }
    std::ostringstream squadrons, units;
    int nextId = 0;
    for (const TSide& side : level.sides) {
        squadrons << "\t<army " << quoted("name", side.name) << quoted("army_def", side.definition) << ">\n";
        // The writer lists squadrons by name and, in each, units by core name.
        std::vector<const TFormation*> sorted;
        for (const TFormation& formation : side.squadrons)
            sorted.push_back(&formation);
        std::sort(sorted.begin(), sorted.end(), [](const TFormation* a, const TFormation* b) {
            return std::string(a->squadron) < std::string(b->squadron);
        });
        units << "\t<army name=\"" << side.name << "\">\n";
        for (const TFormation* formation : sorted) {
            squadrons << "\t\t" << squadronTag(*formation) << "\n\t\t</squadron>\n";
            std::vector<TUnitLine> lines = layOut(*formation, ground, nextId);
            std::stable_sort(lines.begin(), lines.end(),
                             [](const TUnitLine& a, const TUnitLine& b) { return a.core < b.core; });
            units << "\t\t<squadron name=\"" << formation->squadron << "\">\n";
            for (const TUnitLine& line : lines)
                units << line.text;
            units << "\t\t</squadron>\n";
        }
        squadrons << "\t</army>\n";
        units << "\t</army>\n";
    }
    const std::string path = dataFolder + "Levels/" + levelName + "/units.xml";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
        << "<!-- " << level.comment << " Written by make_armies (tools/armygen). -->\n"
        << "<armies units_count=\"" << nextId << "\" >\n"
        << squadrons.str() << units.str() << "</armies>\n";
    if (!out) {
        std::fprintf(stderr, "make_armies: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The demo level: on the open field north-west of the village, beside the
// windmill, the garrison faces north-east towards the raiders, with its
// archers behind its swordsmen and its captain, the player's hero, before
// them; the raiders face back across the field, far enough away that both
// lines have to advance to meet. Both stand in the view of the level's
// opening camera.
TLevel demoLevel()
{
    // From the garrison towards the raiders, and how far apart they stand.
    const float facing = std::atan2(0.78f, 0.62f);
    const float towardX = std::sin(facing), towardZ = std::cos(facing);
    const float guardX = -75.83f, guardZ = 33.78f, apart = 28.0f, behind = 5.0f, mounts = 12.0f, captain = 4.0f,
                wizards = 8.0f;
    const float raidersX = guardX + towardX * apart, raidersZ = guardZ + towardZ * apart;
    // Across the field, to the raiders' right as they face the garrison.
    const float sideX = towardZ, sideZ = -towardX, mages = 10.0f;

    return {"demo",
            "The demo level's armies: Tarnwick's garrison and the raiders face each other beside the windmill.",
            {{"Tarnwick",
              "tarnwick",
              {{"tarnwick_guard", "soldiers", "sword", {rank("soldier", 6), rank("soldier", 6), rank("soldier", 6)},
                guardX, guardZ, facing},
               {"tarnwick_bows", "archers", "bow", {rank("archer", 6), rankWith("archer", 6, "druid", 2)},
                guardX - towardX * behind, guardZ - towardZ * behind, facing},
               {"tarnwick_hero", "soldiers", "sword", {rank("hero", 1)}, guardX + towardX * captain,
                guardZ + towardZ * captain, facing},
               // Two wizards beside the bows, on the flank away from the
               // village.
               {"tarnwick_wizards", "soldiers", "sword", {rank("wizard", 2)},
                guardX - towardX * behind - towardZ * wizards, guardZ - towardZ * behind + towardX * wizards, facing,
                false, 3.0f}}},
             {"Raiders",
              "raiders",
              {{"raider_spears", "soldiers", "spear", {rank("spearman", 6), rank("spearman", 6), rank("spearman", 6)},
                raidersX, raidersZ, facing - kPi},
               {"raider_bows", "archers", "bow", {rank("archer", 6), rankWith("archer", 6, "hedge_witch", 2)},
                raidersX + towardX * behind, raidersZ + towardZ * behind, facing - kPi},
               // Well behind the bows (nobody else within 5 m), two horses
               // with their riders at their side: they mount as the level
               // starts.
               {"raider_horses", "soldiers", "sword", {rank("horse", 2)}, raidersX + towardX * mounts,
                raidersZ + towardZ * mounts, facing - kPi, false, 10.0f},
               {"raider_riders", "soldiers", "spear", {rank("spearman", 4)}, raidersX + towardX * (mounts + 2.0f),
                raidersZ + towardZ * (mounts + 2.0f), facing - kPi, false, 2.5f},
               // Beside the bows, two battle mages: they cast their spells
               // at whoever they fight.
               {"raider_mages", "archers", "bow", {rank("wizard", 2)}, raidersX + towardX * behind + sideX * mages,
                raidersZ + towardZ * behind + sideZ * mages, facing - kPi, false, 3.0f}}}}};
}

// The ford: the garrison holds the west bank, the raiders gather on the
// road beyond it.
TLevel fordLevel()
{
    const float north = 0.0f, south = kPi;
    // The guard faces the raiders' spearmen across the ford.
    const float guardX = 60.0f, guardZ = -70.0f, spearsX = 75.0f, spearsZ = -45.0f;
    const float towardSpears = std::atan2(spearsX - guardX, spearsZ - guardZ);
    return {"ford_of_ashes",
            "The ford's armies: Tarnwick's garrison on the west bank, the raiders on the road beyond the ford.",
            {{"Tarnwick",
              "tarnwick",
              // The sergeant, the player's, at the left end of the front rank.
              {{"ford_guard", "soldiers", "sword", {sergeantAndSoldiers(5), rank("soldier", 5)}, guardX, guardZ,
                towardSpears},
               {"ford_bows", "archers", "bow", {rank("archer", 5), rankWith("archer", 5, "druid", 1)}, 60.0f, -76.0f,
                north},
               // Behind the archers, each horse with its two riders at its
               // side (and nobody else within 5 m): they mount as the level
               // starts.
               {"ford_horses", "soldiers", "sword", {rank("horse", 2)}, 60.0f, -88.0f, north, false, 10.0f},
               {"ford_riders", "soldiers", "sword", {rankWith("soldier", 4, "archer", 2)}, 60.0f, -90.0f, north,
                false, 2.5f}}},
             {"Raiders",
              "raiders",
              {{"ford_raiders", "soldiers", "spear", {rank("spearman", 6), rank("spearman", 6)}, spearsX, spearsZ,
                south},
               {"ford_raider_bows", "archers", "bow", {rankWith("archer", 5, "hedge_witch", 1), rank("archer", 5)},
                75.0f, -39.0f, south}}}}};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_armies <data folder>\n");
        return 2;
    }
    std::string dataFolder = argv[1];
    if (!dataFolder.empty() && dataFolder.back() != '/')
        dataFolder += '/';
    bool written = true;
    for (const TLevel& level : {demoLevel(), fordLevel()})
        written = writeLevel(dataFolder, level) && written;
    return written ? 0 : 1;
}
