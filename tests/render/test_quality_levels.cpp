// The texture quality levels: reading the file, choosing a level for the
// video memory, and the size and format each level gives a texture.

#include "engine/render/QualityLevels.h"

#include "support/test_file_support.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Gives each test its own empty set of levels and a recorder for the warnings raised while it
// runs. The recorder is declared last, so it is destroyed before the levels.
class QualityLevels : public ::testing::Test {
protected:
    // Parses from memory. The file name is just a label that turns up in warnings, and no file of
    // that name is opened.
    bool read(const std::string& xml)
    {
        std::istringstream stream(xml);
        return levels.parse(stream, "levels.xml");
    }

    // Levels 0, 1 and 2 needing 0, 64 and 128 MB.
    void readThreeLevels()
    {
        // A failed ASSERT in a helper leaves only the helper, so the calling test would go on
        // without the levels.
        ASSERT_TRUE(read("<quality_levels>"
                         "<quality_level id='0' min_vram='0'/>"
                         "<quality_level id='1' min_vram='64'/>"
                         "<quality_level id='2' min_vram='128'/>"
                         "</quality_levels>"));
    }

    // Levels are looked up by id, not by position. at() throws for an id that was not read, so a
    // missing level fails the test.
    const TQualityLevel& level(int id) const { return levels.getLevels().at(id); }

    CTextureQualityLevels levels;
    WarningRecorder warnings;
};

TEST_F(QualityLevels, ReadsLevelsWithTheirEntries)
{
    ASSERT_TRUE(read("<quality_levels>\n"
                     "<quality_level id='3' compression_level='2' min_vram='96'>\n"
                     "  <texture_type name='Terrain' size='512'/>\n"
                     "  <texture name='Rock.DDS' compression_level='9'/>\n"
                     "  <texture name='grass' compression_level='-4' size='128'/>\n"
                     "  <texture name='grass' size='64'/>\n"
                     "  <unknown name='ignored'/>\n"
                     "</quality_level>\n"
                     "<quality_level/>\n"
                     "</quality_levels>"));
    // The element without attributes counts as a level too: it gets the id -1, no compression and
    // no memory need, as the lines below check.
    ASSERT_EQ(levels.getLevels().size(), 2u);
    EXPECT_EQ(level(3).compressionLevel, 2);
    EXPECT_EQ(level(3).minVram, 96);
    EXPECT_EQ(level(-1).compressionLevel, 0);
    EXPECT_EQ(level(-1).minVram, 0);
    EXPECT_TRUE(level(-1).textures.empty());

    struct TCase {
        const char* name;
        int size;
        int compression;
    } cases[] = {
        {"terrain", 512, 2}, // names are lower-cased; the level's compression is the default
        {"rock.dds", -1, 5}, // no size is no limit; compression clamped to 0..5
        {"grass", 64, 2},    // the later entry replaces the earlier one whole
    };
    // Four named entries leave three: the two for grass share one key, and the unknown element is
    // not stored.
    ASSERT_EQ(level(3).textures.size(), std::size(cases));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TTextureLimit& limit = level(3).textures.at(c.name);
        EXPECT_EQ(limit.size, c.size);
        EXPECT_EQ(limit.compressionLevel, c.compression);
    }
    // Neither the unknown element nor the entry compression levels 9 and -4 cause a warning. An
    // out-of-range value on the level itself does, as a later test shows.
    EXPECT_TRUE(WarningRecorder::texts().empty());
}

TEST_F(QualityLevels, EntriesBeforeAnyLevelAreReportedAndIgnored)
{
    ASSERT_TRUE(read("<quality_levels><texture name='early' size='8'/><quality_level id='0'/></quality_levels>"));
    // The level that follows must not pick up the stray entry.
    EXPECT_TRUE(level(0).textures.empty());
    ASSERT_EQ(WarningRecorder::texts().size(), 1u);
    EXPECT_EQ(WarningRecorder::texts()[0],
              "CTextureQualityLevels: texture 'early' comes before any quality_level and is ignored, levels.xml, line 1");

    // A second file does not continue the last level of the first.
    warnings.clear();
    // Level 0 is still stored from the first file. If the parser kept its current level between
    // files, this entry would land there without a warning.
    ASSERT_TRUE(read("<quality_levels><texture_type name='late'/></quality_levels>"));
    EXPECT_TRUE(level(0).textures.empty());
    EXPECT_EQ(WarningRecorder::texts().size(), 1u);
}

