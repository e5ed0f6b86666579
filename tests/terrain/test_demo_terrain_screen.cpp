// The demo level's ground as the game draws it: the terrain from a camera
// over the battle field, with and without grass, and through the
// black-and-white effect. The frames are also written under screenshots/.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Engine/Engine.h"
#include "engine/Terrain/Pvs.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Terrain/TerrainGrass.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Random.h"
#include "engine/render/RenderHelpers.h"
#include "engine/test_fonts_screen.h"

namespace {

const char kDemoTerrainScreenDemoLevel[] = "data/Levels/demo/";
// Records of the visibility file (column x 16 + row) over open ground, whose
// blocks see most of the valley from low down: seconds to compute.
const int kCheapRecords[] = {119};

class DemoTerrainScreenTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        CEngine::instance()->loadLevelEnvironment(kDemoTerrainScreenDemoLevel);
        std::filesystem::create_directories("screenshots");
        camera.setProjection(1.0f, float(width) / float(height), 0.5f, 2000.0f);
    }

    void TearDown() override
    {
        context->r_black_and_white = false;
        context->r_grass = true;
        CEngine::instance()->unloadLevelEnvironment();
        ScreenTest::TearDown();
    }

    TPicture showGround(const TPoint& eye, const TPoint& at)
    {
        camera.lookAt(eye, at);
        return show([&](TRenderContext& renderContext) {
            renderContext.camera = &camera;
            camera.apply(renderContext, false);
            clearTargetAndDepth(0xFF87A8D0);
            CEngine::instance()->renderTerrain();
        });
    }

    // Pixels of the picture whose colour is not the cleared sky.
    int countGround(const TPicture& picture) const
    {
        int ground = 0;
        for (uint32_t pixel : picture.pixels)
            ground += nearColour(pixel, 0xFF87A8D0, 4) ? 0 : 1;
        return ground;
    }

    int countChanged(const TPicture& a, const TPicture& b) const
    {
        int changed = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i)
            changed += nearColour(a.pixels[i], b.pixels[i], 6) ? 0 : 1;
        return changed;
    }

    CCamera camera;
};

TEST_F(DemoTerrainScreenTest, TheGroundFillsTheLowerViewWithGrassNearTheCamera)
{
    CEngine& engine = *CEngine::instance();
    CTerrain& terrain = *engine.getTerrain();
    ASSERT_TRUE(terrain.isValid());
    EXPECT_EQ(terrain.getBytesPerSample(), 2);
    EXPECT_TRUE(context->r_pvs) << "the demo level names its visibility file";
    const TPoint field = terrain.getGroundPoint(TPoint(-10.0f, 0.0f, 5.0f));
    const TPoint eye = field + TPoint(0.0f, 3.0f, -12.0f);

    context->r_grass = false;
    const TPicture bare = showGround(eye, field + TPoint(0.0f, 0.0f, 20.0f));
    context->r_grass = true;
    const TPicture grass = showGround(eye, field + TPoint(0.0f, 0.0f, 20.0f));
    context->r_black_and_white = true;
    const TPicture grey = showGround(eye, field + TPoint(0.0f, 0.0f, 20.0f));
    const TPicture overview = showGround(TPoint(0.0f, 260.0f, -330.0f), TPoint(0.0f, 0.0f, 20.0f));
    context->r_black_and_white = false;
    const TPicture colourOverview = showGround(TPoint(0.0f, 260.0f, -330.0f), TPoint(0.0f, 0.0f, 20.0f));
    writePicture("screenshots/demo_terrain_field.tga", bare.width, bare.pixels);
    writePicture("screenshots/demo_terrain_field_grass.tga", grass.width, grass.pixels);
    writePicture("screenshots/demo_terrain_field_black_and_white.tga", grey.width, grey.pixels);
    writePicture("screenshots/demo_terrain_overview.tga", colourOverview.width, colourOverview.pixels);
    writePicture("screenshots/demo_terrain_overview_black_and_white.tga", overview.width, overview.pixels);

    // The ground covers the lower half of the view; the sky shows above.
    const int total = int(bare.pixels.size());
    EXPECT_GT(countGround(bare), total / 3);
    EXPECT_LT(countGround(bare), total);
    EXPECT_GT(countGround(colourOverview), total / 2);
    // Grass changes the view near the camera.
    EXPECT_GT(countChanged(bare, grass), total / 50);
    // Black and white leaves every pixel grey.
    for (uint32_t pixel : grey.pixels) {
        const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
        ASSERT_LE(std::abs(r - g) + std::abs(g - b), 3) << hexColour(pixel);
    }
}

