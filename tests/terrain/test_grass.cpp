// The grass: its blades scattered from a random sequence of their own, its
// density limits, its density map and the element's bad values.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

#include "engine/Terrain/TerrainGrass.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Random.h"
#include "engine/support/XMLAttributes.h"
#include "terrain/test_terrain_support.h"

namespace {

class GrassTest : public TerrainFolderTest {
protected:
    void read(const std::string& element)
    {
        struct CReader : CXMLParser {
            CTerrainGrass& grass;
            explicit CReader(CTerrainGrass& grass) : grass(grass) {}
            void startElement(const std::string& name, const CXMLAttributes& attributes) override { grass.readElement(name, attributes); }
        } reader(grass);
        std::istringstream input(element);
        ASSERT_TRUE(reader.parse(input));
    }
    CTerrainGrass grass;
};

// Building the grass (at its first drawing) neither reads nor moves the
// game's random sequence: a battle goes the same whether it was drawn.
TEST(GrassPatchTest, BladesAreScatteredAlikeAndLeaveTheGamesSequenceAlone)
{
    CGrassPatch patch;
    patch.setMaxGrassCount(300);
    patch.setHeightVariance(0.5f);
    patch.setWidth(0.25f);
    patch.setUpperColor(0xFF80C040u);
    seedRandom(77);
    const int untouched = randomNumber();
    seedRandom(77);
    patch.build();
    EXPECT_EQ(randomNumber(), untouched);
    const std::vector<TGrassVertex> first = patch.getVertices();
    seedRandom(78);
    patch.build();
    ASSERT_EQ(patch.getVertices().size(), 1200u);
    ASSERT_EQ(patch.getIndices().size(), 1800u);
    EXPECT_EQ(std::memcmp(first.data(), patch.getVertices().data(), first.size() * sizeof(TGrassVertex)), 0);

    int secondTriangle = 0;
    for (int blade = 0; blade < 300; ++blade) {
        const TGrassVertex* v = &patch.getVertices()[size_t(4 * blade)];
        ASSERT_LE(v[0].a + v[0].b, 1.0f);
        ASSERT_TRUE(v[0].z == 0.0f || v[0].z == 3.0f);
        secondTriangle += v[0].z == 3.0f;
        ASSERT_GE(v[0].y, 1.0f);
        ASSERT_LE(v[0].y, 1.5f);
        EXPECT_EQ(v[1].y, 0.0f);
        EXPECT_EQ(v[0].diffuse, 0xFF80C040u);
        EXPECT_EQ(v[1].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(v[0].x, -0.25f);
        EXPECT_EQ(v[3].x, 0.25f);
        EXPECT_FLOAT_EQ(std::fabs(v[0].u - v[2].u), 0.5f);
        const uint16_t c = uint16_t(4 * blade);
        const std::vector<uint16_t> order(patch.getIndices().begin() + 6 * blade, patch.getIndices().begin() + 6 * blade + 6);
        ASSERT_EQ(order, (std::vector<uint16_t>{c, uint16_t(c + 1), uint16_t(c + 2), uint16_t(c + 2), uint16_t(c + 1), uint16_t(c + 3)}));
    }
    EXPECT_GT(secondTriangle, 100) << "both triangles of a cell get blades";
    EXPECT_LT(secondTriangle, 200);
}

// A blade cut to its picture's extent keeps the whole blade's mapping from
// its frame to the picture and the colours between its top and its foot, in
// either half and mirrored or not.
TEST(GrassPatchTest, CutBladesKeepTheWholeBladesMapping)
{
    CGrassPatch patch;
    patch.setMaxGrassCount(200);
    patch.setHeightVariance(0.5f);
    patch.setWidth(0.3f);
    patch.setUpperColor(0xFF4080C0u);
    patch.build();
    const std::vector<TGrassVertex> whole = patch.getVertices();
    patch.setBladeExtents({0.25f, 0.75f, 0.125f}, {0.0f, 0.5f, 0.5f});
    patch.build();
    const std::vector<TGrassVertex>& cut = patch.getVertices();
    ASSERT_EQ(cut.size(), whole.size());
    int mirrored = 0;
    for (size_t blade = 0; blade < cut.size(); blade += 4) {
        SCOPED_TRACE(blade);
        const TGrassVertex* w = &whole[blade];
        const TGrassVertex* c = &cut[blade];
        mirrored += w[0].u > w[2].u;
        const bool rightHalf = std::min(w[0].u, w[2].u) >= 0.5f;
        const float top = rightHalf ? 0.5f : 0.125f;
        for (int corner = 0; corner < 4; ++corner) {
            // Across: u is the whole blade's u at the cut corner's x.
            const float across = (c[corner].x - w[0].x) / (w[2].x - w[0].x);
            EXPECT_NEAR(c[corner].u, w[0].u + across * (w[2].u - w[0].u), 1e-5f);
            EXPECT_EQ(c[corner].a, w[corner].a);
            EXPECT_EQ(c[corner].z, w[corner].z);
        }
        // Both extents here are half a half of the picture wide.
        EXPECT_NEAR(std::fabs(c[2].u - c[0].u), 0.25f, 1e-5f);
        EXPECT_NEAR(std::min(c[0].u, c[2].u), rightHalf ? 0.5f : 0.125f, 1e-5f);
        // Down: the top follows v, the foot stays on the ground.
        EXPECT_FLOAT_EQ(c[0].v, top);
        EXPECT_FLOAT_EQ(c[0].y, w[0].y * (1.0f - top));
        EXPECT_EQ(c[1].y, 0.0f);
        EXPECT_EQ(c[1].diffuse, 0xFFFFFFFFu);
        const uint32_t expectedTop = rightHalf ? 0xFFA0C0E0u : 0xFF5890C8u;
        EXPECT_EQ(c[0].diffuse, expectedTop);
    }
    EXPECT_GT(mirrored, 50) << "both ways round";
}

TEST(GrassPatchTest, DensityStaysWithinTheMaximum)
{
    CWarningRecorder warnings;
    CGrassPatch patch;
    patch.setMaxGrassCount(120);
    EXPECT_EQ(patch.getDensity(), 120);
    patch.setDensity(500);
    EXPECT_EQ(patch.getDensity(), 120);
    patch.setDensity(-4);
    EXPECT_EQ(patch.getDensity(), 0);
    patch.setMaxGrassCount(1000000);
    EXPECT_EQ(patch.getMaxGrassCount(), CGrassPatch::MAX_BLADES) << "16-bit indices";
    EXPECT_TRUE(warnings.any("blades per patch"));
    patch.setZFar(0.0f);
    EXPECT_GT(patch.getZFar(), 0.0f);
}

// Cells beyond the visible distance are not drawn: there every blade's alpha,
// at most its fading factor, must fail the device's alpha test, and just short
// of it a full-alpha blade must pass.
TEST(GrassPatchTest, BladesBeyondTheVisibleDistanceFailTheAlphaTest)
{
    TRenderContext context;
    CGrassPatch patch;
    const struct {
        float alphaRef, zFar;
    } cases[] = {{0.4f, 14.0f}, {0.5f, 1.0f}, {0.0f, 30.0f}, {0.9f, 200.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alphaRef);
        patch.setAlphaRef(c.alphaRef);
        patch.setZFar(c.zFar);
        const int reference = int(c.alphaRef * 255.0f);
        auto passes = [&](float distance) {
            const float fade = std::clamp(1.0f - distance / c.zFar, 0.0f, 1.0f);
            return std::floor(fade * 255.0f + 0.5f) > float(reference);
        };
        const float visible = patch.getVisibleDistance(context);
        EXPECT_FALSE(passes(visible));
        EXPECT_FALSE(passes(visible * 1.5f));
        EXPECT_TRUE(passes(visible * 0.97f));
    }
    // Without a test that hides them sooner, blades have faded out at z_far.
    patch.setZFar(14.0f);
    patch.setAlphaRef(1.5f);
    EXPECT_NEAR(patch.getVisibleDistance(context), 14.0f, 0.2f) << "a reference the test cannot use";
    patch.setAlphaRef(0.4f);
    context.r_grass_transparent = false;
    EXPECT_NEAR(patch.getVisibleDistance(context), 14.0f, 0.2f) << "without the alpha test";
}

TEST_F(GrassTest, TheDensityMapIsReadAsTheTerrainsMapsAndLeftOutWhenUnusable)
{
    // 4 x 3 map: cell (column d, row e) reads map row 2 - e, column 3 - d.
    const std::string map = writeMap("grass.tga", 4, 3, [](int r, int c) { return 10 * r + c; });
    read("<grass map=\"" + map + "\" patches=\"2\" max_density_per_patch=\"50\" z_far=\"10\" upper_color=\" 10 20 30\"/>");
    ASSERT_NE(grass.getDensityMap(), nullptr);
    EXPECT_FLOAT_EQ(grass.getCellAmount(0, 0), 23.0f / 255.0f);
    EXPECT_FLOAT_EQ(grass.getCellAmount(3, 2), 0.0f);
    EXPECT_FLOAT_EQ(grass.getCellAmount(1, 2), 2.0f / 255.0f);
    EXPECT_FLOAT_EQ(grass.getCellAmount(4, 0), 0.0f) << "beyond the map";
    EXPECT_FLOAT_EQ(grass.getCellAmount(0, 3), 0.0f);
    EXPECT_FLOAT_EQ(grass.getCellAmount(-1, 0), 0.0f);
    EXPECT_EQ(grass.getRadius(), 2);
    EXPECT_EQ(grass.getPatch().getVertices().size(), 200u) << "the blades are scattered as the element is read";
    EXPECT_EQ(grass.getPatch().getUpperColor(), 0xFF0A141Eu);
    EXPECT_TRUE(grass.isEnabled());

    const struct {
        const char* name;
        std::string element;
    } bad[] = {
        {"one pixel", "<grass map=\"" + writeMap("one.tga", 1, 1, [](int, int) { return 255; }) + "\"/>"},
        {"missing", "<grass map=\"" + folder + "none.tga\"/>"},
        {"outside the game", "<grass map=\"/etc/hostname\"/>"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        warnings.clear();
        read(b.element);
        EXPECT_EQ(grass.getDensityMap(), nullptr);
        EXPECT_FALSE(warnings.warnings().empty());
        EXPECT_FLOAT_EQ(grass.getCellAmount(0, 0), 0.0f);
    }
    warnings.clear();
    read("<grass patches=\"100000\" z_far=\"-3\" max_density_per_patch=\"0\"/>");
    EXPECT_EQ(grass.getRadius(), CTerrainGrass::MAX_RADIUS);
    EXPECT_GT(grass.getPatch().getZFar(), 0.0f);
    EXPECT_TRUE(grass.getPatch().getVertices().empty());
    EXPECT_TRUE(warnings.any("patches"));
}

} // namespace