TEST_F(QualityLevels, LevelCompressionOutOfRangeIsReportedAndCompressesNothing)
{
    ASSERT_TRUE(read("<quality_levels><quality_level id='0' compression_level='7'>"
                     "<texture name='listed'/></quality_level></quality_levels>"));
    ASSERT_EQ(WarningRecorder::texts().size(), 1u);
    EXPECT_NE(WarningRecorder::texts()[0].find("quality level 0 has compression_level 7, outside 0..5"), std::string::npos);
    // An entry without its own compression level takes the level's, clamped.
    EXPECT_EQ(level(0).textures.at("listed").compressionLevel, 5);
    // The level's 7 was clamped to 5 when the entry took it over, and 5 means DXT5. An unlisted
    // texture falls back to the level's own value, which is out of range and so gives no
    // compressed format.
    EXPECT_EQ(levels.getTextureFormat(256, 256, "listed", ""), D3DFMT_DXT5);
    EXPECT_EQ(levels.getTextureFormat(256, 256, "unlisted.tga", ""), D3DFMT_UNKNOWN);
}

TEST_F(QualityLevels, ReadingAgainReplacesOnlyTheLevelsItNames)
{
    readThreeLevels();
    // Selects a level before the second read, so the last expectation can show that reading keeps
    // the selection.
    levels.selectQualityLevel(2, 500000000);
    ASSERT_TRUE(read("<quality_levels><quality_level id='1' min_vram='32' compression_level='1'/>"
                     "<quality_level id='5' min_vram='1000'/></quality_levels>"));
    // Level 1 is replaced and level 5 added, while 0 and 2 stay: 3 + 1 = 4.
    EXPECT_EQ(levels.getLevels().size(), 4u);
    EXPECT_EQ(level(1).minVram, 32);
    EXPECT_EQ(level(1).compressionLevel, 1);
    EXPECT_EQ(level(2).minVram, 128);
    EXPECT_EQ(levels.getSelectedLevel(), 2);
}

TEST_F(QualityLevels, SelectionFallsBackToTheLevelTheMemoryAffords)
{
    readThreeLevels();
    // A megabyte is 1,000,000 bytes here, rounded down. The request stands if its need is met.
    // Otherwise the level with the largest need that fits is taken, and levels needing 0 do not
    // count as a fit. With 100 MB, a request for level 2 (128) falls to level 1 (64). With 32 MB
    // neither need fits, so level 2 stays. Plentiful memory does not raise a low request: level 0
    // with 200 MB remains 0.
    struct TCase {
        int requested;
        int64_t bytes;
        int selected;
    } cases[] = {
        {2, 100000000, 1}, // 100 MB: level 1 is the largest need that fits
        {2, 200000000, 2},
        {2, 32000000, 2},  // nothing with a need fits: the request stands
        {2, 127999999, 1}, // 127 MB by integer division
        {2, 128000000, 2},
        {0, 0, 0},
        {0, 200000000, 0},
        {1, int64_t(8) << 30, 1}, // far beyond 32 bits of bytes
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "request " << c.requested << " with " << c.bytes << " bytes");
        levels.selectQualityLevel(c.requested, c.bytes);
        EXPECT_EQ(levels.getSelectedLevel(), c.selected);
    }
    EXPECT_TRUE(WarningRecorder::texts().empty());
}

TEST_F(QualityLevels, AmongEqualNeedsTheLowestIdWins)
{
    ASSERT_TRUE(read("<quality_levels><quality_level id='4' min_vram='64'/><quality_level id='7' min_vram='64'/>"
                     "<quality_level id='9' min_vram='512'/></quality_levels>"));
    // With 100 MB the 512 of level 9 does not fit. Levels 4 and 7 both need 64, and the tie goes
    // to 4.
    levels.selectQualityLevel(9, 100000000);
    EXPECT_EQ(levels.getSelectedLevel(), 4);
}