TEST_F(DemoTerrainScreenTest, BlocksDrawnInRunsShowWhatTheyShowOneByOne)
{
    CTerrain& terrain = *CEngine::instance()->getTerrain();
    ASSERT_TRUE(terrain.isValid());
    // From the south, the hills partly outside the view: the blocks in view
    // break into runs.
    camera.lookAt(TPoint(-40.0f, 120.0f, -330.0f), TPoint(60.0f, 0.0f, 20.0f));
    const int cells = terrain.getNumCells();
    for (const bool quadrants : {false, true}) {
        context->groundMode = quadrants ? 1 : 0;
        int blocks = 0;
        UINT64 draws = 0;
        const TPicture single = show([&](TRenderContext& renderContext) {
            renderContext.camera = &camera;
            camera.apply(renderContext, false);
            clearTargetAndDepth(0xFF87A8D0);
            terrain.prepareRender(renderContext);
            for (int i = 0; i < cells; ++i)
                for (int j = 0; j < cells; ++j)
                    if (camera.getFrustum().classifyBox(terrain.getBlock(i, j).box) != CFrustum::OUTSIDE &&
                        terrain.bindBuffers(renderContext, terrain.meshFor(renderContext, i, j))) {
                        terrain.getBlock(i, j).draw(*renderContext.device, terrain.meshFor(renderContext, i, j));
                        ++blocks;
                    }
            terrain.endRender(renderContext);
        });
        const TPicture runs = show([&](TRenderContext& renderContext) {
            renderContext.camera = &camera;
            camera.apply(renderContext, false);
            clearTargetAndDepth(0xFF87A8D0);
            const UINT64 before = renderContext.device->drawCallCount();
            terrain.render(renderContext);
            draws = renderContext.device->drawCallCount() - before;
        });
        EXPECT_GT(blocks, cells) << quadrants;
        EXPECT_LT(draws * 4, UINT64(blocks)) << quadrants;
        EXPECT_GT(countGround(runs), int(runs.pixels.size()) / 3) << quadrants;
        EXPECT_EQ(countChanged(single, runs), 0) << quadrants;
    }
    context->groundMode = 0;
}

TEST_F(DemoTerrainScreenTest, CoarseBlocksMeetFullBlocksWithoutCracks)
{
    CTerrain& terrain = *CEngine::instance()->getTerrain();
    ASSERT_TRUE(terrain.isValid());
    // Looking down over the southern hills: the view is all ground, the
    // blocks below the eye full and those ahead coarse. A seam that is not
    // closed shows the clear colour along the blocks' borders.
    const TPoint eye = terrain.getGroundPoint(TPoint(80.0f, 0.0f, -160.0f)) + TPoint(0.0f, 50.0f, 0.0f);
    camera.lookAt(eye, eye + TPoint(30.0f, -50.0f, 60.0f));
    const uint32_t clear = 0xFFFF00FF;
    int coarse = 0, full = 0;
    const TPicture picture = show([&](TRenderContext& renderContext) {
        renderContext.camera = &camera;
        camera.apply(renderContext, false);
        clearTargetAndDepth(clear);
        CEngine::instance()->renderTerrain();
        for (int i = 0; i < terrain.getNumCells(); ++i)
            for (int j = 0; j < terrain.getNumCells(); ++j)
                if (camera.getFrustum().classifyBox(terrain.getBlock(i, j).box) != CFrustum::OUTSIDE)
                    ++(terrain.meshFor(renderContext, i, j) == TTerrainMesh::Coarse ? coarse : full);
    });
    writePicture("screenshots/demo_terrain_coarse_seams.tga", picture.width, picture.pixels);
    EXPECT_GT(coarse, 10);
    EXPECT_GT(full, 10);
    EXPECT_EQ(std::count(picture.pixels.begin(), picture.pixels.end(), clear), 0);
}

