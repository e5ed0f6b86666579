/*
 * Exercises CUsedFileRegistry against real files in a scratch game folder. The tests fill a
 * registry through registerFile() or addFolder(), some finish it with computeDataCrc(), and the
 * resulting list is compared with names, sizes and checksums worked out here with zlib. Warnings
 * and progress land in recorders that last for a whole test, so they are cleared before a step
 * whose reports must be counted alone. The cache tests make a new registry for each load, which
 * leaves crc.xml on disk as the only way for a checksum to pass from one load to the next.
 */
#include "engine/Engine/UsedFileRegistry.h"

#include "common/FileSizeLimit.h"
#include "engine/support/FileUtils.h"
#include "support/test_file_support.h"

#include <gtest/gtest.h>

#include "engine/test_progress_support.h"
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The reference value: one zlib call over the whole string, so it does not depend on how the
// registry splits its reading into blocks.
uint32_t crcOf(const std::string& bytes)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Several blocks of the checksum reader, with bytes whose order matters.
std::string largeContent()
{
    // 204817 bytes. The odd length means that a reader with blocks of any even size ends on a
    // partly filled one.
    std::string bytes(200 * 1024 + 17, '\0');
    uint32_t state = 12345;
    for (char& byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits, and the fixed seed gives the same bytes on every
        // run. The top byte is used because the low bits of such a generator repeat after a short
        // period.
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The part of a TFileEntry that survives a comparison between lists: use count and date are left
// out, so a list read back from text can be held against the registry's own.
struct TExpected {
    std::string filename;
    int size;
    uint32_t crc;
    bool operator==(const TExpected& other) const
    {
        return filename == other.filename && size == other.size && crc == other.crc;
    }
};

// gtest finds this operator by argument lookup and prints entries with it when a comparison fails.
std::ostream& operator<<(std::ostream& stream, const TExpected& entry)
{
    return stream << entry.filename << " size " << entry.size << " crc " << entry.crc;
}

// Keeps the order of the entries, so comparing summaries also tests the sorting.
std::vector<TExpected> summaryOf(const std::vector<TFileEntry>& entries)
{
    std::vector<TExpected> summary;
    for (const TFileEntry& entry : entries)
        summary.push_back({entry.filename, entry.size, entry.crc});
    return summary;
}

// The match is exact, including case. The pointer refers to an entry inside the list, so the list
// must outlive it and stay unchanged; callers that read the entry keep the list in a named
// variable.
const TFileEntry* findEntry(const VFileEntries& list, const std::string& name)
{
    for (const TFileEntry& entry : list.getEntries()) {
        if (entry.filename == name)
            return &entry;
    }
    return nullptr;
}

VFileEntries readList(const std::string& path)
{
    VFileEntries list(VFileEntries::kScanFiles);
    list.parseFile(path);
    return list;
}

// Sets access and modification time to a whole second. A failed ASSERT leaves only this helper,
// and the calling test goes on.
void setFileTime(const std::string& path, time_t seconds)
{
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Tells a replaced file from an untouched one even when both hold the same bytes. If stat fails,
// the zeroed struct makes the result 0.
ino_t inodeOf(const std::string& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_ino;
}

bool anyContains(const std::vector<std::string>& texts, const std::string& part)
{
    for (const std::string& text : texts) {
        if (text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// A registry whose session "downloads" from a table of server files.
class DownloadingRegistry : public CUsedFileRegistry {
public:
    bool requestFile(const std::string& path) override
    {
        // Recorded before the lookup, so requests that the table cannot serve are seen too.
        requested.push_back(path);
        const auto file = serverFiles.find(path);
        if (file == serverFiles.end())
            return false;
        // The stream is a temporary that closes at the end of this statement, so the whole file is
        // on disk before true is returned. It creates no folders: the parent must exist already.
        std::ofstream(path, std::ios::binary) << file->second;
        return true;
    }

    std::map<std::string, std::string> serverFiles;
    std::vector<std::string> requested;
};

// The game folder is the working folder, with data/ in it; the engine is there
// so that progress reaches an installed observer.
class UsedFileRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Saved before the change so that TearDown() can go back; \"data\" below is relative and
        // lands in the game folder only because the working folder was switched first.
        previous = fs::current_path();
        fs::current_path(game.path);
        fs::create_directory("data");
        CEngine::create();
        observer = std::make_unique<RecordingObserver>();
    }
    void TearDown() override
    {
        // Released by hand because members are destroyed after TearDown(), when the engine is
        // already gone.
        observer.reset();
        CEngine::destroy();
        fs::current_path(previous);
    }

    void write(const std::string& name, const std::string& content) { game.write(name, content); }

    TempFolder game;
    TempFolder outside;
    fs::path previous;
    WarningRecorder warnings;
    std::unique_ptr<RecordingObserver> observer;
};

} // namespace

// Four registrations fold into two entries: three spellings of a.xml give one entry with useCount
// 3, under the spelling that came first. Nothing is sorted yet, so the order is that of first use.
TEST_F(UsedFileRegistryTest, RegistrationIgnoresCaseAndCountsEveryUse)
{
    write("data/ui/a.xml", "abc");
    write("data/ui/b.xml", "de");
    CUsedFileRegistry registry;
    for (const char* name : {"data/ui/a.xml", "Data/UI/A.xml", "data/ui/b.xml", "DATA/ui/a.XML"})
        registry.registerFile(name);

    const std::vector<TFileEntry>& entries = registry.getFiles().getEntries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].filename, "data/ui/a.xml");
    EXPECT_EQ(entries[0].useCount, 3);
    EXPECT_EQ(entries[0].size, 3);
    EXPECT_EQ(entries[1].filename, "data/ui/b.xml");
    EXPECT_EQ(entries[1].useCount, 1);
    EXPECT_TRUE(warnings.texts().empty());

    // `entries` refers to the registry's own list, so its elements must not be touched after this
    // call.
    registry.clear();
    EXPECT_TRUE(registry.getFiles().getEntries().empty());
}

TEST_F(UsedFileRegistryTest, MissingFileThatCannotBeObtainedIsReportedAndDropped)
{
    write("data/here.xml", "x");
    CUsedFileRegistry registry;
    registry.registerFile("data/gone.xml");
    registry.registerFile("data/here.xml");

    const std::string message = "Error al recibir el archivo <data/gone.xml>";
    // One failure gives the same text once as a warning and once as a progress step, while
    // data/here.xml adds nothing to either.
    EXPECT_EQ(warnings.texts(), std::vector<std::string>{message});
    EXPECT_EQ(observer->steps, std::vector<std::string>{message});
    const TFileEntry* missing = findEntry(registry.getFiles(), "data/gone.xml");
    ASSERT_NE(missing, nullptr);
    // The missing file stays listed with size -1 and its use counted until computeDataCrc()
    // removes it. `missing` points to that entry and is therefore not used after the call.
    EXPECT_EQ(missing->size, -1);
    EXPECT_EQ(missing->useCount, 1);

    registry.computeDataCrc(observer.get());
    EXPECT_EQ(summaryOf(registry.getFiles().getEntries()),
              (std::vector<TExpected>{{"data/here.xml", 1, crcOf("x")}}));
}

TEST_F(UsedFileRegistryTest, ReceivedFileKeepsItsRealSizeAndCrc)
{
    DownloadingRegistry registry;
    const std::string content = "received from the server";
    registry.serverFiles["data/new.lua"] = content;
    registry.registerFile("data/new.lua");
    registry.registerFile("data/new.lua");

    // The first use fetches the file; the second finds it on disk, so there are two uses but a
    // single request.
    EXPECT_EQ(registry.requested, std::vector<std::string>{"data/new.lua"});
    registry.computeDataCrc(observer.get());
    const std::vector<TFileEntry>& entries = registry.getFiles().getEntries();
    ASSERT_EQ(entries.size(), 1u);
    // The cast is needed because braces do not allow a size_t to narrow to int.
    EXPECT_EQ(summaryOf(entries), (std::vector<TExpected>{{"data/new.lua", int(content.size()), crcOf(content)}}));
    EXPECT_EQ(entries[0].useCount, 2);
    EXPECT_TRUE(warnings.texts().empty());
}

TEST_F(UsedFileRegistryTest, NamesOutsideTheDataFolderAreRefusedWithoutRequestingThem)
{
    write("other/a.xml", "x");
    write("data/in.xml", "x");
    outside.write("evil.xml", "x");
    // By spelling, both links lie under data/, so only following them shows that they lead out.
    fs::create_directory_symlink(outside.path, "data/out");
    fs::create_symlink(outside / "evil.xml", "data/evil.xml");

    // Covers an empty name, absolute paths, climbing with either kind of slash, a sibling folder,
    // a drive prefix and links. data/out/new.xml does not exist, which tests that a file still to
    // be fetched is judged by the folder it would land in.
    const std::string names[] = {
        "",
        "/etc/passwd",
        outside / "evil.xml",
        "../evil.xml",
        "data/../other/a.xml",
        "data\\..\\..\\evil.xml",
        "other/a.xml",
        "C:/data/a.xml",
        "data/out/evil.xml",
        "data/out/new.xml",
        "data/evil.xml",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        DownloadingRegistry registry;
        // Each use reports the same text: the channel starts afresh for each.
        const std::string refusal = "CUsedFileRegistry: '" + name + "' lies outside the data folder";
        // Demands exactly one warning, then clears the recorder so that the next use of the same
        // name is again counted from zero.
        auto expectRefused = [&](const char* use) {
            EXPECT_EQ(warnings.texts().size(), 1u) << use;
            EXPECT_TRUE(anyContains(warnings.texts(), refusal)) << use;
            warnings.clear();
        };
        warnings.clear();
        registry.registerFile(name);
        expectRefused("registered");
        registry.addFolder(name, true);
        expectRefused("folder added");
        EXPECT_EQ(registry.getFileSize(name), -1);
        expectRefused("measured");
        EXPECT_TRUE(registry.getFiles().getEntries().empty());
        // The server table is empty, but an attempt would still have been recorded, so an empty
        // list shows that the name was stopped before requestFile().
        EXPECT_TRUE(registry.requested.empty());
    }
    // The counterpart to the refusals: a name inside data/ is measured, whatever its case, as the
    // 1 byte of \"x\".
    CUsedFileRegistry registry;
    EXPECT_EQ(registry.getFileSize("Data/IN.xml"), 1);
}

TEST_F(UsedFileRegistryTest, DataCrcListsTheUsedFilesSortedWithTheirChecksums)
{
    const std::string large = largeContent();
    write("data/Textures/b.tga", large);
    write("data/Textures/unused.tga", "never used");
    write("data/scripts/init.lua", "print(1)");
    write("data/A.xml", "<a/>");
    write("data/empty.txt", "");

    CUsedFileRegistry registry;
    // Lists both textures with no use yet. Registering \"Data/textures/B.tga\" below then counts
    // as a use of the b.tga entry, while unused.tga stays at zero and is dropped.
    registry.addFolder("data/Textures/", false);
    for (const char* name : {"data/scripts/init.lua", "Data/textures/B.tga", "data/A.xml", "data/empty.txt"})
        registry.registerFile(name);
    // Drops the progress made by addFolder(), so that the counts below belong to computeDataCrc()
    // alone.
    observer->steps.clear();
    observer->counts.clear();
    registry.computeDataCrc(observer.get());

    // Sorted by name without regard to case; the folder's entry keeps the
    // spelling it was listed with.
    const std::vector<TExpected> expected = {
        {"data/A.xml", 4, crcOf("<a/>")},
        {"data/empty.txt", 0, crcOf("")},
        {"data/scripts/init.lua", 8, crcOf("print(1)")},
        {"data/Textures/b.tga", int(large.size()), crcOf(large)},
    };
    // Ignoring case the order is A, e, s, T; a plain byte comparison would put Textures before
    // empty.txt.
    EXPECT_EQ(summaryOf(registry.getFiles().getEntries()), expected);
    EXPECT_EQ(observer->steps, std::vector<std::string>{"Computing data CRC..."});
    // The folder's checksum was taken when it was registered; only the other
    // three are read now.
    EXPECT_EQ(observer->counts, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));

    // The text a client sends holds the same list.
    VFileEntries sent;
    sent.readFromText(registry.getFiles().getTextData(), registry.getFiles().getTextSize());
    EXPECT_EQ(summaryOf(sent.getEntries()), expected);
}

