/*
 * Checks the list of game files that is scanned from disk, turned into text, read back from a peer
 * and compared with another list. The free helpers fill lists through getEntries(), so a test
 * picks its own crc and date without touching the disk, and flatten lists into strings, pairs or
 * sets that gtest can compare and print. Refused entries show only as absent names and logged
 * warnings, so the tests of bad input hold a WarningRecorder. The text is separate state beside
 * the entries: buildText, a complete read and a scan of a readable folder fill it, while a broken
 * read and getDifferences leave it empty.
 */
#include "engine/support/FileEntries.h"
#include "engine/support/FileUtils.h"

#include "test_file_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <unistd.h>

#include <set>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The crc is unsigned here although ordering and text treat it as signed, so tests can write
// values such as 0xFFFFFFFF directly.
TFileEntry makeEntry(const std::string& name, uint32_t crc, int size = 10, int date = 0, bool isDirectory = false)
{
    TFileEntry entry;
    entry.filename = name;
    entry.crc = crc;
    entry.size = size;
    entry.date = date;
    entry.isDirectory = isDirectory;
    return entry;
}

// Replaces the entries behind the list's back: order and duplicates stay as given and no text is
// built, so a caller that needs text must call buildText first.
VFileEntries makeList(const std::vector<TFileEntry>& entries)
{
    VFileEntries list;
    list.getEntries() = entries;
    return list;
}

// The data pointer is null until text has been built, and a std::string must not be made from
// null, so that case becomes an empty string.
std::string textOf(const VFileEntries& list)
{
    const uint8_t* data = list.getTextData();
    return data ? std::string(reinterpret_cast<const char*>(data), list.getTextSize()) : std::string();
}

