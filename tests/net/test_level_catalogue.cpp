/*
 * Scans folders of levels into a catalogue and looks levels up by folder, title, campaign chapter
 * and rules. The fixture writes a small tree of good and unusable entries and scans it in its
 * constructor, so each of its tests starts from a filled catalogue. The last test scans the levels
 * shipped with the game instead and follows one of them into a server record and back to its
 * catalogue entry. Results come in catalogue order, which the list comparisons depend on.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/NetManager.h"

namespace {

std::string index(const std::string& title, const std::string& extra = "")
{
    // The extra attributes are pasted in as they are, so they must already be valid XML with their
    // quotes.
    return "<level_description title=\"" + title + "\" " + extra + "/>";
}

std::vector<std::string> titles(const std::vector<CLevelDescription>& levels)
{
    std::vector<std::string> result;
    for (const CLevelDescription& level : levels)
        result.push_back(level.title);
    return result;
}

// Levels in a scratch "Levels" folder, written out of order on purpose.
class LevelCatalogue : public ::testing::Test {
protected:
    LevelCatalogue() : folder("catalogue_levels")
    {
        folder.write("b_hills/index.xml", index("Hills", "rules=\"skirmish\""));
        // Three levels share the title "Hills". Numbers follow folder order, not the order of
        // writing: A_ford keeps "Hills", b_hills becomes "Hills ( 1 )" and c_pass "Hills ( 2 )".
        folder.write("A_ford/index.xml", index("Hills", "rules=\"SKIRMISH\""));
        folder.write("c_pass/index.xml", index("Hills", "rules=\"domination\""));
        folder.write("d_camp1/index.xml", index("Camp one", "rules=\"skirmish\" campaign=\"Tarn\" chapter=\"1\""));
        folder.write("e_camp2/index.xml", index("Camp two", "rules=\"skirmish\" campaign=\"Tarn\" chapter=\"2\""));
        // Chapter 3 is left out on purpose, and this is the one chapter for more than one player.
        folder.write("e_camp3/index.xml",
                     index("Camp three", "rules=\"skirmish\" campaign=\"Tarn\" chapter=\"4\" max_players=\"2\""));
        // None of the next three gives a level: a folder without an index, an index cut off inside
        // its tag, and a file lying outside any level folder.
        folder.write("f_empty/readme.txt", "no index here");
        folder.write("g_broken/index.xml", "<level_description title=\"x");
        folder.write("loose_file.xml", index("Not a folder"));
        // What a Save As killed half-way leaves: never a level.
        folder.write("b_hills_copy.saving/index.xml", index("Hills copy"));
        manager.scanLevels(folder.path);
    }

    CScratchFolder folder;
    CNetManager manager;
};

} // namespace

TEST_F(LevelCatalogue, FoldersInNameOrderWithUniqueTitles)
{
    EXPECT_EQ(titles(manager.getLevels()),
              (std::vector<std::string>{"Hills", "Hills ( 1 )", "Hills ( 2 )", "Camp one", "Camp two", "Camp three"}));
    EXPECT_EQ(manager.getLevels()[0].getLevelName(), folder.path + "A_ford/");
    EXPECT_TRUE(manager.hasLevelTitle("Hills ( 2 )"));
    // Titles are compared with their case, unlike folders, rules and campaign names.
    EXPECT_FALSE(manager.hasLevelTitle("hills"));

    manager.scanLevels(folder.path);
    EXPECT_EQ(manager.getLevels().size(), 6u) << "a new scan starts from an empty catalogue";
}

TEST_F(LevelCatalogue, FolderLookUpIgnoresCaseOnly)
{
    const CLevelDescription* found = manager.findLevelByFolder(folder.path + "b_HILLS/");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->title, "Hills ( 1 )");
    // Apart from case the folder must match as text: backslashes are not turned round and a
    // missing last slash is not added.
    EXPECT_EQ(manager.findLevelByFolder("catalogue_levels\\b_hills\\"), nullptr);
    EXPECT_EQ(manager.findLevelByFolder(folder.path + "b_hills"), nullptr);
}

TEST_F(LevelCatalogue, CampaignLookUp)
{
    EXPECT_EQ(manager.getCampaignLevel("tarn", 2).title, "Camp two");
    EXPECT_EQ(manager.getCampaignLevel("TARN", 1).title, "Camp one");
    // A missing chapter gives a fresh description instead of null, so callers test hasLevelName to
    // see whether anything was found.
    const CLevelDescription none = manager.getCampaignLevel("Tarn", 3);
    EXPECT_FALSE(none.hasLevelName());
    EXPECT_EQ(none.chapter, -1);
    EXPECT_EQ(none.max_players, 1);
    EXPECT_EQ(none.title, "");
}

TEST_F(LevelCatalogue, LevelsByRulesLeaveCampaignsOut)
{
    EXPECT_EQ(titles(manager.findLevelsByName("Skirmish")), (std::vector<std::string>{"Hills", "Hills ( 1 )"}));
    EXPECT_EQ(titles(manager.findLevelsByName("domination")), (std::vector<std::string>{"Hills ( 2 )"}));
    // Empty rules match nothing; they do not stand for any rules.
    EXPECT_TRUE(manager.findLevelsByName("").empty());
}

// A host serves the levels outside campaigns and the chapters that take
// more than one player; a chapter for one is the campaign's alone.
TEST_F(LevelCatalogue, LevelsToHostAddTheChaptersForSeveralPlayers)
{
    // Camp three has max_players 2 and joins the list. Camps one and two do not set it, so they
    // count as levels for one player and stay out.
    EXPECT_EQ(titles(manager.findLevelsToHost("SKIRMISH")),
              (std::vector<std::string>{"Hills", "Hills ( 1 )", "Camp three"}));
    EXPECT_EQ(titles(manager.findLevelsToHost("domination")), (std::vector<std::string>{"Hills ( 2 )"}));
    EXPECT_TRUE(manager.findLevelsToHost("").empty());
}

TEST(LevelCatalogueData, TheShippedLevelsAreListed)
{
    CNetManager manager;
    // Without an argument the scan takes the game's own level folder, so the test needs to run
    // where data/ can be reached.
    manager.scanLevels();
    const CLevelDescription* demo = manager.findLevelByFolder("data/Levels/demo/");
    ASSERT_NE(demo, nullptr);
    EXPECT_EQ(demo->max_players, 2) << "hosted for two players";
    EXPECT_FALSE(manager.findLevelsByName(demo->rules).empty());
    EXPECT_TRUE(std::filesystem::exists("data/rules/" + demo->rules + ".lua"));
    const CLevelDescription first = manager.getCampaignLevel("Tarnwick Chronicles", 1);
    EXPECT_EQ(first.getLevelName(), "data/Levels/ford_of_ashes/");
    // Both shipped levels take two players, and a host may serve both.
    EXPECT_EQ(first.max_players, 2);
    EXPECT_EQ(titles(manager.findLevelsToHost(demo->rules)), (std::vector<std::string>{"Tarn Valley", "Ford of Ashes"}));

    TServerInfo info = demo->makeServerInfo();
    const CLevelDescription* served = manager.findLevelForServer(info);
    EXPECT_EQ(served, demo);
    // This path leads to the same folder but is spelled differently. The name is compared as text
    // and not resolved, so no level is found.
    info.setName("data/../data/Levels/demo/");
    EXPECT_EQ(manager.findLevelForServer(info), nullptr);
}
