// Saved-game slots without the engine: naming, the free-slot search, the
// listing the load menus offer, the header file, safe replacement of a slot,
// and the saved games the loader refuses.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/FileSizeLimit.h"
#include "common/WarningRecorder.h"
#include "engine/support/Bytes.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/level/SavedGame.h"
#include "game/script/Scripter.h"
#include "support/test_file_support.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are, which the comparisons of untouched files rely on. A
// file that can't be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The attributes go in as they are, without escaping, so callers pass ready XML text. An empty
// string gives a header with no attributes at all.
std::string header(const std::string& attributes)
{
    return "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<game " + attributes + ">\n</game>\n";
}

} // namespace

// A game object whose saved games live in a folder of this test process.
class SavedGameTest : public GameFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the next line already uses the game object.
        GameFixture::SetUp();
        game->setSavedGamesFolder(folder.path);
    }

    // The name is simply appended, so the folder's path has to end with a separator.
    std::string slotFile(const std::string& name) const { return folder.path + name; }
    std::string write(const std::string& name, const std::string& content) const { return folder.write(name, content); }
    std::string evaluate(const std::string& code) const { return game->getScripter()->evaluate(code, "test"); }

    // The process number in the name keeps test processes that run at the same time out of each
    // other's saves.
    DataScratchFolder folder{"test_saves_" + std::to_string(::getpid())};
};

// Numbers are padded to four digits and simply grow beyond that: 7 becomes 0007, while 12345 keeps
// its five digits. The reset slot has a word in place of a number.
TEST_F(SavedGameTest, SlotsNameTheirThreeFiles)
{
    const struct {
        int slot;
        const char* base;
    } cases[] = {{CSavedGame::kResetSlot, "Game.Reset"}, {0, "Game.0000"}, {7, "Game.0007"}, {12345, "Game.12345"}};
    for (const auto& c : cases) {
        const CSavedGame saved(c.slot);
        EXPECT_EQ(saved.getGameFile(), slotFile(c.base + std::string(".xml"))) << c.slot;
        EXPECT_EQ(saved.getStatusFile(), slotFile(c.base + std::string(".status.xml"))) << c.slot;
        EXPECT_EQ(saved.getPictureFile(), slotFile(c.base + std::string(".tga"))) << c.slot;
        EXPECT_EQ(saved.getSlot(), c.slot);
    }
}

// Headers take the slots 1, 2 and 4. Slot 3 has just a status file, which doesn't make it taken,
// so the search stops there. Once slot 3 is saved, the next search passes 4 and gives 5.
TEST_F(SavedGameTest, ANewSlotTakesTheFirstNumberWithoutHeader)
{
    write("Game.0001.xml", header(""));
    write("Game.0002.xml", header(""));
    write("Game.0004.xml", header(""));
    write("Game.0003.status.xml", "<game_status/>");
    // The free number is settled when the object is made, and saving keeps it: the slot reads 3
    // before and after.
    CSavedGame saved("Tarnwick Chronicles", 2, "Before the ford", CSavedGame::kNewSlot);
    EXPECT_EQ(saved.getSlot(), 3);
    EXPECT_TRUE(saved.exists()) << "a slot whose status file is left counts as existing";
    ASSERT_TRUE(saved.save());
    EXPECT_EQ(saved.getSlot(), 3);
    EXPECT_TRUE(fs::exists(slotFile("Game.0003.xml")));
    EXPECT_FALSE(fs::exists(slotFile("Game.0003.status.xml"))) << "a campaign-screen save has no status";
    EXPECT_EQ(CSavedGame(CSavedGame::kNewSlot).getSlot(), 5);
}

