/*
 * Checks the functions that split paths, find files whatever the case or separator, and decide
 * which names may be used. Most tests run a table through one loop, and those that need real files
 * take a new scratch folder from the fixture. The checks on names grow stricter:
 * isSafeRelativePath judges the spelling, isPathInsideFolder follows links, resolveGameFile
 * refuses whatever leaves the working folder, and resolveScriptWrittenFile also refuses code,
 * settings, hidden files and programs. The working folder and the settings lister belong to the
 * whole process, so a test that changes one must put it back.
 */
#include "engine/support/FileUtils.h"

#include "test_file_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;

TEST(FileUtils, NamePartsOfPaths)
{
    // Missing parts fall back in different ways: without a separator the folder is the whole path,
    // and without a dot the extension is the whole path, while the parent becomes empty. The
    // extension starts at the last dot of the entire path, so "data/old.dir/readme" gives
    // ".dir/readme"; the title drops only the last extension, turning "b.c.d" into "b.c".
    const struct {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
        const char* title;
        const char* parent;
    } cases[] = {
        {"data/Levels/demo/level.xml", "data/Levels/demo/", "level.xml", ".xml", "level", "demo"},
        {"data\\ui\\fonts.xml", "data\\ui\\", "fonts.xml", ".xml", "fonts", "ui"},
        {"data/ui\\fonts/big.tga", "data/ui\\fonts/", "big.tga", ".tga", "big", "fonts"},
        {"readme", "readme", "readme", "readme", "readme", ""},
        {"data/old.dir/readme", "data/old.dir/", "readme", ".dir/readme", "readme", "old.dir"},
        {"a/b.c.d", "a/", "b.c.d", ".d", "b.c", "a"},
        {"maps/", "maps/", "", "maps/", "", "maps"},
        {"/level.xml", "/", "level.xml", ".xml", "level", ""},
        {"", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getFolderPath(c.path), c.folder) << c.path;
        EXPECT_EQ(getFileName(c.path), c.name) << c.path;
        EXPECT_EQ(getFileExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(getFileTitle(c.path), c.title) << c.path;
        EXPECT_EQ(getParentFolderName(c.path), c.parent) << c.path;
    }
}

TEST(FileUtils, CompareNoCaseUpperCasesAsciiOnly)
{
    // '_' is 0x5F and 'A' is 0x41, so "_" is greater than "a"; folding to lower case would turn
    // that around. A string that is the beginning of another sorts first. 0xFF against 0x01 would
    // come out negative if bytes were taken as signed.
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"a.xml", "A.XML", 0},  {"B.xml", "a.xml", 1}, {"abc", "abcd", -1}, {"", "", 0},
        {"_", "a", 1},          // '_' sorts after the upper-cased letters
        {"\xE4", "\xC4", 1},    // bytes above ASCII keep their value
        {"a\xFF", "a\x01", 1},  // compared unsigned
    };
    for (const auto& c : cases) {
        const int result = compareNoCase(c.a, c.b);
        // Only the sign of the result matters, so any positive or negative value is reduced to 1
        // or -1 before comparing.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
}

class FileUtilsOnDisk : public ::testing::Test {
protected:
    // gtest makes a new fixture object for each test, so no test sees another's files.
    TempFolder folder;
};

