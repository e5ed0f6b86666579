// A level whose terrain light map the loader refuses loads without it: the
// refusal is reported once for the whole load, the forest's shadows included.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Terrain.h"
#include "engine/render/TGAImage.h"
#include "engine/test_fonts_screen.h"

namespace {

// Loads a whole level through the engine with a light map that the terrain cannot use, and checks
// that the terrain still comes up without one and that exactly one warning names the file. The
// fixture writes a small level folder with a usable height map and colour map. Each round then
// writes a level file naming another light map, loads environment and forest, counts the warnings
// and unloads before the next round.
constexpr int kTerrainMapsScreenSamples = 33;

class TerrainMapsScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // tested here before going on.
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories(level);
        // One byte per sample, 33 x 33: two blocks of 16 cells per side need 2 * 16 + 1 samples.
        const std::vector<uint8_t> heights(kTerrainMapsScreenSamples * kTerrainMapsScreenSamples, 40);
        writeBytes("h.raw", heights);
        const std::vector<uint8_t> colour(kTerrainMapsScreenSamples * kTerrainMapsScreenSamples * 3, 200);
        ASSERT_EQ(writeTGA(level + "colour.tga", kTerrainMapsScreenSamples, kTerrainMapsScreenSamples, colour.data(), 24, kTerrainMapsScreenSamples * 3), 0);
    }

    void TearDown() override
    {
        // Also runs when an ASSERT leaves the test between load and unload, so a level still
        // loaded is released before its folder goes.
        CEngine::instance()->unloadLevelEnvironment();
        std::filesystem::remove_all(level);
        ScreenTest::TearDown();
    }

    void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a load reads it.
        std::ofstream(level + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    void loadLevelWithLightMap(const std::string& lightMap)
    {
        std::ofstream(level + "level.xml") << "<level><terrain heightmap=\"" << level << "h.raw\" colormap=\"" << level
                                           << "colour.tga\" lightmap=\"" << level << lightMap
                                           << "\" nsamples=\"33\" numcells=\"2\" sx=\"1\" sz=\"1\" max_height=\"50\"/>"
                                           << "</level>\n";
        // The forest is loaded after the terrain and within the same count: a second warning about
        // the light map from there would fail the test.
        CEngine::instance()->loadLevelEnvironment(level);
        CEngine::instance()->loadForest(level + "forest.xml");
    }

    // The process id keeps parallel runs apart; file names are appended directly, hence the
    // trailing slash.
    const std::string level = "data/Levels/test_terrain_maps_" + std::to_string(getpid()) + "/";
};

TEST_F(TerrainMapsScreenTest, ARefusedLightMapIsReportedOnceAndTheLevelLoadsWithoutIt)
{
    const std::vector<uint8_t> tiny = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 200};
    std::vector<uint8_t> headerOnly(tiny.begin(), tiny.begin() + 18);
    // The header now claims the terrain's own 33 x 33 size, but no pixels follow it.
    headerOnly[12] = headerOnly[14] = kTerrainMapsScreenSamples;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {{"tiny.tga", tiny}, {"header.tga", headerOnly}};
    std::vector<std::string> files;
    for (const auto& c : cases) {
        writeBytes(c.name, c.bytes);
        files.push_back(c.name);
    }
    // Has the right size but 24 bits per pixel, and serves as the level's colour map in every
    // round.
    files.push_back("colour.tga");
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        warnings.clear();
        loadLevelWithLightMap(file);
        const CTerrain& terrain = *CEngine::instance()->getTerrain();
        ASSERT_TRUE(terrain.isValid());
        EXPECT_EQ(terrain.getLightMap(), nullptr);
        const std::vector<std::string>& texts = WarningRecorder::texts();
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [&](const std::string& text) { return text.find(level + file) != std::string::npos; }),
                  1)
            << "reported once: " << ::testing::PrintToString(texts);
        CEngine::instance()->unloadLevelEnvironment();
    }
}

} // namespace