// Drops the return value; the test that checks it calls readFromText itself.
void readText(VFileEntries& list, const std::string& text)
{
    list.readFromText(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

// Keeps list order and duplicates, so comparing the result checks the sorting as well.
std::vector<std::pair<std::string, uint32_t>> namesAndCrcs(const VFileEntries& list)
{
    std::vector<std::pair<std::string, uint32_t>> result;
    for (const TFileEntry& entry : list.getEntries())
        result.emplace_back(entry.filename, entry.crc);
    return result;
}

// A set forgets order and folds duplicates, so it suits tests that ask only which names are
// present.
std::set<std::string> namesOf(const VFileEntries& list)
{
    std::set<std::string> names;
    for (const TFileEntry& entry : list.getEntries())
        names.insert(entry.filename);
    return names;
}

// Takes the expected value from zlib rather than from the code under test. No bytes give 0, which
// is also what an empty file must carry.
uint32_t crcOf(const std::string& bytes)
{
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

} // namespace

// A tie can be seen only as false in both directions, so each pair is compared both ways.
TEST(TFileEntry, OrderIsByNameIgnoringCaseThenBySignedCrc)
{
    // As a signed number 0xFFFFFFFF is -1 and sorts before 1; unsigned it would come last. '_' is
    // 0x5F, between 'A' (0x41) and 'a' (0x61), so its place after "a.lua" shows that letters are
    // folded to upper case, not lower.
    const struct {
        TFileEntry a;
        TFileEntry b;
        bool aLess;
        bool bLess;
    } cases[] = {
        {makeEntry("B.xml", 5), makeEntry("a.xml", 9), false, true},
        {makeEntry("A.xml", 9), makeEntry("a.xml", 9), false, false},
        {makeEntry("a.xml", 0xFFFFFFFF), makeEntry("a.xml", 1), true, false},
        {makeEntry("data/_x.lua", 1), makeEntry("data/a.lua", 1), false, true},
        {makeEntry("data/a", 1), makeEntry("data/a.lua", 1), true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a < c.b, c.aLess) << c.a.filename << " < " << c.b.filename;
        EXPECT_EQ(c.b < c.a, c.bLess) << c.b.filename << " < " << c.a.filename;
    }
    // Equality with a string looks at the name alone, without case, and needs the full length: one
    // missing letter is enough to differ.
    EXPECT_TRUE(makeEntry("Data/Level.XML", 1) == std::string("data/level.xml"));
    EXPECT_FALSE(makeEntry("data/level.xml", 1) == std::string("data/level.xm"));
}

TEST(VFileEntries, TextOfAnEmptyListIsTwoLines)
{
    VFileEntries list;
    EXPECT_EQ(list.getTextSize(), 0);
    EXPECT_EQ(list.getTextData(), nullptr);
    // Until this call there is no text at all. Afterwards there is a header and a footer even for
    // no entries, so "not built" and "empty list" stay distinguishable.
    list.buildText();
    EXPECT_EQ(textOf(list), "<game_files nfiles=\"0\">\n</game_files>\n");
}

TEST(VFileEntries, TextHasOneLinePerEntryInListOrder)
{
    // The names are deliberately unsorted, as building the text must not reorder them. The crc is
    // printed as a signed number: 0xFFFFFFFF becomes -1 and 0x80000000 becomes -2147483648.
    VFileEntries list = makeList({makeEntry("data/b.xml", 0xFFFFFFFF, 1234, 1700000000),
                                  makeEntry("data/maps/", 0, -1, 42, true),
                                  makeEntry("data/a.lua", 0x80000000, 0, -5)});
    list.buildText();
    EXPECT_EQ(textOf(list),
              "<game_files nfiles=\"3\">\n"
              "<file_entry filename=\"data/b.xml\" size=\"1234\" crc=\"-1\" is_directory=\"false\" date=\"1700000000\" />\n"
              "<file_entry filename=\"data/maps/\" size=\"-1\" crc=\"0\" is_directory=\"true\" date=\"42\" />\n"
              "<file_entry filename=\"data/a.lua\" size=\"0\" crc=\"-2147483648\" is_directory=\"false\" date=\"-5\" />\n"
              "</game_files>\n");
}

TEST(VFileEntries, TextReadsBackToTheSameList)
{
    // buildText has to run before the list becomes const, and the text must survive the return
    // because it is read from the result below. The last name holds &, quotes and angle brackets,
    // which have to be escaped to come back whole.
    const VFileEntries original = [] {
        VFileEntries list = makeList({makeEntry("data/b.xml", 0xFFFFFFFF, 1234, 1700000000),
                                      makeEntry("data/maps/", 0, -1, 42, true),
                                      makeEntry("data/R&D \"<x>\".lua", 0xDEADBEEF, 7, 3)});
        list.buildText();
        return list;
    }();

    VFileEntries copy;
    copy.readFromText(original.getTextData(), original.getTextSize());
    // The loop indexes both lists with the same i, so a difference in size has to end the test
    // here.
    ASSERT_EQ(copy.getEntries().size(), original.getEntries().size());
    for (size_t i = 0; i < copy.getEntries().size(); ++i) {
        const TFileEntry& a = copy.getEntries()[i];
        const TFileEntry& b = original.getEntries()[i];
        EXPECT_EQ(a.filename, b.filename);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.crc, b.crc);
        EXPECT_EQ(a.date, b.date);
        EXPECT_EQ(a.isDirectory, b.isDirectory);
        // The use count is not part of the text, so an entry that was read starts at zero.
        EXPECT_EQ(a.useCount, 0);
    }
    // Reading has rebuilt the copy's own text, so this also shows that escaping gives the same
    // result the second time.
    EXPECT_EQ(textOf(copy), textOf(original));
}

TEST(VFileEntries, ReadingAppendsWithDefaultsAndRebuildsTheText)
{
    // One entry is present beforehand, to show that reading adds to a list instead of replacing
    // it.
    VFileEntries list = makeList({makeEntry("data/old.xml", 1)});
    // The header's 99 is not believed, the unknown element is passed over, "yes" counts as true,
    // and attributes left out become 0 or false.
    readText(list, "<game_files nfiles=\"99\">\n"
                   "<file_entry filename=\"data/a.xml\" />\n"
                   "<other filename=\"data/ignored.xml\" />\n"
                   "<file_entry filename=\"data/f/\" is_directory=\"yes\" size=\"-1\" crc=\"-1\" date=\"9\"/>\n"
                   "</game_files>\n");
    const auto& entries = list.getEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].filename, "data/a.xml");
    EXPECT_EQ(entries[1].size, 0);
    EXPECT_EQ(entries[1].crc, 0u);
    EXPECT_FALSE(entries[1].isDirectory);
    EXPECT_EQ(entries[2].crc, 0xFFFFFFFFu);
    EXPECT_TRUE(entries[2].isDirectory);
    EXPECT_EQ(entries[2].date, 9);
    // rfind with position 0 can match only at the start, so this is a "begins with" check. The
    // rebuilt text counts 3 entries, the old one and the two read, with the old one first.
    EXPECT_EQ(textOf(list).rfind("<game_files nfiles=\"3\">\n<file_entry filename=\"data/old.xml\"", 0), 0u);
}