TEST_F(UsedFileRegistryTest, FolderRegisteredButNeverUsedLeavesNoEntry)
{
    write("data/models/a.xml", "a");
    write("data/models/sub/b.xml", "b");
    CUsedFileRegistry registry;
    registry.addFolder("data/models/", true);
    EXPECT_EQ(registry.getFiles().getEntries().size(), 2u);
    for (const TFileEntry& entry : registry.getFiles().getEntries())
        EXPECT_EQ(entry.useCount, 0) << entry.filename;

    // A null observer is accepted. Both entries go because their use count is 0, although their
    // files exist.
    registry.computeDataCrc(nullptr);
    EXPECT_TRUE(registry.getFiles().getEntries().empty());
}

// The checksum cache of one folder, data/models/.
class ChecksumCacheTest : public UsedFileRegistryTest {
protected:
    void SetUp() override
    {
        // Must come first, since the relative paths below need the working folder it sets.
        UsedFileRegistryTest::SetUp();
        write("data/models/a.xml", "first");
        write("data/models/b.xml", "second file");
        write("data/models/sub/c.xml", "third");
        // Fixed dates, set after writing because a write changes them. They let the tests compare
        // and forge cache entries.
        setFileTime("data/models/a.xml", 1000000);
        setFileTime("data/models/b.xml", 2000000);
    }