// The visibility set only leaves out blocks that cannot be seen: from a valley,
// over the field, from a hill and from beyond the terrain, the ground looks
// the same with it and without it.
TEST_F(DemoTerrainScreenTest, TheVisibilitySetHidesOnlyGroundThatCannotBeSeen)
{
    CEngine& engine = *CEngine::instance();
    CTerrain& terrain = *engine.getTerrain();
    CPVS& pvs = *engine.getPVS();
    ASSERT_TRUE(terrain.isValid());
    ASSERT_EQ(pvs.getCellsCount(), 16);
    context->r_grass = false;
    // The middle of the lowest block and the top of the highest.
    const CTerrainBlock* lowest = &terrain.getBlock(0, 0);
    TPoint hill = lowest->topPoint;
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 16; ++j) {
            const CTerrainBlock& block = terrain.getBlock(i, j);
            lowest = block.centre.y < lowest->centre.y ? &block : lowest;
            hill = block.topPoint.y > hill.y ? block.topPoint : hill;
        }
    const TPoint valley = terrain.getGroundPoint(lowest->centre);
    const TPoint field = terrain.getGroundPoint(TPoint(-10.0f, 0.0f, 5.0f));
    enum ECulls { SOME, NONE, ANY };
    const struct {
        const char* name;
        TPoint eye, at;
        ECulls culls;
    } cases[] = {
        {"valley", valley + TPoint(0.0f, 3.0f, 0.0f), valley + TPoint(100.0f, 10.0f, 80.0f), SOME},
        {"valley looking back", valley + TPoint(0.0f, 3.0f, 0.0f), valley + TPoint(-60.0f, 0.0f, 20.0f), SOME},
        {"field", field + TPoint(0.0f, 25.0f, -30.0f), field + TPoint(10.0f, 0.0f, 60.0f), ANY},
        {"hill", hill + TPoint(0.0f, 4.0f, 0.0f), TPoint(0.0f, 0.0f, 0.0f), ANY},
        {"beyond the terrain", TPoint(0.0f, 260.0f, -330.0f), TPoint(0.0f, 0.0f, 20.0f), NONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        context->r_pvs = false;
        const TPicture whole = showGround(c.eye, c.at);
        context->r_pvs = true;
        camera.lookAt(c.eye, c.at);
        UINT64 culled = 0;
        const TPicture through = show([&](TRenderContext& renderContext) {
            renderContext.camera = &camera;
            camera.apply(renderContext, false);
            clearTargetAndDepth(0xFF87A8D0);
            const UINT64 before = renderContext.stats[0].counters[CTerrain::kPVSCulledBlocksCounter];
            engine.renderTerrain();
            culled = renderContext.stats[0].counters[CTerrain::kPVSCulledBlocksCounter] - before;
        });
        writePicture(std::string("screenshots/demo_pvs_") + c.name + ".tga", through.width, through.pixels);
        EXPECT_EQ(countChanged(whole, through), 0);
        if (c.culls != ANY) {
            EXPECT_EQ(culled > 0, c.culls == SOME) << culled;
        }
        // The camera's own block and its neighbours are always drawn.
        int column, row;
        terrain.getBlockCoords(c.eye, column, row);
        for (int i = std::max(column - 1, 0); i <= std::min(column + 1, 15); ++i)
            for (int j = std::max(row - 1, 0); j <= std::min(row + 1, 15); ++j)
                EXPECT_LT(pvs.getValue(c.eye, terrain.getBlock(i, j).centre), c.eye.y) << i << ", " << j;
    }
}