TEST(VFileEntries, MalformedTextKeepsTheEntriesBeforeTheError)
{
    WarningRecorder warnings;
    VFileEntries list;
    // The text ends inside the third name. The two complete entries stay, but the text is not
    // rebuilt, so its size remains 0.
    readText(list, "<game_files nfiles=\"3\">\n"
                   "<file_entry filename=\"data/a.xml\" />\n"
                   "<file_entry filename=\"data/b.xml\" />\n"
                   "<file_entry filename=\"data/c.x");
    EXPECT_EQ(namesOf(list), (std::set<std::string>{"data/a.xml", "data/b.xml"}));
    EXPECT_EQ(list.getTextSize(), 0);
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_NE(warnings.texts()[0].find("VFileEntries"), std::string::npos) << warnings.texts()[0];

    // A null pointer with a negative length is reported like broken text: one more warning, and
    // the entries already held are untouched.
    list.readFromText(nullptr, -1);
    EXPECT_EQ(list.getEntries().size(), 2u);
    EXPECT_EQ(warnings.texts().size(), 2u);
}

// A peer's list names files that this machine creates and overwrites: no name
// may reach outside the game folder.
TEST(VFileEntries, NamesThatLeaveTheGameFolderAreRefused)
{
    // Depth decides for "..": "data/levels/../../.." goes down two folders and up three, ending
    // one above the start. Backslashes separate folders too, and a drive letter is refused even
    // without a slash after it.
    const char* refused[] = {
        "/etc/passwd",  "../outside.lua",       "data/../../outside.lua", "data\\..\\..\\x.lua",
        "C:\\boot.ini", "c:relative.lua",       "\\\\server\\share\\x",    "",
        "..",           "data/levels/../../..",
    };
    WarningRecorder warnings;
    for (const char* name : refused) {
        warnings.clear();
        VFileEntries list;
        readText(list, std::string("<game_files>\n<file_entry filename=\"data/ok.lua\" />\n<file_entry filename=\"") +
                           name + "\" size=\"5\" />\n</game_files>\n");
        EXPECT_EQ(namesOf(list), std::set<std::string>{"data/ok.lua"}) << name;
        ASSERT_EQ(warnings.texts().size(), 1u) << name;
        EXPECT_EQ(warnings.texts()[0].rfind("VFileEntries: file name '", 0), 0u) << warnings.texts()[0];
        EXPECT_NE(warnings.texts()[0].find("VFileEntries, line 3"), std::string::npos) << warnings.texts()[0];
    }
}

// A peer's list of many bad names is one warning for each reason, naming the
// first entry and counting the others, once the list is read.
TEST(VFileEntries, ManySkippedEntriesAreOneWarningForEachReasonWithTheirCount)
{
    std::string text = "<game_files>\n";
    for (int i = 0; i < 300; ++i)
        text += "<file_entry filename=\"../outside/f" + std::to_string(i) + ".lua\" />\n";
    text += "<file_entry filename=\"data/ok.lua\" size=\"-2\" />\n";
    text += "<file_entry filename=\"data/ok.lua\" size=\"-5\" />\n</game_files>\n";
    WarningRecorder warnings;
    VFileEntries list;
    // 300 bad names and 2 bad sizes give 302, and no entry is left in the list.
    EXPECT_EQ(list.readFromText(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size())), 302);
    EXPECT_TRUE(list.getEntries().empty());
    ASSERT_EQ(warnings.texts().size(), 2u);
    EXPECT_EQ(warnings.texts()[0], "VFileEntries: file name '../outside/f0.lua' leaves the game folder, entry skipped, "
                                   "VFileEntries, line 2; such entries skipped in all: 300");
    EXPECT_EQ(warnings.texts()[1], "VFileEntries: size -2 of 'data/ok.lua' is negative, entry skipped, "
                                   "VFileEntries, line 302; such entries skipped in all: 2");

    // The next text is counted afresh.
    warnings.clear();
    readText(list, "<game_files><file_entry filename=\"/etc/passwd\" /></game_files>");
    ASSERT_EQ(warnings.texts().size(), 1u);
    // A single skipped entry gets no total, so the tail with "in all" must be absent; a count left
    // over from the previous text would bring it back.
    EXPECT_EQ(warnings.texts()[0].find("in all"), std::string::npos) << warnings.texts()[0];
}