    // What a fresh registry (a later level load) takes for one file.
    uint32_t registeredCrc(const std::string& name, bool recursive = false)
    {
        // Lives only for this call, so nothing is remembered between calls except the cache on
        // disk. The checksum is copied out before the registry goes; 0 means the file is not
        // listed.
        CUsedFileRegistry registry;
        registry.addFolder("data/models/", recursive);
        const TFileEntry* entry = findEntry(registry.getFiles(), name);
        return entry ? entry->crc : 0;
    }

    const std::string cachePath = "data/models/crc.xml";
};

TEST_F(ChecksumCacheTest, FirstRegistrationWritesTheCache)
{
    CUsedFileRegistry registry;
    registry.addFolder("data/models", false);

    const VFileEntries cache = readList(cachePath);
    // Two files and the sub-folder, whereas the registry itself holds only the two files, as the
    // last check shows.
    ASSERT_EQ(cache.getEntries().size(), 3u);
    const TFileEntry* a = findEntry(cache, "data/models/a.xml");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->crc, crcOf("first"));
    EXPECT_EQ(a->size, 5);
    EXPECT_EQ(a->date, 1000000);
    const TFileEntry* b = findEntry(cache, "data/models/b.xml");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->crc, crcOf("second file"));
    // Not recursive: the sub-folder is listed, never the cache itself.
    const TFileEntry* sub = findEntry(cache, "data/models/sub/");
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->isDirectory);
    EXPECT_EQ(findEntry(cache, cachePath), nullptr);
    // rfind() starting at 0 can match only at the beginning, so this looks for names that start
    // with \"data/models/crc.xml.\".
    for (const auto& entry : fs::directory_iterator(fs::path(cachePath).parent_path()))
        EXPECT_EQ(entry.path().string().rfind(cachePath + ".", 0), std::string::npos)
            << "no temporary file is left: " << entry.path();

    // Each computed checksum is progress.
    const std::vector<std::pair<int, int>> counts = {{1, 2}, {2, 2}};
    EXPECT_EQ(observer->counts, counts);
    EXPECT_EQ(registry.getFiles().getEntries().size(), 2u);
}