TEST_F(FileUtilsOnDisk, NamesResolveWithoutRegardToCaseOrSeparator)
{
    const std::string tree = folder.write("Data/Forest/Tree.XML", "12345");
    // Each folder on the way is matched by itself: "/data/new/file.txt" gets its first part
    // corrected to "Data" and keeps the rest. "." and ".." stay in the result instead of being
    // folded away, and a slash at the end is kept.
    const struct {
        const char* asked;
        const char* actual;
    } cases[] = {
        {"/Data/Forest/Tree.XML", "/Data/Forest/Tree.XML"},
        {"/data/forest/tree.xml", "/Data/Forest/Tree.XML"},
        {"\\DATA\\forest\\TREE.xml", "/Data/Forest/Tree.XML"},
        {"/data/FOREST/", "/Data/Forest/"},
        {"/data/new/file.txt", "/Data/new/file.txt"},  // the missing tail as written
        {"/data/./forest/../Forest/tree.xml", "/Data/./Forest/../Forest/Tree.XML"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolvePath(folder.path + c.asked), folder.path + c.actual) << c.asked;

    // Existence and size use the same lookup, so callers need not resolve a name first.
    EXPECT_TRUE(fileExists(folder.path + "/data/forest/tree.xml"));
    EXPECT_EQ(getFileSize(folder.path + "\\DATA\\forest\\TREE.xml"), 5);
    // The separators are changed in a relative name too.
    EXPECT_EQ(resolvePath("data\\x.lua"), "data/x.lua");
}

TEST_F(FileUtilsOnDisk, ExactNameIsPreferredOverOtherCases)
{
    // Needs a file system that tells case apart, since both files must exist side by side.
    folder.write("level.xml", "exact");
    folder.write("LEVEL.xml", "other");
    EXPECT_EQ(resolvePath(folder / "level.xml"), folder / "level.xml");
    // No exact match exists, so both files qualify. 'L' (0x4C) is less than 'l' (0x6C), which
    // picks "LEVEL.xml" whatever order the folder is listed in.
    EXPECT_EQ(resolvePath(folder / "Level.xml"), folder / "LEVEL.xml"); // smallest of the matches
}

TEST_F(FileUtilsOnDisk, ExistenceSizeAndTime)
{
    const std::string file = folder.write("units.xml", std::string(1234, 'u'));
    const std::string empty = folder.write("empty.lua", "");
    // Gives the file a current time; stat then supplies the expected value independently of
    // getFileTime.
    fs::last_write_time(file, fs::file_time_type::clock::now());
    struct stat status;
    ASSERT_EQ(stat(file.c_str(), &status), 0);

    EXPECT_FALSE(fileExists(""));
    EXPECT_TRUE(fileExists(file));
    // A folder counts as existing, although it has no size below.
    EXPECT_TRUE(fileExists(folder.path));
    EXPECT_FALSE(fileExists(folder / "missing.xml"));

    EXPECT_EQ(getFileSize(file), 1234);
    EXPECT_EQ(getFileSize(empty), 0);
    // A folder and a missing file both give -1, so 0 is left to mean a file that is really empty.
    EXPECT_EQ(getFileSize(folder.path), -1);
    EXPECT_EQ(getFileSize(folder / "missing.xml"), -1);

    EXPECT_EQ(getFileTime(file), static_cast<int>(status.st_mtime));
    // The file clock of the standard library may count from another start than Unix time; a value
    // passed on without conversion would fail here.
    EXPECT_GT(getFileTime(file), 1600000000);
    // A missing file has time 0, unlike the -1 used for its size.
    EXPECT_EQ(getFileTime(folder / "missing.xml"), 0);
}

TEST_F(FileUtilsOnDisk, OnlyRegularFilesAreReadWhole)
{
    // The length is given because the text has a null inside. It counts seven characters and the
    // literal's own closing null, which makes 8 bytes.
    const std::string file = folder.write("script.lua", std::string("x = 1\0y", 8));
    // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a
    // function that opened it plainly would hang the test.
    ASSERT_EQ(mkfifo((folder / "pipe.lua").c_str(), 0600), 0);
    fs::create_directories(folder / "folder.lua");
    // The limit is inclusive: 8 bytes pass a limit of 8 and fail a limit of 7. Each failure has
    // its own text, so callers can report the reason.
    const struct {
        std::string path;
        size_t maxBytes;
        bool read;
        std::string failure;
    } cases[] = {
        {file, 8, true, ""},
        {file, 7, false, "'" + file + "' holds 8 bytes, more than 7"},
        {folder / "pipe.lua", 100, false, "'" + (folder / "pipe.lua") + "' is not a regular file"},
        {folder / "folder.lua", 100, false, "'" + (folder / "folder.lua") + "' is not a regular file"},
        {folder / "missing.lua", 100, false, "cannot open '" + (folder / "missing.lua") + "'"},
    };
    for (const auto& c : cases) {
        // The earlier content shows that a failed read leaves the caller's string untouched.
        std::string bytes = "before";
        std::string failure;
        EXPECT_EQ(readRegularFile(c.path, bytes, c.maxBytes, &failure), c.read) << c.path;
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(bytes, c.read ? std::string("x = 1\0y", 8) : "before") << c.path;
        // Opened for reading in parts, the same files are refused.
        failure.clear();
        FILE* opened = openRegularFile(c.path, &failure);
        // Compares the path instead of using c.read, because opening has no size limit: the file
        // that was too large for 7 bytes opens normally.
        const bool regular = c.path == file;
        EXPECT_EQ(opened != nullptr, regular) << c.path;
        EXPECT_EQ(failure, regular ? "" : c.failure) << c.path;
        if (opened) {
            // The second element stays zero and ends the string, so the single byte read can be
            // compared as text.
            char first[2] = {};
            EXPECT_EQ(std::fread(first, 1, 1, opened), 1u);
            EXPECT_STREQ(first, "x");
            // The caller owns the opened file and has to close it.
            std::fclose(opened);
        }
    }
}

TEST_F(FileUtilsOnDisk, CreateDirectoriesForPathStopsBeforeTheFileName)
{
    // Both separators count, and what follows the last one is taken as a file name, so c.txt is
    // not created.
    createDirectoriesForPath(folder.path + "/a\\b/c.txt");
    EXPECT_TRUE(fs::is_directory(folder / "a"));
    EXPECT_TRUE(fs::is_directory(folder / "a/b"));
    EXPECT_FALSE(fs::exists(folder / "a/b/c.txt"));

    // An existing folder in another case is used, not doubled.
    createDirectoriesForPath(folder.path + "/A/B/d/e.txt");
    // "A/B" is matched to the existing "a/b", so "d" is the only new folder.
    EXPECT_TRUE(fs::is_directory(folder / "a/b/d"));
    EXPECT_FALSE(fs::exists(folder / "A"));

    createDirectory(folder / "single");
    // The second call meets a folder that is already there and has to accept it.
    createDirectory(folder / "single");
    EXPECT_TRUE(fs::is_directory(folder / "single"));
}

TEST_F(FileUtilsOnDisk, PrepareFileForWritingMakesWritableAndKeepsOneBackup)
{
    // With no file there is nothing to prepare: the result is false, and neither the file nor a
    // backup appears.
    EXPECT_FALSE(prepareFileForWriting(folder / "missing.xml", true));
    EXPECT_FALSE(fs::exists(folder / "missing.xml"));
    EXPECT_FALSE(fs::exists(folder / "missing.xml.bak"));

    const std::string file = folder.write("config.xml", "new");
    // Takes the write permission away so that the next call has something to restore.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(prepareFileForWriting(file, false));
    // The mask drops the group and other bits; what remains must be read and write for the owner,
    // with no execute permission added.
    const fs::perms owner = fs::status(file).permissions() & fs::perms::owner_all;
    EXPECT_EQ(owner, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readFileText(file), "new");

    folder.write("config.xml.bak", "old backup");
    // A backup that exists is never overwritten: the older one stays, and the file remains in
    // place with its content.
    EXPECT_TRUE(prepareFileForWriting(file, true));
    EXPECT_EQ(readFileText(file), "new");
    EXPECT_EQ(readFileText(file + ".bak"), "old backup");

    fs::remove(file + ".bak");
    // With the backup gone the file itself is moved to ".bak", not copied. The result is true
    // although the path is now free, so the caller has to write the file anew.
    EXPECT_TRUE(prepareFileForWriting(file, true));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(readFileText(file + ".bak"), "new");
}

// Judges the spelling only; none of these names needs to exist.
TEST(FileUtils, SafeRelativePaths)
{
    // Only a whole part ".." is refused, so "..x" and "a..b" pass, but it is refused even where it
    // would not leave the start, as in "data/..". A colon is refused in any part. The last path is
    // 13 characters, a null and ".tga", 18 bytes: it seems to end in ".tga", while a C function
    // would open "data/init.lua".
    const struct {
        std::string path;
        bool safe;
    } cases[] = {
        {"data/levels/demo/level.xml", true},
        {"data\\levels\\demo\\", true},
        {"data/..x/a..b/y", true},
        {"a/./b", true},
        {"", false},
        {"/etc/passwd", false},
        {"\\\\server\\share\\x", false},
        {"C:/windows/x", false},
        {"data/c:x", false},
        {"data/../../x", false},
        {"..\\x", false},
        {"data/..", false},
        {"..", false},
        {std::string("data/init.lua\0.tga", 18), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeRelativePath(c.path), c.safe) << c.path;
}

TEST_F(FileUtilsOnDisk, PathsInsideAFolderFollowLinks)
{
    TempFolder outside;
    outside.write("secret.txt", "x");
    folder.write("game/data/in.xml", "x");
    fs::create_directory_symlink(outside.path, folder / "game/data/out");
    // A link that stays within the game folder, to show that links as such are accepted.
    fs::create_directory_symlink(folder / "game/data", folder / "game/alias");
    const std::string game = folder / "game";

    // "gamex" begins with the same letters as "game" but is its neighbour, so comparing text alone
    // is not enough. The folder counts as inside itself. "data/out/new.txt" does not exist, yet
    // its parent is a link that leads out, so it is refused.
    const struct {
        std::string path;
        bool inside;
    } cases[] = {
        {game + "/data/in.xml", true},
        {game + "/DATA/IN.XML", true},
        {game + "/data/new/file.xml", true},
        {game + "/alias/in.xml", true},
        {game, true},
        {game + "/data/out/secret.txt", false},
        {game + "/data/out/new.txt", false},
        {outside / "secret.txt", false},
        {folder / "gamex", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPathInsideFolder(c.path, game), c.inside) << c.path;
    // The file exists, so the refusal comes from the folder: nothing is inside one that is
    // missing.
    EXPECT_FALSE(isPathInsideFolder(game + "/data/in.xml", folder / "missing"));
}

TEST_F(FileUtilsOnDisk, GameFileNamesStayInsideTheGameFolder)
{
    TempFolder outside;
    outside.write("secret.txt", "x");
    folder.write("data/Levels/demo/level.xml", "x");
    fs::create_directory_symlink(outside.path, folder / "data/out");
    // The target does not exist, but writing through this link would create it outside, so a
    // dangling link must be refused as well; the next link does the same for a folder.
    fs::create_symlink(outside / "missing.txt", folder / "data/dangling.txt");
    fs::create_directory_symlink(outside / "missing", folder / "data/gone");
    const fs::path previous = fs::current_path();
    // Game file names are relative to the working folder. The checks below do not stop the test on
    // failure, so the restore at its end is always reached; an ASSERT in between could skip it.
    fs::current_path(folder.path);

    const struct {
        const char* name;
        const char* resolved;  // empty: refused
    } cases[] = {
        {"data/levels/DEMO/level.xml", "data/Levels/demo/level.xml"},
        {"data\\Levels\\demo\\new.tga", "data/Levels/demo/new.tga"},
        {"/etc/passwd", ""},
        {"../secret.txt", ""},
        {"data/../../secret.txt", ""},
        {"c:/windows/x", ""},
        {"data/out/secret.txt", ""},
        {"data/dangling.txt", ""},
        {"data/gone/new.txt", ""},
    };
    for (const auto& c : cases) {
        // A new recorder for each name, so a warning about one cannot satisfy the check for the
        // next.
        CWarningRecorder recorder;
        EXPECT_EQ(resolveGameFile(c.name, "Test"), c.resolved) << c.name;
        // The warning must be there exactly when the name is refused; an accepted name that logs
        // it fails too.
        EXPECT_EQ(recorder.any("Test: refusing '" + std::string(c.name) + "': outside the game folder"),
                  *c.resolved == '\0')
            << c.name;
    }
    CWarningRecorder quiet;
    // An empty name also gives an empty result but without a warning, so a caller cannot rely on
    // the log to notice it.
    EXPECT_EQ(resolveGameFile("", "Test"), "");
    EXPECT_TRUE(quiet.warnings().empty());
    // Leaves the scratch folder before the fixture removes it.
    fs::current_path(previous);
}

namespace {

// Stands in for the configuration's list of settings files. The second name has a backslash, so it
// matches "data/quality.dat" only if listed names are normalised like the asked ones.
std::vector<std::string> listTestSettings()
{
    return {"data/keys/profiles.cfg", "data\\quality.dat"};
}

} // namespace

// What the game does with a file, by its name: the kinds that no script
// writes and no server sends outside a level.
TEST(FileUtils, GameFileKindsByName)
{
    setSettingsFilesLister(listTestSettings);
    // The order of the rules shows where several fit: a part starting with a dot makes even
    // "level.xml" hidden, and "config.xml" is settings although other .xml files are code. A plain
    // "." part hides nothing. Only the last extension counts, so "x.lua.txt" is data and
    // "Sky.frag.glsl" is code.
    const struct {
        const char* name;
        EGameFileKind kind;
    } cases[] = {
        {"data/init.lua", EGameFileKind::CODE},
        {"DATA/INIT.LUA", EGameFileKind::CODE},
        {"data/Levels/ford_of_ashes/level.lua", EGameFileKind::CODE},
        {"data/rules/skirmish.lua", EGameFileKind::CODE},
        {"data/ui/ui.xml", EGameFileKind::CODE},
        {"data/Levels/demo/units.XML", EGameFileKind::CODE},
        {"data/shaders/Sky.frag.glsl", EGameFileKind::CODE},
        {"data/shaders/old.hlsl", EGameFileKind::CODE},
        {"data/shaders/old.vsh", EGameFileKind::CODE},
        {"data/shaders/old.psh", EGameFileKind::CODE},
        {"data/shaders/old.fx", EGameFileKind::CODE},
        {"data\\rules\\skirmish.lua", EGameFileKind::CODE},
        {"data/config.xml", EGameFileKind::SETTINGS},
        {"data//./Config.XML", EGameFileKind::SETTINGS},
        {"data/input.xml", EGameFileKind::CODE},
        {"data/keys/profiles.cfg", EGameFileKind::SETTINGS},
        {"DATA/keys/../keys/PROFILES.cfg", EGameFileKind::SETTINGS},
        {"data/quality.dat", EGameFileKind::SETTINGS},
        {"data/Levels/demo/.saving.Ab12Cd/.journal", EGameFileKind::HIDDEN},
        {"data/Levels/demo/.saving.Ab12Cd/level.xml", EGameFileKind::HIDDEN},
        {"data/.x.tga", EGameFileKind::HIDDEN},
        {"./data/./shot.tga", EGameFileKind::DATA},
        {"data/shot.tga", EGameFileKind::DATA},
        {"shot.png", EGameFileKind::DATA},
        {"data/recordings/battle.trace", EGameFileKind::DATA},
        {"data/lightmap.tga", EGameFileKind::DATA},
        {"data/aliases.txt", EGameFileKind::DATA},
        {"data/lua/readme", EGameFileKind::DATA},
        {"data/x.lua.txt", EGameFileKind::DATA},
        {"", EGameFileKind::DATA},
    };
    for (const auto& c : cases)
        EXPECT_EQ(getGameFileKind(c.name), c.kind) << c.name;
    // Removing the lister keeps it from other tests and shows what depends on it: the listed file
    // becomes plain data, while config.xml is known without it.
    setSettingsFilesLister(nullptr);
    EXPECT_EQ(getGameFileKind("data/keys/profiles.cfg"), EGameFileKind::DATA) << "no configuration read";
    EXPECT_EQ(getGameFileKind("data/config.xml"), EGameFileKind::SETTINGS) << "the configuration itself";
}

// A file a script names to write: a data file inside the game folder, also
// where a link leads. Each refusal is one notice (a log line, never a box),
// and nothing is resolved for the writer.
TEST_F(FileUtilsOnDisk, ScriptsWriteOnlyDataFiles)
{
    folder.write("data/init.lua", "-- start");
    folder.write("data/shots/keep.txt", "x");
    // A link's target is relative to the link's own folder, so "../init.lua" means data/init.lua:
    // code behind a name that looks like a picture.
    fs::create_symlink("../init.lua", folder / "data/shots/shot.tga");
    folder.write("data/rules/skirmish.lua", "-- rules");
    fs::create_directory_symlink("../rules", folder / "data/shots/rules");
    folder.write("Velmora", "program");
    // By its name the file would be plain data; the execute permission is what makes it a program.
    // It is added to the others, so the file can still be read at the end.
    fs::permissions(folder / "Velmora", fs::perms::owner_exec, fs::perm_options::add);
    fs::create_symlink("../../Velmora", folder / "data/shots/game.tga");
    const fs::path previous = fs::current_path();
    fs::current_path(folder.path);

    // Both the asked name and the place a link leads to are judged: "data/shots/rules/notes.txt"
    // passes and keeps its spelling through the link, while "skirmish.lua" beside it is refused.
    // Names that leave the folder have no notice, since they get the ordinary warning.
    const struct {
        std::string name;
        const char* resolved; // empty: refused
        const char* notice;   // the refusal's reason; null: a warning or nothing
    } cases[] = {
        {"data/shots/new.tga", "data/shots/new.tga", nullptr},
        {"data/SHOTS/keep.txt", "data/shots/keep.txt", nullptr},
        {"session.trace", "session.trace", nullptr},
        {"data/init.lua", "", "code the game runs"},
        {"data/Levels/ford_of_ashes/level.lua", "", "code the game runs"},
        {"data\\rules\\skirmish.lua", "", "code the game runs"},
        {"data/shaders/Sky.frag.glsl", "", "code the game runs"},
        {"data/config.xml", "", "a settings file"},
        {"data/Levels/demo/.saving.Ab12Cd/.journal", "", "a staging folder's or hidden file"},
        {"data/shots/shot.tga", "", "code the game runs"},
        {"data/shots/rules/notes.txt", "data/shots/rules/notes.txt", nullptr},
        {"data/shots/rules/skirmish.lua", "", "code the game runs"},
        {"Velmora", "", "a program"},
        {"data/shots/game.tga", "", "a program"},
        {"/etc/passwd", "", nullptr},
        {std::string("data/init.lua\0.tga", 18), "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CWarningRecorder recorder;
        EXPECT_EQ(resolveScriptWrittenFile(c.name, "Test"), c.resolved);
        if (c.notice) {
            // The message quotes the name as the script wrote it, backslashes included, not its
            // resolved form.
            const std::vector<std::string> expected = {"Test: refusing '" + c.name + "': " + c.notice + ", not written"};
            EXPECT_EQ(recorder.notices(), expected);
            // Notices are recorded among the warnings too, so equal lists prove that nothing else
            // was logged.
            EXPECT_EQ(recorder.warnings(), expected) << "nothing besides the notice";
        } else {
            EXPECT_TRUE(recorder.notices().empty());
            // An accepted name logs nothing, and one that leaves the folder logs exactly one
            // warning.
            EXPECT_EQ(recorder.warnings().size(), *c.resolved ? 0u : 1u) << "outside: the folder's warning";
        }
    }
    // Resolving must not touch a file, so the contents behind the refused names and links are
    // unchanged.
    EXPECT_EQ(readFileText("data/init.lua"), "-- start");
    EXPECT_EQ(readFileText("Velmora"), "program");
    fs::current_path(previous);
}
