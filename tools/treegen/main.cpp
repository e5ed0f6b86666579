// make_forest [repository folder]: grows the demo forest's trees into
// data/forest/, photographs their billboards and shadows through the game's
// device (offscreen) and places the demo level's forest.xml. Everything
// follows from fixed seeds, so a run reproduces the committed files byte for
// byte (apart from the caches' zlib streams, should zlib change, and the
// pictures, should the OpenGL driver draw differently; llvmpipe draws alike
// from run to run).
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TreeGrower.h"
#include "TreePainter.h"
#include "TreePhotographer.h"
#include "engine/Trees/CoreTree.h"
#include "engine/render/TGAImage.h"
#include "engine/support/Bytes.h"
#include "engine/support/FileUtils.h"

namespace {

struct TTreeRecipe {
    const char* name;
    const char* category;
    ETreeKind kind;
    uint32_t seed;
    int clones;
    float size;
    float variance;
};

const TTreeRecipe kKinds[] = {
    {"oak", "broadleaf", ETreeKind::Broadleaf, 1101, 2, 13.0f, 2.0f},
    {"pine", "conifer", ETreeKind::Conifer, 2203, 2, 17.0f, 3.0f},
    {"hazel", "bush", ETreeKind::Bush, 3307, 1, 2.8f, 0.5f},
};

// The demo terrain: 512 x 512 units centred on the origin, 16 x 16 blocks.
constexpr float kHalf = 256.0f;
constexpr int kNumCells = 16;
constexpr float kCell = 2.0f;
constexpr int kTrees = 2400;
constexpr int kBillboardSide = 128;
constexpr int kBillboardImages = 2;

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

bool writePicture(const std::string& path, const TPicture& picture)
{
    return writeTGA(path, picture.width, picture.height, picture.pixels.data(), 32, picture.width * 4) == 0;
}

std::string folderOf(const TTreeRecipe& recipe)
{
    return std::string("data/forest/") + recipe.name + "/";
}

// The tree file, its cache and its textures.
bool growKind(const TTreeRecipe& recipe)
{
    const std::string folder = folderOf(recipe);
    createDirectoriesForPath(folder + "x");
    const TTreeFile file = growTree(recipe.kind, recipe.seed, "bark.tga", "leaves.tga");
    const std::vector<uint8_t> bytes = file.write();
    VBytes cache;
    cache.assign(bytes.begin(), bytes.end());
    if (!writeBytes(folder + recipe.name + ".vtree", bytes) || cache.compress() < 0 ||
        !writeBytes(folder + recipe.name + ".tree", cache))
        return false;
    return writePicture(folder + "bark.tga", paintBark(recipe.kind, recipe.seed)) &&
           writePicture(folder + "leaves.tga", paintLeaves(recipe.kind, recipe.seed + 1));
}

// The billboard images and the shadow of the tree as the game's core draws
// it (the parent core, computed as the forest computes it).
bool photographKind(CTreePhotographer& photographer, const TTreeRecipe& recipe)
{
    const std::string folder = folderOf(recipe);
    CCoreTree core(recipe.name, recipe.category, std::string(recipe.name) + ".vtree", "leaves.tga", 0, recipe.size,
                   recipe.variance, 1.0f);
    if (!core.load(folder, photographer.getContext()))
        return false;
    TPicture image(kBillboardSide, kBillboardSide);
    for (int i = 0; i < kBillboardImages; ++i)
        if (!photographer.takeBillboard(core, float(i) * 1.5707963f, image) ||
            !writePicture(folder + recipe.name + "_" + std::to_string(i) + ".tga", image))
            return false;
    const int shadowSize = recipe.kind == ETreeKind::Bush ? 4 : 12;
    std::vector<uint8_t> shadow;
    return photographer.takeShadow(core, shadowSize, shadow) &&
           writeTGA(folder + "shadow.tga", shadowSize, shadowSize, shadow.data(), 8, shadowSize) == 0;
}

float hashNoise(float x, float z)
{
    const float s = std::sin(x * 0.031f + 1.7f) * std::cos(z * 0.027f - 0.4f) + 0.5f * std::sin((x + z) * 0.053f);
    return s;
}

// Woods on the hills: none on the battle field around the origin or on the
// valley floor; conifers on the heights, oaks lower, hazels at the edges.
bool writeForest()
{
    CGrowRandom random(4409);
    std::vector<std::vector<std::string>> blocks(kNumCells * kNumCells);
    int placed = 0;
    while (placed < kTrees) {
        const float x = random.range(-kHalf + 4.0f, kHalf - 4.0f), z = random.range(-kHalf + 4.0f, kHalf - 4.0f);
        const float field = std::hypot(x + 10.0f, z - 5.0f);
        const float valley = std::fabs(x - (95.0f + 35.0f * std::sin(z / 70.0f)));
        const float wood = hashNoise(x, z);
        if (field < 105.0f || valley < 16.0f || wood < -0.1f || random.next() > 0.35f + 0.5f * wood)
            continue;
        const char* type = field < 125.0f || random.next() < 0.12f ? "hazel"
                           : std::fabs(x) + std::fabs(z) > 330.0f || wood > 0.9f ? "pine"
                                                                                  : "oak";
        const int column = std::min(kNumCells - 1, int((x + kHalf) / kCell) / 16);
        const int row = std::min(kNumCells - 1, int((z + kHalf) / kCell) / 16);
        char line[160];
        std::snprintf(line, sizeof line, "\t\t<tree type=\"%s\" position=\"%.2f 0 %.2f\" offset=\"0\" />\n", type, double(x),
                      double(z));
        blocks[size_t(column * kNumCells + row)].push_back(line);
        ++placed;
    }
    std::ofstream out("data/Levels/demo/forest.xml", std::ios::trunc);
    out << "<forest data_path=\"data/forest\" near_lod_limit=\"12\" far_lod_limit=\"60\" zcull_distance=\"300\" "
           "instances_count=\""
        << placed << "\" cores_count=\"3\" >\n";
    for (const TTreeRecipe& recipe : kKinds)
        out << "<tree_def name=\"" << recipe.name << "\" category=\"" << recipe.category << "\" spt_file=\"" << recipe.name
            << ".vtree\" leaf_texture=\"leaves.tga\" clones=\"" << recipe.clones << "\" size=\"" << recipe.size
            << "\" variance=\"" << recipe.variance << "\" collision_factor=\"1\" />\n";
    out << "\n";
    for (size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].empty())
            continue;
        out << "\t<block id=\"" << b << "\">\n";
        for (const std::string& line : blocks[b])
            out << line;
        out << "\t</block>\n";
    }
    out << "</forest>";
    return bool(out);
}

} // namespace