TEST_F(ChecksumCacheTest, CachedChecksumIsReusedOnlyWhileDateAndSizeMatch)
{
    // Called only for its side effect of writing the cache.
    registeredCrc("data/models/a.xml");
    const std::string original = readFileText(cachePath);
    // Sizes are 5 bytes for \"FIRST\", as for \"first\", and 6 for \"firsts\". The second case
    // moves only the date and the third only the size, so each is shown to be enough to discard
    // the entry.
    const struct {
        const char* what;
        std::string content;
        time_t time;
        bool reused;
    } cases[] = {
        // Same size and date: the file is not read again, so the stale
        // checksum shows that the cache was used.
        {"content changed behind the cache's back", "FIRST", 1000000, true},
        {"date changed", "FIRST", 1000060, false},
        {"size changed", "firsts", 1000000, false},
    };
    for (const auto& change : cases) {
        SCOPED_TRACE(change.what);
        // Puts the first cache back, so that no case sees what the one before it stored.
        std::ofstream(cachePath, std::ios::binary) << original;
        write("data/models/a.xml", change.content);
        setFileTime("data/models/a.xml", change.time);
        const ino_t cacheFile = inodeOf(cachePath);
        observer->counts.clear();

        const uint32_t crc = registeredCrc("data/models/a.xml");
        EXPECT_EQ(crc, change.reused ? crcOf("first") : crcOf(change.content));
        if (change.reused) {
            // The same inode and the same bytes together show that the cache was neither replaced
            // nor rewritten.
            EXPECT_EQ(inodeOf(cachePath), cacheFile);
            EXPECT_EQ(readFileText(cachePath), original);
            // One report, 2 of 2, instead of the two that a first registration gives.
            EXPECT_EQ(observer->counts, (std::vector<std::pair<int, int>>{{2, 2}}));
        } else {
            const VFileEntries cache = readList(cachePath);
            const TFileEntry* cached = findEntry(cache, "data/models/a.xml");
            ASSERT_NE(cached, nullptr);
            EXPECT_EQ(cached->crc, crcOf(change.content));
            EXPECT_EQ(cached->date, change.time);
            EXPECT_EQ(cached->size, int(change.content.size()));
        }
        EXPECT_TRUE(warnings.texts().empty());
    }
}