TEST(VFileEntries, SizesBelowUnknownAreRefused)
{
    WarningRecorder warnings;
    VFileEntries list;
    // -1 is a legal size, the one that folders and files not found carry, so the limit lies
    // between -1 and -2.
    readText(list, "<game_files><file_entry filename=\"a.lua\" size=\"-2\"/>"
                   "<file_entry filename=\"b.lua\" size=\"-1\"/></game_files>");
    EXPECT_EQ(namesOf(list), std::set<std::string>{"b.lua"});
    EXPECT_EQ(warnings.texts().size(), 1u);
}

// The game folder is the working folder: the test works inside a scratch one.
class VFileEntriesInGameFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old folder must be saved before the change, or TearDown would have nothing to return
        // to.
        previous = fs::current_path();
        fs::current_path(game.path);
    }
    // Runs before the members are destroyed, so the process has left the scratch folder by the
    // time TempFolder removes it.
    void TearDown() override { fs::current_path(previous); }

    TempFolder game;
    // A second scratch folder beside the first, reachable from the game folder only through links.
    TempFolder outside;
    fs::path previous;
    WarningRecorder warnings;
};

TEST_F(VFileEntriesInGameFolder, NamesThroughLinksOutAreRefused)
{
    game.write("data/in.lua", "x");
    outside.write("evil.lua", "x");
    // The link's own name is relative and lands in the game folder because SetUp made that the
    // working folder; the write above has already created "data".
    fs::create_directory_symlink(outside.path, "data/out");
    fs::create_symlink(outside / "evil.lua", "data/evil.lua");
    // This link leads back inside, so it must be accepted: what counts is where a link ends, not
    // that it is one.
    fs::create_directory_symlink(game / "data", "alias");

    VFileEntries list;
    // Four names end outside: two through the linked folder, one through the linked file and one
    // through the linked folder in another case. A file that does not exist yet is fine as long as
    // its existing parents stay inside.
    readText(list, "<game_files>\n"
                   "<file_entry filename=\"data/in.lua\" />\n"
                   "<file_entry filename=\"data/out/evil.lua\" />\n"
                   "<file_entry filename=\"data/out/new/file.lua\" />\n"
                   "<file_entry filename=\"data/evil.lua\" />\n"
                   "<file_entry filename=\"DATA/OUT/evil.lua\" />\n"
                   "<file_entry filename=\"alias/in.lua\" />\n"
                   "<file_entry filename=\"data/new/file.lua\" />\n"
                   "</game_files>\n");
    // The names are kept as the text gave them, so "alias/in.lua" is not replaced by the link's
    // target.
    EXPECT_EQ(namesOf(list), (std::set<std::string>{"data/in.lua", "alias/in.lua", "data/new/file.lua"}));
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_NE(warnings.texts()[0].find("'data/out/evil.lua' leaves the game folder"), std::string::npos);
    EXPECT_NE(warnings.texts()[0].find("such entries skipped in all: 4"), std::string::npos) << warnings.texts()[0];
}

class VFileEntriesScan : public ::testing::Test {
protected:
    // Each item covers one case: a name without an extension, an extension in upper case, an empty
    // file and a subfolder.
    void SetUp() override
    {
        folder.write("level/readme", "no extension");
        folder.write("level/a.XML", "<level/>");
        folder.write("level/b.lua", "print(1)");
        folder.write("level/c.txt", "");
        fs::create_directories(folder / "level/maps");
        level = folder / "level";
    }

    TempFolder folder;
    std::string level;
    WarningRecorder warnings;
};