TEST_F(SavedGameTest, ACampaignScreenSaveWritesItsHeaderOnly)
{
    // The campaign name holds a quote, an ampersand and angle brackets, so both the escaping in
    // the file and its undoing on reading are put to the test.
    CSavedGame saved("Tarnwick \"Chronicles\" & <more>", 2, "Before the ford", 9);
    ASSERT_TRUE(saved.save());
    EXPECT_FALSE(fs::exists(saved.getStatusFile()));
    EXPECT_FALSE(fs::exists(saved.getPictureFile())) << "no campaign level has that chapter";
    std::string text = readFile(saved.getGameFile());
    // The time stamp changes from run to run. Its form is checked first and the captured text
    // compared with the object's date; then a fixed T takes its place, so that the rest of the
    // file can be compared exactly.
    const std::regex stamp("time_stamp=\"([A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4})\"");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, stamp)) << text;
    EXPECT_EQ(saved.get_date(), match[1].str());
    text = std::regex_replace(text, stamp, "time_stamp=\"T\"");
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                    "<game\n"
                    "\tcampaign=\"Tarnwick &quot;Chronicles&quot; &amp; &lt;more&gt;\"\n"
                    "\tchapter=\"-1\"\n"
                    "\tcrc=\"0\"\n"
                    "\tin_battle=\"0\"\n"
                    "\tlevel_name=\"\"\n"
                    "\tmax_chapter=\"2\"\n"
                    "\ttime_stamp=\"T\"\n"
                    "\tuser_title=\"Before the ford\"\n"
                    "\tversion=\"\"\n"
                    ">\n"
                    "</game>\n");

    // A second object on the same slot has not seen the values above, so what it returns comes
    // from the file. Chapter -1 and CRC 0 are what a save outside a battle carries.
    CSavedGame read(9);
    ASSERT_TRUE(read.loadHeader());
    EXPECT_EQ(read.get_campaign(), "Tarnwick \"Chronicles\" & <more>");
    EXPECT_EQ(read.get_max_chapter(), 2);
    EXPECT_EQ(read.get_chapter(), -1);
    EXPECT_EQ(read.get_user_title(), "Before the ford");
    EXPECT_EQ(read.get_date(), saved.get_date());
    EXPECT_FALSE(read.is_in_battle());
    EXPECT_EQ(read.getCrc(), 0);
}

// The program's version is empty in these tests. Slot 7 has another version but is no battle, slot
// 3 is a battle of the same version, and slot 2 is a battle of another one, which drops it. Slot 5
// breaks off in the middle of its header and is still listed.
TEST_F(SavedGameTest, TheListingOffersHeadersOfThisVersionOrOutsideBattles)
{
    write("Game.0007.xml", header("in_battle=\"0\" version=\"0.9.0.0\""));
    write("Game.0003.xml", header("in_battle=\"1\" version=\"\""));
    write("Game.0002.xml", header("in_battle=\"1\" version=\"0.9.0.0\""));
    write("Game.0005.xml", "<game in_battle=\"1\"");
    write("Game.0003.status.xml", "<game_status/>");
    // From here on the names must not count as slots: a picture without a header, the restart
    // point, a negative number, a number too large for an int, a leftover temporary name and an
    // unrelated file.
    write("Game.0011.tga", "");
    write("Game.Reset.xml", header(""));
    write("Game.-4.xml", header(""));
    write("Game.99999999999999999999.xml", header(""));
    write("Game.0012.xml.1234.new", header(""));
    write("notes.xml", header(""));
    CWarningRecorder warnings;
    // The files were written in another order, so the listing has to sort the numbers.
    EXPECT_EQ(CSavedGame::getSavedGames(), (std::vector<int>{3, 5, 7}))
        << "another version's battle is left out; an unreadable header keeps the constructor's values";
}

// The slot held a battle save with status and picture. The new save has neither, and leaving the
// old ones would pair its header with files of another game.
TEST_F(SavedGameTest, ResavingASlotRemovesWhatTheNewSaveDoesNotRewrite)
{
    CSavedGame saved("Tarnwick Chronicles", 1, "old", 4);
    write("Game.0004.xml", header("in_battle=\"1\""));
    write("Game.0004.status.xml", "<game_status/>");
    write("Game.0004.tga", "picture");
    ASSERT_TRUE(saved.save());
    EXPECT_TRUE(fs::exists(saved.getGameFile()));
    EXPECT_FALSE(fs::exists(saved.getStatusFile()));
    EXPECT_FALSE(fs::exists(saved.getPictureFile()));
    // Walks the whole folder, as a temporary file's name can't be known here.
    for (const auto& entry : fs::directory_iterator(folder.path))
        EXPECT_EQ(entry.path().extension(), ".xml") << "no temporary file is left: " << entry.path();
}

