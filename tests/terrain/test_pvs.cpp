// The visibility set's file, its look-ups and the blocks it hides from the
// camera's block.

#include <sys/stat.h>

#include <cstring>
#include <sstream>

#include "engine/Terrain/Pvs.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/support/XMLAttributes.h"
#include "terrain/test_terrain_support.h"

namespace {

// Loads a flat terrain of 16 by 16 blocks for a visibility set to work on. A block's index is
// column * 16 + row, so block (2, 3) is 35; a record belongs to the camera's block and holds one
// height per target block.
class PVSTest : public TerrainFolderTest {
protected:
    void SetUp() override
    {
        TerrainFolderTest::SetUp();
        TTerrainSettings settings;
        // 257 samples one unit apart span 256 units, so each of the 16 blocks is 16 units wide and
        // the centres run from -120 to 120, as blockCentre counts on.
        settings.heightmap = writeHeights("h.raw", 257, 1, [](int, int) { return 20; });
        settings.sx = settings.sz = 1.0f;
        settings.maxHeight = 255.0f;
        settings.nsamples = 257;
        settings.numcells = 16;
        ASSERT_TRUE(load(settings));
    }
    // Passes the element straight to the set without an XML parser; the file is loaded within this
    // call, so the table can be checked as soon as it returns.
    void read(const std::string& file)
    {
        CXMLAttributes attributes;
        attributes.setString("filename", file);
        pvs.readElement("pvs", attributes);
    }
    // The centre of block (column, row) at a height.
    static TPoint blockCentre(int column, int row, float y) { return TPoint(-120.0f + 16.0f * column, y, -120.0f + 16.0f * row); }

    // Constructed before SetUp loads the terrain, so the table can only get its 16 by 16 size
    // later, when it is reset or read.
    CPVS pvs{terrain};
};

TEST_F(PVSTest, TheFileHoldsOneLittleEndianFloatPerPairOfBlocks)
{
    pvs.setFileName(folder + "level.pvs");
    pvs.resetTable();
    // Each value names its own pair: source 35 with target 69 holds 35.069, so a swapped or
    // shifted index shows up in the value read.
    for (int source = 0; source < 256; ++source)
        for (int target = 0; target < 256; ++target)
            pvs.getRecord(source)[size_t(target)] = float(source) + float(target) / 1000.0f;
    ASSERT_TRUE(pvs.writeFile());
    // 256 sources * 256 targets * 4 bytes, which leaves no room for a header.
    EXPECT_EQ(std::filesystem::file_size(folder + "level.pvs"), 262144u);
    std::ifstream file(folder + "level.pvs", std::ios::binary);
    // Record 35, entry 69: (35 * 256 + 69) * 4 = byte 36116. The float is put together from single
    // bytes so that the check holds whatever the byte order of the host.
    file.seekg(((2 * 16 + 3) * 256 + 4 * 16 + 5) * 4);
    uint8_t bytes[4];
    file.read(reinterpret_cast<char*>(bytes), 4);
    const uint32_t bits = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, 4);
    EXPECT_FLOAT_EQ(value, 35.069f);

    // A second set on the same terrain can have these values only from the file.
    CPVS again(terrain);
    CXMLAttributes attributes;
    attributes.setString("filename", folder + "level.pvs");
    again.readElement("pvs", attributes);
    EXPECT_FLOAT_EQ(again.getValue(blockCentre(2, 3, 0), blockCentre(4, 5, 0)), 35.069f);
    EXPECT_FLOAT_EQ(again.getValue(blockCentre(15, 15, 0), blockCentre(0, 0, 0)), 255.0f);
    EXPECT_FLOAT_EQ(again.getValue(TPoint(500, 0, 0), blockCentre(0, 0, 0)), -1.0f) << "from beyond the terrain";
    EXPECT_FLOAT_EQ(again.getValue(blockCentre(0, 0, 0), TPoint(0, 0, -900)), -1.0f);
    std::ostringstream element;
    again.writeElement(element);
    EXPECT_EQ(element.str(), "<pvs filename=\"" + folder + "level.pvs\"/>\n");

    again.resetPair(blockCentre(2, 3, 0), blockCentre(4, 5, 0));
    EXPECT_FLOAT_EQ(again.getValue(blockCentre(2, 3, 0), blockCentre(4, 5, 0)), -1.0f);
    // The neighbouring target, index 70, keeps its value: only the one pair was reset.
    EXPECT_FLOAT_EQ(again.getValue(blockCentre(2, 3, 0), blockCentre(4, 6, 0)), 35.070f);
    again.resetBlock(blockCentre(7, 7, 0));
    EXPECT_FLOAT_EQ(again.getValue(blockCentre(7, 7, 0), blockCentre(1, 1, 0)), -1.0f);
    EXPECT_FLOAT_EQ(again.getValue(blockCentre(7, 8, 0), blockCentre(1, 1, 0)), 120.017f);
    // A point off the terrain has no record to reset; the call just has to return.
    again.resetBlock(TPoint(9000, 0, 0));
}

