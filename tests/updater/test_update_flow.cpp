/*
 * Runs the whole update in a scratch game folder and checks files, configuration and log
 * afterwards. A run verifies the signed list, checks every listed download against its digest,
 * writes copies beside the targets, renames them into place, records the version, and finally
 * removes the downloads and the list. The list stays as long as something remains to be done,
 * which is what lets the next run continue. Tests add downloads first and then write the list,
 * since signing covers the entries gathered so far. Results are judged largely by comparing
 * snapshots of the folder.
 */
#include "updater/UpdateFlow.h"

#include <map>

#include <sys/wait.h>
#include <unistd.h>

#include "common/FileSizeLimit.h"
#include "KeyedTexts.h"
#include "UpdaterFolder.h"

namespace fs = std::filesystem;

namespace {

// Kept as exact bytes, so that a comparison shows whether a run has touched the configuration.
const std::string OldConfig = crLf(signedText("<config>\n\t<currentversion>1.0</currentversion>\n</config>"));

// A game folder (the working folder) with its configuration in "Zarn/" and a
// downloaded update in "Zarn/update/".
class UpdateFlowTest : public UpdaterFolderTest {
public:
    UpdateFlowTest()
    {
        // The log folder has to exist for messages to be written, and "data/sub" because an update
        // does not create missing target folders.
        fs::create_directories("Log");
        write("Zarn/config.xml", OldConfig);
        write("data/a.txt", "old a\n");
        fs::create_directories("data/sub");
    }

    void addDownload(const std::string& name, const std::string& bytes, std::string digest = "")
    {
        // Stores the download and gathers its list entry. Without a digest the right one is
        // computed from salt and bytes; a test passes its own to make the two disagree.
        write("Zarn/update/" + name, bytes);
        if (digest.empty())
            digest = ComputeMd5(KeyedXmlFile::Salt + bytes);
        listed += "\t<file>\n\t\t<name>" + name + "</name>\n\t\t<md5>" + digest + "</md5>\n\t\t<size>" +
                  std::to_string(bytes.size()) + "</size>\n</file>\n";
    }
    void writeList(const std::string& version = "\t<version>1.1</version>\n")
    {
        // Call this after the last addDownload: entries gathered later are not in the signed text.
        // An empty version argument leaves the element out of the list.
        write("Zarn/update/update.xml", crLf(signedText("<update>\n" + version + listed + "</update>")));
    }
    // One good file and one more under the given name.
    void downloadAlongside(const std::string& name)
    {
        addDownload("data/a.txt", "new a\n");
        addDownload(name, "x");
        writeList();
    }
    // A good update: one file replaced, one added in a folder of its own.
    void downloadGoodUpdate()
    {
        addDownload("data/a.txt", "new a\r\n");
        addDownload("data/sub/b.txt", "new b\n");
        writeList();
    }

    // Every file of the game folder but the log, with its bytes.
    static std::map<std::string, std::string> files()
    {
        std::map<std::string, std::string> found;
        // Walking "." gives paths that begin with "./", hence the comparison with "./Log". The log
        // is left out because every run rewrites it, which would make any two snapshots differ.
        for (const auto& entry : fs::recursive_directory_iterator("."))
            if (entry.is_regular_file() && entry.path().parent_path() != "./Log")
                found[entry.path().lexically_relative(".").string()] = read(entry.path().string());
        return found;
    }
    static std::string currentVersion()
    {
        XmlNode root(nullptr, "root", "");
        KeyedXmlFile().Load("Zarn/config.xml", &root);
        return describe(root.GetFirstChild());
    }

