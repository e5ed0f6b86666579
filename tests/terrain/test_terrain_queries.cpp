// Height, slope, light, limits, cell and ray queries against values worked
// out by hand on small maps, and the settings and maps that are refused.

#include <cmath>
#include <sstream>

#include "engine/support/XMLAttributes.h"
#include "terrain/test_terrain_support.h"

namespace {

// Checks the terrain's point, cell, block and ray queries on maps small enough to work out by
// hand, then which settings and files stop a load. Each test writes its map files, fills the
// settings, loads the terrain and queries it. Map row 0, column 0 lies at the maximum x and z, so
// on the 17-sample maps x = 8 - c and z = 8 - r, and the shared plane is 88 - x - 10 z at scale 1.
// Bad settings or heights refuse the whole terrain, while a bad alpha, light or limits map is only
// left out.
constexpr float kPi = 3.14159265f;

class TerrainQueriesTest : public TerrainFolderTest {};

// Both sample widths give the same plane: 8-bit samples with max_height 255
// (scale 1), 16-bit samples 256 times larger with max_height 65535 / 256.
TEST_F(TerrainQueriesTest, HeightsFollowThePlaneInBothSampleWidthsUpToTheEdges)
{
    for (int width : {1, 2}) {
        SCOPED_TRACE(width);
        // Scaling the samples by 256 cancels the 256 times smaller height scale, so both rounds
        // expect the same heights.
        const int factor = width == 1 ? 1 : 256;
        const std::string map = writeHeights("height.raw", 17, width, [&](int r, int c) { return planeSample(r, c) * factor; });
        ASSERT_TRUE(load(smallSettings(map, width == 1 ? 255.0f : 65535.0f / 256.0f)));
        EXPECT_EQ(terrain.getBytesPerSample(), width);
        EXPECT_FLOAT_EQ(terrain.getMin().x, -8.0f);
        EXPECT_FLOAT_EQ(terrain.getMax().z, 8.0f);
        // The points include the minimum edges, which still count as ground: (-8, -8) is sample
        // (16, 16), with height 88 + 8 + 80 = 176.
        const struct {
            float x, z;
        } points[] = {{0.0f, 0.0f}, {-7.5f, -7.5f}, {3.3f, -1.7f}, {7.99f, 7.99f}, {-8.0f, 2.5f}, {1.5f, -8.0f}, {-8.0f, -8.0f}};
        for (const auto& p : points)
            EXPECT_NEAR(terrain.getGroundPoint(TPoint(p.x, 999.0f, p.z)).y, planeHeight(p.x, p.z), 1e-3f) << p.x << ", " << p.z;
        // The maximum edges and everything beyond count as outside.
        for (const TPoint& outside : {TPoint(8.0f, 5, 0), TPoint(0, 5, 8.0f), TPoint(-8.01f, 5, 0), TPoint(0, 5, 30.0f)})
            EXPECT_EQ(terrain.getGroundPoint(outside).y, 0.0f);
        EXPECT_TRUE(terrain.isInside(TPoint(7.9f, 0, -7.9f)));
        // Stricter than the height query: the minimum edge has a ground height but is not inside.
        EXPECT_FALSE(terrain.isInside(TPoint(-8.0f, 0, 0)));
    }
}

TEST_F(TerrainQueriesTest, EachCellSplitsAlongItsFirstDiagonal)
{
    // Only sample (5, 5) rises: in cell (row 4, column 4) the height is
    // 10 x min(fu, fv).
    ASSERT_TRUE(load(smallSettings(writeHeights("h.raw", 17, 1, [](int r, int c) { return r == 5 && c == 5 ? 10 : 0; }), 255.0f)));
    // Here fu = 4 - x and fv = 4 - z, and the raised sample sits at fu = fv = 1. The values tell
    // the split apart from other schemes: at (0.5, 0.5) the diagonal through the raised sample
    // gives 5, the other diagonal would give 0 and bilinear blending 2.5.
    const struct {
        float fu, fv, height;
    } cases[] = {{0.6f, 0.2f, 2.0f}, {0.3f, 0.9f, 3.0f}, {0.5f, 0.5f, 5.0f}, {0.9f, 0.1f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(terrain.getGroundPoint(TPoint(4.0f - c.fu, 0, 4.0f - c.fv)).y, c.height, 1e-4f) << c.fu << ", " << c.fv;
}

TEST_F(TerrainQueriesTest, SlopeAlongAHeading)
{
    ASSERT_TRUE(load(smallSettings(writeHeights("h.raw", 17, 1, planeSample), 255.0f)));
    // Heading 0 looks along +z, where the plane falls 10 per unit; a quarter turn looks along +x,
    // where it falls 1 per unit, hence -45 degrees. Half a turn climbs what heading 0 descends.
    EXPECT_NEAR(terrain.getSlopeAlong(TPoint(0, 0, 0), 0.0f), std::atan2(-10.0f, 1.0f), 1e-4f);
    EXPECT_NEAR(terrain.getSlopeAlong(TPoint(0, 0, 0), kPi / 2.0f), -kPi / 4.0f, 1e-4f);
    EXPECT_NEAR(terrain.getSlopeAlong(TPoint(0, 0, 0), kPi), std::atan2(10.0f, 1.0f), 1e-4f);
}

TEST_F(TerrainQueriesTest, LightIsInterpolatedNeverBelow64AndReachesTheMaximumEdges)
{
    TTerrainSettings settings = smallSettings(writeHeights("h.raw", 17, 1, planeSample), 255.0f);
    // Light (r, c) = 100 + 5 r + c, so the light is 148 - 5 z - x.
    settings.lightmap = writeMap("light.tga", 17, 17, [](int r, int c) { return 100 + 5 * r + c; });
    ASSERT_TRUE(load(settings));
    // The expected value is truncated, not rounded: at (3.5, -2.25) the light is 148 + 11.25 - 3.5
    // = 155.75, read as 155. Unlike the height query, the light query accepts the maximum edges,
    // so (8, 8) reads sample (0, 0), which is 100.
    for (const TPoint& p : {TPoint(0, 0, 0), TPoint(3.5f, 0, -2.25f), TPoint(8.0f, 0, 8.0f), TPoint(-8.0f, 0, -8.0f)})
        EXPECT_EQ(terrain.getLightAt(p), int(148.0f - 5.0f * p.z - p.x)) << p.x << ", " << p.z;
    // Outside the terrain the result is 0, below the floor of 64 that holds inside.
    EXPECT_EQ(terrain.getLightAt(TPoint(8.01f, 0, 0)), 0);
    EXPECT_EQ(terrain.getLightAt(TPoint(0, 0, -9.0f)), 0);

    settings.lightmap = writeMap("dark.tga", 17, 17, [](int, int) { return 10; });
    ASSERT_TRUE(load(settings));
    EXPECT_EQ(terrain.getLightAt(TPoint(1, 0, 1)), 64);
}

TEST_F(TerrainQueriesTest, LimitsReadTheNearestSampleAndTheAlarmFiresOncePerCrossing)
{
    TTerrainSettings settings = smallSettings(writeHeights("h.raw", 17, 1, planeSample), 255.0f);
    ASSERT_TRUE(load(settings));
    EXPECT_EQ(terrain.getLimitsAt(TPoint(7.5f, 0, 0)), 0) << "no limits map, no limits";

    // Limits (r, c) = 10 c: from 0 at the maximum x to 160 at the minimum.
    settings.limitsmap = writeMap("limits.tga", 17, 17, [](int, int c) { return 10 * c; });
    ASSERT_TRUE(load(settings));
    EXPECT_EQ(terrain.getLimitsAt(TPoint(7.5f, 0, 0)), 0);
    // x = -3.5 is column 11.5 and reads column 11, so 110: limits are taken from one sample and
    // not blended as light is.
    EXPECT_EQ(terrain.getLimitsAt(TPoint(-3.5f, 0, 0)), 110);
    // Both the minimum and the maximum edges count as outside here, and outside reads as 255
    // whatever the map holds.
    for (const TPoint& edge : {TPoint(8.0f, 0, 0), TPoint(-8.0f, 0, 0), TPoint(0, 0, 8.0f), TPoint(50, 0, 50)})
        EXPECT_EQ(terrain.getLimitsAt(edge), 255);
    EXPECT_TRUE(terrain.isBeyondLimits(TPoint(8.0f, 0, 0)));
    // Column 15 reads 150, well above the alarm level, yet that is not beyond the limits.
    EXPECT_FALSE(terrain.isBeyondLimits(TPoint(-7.5f, 0, 0)));

    // Columns 4 and 5 read 40 and 50 (x 4 and 3): with level 32 the alarm
    // fires going from 30 to 40, not again at 50, and again after a return.
    int previous = 0;
    // The steps read 20, 30, 40, 50, 20 and 40. The call stores each reading in previous, so the
    // order of the steps matters: 50 after 40 stays silent, and the drop to 20 arms the alarm
    // again.
    const struct {
        float x;
        bool crossed;
    } walk[] = {{5.5f, false}, {4.5f, false}, {3.5f, true}, {2.5f, false}, {5.5f, false}, {3.5f, true}};
    for (const auto& step : walk)
        EXPECT_EQ(terrain.hasCrossedAlarmLevel(TPoint(step.x, 0, 0), previous), step.crossed) << step.x;
    EXPECT_EQ(previous, 40);
    // The reading here is 40, still above the level; only the 0 at x = 7.5 counts as a return from
    // the stored 40.
    EXPECT_FALSE(terrain.hasReturnedInside(TPoint(3.5f, 0, 0), previous));
    EXPECT_TRUE(terrain.hasReturnedInside(TPoint(7.5f, 0, 0), previous));
}

TEST_F(TerrainQueriesTest, CellsBlocksAndCornersCountFromTheMinimumCorner)
{
    ASSERT_TRUE(load(smallSettings(writeHeights("h.raw", 17, 1, planeSample), 255.0f)));
    int column, row;
    // Cells count up from the minimum corner, against the direction of map rows and columns: -7.5
    // + 8 = 0.5 gives column 0 and 6.2 + 8 = 14.2 gives row 14.
    terrain.getCellCoords(TPoint(-7.5f, 0, 6.2f), column, row);
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, 14);
    terrain.getCellCoords(TPoint(-20.0f, 0, 9.0f), column, row);
    EXPECT_LT(column, 0) << "outside points are not clamped";
    EXPECT_GT(row, 15);
    TPoint corners[4];
    terrain.getCellCorners(2, 3, corners);
    // Cell (2, 3) starts at x = -8 + 2 and z = -8 + 3. The corners run around the cell, +x first
    // and then +z, not row by row.
    const TPoint expected[4] = {TPoint(-6, planeHeight(-6, -5), -5), TPoint(-5, planeHeight(-5, -5), -5),
                                TPoint(-5, planeHeight(-5, -4), -4), TPoint(-6, planeHeight(-6, -4), -4)};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(corners[i].y, expected[i].y, 1e-4f) << i;
        EXPECT_NEAR(corners[i].z, expected[i].z, 1e-5f) << i;
    }
    // This terrain has a single block, so column 1 does not exist and the height -1 marks that.
    EXPECT_EQ(terrain.getBlockTopPoint(1, 0).y, -1.0f);
    EXPECT_NEAR(terrain.getBlockTopPoint(0, 0).y, 176.0f, 1e-4f) << "sample (16, 16) is the highest";
}

TEST_F(TerrainQueriesTest, DefaultTerrainSpansTheDefaultsAndIndexesItsBlocks)
{
    TTerrainSettings settings;
    // Only sample (0, 0) has the full value 255, so it alone must reach max_height; this shows
    // which corner the map starts from.
    settings.heightmap = writeHeights("flat.raw", 257, 1, [](int r, int c) { return r == 0 && c == 0 ? 255 : 40; });
    settings.sx = settings.sz = 1.0f;
    settings.maxHeight = 637.5f;
    settings.nsamples = 257;
    settings.numcells = 16;
    ASSERT_TRUE(load(settings));
    EXPECT_FLOAT_EQ(terrain.getMin().x, -128.0f);
    EXPECT_FLOAT_EQ(terrain.getMax().x, 128.0f);
    EXPECT_FLOAT_EQ(terrain.getSampleHeight(0, 0), 637.5f);
    EXPECT_EQ(terrain.getBlockIndex(TPoint(-127.9f, 0, -127.9f)), 0);
    EXPECT_EQ(terrain.getBlockIndex(TPoint(127.9f, 0, 127.9f)), 255);
    // The index is column * 16 + row: the minimum x and maximum z give column 0, row 15, hence 15.
    // Swapped factors would give 240.
    EXPECT_EQ(terrain.getBlockIndex(TPoint(-127.9f, 0, 127.9f)), 15);
    int column, row;
    // Blocks are 16 units wide: 228 / 16 = 14.25 gives column 14 and 28 / 16 = 1.75 gives row 1.
    terrain.getBlockCoords(TPoint(100.0f, 0, -100.0f), column, row);
    EXPECT_EQ(column, 14);
    EXPECT_EQ(row, 1);
}

TEST_F(TerrainQueriesTest, RaysHitTheSurfaceFromAboveAndFromOutside)
{
    ASSERT_TRUE(load(smallSettings(writeHeights("h.raw", 17, 1, planeSample), 255.0f)));
    TPoint hit;
    // The plane at this point is 88 - 1.3 + 22 = 108.7, well below the start of the ray.
    ASSERT_TRUE(terrain.intersectRay(TPoint(1.3f, 500.0f, -2.2f), TPoint(0, -1, 0), hit));
    EXPECT_NEAR(hit.y, planeHeight(1.3f, -2.2f), 1e-3f);
    EXPECT_NEAR(hit.x, 1.3f, 1e-5f);
    EXPECT_FALSE(terrain.intersectRay(TPoint(1.3f, 200.0f, -2.2f), TPoint(0, 1, 0), hit)) << "pointing up";
    // The ground exists at x = -7.5, but the ray walk does not report hits in the edge cells.
    EXPECT_FALSE(terrain.intersectRay(TPoint(-7.5f, 500.0f, 0.5f), TPoint(0, -1, 0), hit)) << "first cell column";
    // A ray entering through the side starts its walk in an edge cell: the
    // walk ends there.
    EXPECT_FALSE(terrain.intersectRay(TPoint(-20.0f, 200.0f, 0.5f), TPoint(40.0f, -200.0f, 0.0f), hit));
    // From beside a lower terrain (h = 8.3 - 0.1 x at z 0.5), entering its
    // box through the top: the ray meets the ground at x = 1.7 / 2.4.
    ASSERT_TRUE(load(smallSettings(writeHeights("h.raw", 17, 1, planeSample), 25.5f)));
    // The ray follows y = 10 - 2.5 x and comes down to 17.6, the highest ground, at x = -3.04.
    // That is cell column 4, away from the edges, so the walk can go on to the hit.
    ASSERT_TRUE(terrain.intersectRay(TPoint(-12.0f, 40.0f, 0.5f), TPoint(8.0f, -20.0f, 0.0f), hit));
    EXPECT_NEAR(hit.x, 1.7f / 2.4f, 1e-3f);
    EXPECT_NEAR(hit.y, terrain.getGroundPoint(hit).y, 1e-3f);
    EXPECT_FALSE(terrain.intersectRay(TPoint(-12.0f, 40.0f, 0.5f), TPoint(-8.0f, -20.0f, 0.0f), hit)) << "away";
    // Directions with a component next to nothing walk and end.
    EXPECT_FALSE(terrain.intersectRay(TPoint(0.5f, 300.0f, 0.5f), TPoint(1e-30f, 1.0f, 1e-30f), hit));
}

TEST_F(TerrainQueriesTest, WrittenElementReadsBackToTheSameSettings)
{
    // Both textures' settings, the alarm level and an sz unlike sx are set, so that a value lost
    // or swapped between writing and reading shows up below.
    TTerrainSettings settings = smallSettings(writeHeights("h.raw", 17, 2, planeSample), 300.0f);
    settings.lightmap = "light.tga";
    settings.texture1 = "grass.tga";
    settings.scaleTexture2 = 2.5f;
    settings.limitsAlarmLevel = 40;
    settings.sz = 1.5f;
    ASSERT_TRUE(load(settings));
    std::ostringstream written;
    terrain.writeElement(written);
    // The sample width is not written, so the reading terrain has to work it out: 578 bytes for 17
    // x 17 samples make 2 bytes each.
    EXPECT_EQ(written.str().find("bytespersample"), std::string::npos);

    // Passes each opening tag on to the terrain. It holds only a reference, so the terrain must
    // outlive the reader.
    struct CReader : CXMLParser {
        CTerrain& target;
        explicit CReader(CTerrain& target) : target(target) {}
        void startElement(const std::string& name, const CXMLAttributes& attributes) override { target.startElement(name, attributes); }
    };
    CTerrain again;
    CReader reader(again);
    std::istringstream input(written.str());
    ASSERT_TRUE(reader.parse(input));
    const TTerrainSettings& read = again.getSettings();
    EXPECT_EQ(read.heightmap, settings.heightmap);
    EXPECT_EQ(read.lightmap, "light.tga");
    EXPECT_EQ(read.texture1, "grass.tga");
    EXPECT_EQ(read.limitsAlarmLevel, 40);
    EXPECT_FLOAT_EQ(read.sz, 1.5f);
    EXPECT_FLOAT_EQ(read.maxHeight, 300.0f);
    EXPECT_FLOAT_EQ(read.scaleTexture2, 2.5f);
    EXPECT_EQ(read.nsamples, 17);
    EXPECT_EQ(read.numcells, 1);
    // Nothing but startElement was called on this terrain, so the element alone is enough to load
    // it.
    EXPECT_TRUE(again.isValid());
    EXPECT_EQ(again.getBytesPerSample(), 2) << "found again from the file's size";
}

TEST_F(TerrainQueriesTest, SettingsThatCannotMakeATerrainAreRefused)
{
    const std::string map = writeHeights("h.raw", 17, 1, planeSample);
    // Each entry changes settings that otherwise load, so a refusal comes from that one change.
    // The lambdas capture nothing, which lets them convert to plain function pointers.
    const struct {
        const char* name;
        void (*change)(TTerrainSettings&);
    } cases[] = {
        {"numcells 0", [](TTerrainSettings& s) { s.numcells = 0; }},
        {"numcells 17", [](TTerrainSettings& s) { s.numcells = 17; }},
        {"too few samples for the blocks", [](TTerrainSettings& s) { s.numcells = 2; }},
        {"nsamples absurd", [](TTerrainSettings& s) { s.nsamples = 1000000; }},
        {"nsamples negative", [](TTerrainSettings& s) { s.nsamples = -5; }},
        {"sx 0", [](TTerrainSettings& s) { s.sx = 0.0f; }},
        {"sz negative", [](TTerrainSettings& s) { s.sz = -1.0f; }},
        {"sx not a number", [](TTerrainSettings& s) { s.sx = std::nanf(""); }},
        {"sx beyond the world", [](TTerrainSettings& s) { s.sx = 1e9f; }},
        {"max_height negative", [](TTerrainSettings& s) { s.maxHeight = -1.0f; }},
        {"max_height infinite", [](TTerrainSettings& s) { s.maxHeight = INFINITY; }},
        {"height map missing", [](TTerrainSettings& s) { s.heightmap = "data/Levels/none.raw"; }},
        {"height map outside the game", [](TTerrainSettings& s) { s.heightmap = "/etc/passwd"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings every round, so one case's change does not carry over into the next.
        TTerrainSettings settings = smallSettings(map, 255.0f);
        c.change(settings);
        warnings.clear();
        EXPECT_FALSE(load(settings));
        EXPECT_FALSE(terrain.isValid());
        EXPECT_FALSE(warnings.warnings().empty());
        // Queries must stay callable after a refused load: height and light answer 0 and rays
        // miss.
        EXPECT_EQ(terrain.getGroundPoint(TPoint(1, 1, 1)).y, 0.0f);
        EXPECT_EQ(terrain.getLightAt(TPoint(1, 1, 1)), 0);
        TPoint hit;
        EXPECT_FALSE(terrain.intersectRay(TPoint(1, 100, 1), TPoint(0, -1, 0), hit));
    }
}

TEST_F(TerrainQueriesTest, HeightMapsOfNeitherSampleWidthOrTruncatedAreRefused)
{
    // A 17 x 17 map takes 289 bytes at one byte per sample or 578 at two, and only an exact match
    // is accepted. The sizes are an empty file, one byte either side of 289, three bytes per
    // sample and one byte short of 578.
    for (size_t size : {size_t(0), size_t(288), size_t(290), size_t(289 * 3), size_t(577)}) {
        SCOPED_TRACE(size);
        warnings.clear();
        EXPECT_FALSE(load(smallSettings(writeBytes("h.raw", std::vector<uint8_t>(size, 7)), 255.0f)));
        EXPECT_TRUE(warnings.any("heightmap"));
        EXPECT_EQ(terrain.getBytesPerSample(), 0);
    }
}

TEST_F(TerrainQueriesTest, MapsOfTheWrongSizeOrDepthAreLeftOutNeverReadBeyond)
{
    // Three ways of not matching the 17 x 17 samples: both sides too small, too few rows at the
    // right width, and a single pixel.
    TTerrainSettings settings = smallSettings(writeHeights("h.raw", 17, 1, planeSample), 255.0f);
    settings.alphamap = writeMap("alpha.tga", 9, 9, [](int, int) { return 0; });
    settings.lightmap = writeMap("light.tga", 17, 9, [](int, int) { return 100; });
    settings.limitsmap = writeMap("limits.tga", 1, 1, [](int, int) { return 255; });
    ASSERT_TRUE(load(settings)) << "the terrain goes on without the maps";
    EXPECT_TRUE(warnings.any("alphamap"));
    EXPECT_TRUE(warnings.any("lightmap"));
    EXPECT_TRUE(warnings.any("limitsmap"));
    // Full light applies only to a loaded terrain; a refused one answers 0 for the same query.
    EXPECT_EQ(terrain.getLightAt(TPoint(0, 0, 0)), 255) << "without a light map the ground is fully lit";
    EXPECT_EQ(terrain.getLimitsAt(TPoint(0, 0, 0)), 0);
    // The top byte of the vertex colour carries the alpha value, and 255 is what it holds when no
    // alpha map is used.
    EXPECT_EQ(terrain.getBlock(0, 0).vertices[0].diffuse >> 24, 255u) << "without an alpha map: texture1 only";

    // A truncated map file is refused by the image reader.
    const std::string truncated = writeMap("cut.tga", 17, 17, [](int, int) { return 10; });
    // At one byte per pixel the image needs 289 bytes after its header, so 100 bytes end partway
    // through the pixels.
    std::filesystem::resize_file(truncated, 100);
    settings.alphamap = truncated;
    warnings.clear();
    ASSERT_TRUE(load(settings));
    EXPECT_FALSE(warnings.warnings().empty());
    // The vertices are built again by the second load and must fall back to 255, not to values
    // from the part of the file that was there.
    EXPECT_EQ(terrain.getBlock(0, 0).vertices[0].diffuse >> 24, 255u);
}

} // namespace