int main(int argc, char** argv)
{
    std::error_code error;
    std::filesystem::current_path(argc > 1 ? argv[1] : ".", error);
    if (error) {
        std::fprintf(stderr, "make_forest: no folder '%s'\n", argv[1]);
        return 1;
    }
    for (const TTreeRecipe& recipe : kKinds)
        if (!growKind(recipe)) {
            std::fprintf(stderr, "make_forest: could not grow '%s'\n", recipe.name);
            return 1;
        }
    CTreePhotographer photographer(kBillboardSide);
    if (!photographer.isReady()) {
        std::fprintf(stderr, "make_forest: no OpenGL 3.3 device for the billboards\n");
        return 1;
    }
    for (const TTreeRecipe& recipe : kKinds)
        if (!photographKind(photographer, recipe)) {
            std::fprintf(stderr, "make_forest: could not photograph '%s'\n", recipe.name);
            return 1;
        }
    // The shadow of trees without their own.
    const std::vector<uint8_t> shadow = {255, 200, 200, 255, 200, 150, 150, 200, 200, 150, 150, 200, 255, 200, 200, 255};
    if (!writeBytes("data/forest/noise.dds", makeNoiseDDS(64, 5501)) || !writeForest() ||
        writeTGA("data/forest/shadow.tga", 4, 4, shadow.data(), 8, 4) != 0) {
        std::fprintf(stderr, "make_forest: could not write the noise or forest.xml\n");
        return 1;
    }
    return 0;
}
