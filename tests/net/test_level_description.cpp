/*
 * Reads and writes the index file that describes a level, and builds the network record a server
 * announces for it. A description is first told its folder; reading and writing then use index.xml
 * inside that folder, while parseFile takes a path of its own. The tests cover defaults, an exact
 * round trip, several elements in one file, failed reads, and texts too long for their record
 * fields.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "common/SourceDir.h"
#include "common/WarningRecorder.h"
#include "net/LevelDescription.h"

namespace {

std::string written(const CLevelDescription& level)
{
    std::ostringstream text;
    level.write(text);
    return text.str();
}

} // namespace

TEST(LevelDescription, AnElementWithoutAttributesGivesTheFileDefaults)
{
    CScratchFolder folder("level_defaults");
    folder.write("index.xml", "<level_description/>");
    CLevelDescription level;
    // The default texts checked below come from reading an element, not from making the object, so
    // an unread level has an empty title and not "No title".
    EXPECT_EQ(level.title, "") << "a fresh description has empty texts";
    level.setLevelName(folder.path);
    ASSERT_TRUE(level.readIndexFile());
    EXPECT_EQ(level.title, "No title");
    EXPECT_EQ(level.author, "No author");
    EXPECT_EQ(level.max_players, 1);
    EXPECT_EQ(level.getSnapshot(), "data/ui/default_level_snapshot.jpg");
    EXPECT_EQ(level.chapter, -1);
    EXPECT_EQ(level.total_notifications_count, 0);
    // The joined text is empty just when all four parts are, so one check covers them.
    EXPECT_EQ(level.description + level.rules + level.campaign + level.loading_screen, "");
    EXPECT_EQ(level.getLevelName(), folder.path);
}

TEST(LevelDescription, TheDemoIndexReadsAndWritesBackByteForByte)
{
    // Matching the shipped file byte for byte ties the writer to its exact layout, down to
    // attribute order, tabs and line ends.
    const std::string path = sourceDir() + "/data/Levels/demo/index.xml";
    CLevelDescription level;
    ASSERT_TRUE(level.parseFile(path));
    EXPECT_EQ(level.rules, "skirmish");
    EXPECT_EQ(written(level), readWholeFile(path));
}

TEST(LevelDescription, WrittenFieldsReadBackWithoutTheFolder)
{
    CScratchFolder folder("level_round_trip");
    CLevelDescription level;
    level.setLevelName(folder.path);
    // Quotes, angle brackets and the ampersand would break the attribute if they were written
    // unescaped.
    level.title = "Ford \"of\" <Ashes> & smoke";
    level.author = "R. Tarn";
    // XML readers may turn a raw line break or tab inside an attribute into a space, so this text
    // tests that both survive the trip.
    level.description = "Line one\nline two\twith a tab";
    level.max_players = 6;
    level.campaign = "Chronicles";
    level.chapter = 3;
    level.total_notifications_count = 41;
    level.rules = "domination";
    level.snapshot = "data/Levels/x/shot.jpg";
    level.loading_screen = "data/Levels/x/load.tga";
    ASSERT_TRUE(level.writeIndexFile());

    const std::string text = readWholeFile(folder.path + "index.xml");
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // test of how the text begins.
    EXPECT_EQ(text.rfind("<level_description\n\tauthor=", 0), 0u) << "no XML declaration, sorted attributes";
    EXPECT_EQ(text.find(folder.path), std::string::npos) << "the folder is not stored";

    CLevelDescription readBack;
    // The folder is not in the file, so the reader has to be given it again.
    readBack.setLevelName(folder.path);
    ASSERT_TRUE(readBack.readIndexFile());
    EXPECT_EQ(written(readBack), written(level));
    EXPECT_EQ(readBack.title, level.title);
    EXPECT_EQ(readBack.description, level.description);
}

TEST(LevelDescription, TheLastElementDecidesAndOtherElementsAreIgnored)
{
    CScratchFolder folder("level_several");
    // The elements sit below another root and are still found. The first sets chapter 2 and
    // campaign "C", neither of which may leak into the result for "Z".
    folder.write("index.xml", "<root><level_description title=\"A\" chapter=\"2\" campaign=\"C\"/>"
                              "<other title=\"B\"/><level_description title=\"Z\"/></root>");
    CLevelDescription level;
    level.setLevelName(folder.path);
    ASSERT_TRUE(level.readIndexFile());
    EXPECT_EQ(level.title, "Z");
    EXPECT_EQ(level.chapter, -1) << "an attribute the last element lacks takes its default again";
    EXPECT_EQ(level.campaign, "");
}

TEST(LevelDescription, AMissingOrBrokenFileFailsAndKeepsTheFields)
{
    CWarningRecorder warnings;
    CScratchFolder folder("level_broken");
    CLevelDescription level;
    level.title = "kept";
    level.setLevelName(folder.path);
    EXPECT_FALSE(level.readIndexFile());
    // The same object now meets a file that exists but ends inside an attribute, after the missing
    // one above.
    folder.write("index.xml", "<level_description title=\"half");
    EXPECT_FALSE(level.readIndexFile());
    EXPECT_EQ(level.title, "kept");
    EXPECT_FALSE(warnings.all().empty());
}

TEST(LevelDescription, MakeServerInfoCutsTextsToTheirFields)
{
    CLevelDescription level;
    // The 200 characters are cut to 127 and the 40 of the rules to 31, which leaves room for a
    // closing zero in fields of 128 and 32 bytes.
    level.setLevelName(std::string(200, 'f'));
    level.rules = std::string(40, 'r');
    level.max_players = 8;
    const TServerInfo info = level.makeServerInfo();
    EXPECT_EQ(info.getName(), std::string(127, 'f'));
    EXPECT_EQ(info.getRules(), std::string(31, 'r'));
    EXPECT_EQ(info.maxPlayers, 8);
    EXPECT_EQ(info.word1, 1);
    EXPECT_EQ(info.word2, 1);
    EXPECT_EQ(info.playerCount, 0);
    uint8_t bytes[TServerInfo::kSize];
    info.write(bytes);
    EXPECT_EQ(bytes[127], 0);
    // The rules field begins at byte 132, so its last byte is 163 and must hold the terminator.
    EXPECT_EQ(bytes[132 + 31], 0);
}