TEST_F(QualityLevels, AnUnknownLevelIsReportedAndKeepsTheSelection)
{
    // The selection starts at 0 even though no level has been read, so a selected id need not
    // exist.
    EXPECT_EQ(levels.getSelectedLevel(), 0);
    levels.selectQualityLevel(-1, 100000000);
    EXPECT_EQ(levels.getSelectedLevel(), 0);
    readThreeLevels();
    levels.selectQualityLevel(1, 100000000);
    // The refused request must leave the 1 selected just before, not fall back to 0.
    levels.selectQualityLevel(6, 100000000);
    EXPECT_EQ(levels.getSelectedLevel(), 1);
    const std::vector<std::string> expected = {"The quality level '-1' doesn't exists", "The quality level '6' doesn't exists"};
    // Comparing the whole list also checks the order, and that the valid request for level 1 added
    // no warning.
    EXPECT_EQ(WarningRecorder::texts(), expected);
}

TEST_F(QualityLevels, SizeLimitShrinksBothSidesUnlessOneFallsBelowSixteen)
{
    ASSERT_TRUE(read("<quality_levels><quality_level id='0'>"
                     "<texture name='rock' size='256'/>"
                     "<texture name='cliff.dds' size='32'/>"
                     "<texture_type name='terrain' size='512'/>"
                     "</quality_level></quality_levels>"));
    // The size limit looks a file up by its lower-cased title, without folder or extension, and
    // then tries the type. The longer side is brought down to the limit and the other shrinks in
    // proportion, rounding down: 300 x 1000 with limit 256 gives 300 * 256 / 1000 = 76.8, so 76 x
    // 256. If a side would end up below 16, the size stays as it was.
    struct TCase {
        const char* file;
        const char* type;
        int width, height;
        int limitedWidth, limitedHeight;
    } cases[] = {
        {"data/textures/rock.dds", "", 1024, 512, 256, 128},
        {"data\\textures\\ROCK.tga", "", 1024, 32, 1024, 32}, // 256 x 8 would be too small
        {"rock.png", "", 256, 256, 256, 256},                 // at the limit already
        {"rock.png", "", 255, 100, 255, 100},
        {"rock.png", "", 300, 1000, 76, 256},
        {"cliff.dds", "", 1024, 1024, 1024, 1024},           // a name with extension does not limit
        {"sand.tga", "terrain", 2048, 1024, 512, 256},       // the type's entry
        {"rock.tga", "terrain", 2048, 1024, 256, 128},       // the file's entry first
        {"sand.tga", "", 2048, 1024, 2048, 1024},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.width << " x " << c.height);
        // limitTextureSize changes its arguments in place, so it works on copies of the constant
        // case.
        int width = c.width, height = c.height;
        levels.limitTextureSize(width, height, c.file, c.type);
        EXPECT_EQ(width, c.limitedWidth);
        EXPECT_EQ(height, c.limitedHeight);
    }
}

TEST_F(QualityLevels, FormatComesFromTheNameWithExtensionTheTypeOrTheLevel)
{
    ASSERT_TRUE(read("<quality_levels><quality_level id='0' compression_level='3'>"
                     "<texture name='rock.dds' compression_level='1'/>"
                     "<texture name='cliff' compression_level='5'/>"
                     "<texture_type name='terrain' compression_level='0'/>"
                     "</quality_level></quality_levels>"));
    // Unlike the size limit, the format lookup uses the file name with its extension, then the
    // type, then the level's own compression. Values 1, 3 and 5 give DXT1, DXT3 and DXT5, and 0
    // gives no compressed format. An entry that is found settles the matter: 256 x 200 fails the
    // size test for rock.dds and gets D3DFMT_UNKNOWN, not the level's DXT3. In the same way the
    // terrain entry's 0 overrides the level's 3.
    struct TCase {
        const char* file;
        const char* type;
        int width, height;
        D3DFORMAT format;
    } cases[] = {
        {"data/textures/rock.dds", "", 256, 256, D3DFMT_DXT1},
        {"data/textures/rock.dds", "", 256, 200, D3DFMT_UNKNOWN}, // 200 is no power of two
        {"rock.dds", "", 3, 5, D3DFMT_DXT1},                      // ... but 3 and 5 pass the test
        {"cliff.dds", "", 256, 256, D3DFMT_DXT3},                 // a title does not choose the format: the level does
        {"cliff.dds", "terrain", 256, 256, D3DFMT_UNKNOWN},       // the type's entry
        {"sand.tga", "", 100, 100, D3DFMT_DXT3},                  // the level's compression has no size test
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " " << c.width << " x " << c.height);
        EXPECT_EQ(levels.getTextureFormat(c.width, c.height, c.file, c.type), c.format);
    }
}