TEST_F(VFileEntriesScan, FlagsAndFilterChooseTheItems)
{
    const auto with = [&](const std::string& name) { return level + "/" + name; };
    // Bit 1 selects folders and bit 2 files. "readme" never appears, not even without a filter,
    // because a file needs an extension. The filter ignores case, tolerates the doubled ".LUA" and
    // ".Lua", and does not apply to folders, so "maps/" stays beside ".txt".
    const struct {
        int flags;
        std::vector<std::string> extensions;
        std::set<std::string> names;
    } cases[] = {
        {3, {}, {with("maps/"), with("a.XML"), with("b.lua"), with("c.txt")}},
        {1, {}, {with("maps/")}},
        {2, {}, {with("a.XML"), with("b.lua"), with("c.txt")}},
        {2, {".xml", ".LUA", ".Lua"}, {with("a.XML"), with("b.lua")}},
        {3, {".txt"}, {with("maps/"), with("c.txt")}},
        {0, {}, {}},
    };
    for (const auto& c : cases) {
        // Extensions add up in a list, so each case needs a new one.
        VFileEntries list(c.flags);
        for (const std::string& extension : c.extensions)
            list.addExtension(extension);
        list.scanFolder(level, false);
        EXPECT_EQ(namesOf(list), c.names) << "flags " << c.flags;
        // Holds even for flags 0, where nothing is chosen: the scan still builds the text of an
        // empty list.
        EXPECT_GT(list.getTextSize(), 0);
    }
    EXPECT_TRUE(warnings.texts().empty());
}

TEST_F(VFileEntriesScan, EntriesCarrySizeTimeAndCrc)
{
    VFileEntries list(VFileEntries::kScanFolders | VFileEntries::kScanFiles);
    // The slash at the end must not be doubled in the names, and true asks for the crcs to be
    // filled in.
    list.scanFolder(level + "/", true);
    const auto& entries = list.getEntries();
    ASSERT_EQ(entries.size(), 4u);
    // Sorted without regard to case: a.XML, b.lua, c.txt, maps/.
    EXPECT_EQ(entries[0].filename, level + "/a.XML");
    EXPECT_EQ(entries[0].size, 8);
    EXPECT_EQ(entries[0].crc, crcOf("<level/>"));
    EXPECT_EQ(entries[0].date, getFileTime(level + "/a.XML"));
    EXPECT_FALSE(entries[0].isDirectory);
    EXPECT_EQ(entries[2].size, 0);
    EXPECT_EQ(entries[2].crc, 0u);
    EXPECT_EQ(entries[3].filename, level + "/maps/");
    EXPECT_TRUE(entries[3].isDirectory);
    // A folder has no contents to measure or hash, so it carries size -1 and crc 0, but it does
    // have a date.
    EXPECT_EQ(entries[3].size, -1);
    EXPECT_EQ(entries[3].crc, 0u);
    EXPECT_GT(entries[3].date, 0);

    // The scan was given an absolute path, so all four names are absolute and the reader refuses
    // them, even though the text came from a list of this process.
    VFileEntries read;
    read.readFromText(list.getTextData(), list.getTextSize()); // absolute names are not a peer's
    EXPECT_TRUE(read.getEntries().empty());
}

TEST_F(VFileEntriesScan, NameOtherCaseAndBackslashesFindTheFolder)
{
    VFileEntries list(VFileEntries::kScanFiles);
    // Differs from the disk in case and separator. The entries keep this prefix exactly as asked,
    // with no extra slash after the backslash, and only the file names come from the disk.
    const std::string asked = folder.path + "\\LEVEL\\";
    list.scanFolder(asked, true);
    EXPECT_EQ(namesAndCrcs(list), (std::vector<std::pair<std::string, uint32_t>>{
                                      {asked + "a.XML", crcOf("<level/>")},
                                      {asked + "b.lua", crcOf("print(1)")},
                                      {asked + "c.txt", 0},
                                  }));
}

TEST_F(VFileEntriesScan, ADotInTheFolderDoesNotLendAnExtension)
{
    // getFileExtension looks for the last dot of a whole path and would give ".2/readme" here, so
    // the scan has to judge the bare file name, which has no dot.
    folder.write("v1.2/readme", "x");
    folder.write("v1.2/info.txt", "x");
    VFileEntries list(VFileEntries::kScanFiles);
    list.scanFolder(folder / "v1.2", false);
    EXPECT_EQ(namesOf(list), std::set<std::string>{folder / "v1.2/info.txt"});
}

TEST_F(VFileEntriesScan, MissingFolderLeavesTheListEmptyAndSilent)
{
    // The old entry must be gone afterwards: a scan replaces the list even when it finds no
    // folder. An empty name behaves like a missing folder.
    VFileEntries list = makeList({makeEntry("old.xml", 1)});
    list.scanFolder(folder / "missing", true);
    list.scanFolder("", true);
    EXPECT_TRUE(list.getEntries().empty());
    EXPECT_EQ(list.getTextSize(), 0);
    EXPECT_TRUE(warnings.texts().empty());
}

