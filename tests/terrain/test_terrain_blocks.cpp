// The blocks' strips, vertices and bounds, the distance bands the terrain
// pass leaves for the forest, and the tree shadows stamped into the maps.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "terrain/test_terrain_support.h"

namespace {

class TerrainBlocksTest : public TerrainFolderTest {
protected:
    // 257 x 257 samples, 16 x 16 blocks of 16 x 16 units.
    TTerrainSettings fullSettings(const TSampleAt& at)
    {
        TTerrainSettings settings;
        settings.heightmap = writeHeights("h.raw", 257, 1, at);
        settings.sx = settings.sz = 1.0f;
        settings.maxHeight = 255.0f;
        settings.nsamples = 257;
        settings.numcells = 16;
        settings.scaleTexture1 = 3.0f;
        settings.scaleTexture2 = 2.0f;
        return settings;
    }
};

TEST(TerrainStripsTest, GridStripRunsRowByRowWithDegenerateJoins)
{
    std::vector<uint16_t> indices(600, 0xFFFF);
    ASSERT_EQ(buildGridStrip(indices.data(), 16, 16), kGridStripIndices);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 4), (std::vector<uint16_t>{17, 0, 18, 1}));
    EXPECT_EQ(indices[32], 33);
    EXPECT_EQ(indices[33], 16);
    EXPECT_EQ(indices[34], 16) << "join: the last vertex of the row again";
    EXPECT_EQ(indices[35], 34) << "join: the first vertex of the next row's strip";
    EXPECT_EQ(indices[36], 34);
    EXPECT_EQ(indices[37], 17);
    EXPECT_EQ(indices[573], 271);
    EXPECT_EQ(*std::max_element(indices.begin(), indices.begin() + 574), 288);
    EXPECT_EQ(buildGridStrip(indices.data(), 2, 3), 2 * 4 + 2 + 2 * 4);
}

TEST(TerrainStripsTest, QuadrantStripCoversTheBlockInFourQuadrants)
{
    std::vector<uint16_t> indices(700, 0xFFFF);
    ASSERT_EQ(buildQuadrantStrip(indices.data(), 16, 16), kQuadrantStripIndices);
    const std::vector<uint16_t> start = {17, 0, 18, 1, 19, 2, 20, 3, 21, 4, 22, 5, 23, 6, 24, 7, 25, 8, 8, 34};
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.begin() + 20), start);
    // Every cell of the block is covered: each of its 289 vertices is used.
    std::vector<bool> used(289, false);
    for (int i = 0; i < kQuadrantStripIndices; ++i) {
        ASSERT_LT(indices[size_t(i)], 289);
        used[indices[size_t(i)]] = true;
    }
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](bool u) { return u; }));
}

TEST(TerrainStripsTest, CoarseListTilesTheBlockAndKeepsEveryBorderVertex)
{
    std::vector<uint16_t> indices(700, 0xFFFF);
    ASSERT_EQ(buildCoarseList(indices.data()), kCoarseListIndices);
    const auto l = [](int index) { return index % 17; };
    const auto k = [](int index) { return index / 17; };
    // Every triangle winds as the strips' first one, (17, 0, 18), does: a
    // positive area in (l, k); together they cover the 16 x 16 cells.
    int doubleArea = 0;
    std::map<std::pair<int, int>, int> edges;
    for (int t = 0; t < kCoarseListIndices; t += 3) {
        const int a = indices[size_t(t)], b = indices[size_t(t + 1)], c = indices[size_t(t + 2)];
        ASSERT_LT(std::max({a, b, c}), 289);
        const int area = (l(b) - l(a)) * (k(c) - k(a)) - (k(b) - k(a)) * (l(c) - l(a));
        ASSERT_GT(area, 0) << "triangle " << t / 3;
        doubleArea += area;
        ++edges[{a, b}];
        ++edges[{b, c}];
        ++edges[{c, a}];
    }
    EXPECT_EQ(doubleArea, 2 * 16 * 16);
    // Inside, every edge is shared by two triangles running it both ways;
    // the edges left over are the border's 64 one-cell steps, so a neighbour
    // with every border vertex meets the block without a crack.
    std::set<std::pair<int, int>> open;
    for (const auto& [edge, count] : edges) {
        ASSERT_EQ(count, 1) << edge.first << "-" << edge.second;
        if (!edges.count({edge.second, edge.first}))
            open.insert(edge);
    }
    std::set<std::pair<int, int>> border;
    for (int s = 0; s < 16; ++s) {
        border.insert({s, s + 1});                       // k = 0, along +l
        border.insert({17 * s + 16, 17 * (s + 1) + 16}); // l = 16, along +k
        border.insert({288 - s, 288 - s - 1});           // k = 16, along -l
        border.insert({17 * (16 - s), 17 * (15 - s)});   // l = 0, along -k
    }
    EXPECT_EQ(open, border);
}