TEST_F(QualityLevels, WithoutASelectedLevelNothingIsLimitedOrCompressed)
{
    ASSERT_TRUE(read("<quality_levels><quality_level id='1' compression_level='1'>"
                     "<texture name='rock' size='16'/></quality_level></quality_levels>"));
    // The selection is still 0 and only level 1 was read, so there is no level to take rock's
    // limit of 16 from.
    int width = 512, height = 512;
    levels.limitTextureSize(width, height, "rock.tga", "");
    EXPECT_EQ(width, 512);
    EXPECT_EQ(levels.getTextureFormat(512, 512, "rock.tga", ""), D3DFMT_UNKNOWN);
    EXPECT_EQ(levels.findLevelTexture("rock"), nullptr);
}

TEST_F(QualityLevels, PowerOfTwoTestLooksFromTheSecondBitOn)
{
    // The test ignores bit 0 and asks for exactly one set bit above it. So 3 (binary 11) and 5
    // (101) pass, 1 has no bit left and fails, and 6 (110) and 768 (256 + 512) have two and fail.
    // Negative -4 has many high bits set and fails as well.
    struct TCase {
        int value;
        bool result;
    } cases[] = {{0, false}, {1, false}, {2, true}, {3, true}, {4, true},     {5, true},     {6, false},
                 {7, false}, {8, true},  {9, true}, {12, false}, {256, true}, {257, true}, {768, false},
                 {1 << 30, true}, {-4, false}};
    for (const TCase& c : cases)
        EXPECT_EQ(CTextureQualityLevels::isPowerOfTwo(c.value), c.result) << c.value;
}

TEST_F(QualityLevels, TheShippedFileReads)
{
    // Reads the real data file, so this test also guards edits to that file: any warning it causes
    // is a failure below.
    ASSERT_TRUE(levels.readQualityLevelsFile(CTextureQualityLevels::kDefaultFileName)) << levels.getError();
    ASSERT_FALSE(levels.getLevels().empty());
    EXPECT_TRUE(WarningRecorder::texts().empty());
    // Some level fits any memory, and a card just short of the best level's
    // need gets a lesser one.
    EXPECT_EQ(levels.getLevels().begin()->second.minVram, 0);
    // Levels are ordered by id, so the last one has the highest id and is taken as the best. The
    // file has to keep its ids in that order of quality.
    const auto& best = *levels.getLevels().rbegin();
    levels.selectQualityLevel(best.first, int64_t(best.second.minVram) * 1000000);
    EXPECT_EQ(levels.getSelectedLevel(), best.first);
    // One byte short is enough, because the division rounds down: for a need of 128 MB,
    // 127,999,999 bytes count as 127. The file must therefore hold a lower level with a need above
    // 0 that still fits.
    levels.selectQualityLevel(best.first, int64_t(best.second.minVram) * 1000000 - 1);
    EXPECT_LT(levels.getSelectedLevel(), best.first);
}

TEST_F(QualityLevels, AMissingFileIsReported)
{
    EXPECT_FALSE(levels.readQualityLevelsFile("data/no_such_levels.xml"));
    EXPECT_TRUE(levels.getLevels().empty());
    // The failure is both returned and reported, exactly once.
    EXPECT_EQ(WarningRecorder::texts().size(), 1u);
}

} // namespace