TEST_F(VFileEntriesScan, UnreadableFolderIsReported)
{
    // With no file descriptor left the folder cannot be opened, even by root.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor. If that is 5, then 0 to 4 are in use, and a limit of
    // 5 allows only those, so the next open fails.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit exhausted = saved;
    // Only the soft limit is lowered; the hard limit stays, so the saved value can be set again
    // without special rights.
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);

    VFileEntries list(VFileEntries::kScanFiles);
    list.scanFolder(level, true);
    // Restored before the checks, so that a failing one cannot leave the rest of the run without
    // descriptors.
    setrlimit(RLIMIT_NOFILE, &saved);

    EXPECT_TRUE(list.getEntries().empty());
    ASSERT_EQ(warnings.texts().size(), 1u);
    EXPECT_EQ(warnings.texts()[0].rfind("VFileEntries: cannot read folder '" + level + "'", 0), 0u) << warnings.texts()[0];
}

TEST_F(VFileEntriesScan, SortAndComputeCrcsReportsEachFileItHashes)
{
    std::string large(200000, '\0');
    // The i / 300 term shifts the pattern, which would otherwise repeat every 256 bytes, so that
    // misplaced blocks would change the CRC.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7 + i / 300);
    folder.write("check.txt", "123456789");
    folder.write("large.bin", large);

    VFileEntries list;
    // Another case than on disk: the file is found and hashed, but the entry keeps this spelling.
    list.addFile(folder / "LARGE.BIN");
    list.addFile(folder / "missing.lua");
    list.addFile(folder / "check.txt");
    list.addFile(level + "/b.lua");
    // Index 3 is b.lua here, in the order of adding; after the sort it is missing.lua.
    list.getEntries()[3].crc = 77; // already known: kept
    std::vector<std::pair<int, int>> reports;
    list.sortAndComputeCrcs([&](int done, int total) { reports.emplace_back(done, total); });

    EXPECT_EQ(namesAndCrcs(list), (std::vector<std::pair<std::string, uint32_t>>{
                                      {folder / "check.txt", 0xCBF43926}, // CRC-32's check value
                                      {folder / "LARGE.BIN", crcOf(large)},
                                      {level + "/b.lua", 77},
                                      {folder / "missing.lua", 0},
                                  }));
    EXPECT_EQ(list.getEntries()[3].size, -1);
    // The total counts only files that are hashed: b.lua already has a crc and missing.lua cannot
    // be read, so two of the four remain.
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
}

TEST(VFileEntries, DifferencesAreTheEntriesWithoutAnEqualInTheOther)
{
    // Entries are equal when name without case and crc both agree. "A.XML" matches "a.xml", while
    // "b.lua" differs by its crc, 9 against 2, and so appears on each side with that side's own
    // spelling and crc.
    const VFileEntries server = makeList({makeEntry("a.xml", 1), makeEntry("B.lua", 2), makeEntry("c.jpg", 3)});
    const VFileEntries client = makeList({makeEntry("A.XML", 1), makeEntry("b.lua", 9), makeEntry("d.xml", 4)});
    const VFileEntries empty;

    // The comparison is one-sided: "d.xml" is missing from the server's result because only
    // entries of the first list are returned, in that list's order.
    const struct {
        const char* name;
        const VFileEntries& mine;
        const VFileEntries& theirs;
        std::vector<std::pair<std::string, uint32_t>> expected;
    } cases[] = {
        {"server against client", server, client, {{"B.lua", 2}, {"c.jpg", 3}}},
        {"client against server", client, server, {{"b.lua", 9}, {"d.xml", 4}}},
        {"with itself", server, server, {}},
        {"against nothing", server, empty, {{"a.xml", 1}, {"B.lua", 2}, {"c.jpg", 3}}},
        {"nothing against a list", empty, server, {}},
    };
    for (const auto& c : cases) {
        const VFileEntries differences = c.mine.getDifferences(c.theirs);
        EXPECT_EQ(namesAndCrcs(differences), c.expected) << c.name;
        // The result holds entries only; a caller that wants to send it must build its text first.
        EXPECT_EQ(differences.getTextSize(), 0) << c.name;
    }
}