TEST_F(TerrainBlocksTest, BlocksFartherThanTheCoarseDistanceAreDrawnWithTheCoarseList)
{
    // Flat at 10: blocks of 16 units, so the coarse list beyond 48 from the
    // eye, measured to the block's centre (8 units inside its corner, at 10).
    ASSERT_TRUE(load(fullSettings([](int, int) { return 10; })));
    ASSERT_FLOAT_EQ(CTerrain::kCoarseBlockDistance * 16.0f, 48.0f);
    CCamera camera;
    camera.setProjection(1.0f, 1.0f, 0.5f, 1000.0f);
    struct Case {
        TPoint eye;
        int column;
        int groundMode;
        TTerrainMesh mesh;
    } cases[] = {
        {TPoint(8.0f, 10.0f, 8.0f), 8, 0, TTerrainMesh::Rows},
        {TPoint(8.0f, 10.0f, 8.0f), 8, 1, TTerrainMesh::Quadrants},
        {TPoint(8.0f - 47.0f, 10.0f, 8.0f), 8, 0, TTerrainMesh::Rows},
        {TPoint(8.0f - 49.0f, 10.0f, 8.0f), 8, 0, TTerrainMesh::Coarse},
        {TPoint(8.0f - 49.0f, 10.0f, 8.0f), 8, 1, TTerrainMesh::Coarse},
        {TPoint(8.0f, 59.0f, 8.0f), 8, 0, TTerrainMesh::Coarse}, // height counts
        {TPoint(8.0f, 57.0f, 8.0f), 8, 0, TTerrainMesh::Rows},
        {TPoint(8.0f - 100.0f, 10.0f, 8.0f), 3, 0, TTerrainMesh::Rows}, // another block near the eye
    };
    TRenderContext context;
    terrain.prepareRender(context);
    context.camera = &camera;
    for (const Case& c : cases) {
        camera.lookAt(c.eye, c.eye + TPoint(0.0f, -1.0f, 1.0f));
        context.groundMode = c.groundMode;
        EXPECT_EQ(terrain.meshFor(context, c.column, 8), c.mesh) << c.eye.x << ", " << c.eye.y << " block " << c.column;
    }
    // A coarse block counts the list's triangles.
    camera.lookAt(TPoint(8.0f - 200.0f, 10.0f, 8.0f), TPoint(8.0f, 10.0f, 8.0f));
    context.groundMode = 0;
    terrain.renderBlock(context, 8, 8);
    EXPECT_EQ(context.stats[0].counters[CTerrain::kDrawnBlocksCounter], 1);
    EXPECT_EQ(context.stats[0].counters[CTerrain::kTerrainTrianglesCounter], kCoarseListIndices / 3);
}