TEST_F(SavedGameTest, AFailedWriteIsReportedAndKeepsTheOldSave)
{
    // Kept in a variable so that the file can be compared with exactly these bytes after the
    // failed save.
    const std::string oldHeader = header("in_battle=\"1\" user_title=\"old\"");
    write("Game.0004.xml", oldHeader);
    write("Game.0004.status.xml", "<game_status/>");
    write("Game.0004.tga", "picture");
    CSavedGame saved("Tarnwick Chronicles", 1, "new", 4);
    CWarningRecorder warnings;
    {
        // The limit lasts until the end of this block. The checks after it run with normal writing
        // restored.
        CFileSizeLimit full; // the new files cannot be written
        EXPECT_FALSE(saved.save());
    }
    EXPECT_TRUE(warnings.any("Can't save the game to '" + saved.getGameFile() + "'"));
    // The three files are compared one by one: a save that replaced just some of them would leave
    // a header that doesn't belong to its status or picture.
    EXPECT_EQ(readFile(saved.getGameFile()), oldHeader);
    EXPECT_EQ(readFile(saved.getStatusFile()), "<game_status/>");
    EXPECT_EQ(readFile(saved.getPictureFile()), "picture");
}

TEST_F(SavedGameTest, ASavedGamesFolderThatLinksOutIsNotWrittenTo)
{
    TempFolder outside;
    DataScratchFolder holder{"test_saves_link_" + std::to_string(::getpid())};
    // By its name the link lies in the scratch folder; where it really leads shows when the link
    // is resolved. A check of the path's text alone would let this save through.
    const std::string link = holder.path + "SavedGames";
    fs::create_directory_symlink(outside.path, link);
    game->setSavedGamesFolder(link + "/");
    CSavedGame saved("Tarnwick Chronicles", 1, "linked", 3);
    CWarningRecorder warnings;
    EXPECT_FALSE(saved.save());
    EXPECT_TRUE(warnings.any("CSavedGame: refusing '" + saved.getGameFile() + "': outside the game folder"));
    // The refusal must come before the first file is made, so the folder behind the link has to be
    // empty.
    EXPECT_TRUE(fs::is_empty(outside.path));
}

TEST_F(SavedGameTest, WithEverySlotTakenANewSlotSaveRefuses)
{
    // Fills the slots from 1 to the last one the search tries. The files need no proper header,
    // since their names alone make the slots taken.
    for (int slot = 1; slot <= CSavedGame::kMaxFreeSlot; ++slot) {
        char name[32];
        std::snprintf(name, sizeof name, "Game.%04d.xml", slot);
        std::ofstream(folder.path + name) << "taken";
    }
    // With no number free the object has no slot. Asking, saving, loading and deleting must all
    // cope with that state.
    CSavedGame saved("Tarnwick Chronicles", 1, "one too many", CSavedGame::kNewSlot);
    EXPECT_FALSE(saved.exists());
    CWarningRecorder warnings;
    EXPECT_FALSE(saved.save());
    EXPECT_TRUE(warnings.any("Can't save the game: every slot from 1 to 9999 is taken"));
    EXPECT_FALSE(saved.load());
    // Deleting without a slot must leave other saves alone; the first and last slots stand for the
    // rest.
    saved.deleteFiles();
    EXPECT_EQ(readFile(slotFile("Game.0001.xml")), "taken");
    EXPECT_EQ(readFile(slotFile("Game.9999.xml")), "taken");
}

// Names with quotes, a backslash, a line break or script syntax must arrive unchanged. The fifth
// one would set startup_done if it were pasted into script text between single quotes, so that
// variable has to be nil at the end.
TEST_F(SavedGameTest, TheCampaignNameReachesTheScriptsAsItIs)
{
    for (const std::string campaign : {"Tarnwick", "it's \"quoted\"", "back\\slash", "two\nlines",
                                       "'; startup_done = 'hijacked'; --", "]] x = 1 --[["}) {
        write("Game.0001.xml", header(""));
        CSavedGame saved(campaign, 3, "", 1);
        saved.load_vars();
        EXPECT_EQ(evaluate("return l_current_campaign"), campaign);
        EXPECT_EQ(evaluate("return l_max_chapter"), "3");
    }
    EXPECT_EQ(evaluate("return tostring(startup_done)"), "nil") << "no campaign name runs as code";
}