TEST_F(PVSTest, FilesOfTheWrongSizeOrMissingLeaveEveryBlockDrawn)
{
    const struct {
        const char* name;
        size_t size;
    } cases[] = {{"short", 262140}, {"long", 262148}, {"empty", 0}, {"another block count", 4 * 81 * 81}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.clear();
        read(writeBytes("bad.pvs", std::vector<uint8_t>(c.size, 0x42)));
        EXPECT_TRUE(warnings.any("bad.pvs"));
        EXPECT_EQ(pvs.getCellsCount(), 16);
        for (const CPVS::VCells& record : pvs.getCells())
            ASSERT_EQ(std::count(record.begin(), record.end(), -1.0f), 256);
    }
    warnings.clear();
    read("");
    EXPECT_TRUE(warnings.any("no file"));
    EXPECT_FLOAT_EQ(pvs.getValue(blockCentre(1, 1, 0), blockCentre(2, 2, 0)), -1.0f);
    read(folder + "missing.pvs");
    EXPECT_TRUE(warnings.any("missing.pvs"));
    // A pipe would wait for a writer for ever; a folder never reads.
    ASSERT_EQ(mkfifo((folder + "pipe.pvs").c_str(), 0600), 0);
    std::filesystem::create_directories(folder + "folder.pvs");
    for (const char* name : {"pipe.pvs", "folder.pvs"}) {
        warnings.clear();
        read(folder + name);
        EXPECT_TRUE(warnings.any("is not a regular file")) << name;
        EXPECT_FLOAT_EQ(pvs.getValue(blockCentre(1, 1, 0), blockCentre(2, 2, 0)), -1.0f);
    }
}

TEST_F(PVSTest, BlocksAreDrawnOnlyAboveTheirHeightAndAllFromOffTheTerrain)
{
    pvs.setFileName(folder + "level.pvs");
    pvs.resetTable();
    // A block is hidden while the eye is no higher than its value: at 120 both blocks are, at
    // 120.5 only the second, at 800 neither. Block (2, 4) has only -1 in its record, so even an
    // eye at 10 hides nothing.
    pvs.getRecord(2 * 16 + 3)[4 * 16 + 5] = 120.0f;
    pvs.getRecord(2 * 16 + 3)[4 * 16 + 6] = 701.25f;
    TRenderContext context;
    CCamera camera;
    context.camera = &camera;
    const struct {
        TPoint eye;
        int culled;
    } cases[] = {{blockCentre(2, 3, 120.0f), 2}, {blockCentre(2, 3, 120.5f), 1}, {blockCentre(2, 3, 800.0f), 0},
                 {TPoint(-400.0f, 50.0f, 0.0f), 0}, {blockCentre(2, 4, 10.0f), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eye.to_net_code());
        camera.lookAt(c.eye, c.eye + TPoint(0.0f, -1.0f, 1.0f));
        // Only the counters are cleared between cases. The cell flags carry over, so render has to
        // set them anew: block 69 is 0 after the first case and must not be after the second.
        context.stats[0].reset();
        pvs.render(context);
        EXPECT_EQ(context.stats[0].counters[CTerrain::kPVSCulledBlocksCounter], c.culled);
        EXPECT_EQ(context.stats[0].counters[CTerrain::kDrawnBlocksCounter], 256 - c.culled);
        EXPECT_EQ(context.cellFlags[4 * 16 + 5] == 0, c.culled == 2);
        EXPECT_EQ(context.cellFlags[4 * 16 + 6] == 0, c.culled >= 1);
    }
}

TEST_F(PVSTest, WithoutACameraNothingIsComputed)
{
    pvs.resetTable();
    TRenderContext context;
    ASSERT_EQ(context.camera, nullptr);
    // False alone does not mean that nothing was computed, as computeBlock also returns it in the
    // plateau test after filling a record; hence the checks of the record and the warning.
    EXPECT_FALSE(pvs.computeBlock(context, 2, 3));
    EXPECT_EQ(pvs.getCells()[2 * 16 + 3], CPVS::VCells(256, -1.0f));
    EXPECT_TRUE(warnings.any("PVS: no camera to compute the visibility from"));
    warnings.clear();
    EXPECT_FALSE(pvs.computeAll(context));
    EXPECT_EQ(warnings.texts().size(), 1u) << "reported once for the whole table";
}

// Fractions of a second are dropped, not rounded: 3725.9 is 1 h, 2 min and 5.9 s and reads
// 01:02:05, and 59.99 does not carry into the minutes.
TEST(PVSDurationTest, DurationsReadAsHoursMinutesAndSeconds)
{
    EXPECT_EQ(formatDuration(0.0), "00:00:00");
    EXPECT_EQ(formatDuration(3725.9), "01:02:05");
    EXPECT_EQ(formatDuration(59.99), "00:00:59");
}

} // namespace