TEST_F(TerrainBlocksTest, BlocksSpreadTheirCoordinatesAndBounds)
{
    // Block (3, 5) is flat at 40; elsewhere the ground rises with the column.
    ASSERT_TRUE(load(fullSettings([](int r, int c) {
        const int column = 256 - c, row = 256 - r;
        return column >= 48 && column <= 64 && row >= 80 && row <= 96 ? 40 : c / 2;
    })));
    const CTerrainBlock& first = terrain.getBlock(0, 0);
    EXPECT_FLOAT_EQ(first.vertices[0].u1, 3.0f);
    EXPECT_FLOAT_EQ(first.vertices[0].v1, 3.0f);
    EXPECT_FLOAT_EQ(first.vertices[0].u2, 2.0f);
    EXPECT_FLOAT_EQ(first.vertices[288].u1, 0.0f);
    EXPECT_FLOAT_EQ(first.vertices[0].u3, 1.0f) << "colour map at the minimum x";
    EXPECT_FLOAT_EQ(first.vertices[0].v3, 0.0f) << "colour map at the minimum z";
    EXPECT_FLOAT_EQ(first.vertices[0].x, -128.0f);
    EXPECT_FLOAT_EQ(first.vertices[16].x, -112.0f);
    EXPECT_FLOAT_EQ(first.vertices[17 * 16].z, -112.0f);
    EXPECT_NEAR(first.vertices[17 * 5 + 3].w, 0.05f * TPoint(first.vertices[88].x, first.vertices[88].y, first.vertices[88].z).length(), 1.0f);
    EXPECT_FLOAT_EQ(terrain.getBlock(15, 15).vertices[288].u3, 0.0f);
    EXPECT_FLOAT_EQ(terrain.getBlock(15, 15).vertices[288].v3, 1.0f);

    const CTerrainBlock& flat = terrain.getBlock(3, 5);
    EXPECT_FLOAT_EQ(flat.minCorner.y, 40.0f);
    EXPECT_FLOAT_EQ(flat.maxCorner.y, 40.0f);
    EXPECT_FLOAT_EQ(flat.topPoint.x, flat.vertices[0].x) << "the first of equal vertices";
    EXPECT_FLOAT_EQ(flat.topPoint.z, flat.vertices[0].z);
    // Heights rise towards the minimum x (map columns count from the maximum).
    EXPECT_FLOAT_EQ(first.topPoint.x, -128.0f);
    EXPECT_FLOAT_EQ(first.maxCorner.y, 128.0f);
}

TEST_F(TerrainBlocksTest, BlocksPastTheNearLimitAreFlaggedDistantAndPastTheFarLimitNone)
{
    ASSERT_TRUE(load(fullSettings([](int, int) { return 10; })));
    terrain.setTreeCullDistance(50.0f);
    TRenderContext context;
    terrain.prepareRender(context);
    const float r = 0.5f * std::sqrt(2.0f * 16.0f * 16.0f);
    EXPECT_FLOAT_EQ(terrain.getFarLimit(), (50.0f + r) * (50.0f + r));
    EXPECT_FLOAT_EQ(terrain.getNearLimit(), (40.0f + r) * (40.0f + r));
    ASSERT_EQ(context.cellFlags.size(), 256u);
    // Without a camera the blocks are measured from the origin: block (8, 8)
    // is centred 11.3 away, (11, 8) 56, (12, 8) 72.
    for (int i : {8, 11, 12}) {
        terrain.renderBlock(context, i, 8);
    }
    EXPECT_EQ(context.cellFlags[8 * 16 + 8], 1);
    EXPECT_EQ(context.cellFlags[11 * 16 + 8], 3);
    EXPECT_EQ(context.cellFlags[12 * 16 + 8], 0);
    EXPECT_EQ(context.stats[0].counters[CTerrain::kDrawnBlocksCounter], 3);
    // The two far blocks lie past the coarse distance too.
    EXPECT_EQ(context.stats[0].counters[CTerrain::kTerrainTrianglesCounter], 572 + 2 * kCoarseListIndices / 3);
}