// The whole list of warnings is compared, so a second message about the same missing file would
// fail the test too.
TEST_F(SavedGameTest, LoadingAMissingSlotOnlyWarns)
{
    CWarningRecorder warnings;
    EXPECT_FALSE(CSavedGame(42).load());
    EXPECT_EQ(warnings.all(), (std::vector<std::string>{"Can't load the game from file '" + slotFile("Game.0042.xml") + "'"}));
}

// A header's level must lie in the game's folder: otherwise the save names
// no level, and a battle save of no level is not loaded.
TEST_F(SavedGameTest, AHeaderNamingALevelOutsideTheGameFolderIsRefused)
{
    // Four ways out of the folder: climbing at once, an absolute path, climbing after a real
    // folder name, and the same with backslashes.
    for (const char* level : {"../outside/", "/etc/", "data/../../outside/", "data\\..\\..\\outside\\"}) {
        write("Game.0001.xml", header("in_battle=\"1\" level_name=\"" + std::string(level) + "\""));
        write("Game.0001.status.xml", "<game_status level_crc=\"-1\" version=\"\" ></game_status>");
        CWarningRecorder warnings;
        CSavedGame saved(1);
        // Reading the header still succeeds with such a level; just the level name is emptied.
        // Loading then fails because a battle save needs a level.
        ASSERT_TRUE(saved.loadHeader());
        EXPECT_EQ(saved.getLevelName(), "") << level;
        EXPECT_TRUE(warnings.any("outside the game folder")) << level;
        EXPECT_FALSE(saved.load()) << level;
        EXPECT_TRUE(warnings.any("it names no level")) << level;
        EXPECT_TRUE(game->getStateStack().empty());
    }
}

// A battle save whose status cannot be what its header says is refused
// before the running game is touched, and its files stay as they were.
TEST_F(SavedGameTest, ADamagedBattleSaveIsRefusedWithItsReason)
{
    // A complete status with level CRC 77 and an empty version. The cases below start from this
    // text and break one thing at a time.
    const std::string status = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                               "<game_status current_time=\"12.5\" level_crc=\"77\" version=\"\" >\n"
                               "<missions>\n</missions>\n</game_status>\n";
    VBytes compressed(status);
    ASSERT_GT(compressed.compress(), 0);
    std::string damaged(compressed.begin(), compressed.end());
    // Changes one byte in the middle, so the blob keeps its length and its opening bytes, and the
    // damage has to be found in the content.
    damaged[damaged.size() / 2] ^= 0x5A;
    // An empty status means that no status file is written. The last two rows leave the status
    // whole and change the header instead: CRC 78 against the status's 77, or a version the status
    // doesn't have.
    const struct {
        const char* what;
        std::string header;
        std::string status;
        const char* reason;
    } cases[] = {
        {"no status", "crc=\"77\"", "", "cannot be read"},
        {"a truncated status", "crc=\"77\"", status.substr(0, status.size() / 2), "is not a whole game status"},
        {"another document", "crc=\"77\"", "<game level_crc=\"77\"/>", "is not a whole game status"},
        {"a damaged COMP blob", "crc=\"77\"", damaged, "is damaged"},
        {"a cut COMP blob", "crc=\"77\"", std::string(compressed.begin(), compressed.begin() + 12), "is damaged"},
        {"a lying CRC", "crc=\"78\"", status, "does not match its status"},
        {"a lying version", "crc=\"77\" version=\"9.9.9.9\"", status, "does not match its status"},
    };
    for (const auto& c : cases) {
        const std::string gameHeader = header("in_battle=\"1\" level_name=\"data/Levels/demo/\" " + c.header);
        write("Game.0006.xml", gameHeader);
        // The cases share one slot, so the status of the round before has to go first, or a case
        // without a status would find it.
        fs::remove(slotFile("Game.0006.status.xml"));
        if (!c.status.empty())
            write("Game.0006.status.xml", c.status);
        CWarningRecorder warnings;
        EXPECT_FALSE(CSavedGame(6).load()) << c.what;
        EXPECT_TRUE(warnings.any(c.reason)) << c.what;
        // An empty stack shows that the refusal came before a level was started.
        EXPECT_TRUE(game->getStateStack().empty()) << c.what << ": nothing was started";
        EXPECT_EQ(readFile(slotFile("Game.0006.xml")), gameHeader) << c.what;
        if (!c.status.empty()) {
            EXPECT_EQ(readFile(slotFile("Game.0006.status.xml")), c.status) << c.what;
        }
    }
}