TEST_F(ChecksumCacheTest, DamagedCacheServesWhatWasReadAndIsRewritten)
{
    // Checksums no file has: taking them proves they came from the cache, so
    // only the damage itself can make the cache be written again.
    write(cachePath, "<game_files nfiles=\"2\">\n"
                     "<file_entry filename=\"data/models/a.xml\" size=\"5\" crc=\"777\" is_directory=\"false\" "
                     "date=\"1000000\" />\n"
                     "<file_entry filename=\"data/models/b.xml\" size=\"11\" crc=\"888\" is_directory=\"false\" "
                     "date=\"2000000\" />\n"
                     "<file_entry filename=");

    // The sizes 5 and 11 and both dates match the files from SetUp(), so the entries count as
    // current and 777 is taken from the cache.
    EXPECT_EQ(registeredCrc("data/models/a.xml"), 777u);
    EXPECT_FALSE(warnings.texts().empty());
    // Cleared so that the next check speaks only for the rewritten cache, which must parse without
    // a warning.
    warnings.clear();
    const VFileEntries rewritten = readList(cachePath);
    EXPECT_TRUE(warnings.texts().empty());
    const TFileEntry* b = findEntry(rewritten, "data/models/b.xml");
    ASSERT_NE(b, nullptr);
    // The invented 888 outlives the rewrite: entries read before the break are carried over, not
    // computed again.
    EXPECT_EQ(b->crc, 888u);
}

TEST_F(ChecksumCacheTest, RecursiveRegistrationKeepsOneCachePerFolder)
{
    EXPECT_EQ(registeredCrc("data/models/sub/c.xml", true), crcOf("third"));

    const VFileEntries top = readList(cachePath);
    // Only a.xml and b.xml. Unlike a non-recursive run, the sub-folder has no entry here, because
    // its file goes into a cache of its own.
    EXPECT_EQ(top.getEntries().size(), 2u);
    EXPECT_EQ(findEntry(top, "data/models/sub/"), nullptr);
    const VFileEntries sub = readList("data/models/sub/crc.xml");
    ASSERT_EQ(sub.getEntries().size(), 1u);
    EXPECT_EQ(sub.getEntries()[0].crc, crcOf("third"));
}

TEST_F(ChecksumCacheTest, FailedWriteIsReportedAndLeavesTheOldCache)
{
    // Well formed but empty, so both files are missing from it and a new cache has to be written.
    write(cachePath, "<game_files nfiles=\"0\">\n</game_files>\n");
    const std::string original = readFileText(cachePath);
    {
        CFileSizeLimit full; // the new cache cannot be written
        // The checksum is still delivered when the cache cannot be saved.
        EXPECT_EQ(registeredCrc("data/models/b.xml"), crcOf("second file"));
    }
    EXPECT_EQ(readFileText(cachePath), original);
    EXPECT_TRUE(anyContains(warnings.texts(), "CUsedFileRegistry: checksum cache 'data/models/crc.xml' not written"));
}

TEST_F(ChecksumCacheTest, ListedLinksOutOfTheDataFolderAreLeftOut)
{
    outside.write("secret.xml", "secret");
    fs::create_symlink(outside / "secret.xml", "data/models/secret.xml");

    CUsedFileRegistry registry;
    registry.addFolder("data/models/", false);
    EXPECT_EQ(findEntry(registry.getFiles(), "data/models/secret.xml"), nullptr);
    // Must be absent from the file as well as from the registry, since later loads take their
    // entries from the cache.
    EXPECT_EQ(findEntry(readList(cachePath), "data/models/secret.xml"), nullptr);
    EXPECT_TRUE(anyContains(warnings.texts(), "'data/models/secret.xml' lies outside the data folder"));
}

// Uses no fixture, as it touches no files, and so creates and destroys the engine itself.
TEST(UsedFileRegistryInstallation, TheEngineReachesTheRegistryWhileItLives)
{
    CEngine::create();
    {
        CUsedFileRegistry registry;
        EXPECT_EQ(CEngine::instance()->getUsedFiles(), &registry);
        {
            CUsedFileRegistry newer;
            EXPECT_EQ(CEngine::instance()->getUsedFiles(), &newer);
        }
        // When the newer registry goes, the engine is left with none; it does not fall back to the
        // older one, which is still alive.
        EXPECT_EQ(CEngine::instance()->getUsedFiles(), nullptr);
    }
    CEngine::destroy();
}