// A light map the loader refuses leaves the terrain without one: the tree
// shadows darken only the colour map, and the refusal is reported once.
TEST_F(TerrainBlocksTest, ARefusedLightMapLeavesTheTerrainWithoutOne)
{
    std::vector<uint8_t> colour(17 * 17 * 3, 255);
    ASSERT_EQ(writeTGA(folder + "color.tga", 17, 17, colour.data(), 24, 17 * 3), 0);
    std::vector<uint8_t> tgaHeader(18, 0);
    tgaHeader[2] = 3;
    tgaHeader[12] = 17;
    tgaHeader[14] = 17;
    tgaHeader[16] = 8;
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"one by one", writeMap("tiny.tga", 1, 1, [](int, int) { return 200; })},
        {"only a header", writeBytes("header.tga", tgaHeader)},
        {"24-bit", folder + "color.tga"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTerrainSettings settings = smallSettings(writeHeights("h.raw", 17, 1, planeSample), 255.0f);
        settings.lightmap = c.file;
        settings.colormap = folder + "color.tga";
        warnings.clear();
        ASSERT_TRUE(load(settings));
        EXPECT_EQ(terrain.getLightMap(), nullptr);
        terrain.createShadowBuffer();
        const std::vector<uint8_t> shadow(5 * 5, 128);
        terrain.stampShadow(TPoint(8.0f, 0, 8.0f), shadow.data(), 5, 5);
        terrain.blendShadows();
        EXPECT_TRUE(terrain.getShadowBuffer().empty());
        const auto aboutTheMap = std::count_if(warnings.texts().begin(), warnings.texts().end(),
                                               [&](const std::string& text) { return text.find(c.file) != std::string::npos; });
        EXPECT_EQ(aboutTheMap, 1);
    }
}

TEST_F(TerrainBlocksTest, ShadowsStampInsideTheBufferAndDarkenTheMaps)
{
    TTerrainSettings settings = smallSettings(writeHeights("h.raw", 17, 1, planeSample), 255.0f);
    settings.lightmap = writeMap("light.tga", 17, 17, [](int, int) { return 200; });
    std::vector<uint8_t> colour(17 * 17 * 3, 255);
    ASSERT_EQ(writeTGA(folder + "color.tga", 17, 17, colour.data(), 24, 17 * 3), 0);
    settings.colormap = folder + "color.tga";
    ASSERT_TRUE(load(settings));
    terrain.createShadowBuffer();
    ASSERT_EQ(terrain.getShadowBuffer().size(), 289u);
    const std::vector<uint8_t> shadow(5 * 5, 128);
    // At the corner of maximum x and z (map row 0, column 0) the stamp's
    // top-left lies at column and row -1: its first row and column fall off.
    terrain.stampShadow(TPoint(8.0f, 0, 8.0f), shadow.data(), 5, 5);
    const std::vector<uint8_t>& buffer = terrain.getShadowBuffer();
    int darkened = 0;
    for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 17; ++c) {
            const bool under = r <= 3 && c <= 3;
            EXPECT_EQ(buffer[size_t(r * 17 + c)], under ? 127 : 255) << r << ", " << c;
            darkened += under;
        }
    EXPECT_EQ(darkened, 16);
    // Far off the terrain nothing is stamped.
    terrain.stampShadow(TPoint(500.0f, 0, -500.0f), shadow.data(), 5, 5);
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 127), 16);

    terrain.blendShadows();
    EXPECT_TRUE(terrain.getShadowBuffer().empty());
    const CTGAImage* light = terrain.getLightMap();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->getPixels()[0], uint8_t(200.0f / 255.0f * (127.0f / 255.0f) * 255.0f));
    EXPECT_EQ(light->getPixels()[5], 200);
    EXPECT_EQ(terrain.getLightAt(TPoint(7.9f, 0, 7.9f)), 99);

    EXPECT_EQ(terrain.saveLightMap(folder + "saved.tga"), 0);
    CTGAImage saved;
    ASSERT_TRUE(saved.load(folder + "saved.tga"));
    EXPECT_EQ(saved.width, 17);
    EXPECT_EQ(saved.bitsPerPixel, 8);
    EXPECT_EQ(saved.getPixels()[0], light->getPixels()[0]);
}

} // namespace