// Saved again, the demo level names the same visibility file, between the
// atmosphere and the sky, and reads back the same table.
TEST_F(DemoTerrainScreenTest, TheSavedDemoLevelKeepsItsVisibilitySet)
{
    CEngine& engine = *CEngine::instance();
    const std::vector<CPVS::VCells> table = engine.getPVS()->getCells();
    ASSERT_EQ(table.size(), 256u);
    const std::string folder = "scratch_demo_pvs_" + std::to_string(getpid()) + "/";
    ASSERT_TRUE(engine.saveLevelEnvironment(folder));
    std::ifstream file(folder + "level.xml");
    const std::string saved((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t pvs = saved.find("<pvs filename=\"data/Levels/demo/terrain/demo.pvs\"/>\n");
    ASSERT_NE(pvs, std::string::npos) << saved;
    EXPECT_LT(saved.find("<atmosphere"), pvs);
    EXPECT_GT(saved.find("<sky"), pvs);
    engine.unloadLevelEnvironment();
    engine.loadLevelEnvironment(folder);
    EXPECT_TRUE(context->r_pvs);
    EXPECT_EQ(engine.getPVS()->getCells(), table);
    std::filesystem::remove_all(folder);
}

// The demo's visibility file is what the computation gives today: a few
// cheap records, computed as the terrain benchmark writes the file (a 1024 x
// 768 back buffer, a wide view), hold the file's values exactly. A change to
// the terrain's drawing that moves what a block sees fails here until the
// file is computed again.
TEST_F(DemoTerrainScreenTest, TheVisibilityFileHoldsWhatTheComputationGives)
{
    harness.pushWindowResize(1024, 768);
    ASSERT_EQ(harness.runFrames(2), 2);
    ASSERT_EQ(context->backBufferWidth, 1024);
    ASSERT_EQ(context->backBufferHeight, 768);
    CPVS& pvs = *CEngine::instance()->getPVS();
    ASSERT_EQ(pvs.getCellsCount(), 16);
    CCamera wide;
    wide.setProjection(1.6f, 1024.0f / 768.0f, 0.5f, 1500.0f);
    context->camera = &wide;
    for (const int record : kCheapRecords) {
        SCOPED_TRACE(record);
        const CPVS::VCells stored = pvs.getCells()[size_t(record)];
        pvs.getRecord(record).assign(stored.size(), -1.0f);
        ASSERT_FALSE(pvs.computeBlock(*context, record / 16, record % 16));
        std::string differing;
        for (size_t target = 0; target < stored.size(); ++target)
            if (pvs.getCells()[size_t(record)][target] != stored[target])
                differing += " " + std::to_string(target) + ": " + std::to_string(stored[target]) + " now " +
                             std::to_string(pvs.getCells()[size_t(record)][target]);
        EXPECT_EQ(differing, "") << "the file's record differs from the computation";
    }
}

// The colour map is read from its full picture without choosing a mip
// level: it is magnified nearly wherever the ground shows, so the ground
// looks as it did when a mip level was chosen for every pixel, but for
// distant slopes seen edge-on from low down, where the baked light's finest
// detail may now flicker.
TEST_F(DemoTerrainScreenTest, TheColourMapReadWithoutMipLevelsLooksAsWithThem)
{
    CTerrain& terrain = *CEngine::instance()->getTerrain();
    ASSERT_TRUE(terrain.isValid());
    context->r_grass = false;
    context->r_pvs = false;
    const TPoint field = terrain.getGroundPoint(TPoint(-10.0f, 0.0f, 5.0f));
    const struct {
        const char* name;
        TPoint eye;
        TPoint at;
    } views[] = {
        {"follow", field + TPoint(0.0f, 2.6f, -5.0f), field + TPoint(0.0f, 1.4f, 4.0f)},
        {"opening", {-95.0f, 62.0f, 70.0f}, {-10.0f, 34.0f, 0.0f}},
        {"overview", {0.0f, 260.0f, -330.0f}, {0.0f, 0.0f, 20.0f}},
        {"across the level", {250.0f, 150.0f, 250.0f}, {-250.0f, 0.0f, -250.0f}},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        const TPicture now = showGround(view.eye, view.at);
        camera.lookAt(view.eye, view.at);
        const TPicture mipped = show([&](TRenderContext& renderContext) {
            renderContext.camera = &camera;
            camera.apply(renderContext, false);
            clearTargetAndDepth(0xFF87A8D0);
            terrain.prepareRender(renderContext);
            setMipFilterPoint(2);
            for (int i = 0; i < terrain.getNumCells(); ++i)
                for (int j = 0; j < terrain.getNumCells(); ++j)
                    terrain.renderBlock(renderContext, i, j);
            terrain.endRender(renderContext);
        });
        const int total = int(now.pixels.size());
        EXPECT_GT(countGround(now), total / 4) << "the ground shows";
        EXPECT_LT(countChanged(now, mipped), total / 100);
    }
    context->r_pvs = true;
}

// Where a player stands among the blades: the follow camera's height behind
// a unit on the field, a man's eyes in the grass, and a look down on it.
struct TGrassView {
    const char* name;
    TPoint eyeAboveField;
    TPoint targetAboveField;
};
const TGrassView kGrassViews[] = {
    {"follow", {0.0f, 2.6f, -5.0f}, {0.0f, 1.4f, 4.0f}},
    {"low", {0.0f, 0.9f, 0.0f}, {3.0f, 0.6f, 12.0f}},
    {"down", {-2.0f, 4.0f, -3.0f}, {1.0f, 0.0f, 6.0f}},
};

// The blades' quads cover only the part of the blade picture that holds
// blades: the grass looks as it did with the whole quads. A cut quad
// interpolates depth and coordinates from other corners, so where blades
// cross at nearly the same depth the nearer one may change, and cut edges
// round differently: up to 1% of the pixels of a view into the grass.
TEST_F(DemoTerrainScreenTest, BladesCutToTheirPictureLookAsTheWholeQuadsDid)
{
    CEngine& engine = *CEngine::instance();
    CTerrain& terrain = *engine.getTerrain();
    CGrassPatch& patch = engine.getGrass()->getPatch();
    ASSERT_TRUE(terrain.isValid());
    ASSERT_FALSE(patch.getVertices().empty());
    // The demo's blade picture: its left half holds blades in columns 10-25
    // from row 8 down, its right half in columns 3-23 from row 9 down (of
    // 32 x 64); the cut keeps the filters' reach (pairs of texels, and two
    // more) on each side.
    const std::vector<TGrassVertex> cut = patch.getVertices();
    for (size_t blade = 0; blade < cut.size(); blade += 4) {
        const TGrassVertex* v = &cut[blade];
        const bool right = std::min(v[0].u, v[2].u) >= 0.5f;
        SCOPED_TRACE(blade);
        ASSERT_FLOAT_EQ(v[0].v, 6.0f / 64.0f);
        ASSERT_FLOAT_EQ(std::min(v[0].u, v[2].u), right ? 0.5f : 0.125f);
        ASSERT_FLOAT_EQ(std::max(v[0].u, v[2].u), right ? 0.5f + 0.40625f : 0.4375f);
    }
    const TPoint field = terrain.getGroundPoint(TPoint(-10.0f, 0.0f, 5.0f));
    auto drawGrass = [&](const TGrassView& view, const TBladeExtent& left, const TBladeExtent& rightHalf) {
        patch.setBladeExtents(left, rightHalf);
        seedRandom(50);
        patch.build();
        return showGround(field + view.eyeAboveField, field + view.targetAboveField);
    };
    const TBladeExtent cutLeft = {0.25f, 0.875f, 6.0f / 64.0f};
    const TBladeExtent cutRight = {0.0f, 0.8125f, 6.0f / 64.0f};
    for (const TGrassView& view : kGrassViews) {
        SCOPED_TRACE(view.name);
        const TPicture whole = drawGrass(view, {}, {});
        const TPicture trimmed = drawGrass(view, cutLeft, cutRight);
        context->r_grass = false;
        const TPicture bare = showGround(field + view.eyeAboveField, field + view.targetAboveField);
        context->r_grass = true;
        writePicture(std::string("screenshots/demo_grass_") + view.name + ".tga", trimmed.width, trimmed.pixels);
        const int total = int(whole.pixels.size());
        EXPECT_GT(countChanged(bare, whole), total / 20) << "the grass shows";
        EXPECT_LT(countChanged(whole, trimmed), total / 100);
    }
}

// A blade reads the colour map at its root alone, so reading it without mip
// levels gives the picture the mip levels gave.
TEST_F(DemoTerrainScreenTest, BladesReadTheColourMapWithoutMipLevelsAsWithThem)
{
    CEngine& engine = *CEngine::instance();
    CTerrain& terrain = *engine.getTerrain();
    CGrassPatch& patch = engine.getGrass()->getPatch();
    ASSERT_TRUE(terrain.isValid());
    const TPoint field = terrain.getGroundPoint(TPoint(-10.0f, 0.0f, 5.0f));
    for (const TGrassView& view : kGrassViews) {
        SCOPED_TRACE(view.name);
        const TPoint eye = field + view.eyeAboveField;
        const TPoint at = field + view.targetAboveField;
        const TPicture now = showGround(eye, at);
        patch.setColourMapMipmapped(true);
        const TPicture mipped = showGround(eye, at);
        patch.setColourMapMipmapped(false);
        context->r_grass = false;
        const TPicture bare = showGround(eye, at);
        context->r_grass = true;
        const int total = int(now.pixels.size());
        EXPECT_GT(countChanged(bare, now), total / 20) << "the grass shows";
        EXPECT_LT(countChanged(now, mipped), total / 100);
    }
}

// Cells beyond the distance where blades have faded out are not drawn, so a
// radius beyond it costs nothing more, with the alpha test and without.
TEST_F(DemoTerrainScreenTest, AGrassRadiusBeyondTheFadeDistanceDrawsNoMoreGrass)
{
    CEngine& engine = *CEngine::instance();
    CTerrain& terrain = *engine.getTerrain();
    CTerrainGrass& grass = *engine.getGrass();
    ASSERT_TRUE(terrain.isValid());
    const TPoint field = terrain.getGroundPoint(TPoint(-10.0f, 0.0f, 5.0f));
    camera.lookAt(field + TPoint(0.0f, 2.6f, -5.0f), field + TPoint(0.0f, 1.4f, 4.0f));
    // The demo's z_far of 14 and cells of 2: 10 cells reach past it.
    ASSERT_LE(grass.getPatch().getZFar(), 14.0f);
    for (const bool alphaTest : {true, false}) {
        context->r_grass_transparent = alphaTest;
        int triangles[2] = {};
        UINT64 draws[2] = {};
        const int radii[2] = {10, CTerrainGrass::MAX_RADIUS};
        for (int i = 0; i < 2; ++i) {
            grass.setRadius(radii[i]);
            show([&](TRenderContext& renderContext) {
                renderContext.camera = &camera;
                camera.apply(renderContext, false);
                clearTargetAndDepth(0xFF87A8D0);
                const int before = renderContext.stats[0].counters[CTerrain::kGrassTrianglesCounter];
                const UINT64 drawsBefore = renderContext.device->drawCallCount();
                grass.render(renderContext, terrain);
                triangles[i] = renderContext.stats[0].counters[CTerrain::kGrassTrianglesCounter] - before;
                draws[i] = renderContext.device->drawCallCount() - drawsBefore;
            });
        }
        SCOPED_TRACE(alphaTest);
        EXPECT_GT(triangles[0], 0);
        EXPECT_EQ(triangles[1], triangles[0]);
        EXPECT_EQ(draws[1], draws[0]);
    }
    context->r_grass_transparent = true;
    grass.setRadius(6);
}

} // namespace
