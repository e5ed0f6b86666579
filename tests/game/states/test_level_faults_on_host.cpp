// A level whose data has faults shared by many of its objects, hosted in the
// real program with the game's own warning handler and message boxes on: its
// load asks for one box per fault, each with the count of the objects that
// have it, once the level is loaded. The test
// "test_game_windowed_host" runs this case again in a real window under
// Xvfb.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "WitnessedDemo.h"
#include "game/GameFixture.h"

namespace {

constexpr int kUndefinedTrees = 370;
constexpr int kTreesWithoutModel = 120;

std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Trees of the kind at spots of the forest's first block.
std::string trees(const std::string& kind, int count)
{
    std::string lines;
    for (int tree = 0; tree < count; ++tree)
        lines += "\t\t<tree type=\"" + kind + "\" position=\"" + std::to_string(-240 + tree % 20) + " 0 " +
                 std::to_string(-250 + tree / 20) + "\" offset=\"0\" />\n";
    return lines;
}

class LevelFaultsOnHost : public ::testing::Test {
protected:
    void TearDown() override { CWitnessedDemo::stopWitnessing(); }
};

} // namespace

// The demo with trees of a kind the forest does not define and trees of a
// kind whose model file is missing.
TEST_F(LevelFaultsOnHost, EachFaultOfTheLevelIsOneBoxWithItsCount)
{
    DataScratchFolder level("test_level_faults_" + std::to_string(::getpid()));
    std::filesystem::copy("data/Levels/demo/", level.path,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    std::string forest = readText(level.path + "forest.xml");
    const size_t firstBlock = forest.find("<block id=\"0\">");
    ASSERT_NE(firstBlock, std::string::npos);
    forest.insert(forest.find('\n', firstBlock) + 1,
                  trees("rowan", kUndefinedTrees) + trees("ghost_elm", kTreesWithoutModel));
    forest.insert(firstBlock, "<tree_def name=\"ghost_elm\" category=\"broadleaf\" spt_file=\"ghost_elm.vtree\" "
                              "leaf_texture=\"leaves.tga\" clones=\"2\" size=\"13\" variance=\"2\" "
                              "collision_factor=\"1\" />\n\t");
    level.write("forest.xml", forest);

    CWitnessedDemo::witnessBoxes();
    CAppHarness harness;
    ASSERT_NO_FATAL_FAILURE(CWitnessedDemo::host(harness, level.path));
    harness.runFrames(2);

    // Both kinds' trees are left out of the forest, the one without its
    // model as a kind the forest does not have.
    EXPECT_EQ(CWitnessedDemo::boxesAsked(),
              (std::vector<std::string>{
                  "SpeedTreeRT Error: cannot open 'data/forest/ghost_elm/ghost_elm.vtree'\n",
                  "CCoreTree named rowan is not defined!\n\n(" + std::to_string(kUndefinedTrees) + " times)",
                  "CCoreTree named ghost_elm is not defined!\n\n(" + std::to_string(kTreesWithoutModel) + " times)",
              }));
}