    // List entries gathered by addDownload. They outlast writeList, so loops that build several
    // updates in one fixture must clear them.
    std::string listed;
};

TEST_F(UpdateFlowTest, AGoodUpdateIsPutInPlaceAndItsDownloadsRemoved)
{
    downloadGoodUpdate();
    EXPECT_TRUE(UpdateFlow("Zarn/").Run());
    EXPECT_EQ(read("data/a.txt"), "new a\r\n");
    EXPECT_EQ(read("data/sub/b.txt"), "new b\n");
    EXPECT_EQ(currentVersion(), "config()[currentversion(1.1)]");
    EXPECT_TRUE(KeyedXmlFile().Verify("Zarn/config.xml"));
    // The three are the configuration, data/a.txt and data/sub/b.txt.
    EXPECT_EQ(files().size(), 3u) << "downloads, the list or a staged copy left behind";
    // Downloads are removed as files; the folders they lay in stay behind, empty.
    EXPECT_TRUE(fs::is_empty("Zarn/update/data/sub"));
}

TEST_F(UpdateFlowTest, TheLogTellsEveryStepBetweenItsBanners)
{
    addDownload("data/a.txt", "new a\n");
    writeList();
    ASSERT_TRUE(UpdateFlow("Zarn/").Run());
    const std::string salted = KeyedXmlFile::Salt;
    // The list's digest covers the text with LF line ends and without the key, so it is rebuilt
    // here in that form.
    const std::string list = "<update>\n\t<version>1.1</version>\n" + listed + "</update>";
    // The order shows that the list is verified before it is parsed and the download's digest
    // before anything is copied. The last digest line comes from signing the rewritten
    // configuration.
    EXPECT_EQ(logMessages(), (std::vector<std::string>{
                                 "Zarn/",
                                 "Start with command line",
                                 "Zarn/update/update.xml",
                                 "Update file exists",
                                 "UpdateManager : ParseFile Zarn/update/update.xml",
                                 "Md5 computed is : " + ComputeMd5(salted + list),
                                 "MD5 ok",
                                 "Parse ok",
                                 "Update file Zarn/update/data/a.txt exists",
                                 "Md5 computed is : " + ComputeMd5(salted + "new a\n"),
                                 "Try to copy file : Zarn/update/data/a.txt",
                                 "Copy ok",
                                 "Update config : Zarn/config.xml 1.1",
                                 "Md5 computed is : " +
                                     ComputeMd5(salted + "<config>\n\t<currentversion>1.1</currentversion>\n</config>"),
                             }));
    EXPECT_EQ(logLines().front(), std::string(36, '#'));
    // A closing banner as the last line means that Run has already taken its logger down.
    EXPECT_EQ(logLines().back(), std::string(36, '#'));
}

TEST_F(UpdateFlowTest, TheCommandLineChoosesTheFolders)
{
    // A command line that starts with the quoted program path counts as none and selects "Zarn/".
    // Anything else is put before "update/" unchanged: "D:/x" without a slash becomes
    // "D:/xupdate", and an empty text leaves the path relative to the working folder.
    const struct {
        const char* commandLine;
        const char* start;
        const char* listPath;
    } cases[] = {{"\"/opt/velmora/ZarnUpdate\" ignored", "Start with no command line", "Zarn/update/update.xml"},
                 {"D:/game/", "Start with command line", "D:/game/update/update.xml"},
                 {"D:/x", "Start with command line", "D:/xupdate/update.xml"},
                 {"", "Start with command line", "update/update.xml"}};
    for (const auto& c : cases) {
        EXPECT_FALSE(UpdateFlow(c.commandLine).Run()) << c.commandLine;
        EXPECT_EQ(logMessages(), (std::vector<std::string>{c.commandLine, c.start, c.listPath, "File does not exist"}));
    }
}

TEST_F(UpdateFlowTest, WithoutTheLogFolderTheUpdateRunsAlike)
{
    fs::remove_all("Log");
    downloadGoodUpdate();
    // Logging is optional: the run succeeds without its folder and does not create it either.
    EXPECT_TRUE(UpdateFlow("Zarn/").Run());
    EXPECT_EQ(read("data/sub/b.txt"), "new b\n");
    EXPECT_FALSE(exists("Log"));
}

TEST_F(UpdateFlowTest, AListWithoutVersionRecordsAnEmptyOne)
{
    addDownload("data/a.txt", "new a\n");
    writeList("");
    EXPECT_TRUE(UpdateFlow("Zarn/").Run());
    // A missing version does not stop the update; the old 1.0 is overwritten with an empty value.
    EXPECT_EQ(currentVersion(), "config()[currentversion()]");
}

// Each bad update is refused: the run fails, says why, and the game folder and
// the configuration stay as they were.
TEST_F(UpdateFlowTest, BadUpdatesChangeNothing)
{
    // The lambdas capture nothing, so they fit a plain function pointer and receive the fixture as
    // an argument. This is why the fixture's helpers are public.
    const struct {
        const char* what;
        void (*spoil)(UpdateFlowTest&);
        const char* reason;
    } cases[] = {
        {"a tampered list",
         [](UpdateFlowTest& t) {
             t.downloadGoodUpdate();
             std::string list = read("Zarn/update/update.xml");
             // Both names have 14 characters, so the list keeps its length and only the signature
             // can reveal the change.
             list.replace(list.find("data/sub/b.txt"), 14, "data/sub/c.txt");
             write("Zarn/update/update.xml", list);
         },
         "MD5 KO"},
        {"a list cut short",
         [](UpdateFlowTest& t) {
             t.downloadGoodUpdate();
             const std::string list = read("Zarn/update/update.xml");
             // The key stands at the end of the list, so the first half has none left.
             write("Zarn/update/update.xml", list.substr(0, list.size() / 2));
         },
         "MD5 KO"},
        {"a missing download",
         [](UpdateFlowTest& t) {
             t.downloadGoodUpdate();
             // The list is still correctly signed; the run gets past it and fails at the check of
             // the second download.
             fs::remove("Zarn/update/data/sub/b.txt");
         },
         "Update file Zarn/update/data/sub/b.txt don't exist"},
        {"a name that climbs out",
         [](UpdateFlowTest& t) { t.downloadAlongside("../outside.txt"); },
         "UpdateFlow : Update file ../outside.txt is outside the game folder; update refused"},
        {"a name that climbs out midway",
         [](UpdateFlowTest& t) { t.downloadAlongside("data/../../outside.txt"); },
         "UpdateFlow : Update file data/../../outside.txt is outside the game folder; update refused"},
        {"an absolute name",
         [](UpdateFlowTest& t) { t.downloadAlongside("/tmp/outside.txt"); },
         "UpdateFlow : Update file /tmp/outside.txt is outside the game folder; update refused"},
        {"a name through a link out of the game folder",
         [](UpdateFlowTest& t) {
             // This name is relative and has no "..", so it looks harmless as text. That it leads
             // out of the folder shows when the link is followed.
             fs::create_directory_symlink("/tmp", "data/link");
             t.downloadAlongside("data/link/outside.txt");
         },
         "UpdateFlow : Update file data/link/outside.txt is outside the game folder; update refused"},
        {"an empty name",
         [](UpdateFlowTest& t) {
             // Entered by hand because addDownload would try to write a file without a name. In
             // the expected message the empty name leaves two spaces in a row.
             t.listed += "\t<file>\n\t\t<name></name>\n\t\t<md5>0</md5>\n\t\t<size>0</size>\n</file>\n";
             t.writeList();
         },
         "UpdateFlow : Update file  is outside the game folder; update refused"},
        {"a target that is a folder",
         [](UpdateFlowTest& t) {
             // A file cannot take the place of a folder. The good data/a.txt comes first in the
             // list and must remain old all the same.
             fs::create_directories("data/folder");
             t.downloadAlongside("data/folder");
         },
         "UpdateFlow : Nothing replaced; update kept to run again"},
        {"a target in a missing folder",
         [](UpdateFlowTest& t) { t.downloadAlongside("data/missing/c.txt"); },
         "UpdateFlow : Nothing replaced; update kept to run again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case begins with its own download; remains of the case before would hide or cause
        // a failure.
        fs::remove_all("Zarn/update");
        listed.clear();
        c.spoil(*this);
        // Taken after the spoiling, so the damage itself counts as the starting state and any
        // difference comes from the run.
        const std::map<std::string, std::string> before = files();
        EXPECT_FALSE(UpdateFlow("Zarn/").Run());
        EXPECT_EQ(files(), before);
        EXPECT_EQ(read("Zarn/config.xml"), OldConfig);
        ASSERT_FALSE(logMessages().empty());
        EXPECT_EQ(logMessages().back(), c.reason);
        // Just one case creates the link; for the others there is nothing to remove, which is not
        // an error.
        fs::remove("data/link");
    }
}

TEST_F(UpdateFlowTest, AWrongDigestRemovesThatDownloadAndStopsTheCheck)
{
    addDownload("data/a.txt", "new a\n");
    // The digest belongs to "new b" while the stored bytes are "damaged", as after a faulty
    // transfer.
    addDownload("data/sub/b.txt", "damaged", ComputeMd5(KeyedXmlFile::Salt + "new b\n"));
    addDownload("data/sub/c.txt", "new c\n");
    writeList();
    // One file may go missing, the damaged download. The good data/a.txt stays in the download
    // folder and is not installed.
    std::map<std::string, std::string> expected = files();
    expected.erase("Zarn/update/data/sub/b.txt");

    EXPECT_FALSE(UpdateFlow("Zarn/").Run());
    EXPECT_EQ(files(), expected);
    const std::vector<std::string> messages = logMessages();
    EXPECT_EQ(messages.back(), "Download Manager : Dl of update file : Zarn/update/data/sub/b.txt wrong md5");
    // No message mentions the third file: checking ends at the first wrong digest.
    for (const std::string& message : messages)
        EXPECT_EQ(message.find("data/sub/c.txt"), std::string::npos) << message;
}

TEST_F(UpdateFlowTest, ADigestInCapitalsNeverMatches)
{
    std::string digest = ComputeMd5(KeyedXmlFile::Salt + "new a\n");
    for (char& c : digest)
        c = char(toupper(c));
    // The digest is right except for its letter case. It is compared as text, so the download is
    // treated like a damaged one and removed.
    addDownload("data/a.txt", "new a\n", digest);
    writeList();
    EXPECT_FALSE(UpdateFlow("Zarn/").Run());
    EXPECT_FALSE(exists("Zarn/update/data/a.txt"));
    EXPECT_EQ(read("data/a.txt"), "old a\n");
}

TEST_F(UpdateFlowTest, AFullDiskChangesNothing)
{
    downloadGoodUpdate();
    const std::map<std::string, std::string> before = files();
    {
        // The limit covers the run alone and ends with the block, so the snapshot afterwards is
        // read under normal conditions.
        CFileSizeLimit diskFull;
        EXPECT_FALSE(UpdateFlow("Zarn/").Run());
    }
    // Equal snapshots also mean that no half-written copy is left beside a target and that the
    // downloads are still there.
    EXPECT_EQ(files(), before);
}

// A run that could not finish keeps the list and the downloads, so the same
// update runs again once the cause is mended.
TEST_F(UpdateFlowTest, AFailedUpdateRunsAgain)
{
    const struct {
        const char* what;
        void (*hinder)();
        void (*mend)();
        const char* reason;
    } cases[] = {
        {"a copy failed", [] { fs::remove_all("data/sub"); }, [] { fs::create_directories("data/sub"); },
         "UpdateFlow : Nothing replaced; update kept to run again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("Zarn/update");
        listed.clear();
        // Puts version 1.0 back, since a case that ends well leaves 1.1 in the configuration.
        write("Zarn/config.xml", OldConfig);
        downloadGoodUpdate();
        // Hindering comes after the download is complete: the checks pass and the run fails while
        // putting files in place.
        c.hinder();
        EXPECT_FALSE(UpdateFlow("Zarn/").Run());
        EXPECT_EQ(logMessages().back(), c.reason);
        EXPECT_TRUE(exists("Zarn/update/update.xml"));
        EXPECT_TRUE(exists("Zarn/update/data/a.txt"));
        c.mend();
        // Nothing is downloaded anew; the second run works with what the failed one kept.
        EXPECT_TRUE(UpdateFlow("Zarn/").Run());
        EXPECT_EQ(read("data/sub/b.txt"), "new b\n");
        EXPECT_EQ(currentVersion(), "config()[currentversion(1.1)]");
        EXPECT_FALSE(exists("Zarn/update/update.xml"));
    }
}

// A base folder without a version to record takes the update all the same,
// silently, and the update is over: the next run finds nothing to do.
TEST_F(UpdateFlowTest, WithoutARecordableVersionTheUpdateIsComplete)
{
    const struct {
        const char* what;
        void (*prepare)();
    } cases[] = {
        {"no configuration", [] { fs::remove("Zarn/config.xml"); }},
        {"no currentversion", [] { write("Zarn/config.xml", crLf(signedText("<config></config>"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all("Zarn/update");
        listed.clear();
        // The case before has installed the new file, so the old one is restored to make the
        // replacement visible again.
        write("data/a.txt", "old a\n");
        downloadGoodUpdate();
        c.prepare();
        // Read after the preparation. A missing file reads as empty, so the later comparison suits
        // both cases.
        const std::string config = read("Zarn/config.xml");
        EXPECT_TRUE(UpdateFlow("Zarn/").Run());
        // The message announces the attempt; it appears although no version is recorded.
        EXPECT_EQ(logMessages().back(), "Update config : Zarn/config.xml 1.1");
        EXPECT_EQ(read("data/a.txt"), "new a\r\n");
        EXPECT_EQ(read("Zarn/config.xml"), config);
        EXPECT_FALSE(exists("Zarn/update/update.xml"));
        EXPECT_FALSE(exists("Zarn/update/data/a.txt"));
        // The list went with the first run, so this one reports failure for want of an update, not
        // because something broke.
        EXPECT_FALSE(UpdateFlow("Zarn/").Run());
        EXPECT_EQ(logMessages().back(), "File does not exist");
    }
}

// The files are in place but the version could not be written: the list
// stays, and the next run records the version.
TEST_F(UpdateFlowTest, AVersionThatCouldNotBeWrittenIsRecordedByTheNextRun)
{
    downloadGoodUpdate();
    {
        // Room for the files, not for the signed configuration.
        CFileSizeLimit diskAlmostFull(16);
        // The two files take 7 and 6 bytes and stay below 16, while the configuration with its key
        // of 32 digits is far larger.
        EXPECT_FALSE(UpdateFlow("Zarn/").Run());
    }
    EXPECT_EQ(read("data/sub/b.txt"), "new b\n");
    EXPECT_EQ(read("Zarn/config.xml"), OldConfig);
    EXPECT_TRUE(exists("Zarn/update/update.xml"));
    // This run finds the new files already in their places and must still reach the step that
    // records the version.
    EXPECT_TRUE(UpdateFlow("Zarn/").Run());
    EXPECT_EQ(currentVersion(), "config()[currentversion(1.1)]");
    EXPECT_FALSE(exists("Zarn/update/update.xml"));
    EXPECT_EQ(files().size(), 3u);
}

// A run stopped or killed at any point of putting the files in place leaves
// no copy behind once the update has run again. The stop points are, in
// order: before writing each file beside its target, then before each rename.
class UpdateFlowStopTest : public UpdateFlowTest {
protected:
    // Two files with two steps each: points 1 and 2 come before the copies are written, 3 and 4
    // before the renames. An update with another number of files needs another value here.
    static constexpr int StopPoints = 4;

    // Files in the game folder that are neither the update's nor its targets.
    static std::vector<std::string> strayFiles()
    {
        std::vector<std::string> found;
        // Names under "Zarn/" and the two targets are expected; whatever else turns up is a staged
        // copy left behind.
        for (const auto& [path, bytes] : files())
            if (path.rfind("Zarn/", 0) != 0 && path != "data/a.txt" && path != "data/sub/b.txt")
                found.push_back(path);
        return found;
    }
    void expectInstalledOnRerun()
    {
        EXPECT_TRUE(UpdateFlow("Zarn/").Run());
        EXPECT_EQ(read("data/a.txt"), "new a\r\n");
        EXPECT_EQ(read("data/sub/b.txt"), "new b\n");
        EXPECT_EQ(currentVersion(), "config()[currentversion(1.1)]");
        EXPECT_EQ(strayFiles(), std::vector<std::string>());
        EXPECT_EQ(files().size(), 3u);
    }
    void reset()
    {
        // Brings back the state before the update. Stray copies are deliberately not removed here,
        // so one that outlives a rerun is still found.
        fs::remove_all("Zarn/update");
        fs::remove("data/sub/b.txt");
        listed.clear();
        write("data/a.txt", "old a\n");
        write("Zarn/config.xml", OldConfig);
        downloadGoodUpdate();
    }
    // Asks stop at the given stop point, and at no other.
    static UpdateFlow::StopRequest stopAt(int point, std::function<bool()> stop)
    {
        // The count lives in the closure and starts at 0 for each stopAt. The comparison comes
        // first, so stop is called at the chosen point and nowhere else: with point 3 the first
        // two questions are answered with false.
        return [point, stop, calls = 0]() mutable { return ++calls == point && stop(); };
    }
};

TEST_F(UpdateFlowStopTest, AStoppedRunRemovesItsCopiesAndKeepsTheUpdate)
{
    for (int point = 1; point <= StopPoints; ++point) {
        SCOPED_TRACE("stopped at point " + std::to_string(point));
        reset();
        EXPECT_FALSE(UpdateFlow("Zarn/", stopAt(point, [] { return true; })).Run());
        EXPECT_EQ(logMessages().back(), "UpdateFlow : Stopped; update kept to run again");
        EXPECT_EQ(strayFiles(), std::vector<std::string>());
        EXPECT_TRUE(exists("Zarn/update/update.xml"));
        // The targets are not compared here, because at point 4 the first file has already been
        // renamed into place. The version is what must not be ahead of the files.
        EXPECT_EQ(read("Zarn/config.xml"), OldConfig);
        expectInstalledOnRerun();
    }
}

TEST_F(UpdateFlowStopTest, TheCopiesOfAKilledRunAreRemovedByTheNext)
{
    for (int point = 1; point <= StopPoints; ++point) {
        SCOPED_TRACE("killed at point " + std::to_string(point));
        reset();
        // The run to be killed gets a process of its own, which shares the scratch folder but can
        // end without ending the test.
        const pid_t pid = fork();
        if (pid == 0) {
            // _exit ends the process at once, with no destructors run, so the flow has no chance
            // to clean up.
            UpdateFlow("Zarn/", stopAt(point, []() -> bool { _exit(9); })).Run();
            // Reached if the stop point never came. Leaving by _exit keeps the child from
            // returning into the test framework and from removing the shared folder in the
            // fixture's destructor.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Status 9 proves that the child ended at the stop point and not by finishing its run.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9);
        // From point 3 on both copies have been written; at point 4 the first is renamed but the
        // second remains. Without this check the test would also pass if no copy were ever left to
        // remove.
        if (point > 2) {
            EXPECT_FALSE(strayFiles().empty()) << "the kill came after the copies were written";
        }
        expectInstalledOnRerun();
    }
}

// Only the names a staged copy takes are removed: the target's name, a dot
// and six letters or digits.
TEST_F(UpdateFlowStopTest, FilesThatOnlyResembleACopyStay)
{
    // Each name misses by one detail: four characters after the dot, seven characters, a dash for
    // the dot, a file that is not a target of this update, and an underscore among the six.
    const std::vector<std::string> kept = {"data/a.txt.Ab12", "data/a.txt.Ab12Cd3", "data/a.txt-Ab12Cd",
                                           "data/b.txt.Ab12Cd", "data/a.txt.Ab_2Cd"};
    for (const std::string& name : kept)
        write(name, "mine");
    // A target's name, a dot and six letters or digits, so this one has to go.
    write("data/a.txt.Ab12Cd", "left by a killed run");
    downloadGoodUpdate();
    EXPECT_TRUE(UpdateFlow("Zarn/").Run());
    EXPECT_FALSE(exists("data/a.txt.Ab12Cd"));
    for (const std::string& name : kept)
        EXPECT_EQ(read(name), "mine") << name;
}

TEST_F(UpdateFlowTest, InstalledFilesKeepTheirPermissions)
{
    write("data/tool.sh", "old");
    // An existing target hands its mode on to the new file: the tool stays executable although its
    // download has no such mode set.
    fs::permissions("data/tool.sh", fs::perms(0755));
    addDownload("data/tool.sh", "new");
    addDownload("data/new.txt", "new");
    // Without a target to copy from, the mode comes from the download. It is set explicitly
    // because the default depends on the umask of the process.
    fs::permissions("Zarn/update/data/new.txt", fs::perms(0644));
    writeList();
    ASSERT_TRUE(UpdateFlow("Zarn/").Run());
    EXPECT_EQ(fs::status("data/tool.sh").permissions(), fs::perms(0755));
    EXPECT_EQ(fs::status("data/new.txt").permissions(), fs::perms(0644));
}

} // namespace
