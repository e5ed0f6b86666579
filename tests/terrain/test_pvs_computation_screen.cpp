// The visibility computation on a small terrain: three by three blocks, flat
// but for a plateau filling the middle column of blocks. From a block of the
// first column the plateau hides the third column at every eye height the
// computation tries.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Pvs.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/test_fonts_screen.h"

namespace {

constexpr int kSamples = 49;

class PVSComputationTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        std::filesystem::create_directories(folder);
        // Raw columns 18 to 30 lie inside the middle block column (16 to 32).
        std::vector<uint8_t> heights;
        for (int row = 0; row < kSamples; ++row)
            for (int column = 0; column < kSamples; ++column)
                heights.push_back(column >= 18 && column <= 30 ? 255 : 25);
        std::ofstream(folder + "h.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(heights.data()), std::streamsize(heights.size()));
        std::ofstream(folder + "level.xml")
            << "<level><terrain heightmap=\"" << folder << "h.raw\" nsamples=\"49\" numcells=\"3\" sx=\"1\" sz=\"1\""
            << " max_height=\"100\"/></level>\n";
        CEngine::instance()->loadLevelEnvironment(folder);
        camera.setProjection(1.0f, float(width) / float(height), 0.5f, 1000.0f);
    }

    void TearDown() override
    {
        CEngine::instance()->unloadLevelEnvironment();
        std::filesystem::remove_all(folder);
        ScreenTest::TearDown();
    }

    const std::string folder = "data/Levels/test_pvs_computation_" + std::to_string(getpid()) + "/";
    CCamera camera;
};

TEST_F(PVSComputationTest, BlocksBehindThePlateauGetTheTopHeightAndTheOthersTheGroundHeight)
{
    CEngine& engine = *CEngine::instance();
    CTerrain& terrain = *engine.getTerrain();
    ASSERT_TRUE(terrain.isValid());
    ASSERT_EQ(terrain.getNumCells(), 3);
    CPVS& pvs = *engine.getPVS();
    pvs.resetTable();
    context->camera = &camera;
    const std::vector<float> viewport(camera.getViewportRect(), camera.getViewportRect() + 4);
    EXPECT_FALSE(pvs.computeBlock(*context, 0, 1));

    // Hidden blocks get 1.1 times the highest ground; the others are seen
    // from the block's own height.
    const float ground = 25.0f / 255.0f * 100.0f;
    const CPVS::VCells& record = pvs.getCells()[1];
    for (int target = 0; target < 9; ++target) {
        SCOPED_TRACE(target);
        const float expected = target / 3 == 2 ? 110.0f : ground;
        EXPECT_NEAR(record[size_t(target)], expected, 0.01f);
    }
    for (int source = 0; source < 9; ++source) {
        if (source != 1) {
            EXPECT_EQ(pvs.getCells()[size_t(source)], CPVS::VCells(9, -1.0f)) << source;
        }
    }
    EXPECT_EQ(viewport, std::vector<float>(camera.getViewportRect(), camera.getViewportRect() + 4))
        << "the camera's viewport is given back";
}

} // namespace
