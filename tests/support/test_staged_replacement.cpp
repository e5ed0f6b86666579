// Files of one folder replaced together through a staging folder and a
// journal: a writer stopped after any of its steps, as a kill would stop it,
// leaves a folder that the next recovery makes wholly old or wholly new,
// also when that recovery is itself stopped; a failure after the commit
// point puts the old files back; journals that cannot be trusted are refused
// touching nothing; a writer still at work is left alone.

#include "engine/support/ReplacementJournal.h"
#include "engine/support/StagedReplacement.h"

#include "test_file_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char kFolder[] = "data/Levels/staged/";
using TFiles = std::map<std::string, std::string>;
// d.xml is new: the folder has none before.
const TFiles kOld = {{"a.xml", "old a"}, {"b.xml", "old b"}, {"c.xml", "old c"}};
const TFiles kNew = {{"a.xml", "new a"}, {"b.xml", "new b"}, {"c.xml", "new c"}, {"d.xml", "new d"}};

// The seam: counts the steps and stops after the one numbered `stopAfter`
// (never with 0).
struct TStopAt {
    explicit TStopAt(int stopAfter) : stopAfter(stopAfter) {}
    int stopAfter;
    int passed = 0;
    std::string last;
    CStagedReplacement::TStepCheck check()
    {
        return [this](const std::string& step) {
            last = step;
            return ++passed != stopAfter;
        };
    }
};

// The regular files of the folder, and whether a staging folder is left.
TFiles filesIn(const std::string& folder, bool* staging = nullptr)
{
    TFiles files;
    if (staging)
        *staging = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file())
            files[name] = readFileText(entry.path().string());
        else if (staging && name.rfind(CStagedReplacement::kStagingPrefix, 0) == 0)
            *staging = true;
    }
    return files;
}

class StagedReplacementTest : public ::testing::Test {
protected:
    StagedReplacementTest() : previous(fs::current_path()) { fs::current_path(game.path); }
    ~StagedReplacementTest() override { fs::current_path(previous); }

    void resetFolder(const TFiles& files = kOld)
    {
        fs::remove_all(kFolder);
        fs::create_directories(kFolder);
        for (const auto& [name, text] : files)
            game.write(kFolder + name, text);
    }
    // The new files staged and put in place, the seam stopping it where it
    // says; whether the replacement answered success.
    bool replace(TStopAt& stop, const std::function<void(const std::string&)>& duringStep = {})
    {
        CStagedReplacement replacement(kFolder, [&](const std::string& step) {
            if (duringStep)
                duringStep(step);
            return stop.check()(step);
        });
        std::string error;
        if (!replacement.begin(error))
            return false;
        std::vector<std::string> names;
        for (const auto& [name, text] : kNew) {
            game.write(replacement.getStagingFolder() + name, text);
            names.push_back(name);
            if (!replacement.passStep("write " + name))
                return false;
        }
        return replacement.replace(names, error);
    }
    // Whether the folder holds exactly the old or the new files, and no
    // staging folder.
    static ::testing::AssertionResult isWhole(bool& isNew)
    {
        bool staging = false;
        const TFiles files = filesIn(kFolder, &staging);
        isNew = files == kNew;
        if (staging)
            return ::testing::AssertionFailure() << "a staging folder is left";
        if (files != kOld && files != kNew)
            return ::testing::AssertionFailure() << "a mixed folder";
        return ::testing::AssertionSuccess();
    }

    TempFolder game;
    fs::path previous;
    CWarningRecorder warnings;
};

// Until the journal is committed the old files stand; from then on the new.
TEST_F(StagedReplacementTest, AReplacementStoppedAfterAnyStepIsRecoveredWhole)
{
    bool committed = false;
    for (int stopAfter = 1;; ++stopAfter) {
        resetFolder();
        TStopAt stop(stopAfter);
        const bool finished = replace(stop);
        SCOPED_TRACE("stopped after " + stop.last);
        if (stop.passed < stopAfter) {
            EXPECT_TRUE(finished);
            bool isNew = false;
            EXPECT_TRUE(isWhole(isNew));
            EXPECT_TRUE(isNew);
            EXPECT_GE(stopAfter, 14) << "every write, keep, journal step and rename is a step";
            break;
        }
        CStagedReplacement::recover(kFolder);
        committed = committed || stop.last == "commit journal";
        bool isNew = false;
        EXPECT_TRUE(isWhole(isNew));
        EXPECT_EQ(isNew, committed);
    }
    EXPECT_TRUE(committed);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];
}

// A recovery stopped after any of its own steps is finished by the next one,
// with what an unstopped recovery gives.
TEST_F(StagedReplacementTest, ARecoveryStoppedAfterAnyStepIsFinishedByTheNext)
{
    for (int saveStop = 1;; ++saveStop) {
        resetFolder();
        TStopAt save(saveStop);
        replace(save);
        if (save.passed < saveStop)
            break;
        const fs::path left = fs::path(game.path) / "left";
        fs::remove_all(left);
        fs::copy(kFolder, left, fs::copy_options::recursive);
        CStagedReplacement::recover(kFolder);
        bool expectedNew = false;
        ASSERT_TRUE(isWhole(expectedNew));
        for (int recoveryStop = 1;; ++recoveryStop) {
            fs::remove_all(kFolder);
            fs::copy(left, kFolder, fs::copy_options::recursive);
            TStopAt recovery(recoveryStop);
            CStagedReplacement::recover(kFolder, recovery.check());
            SCOPED_TRACE("save stopped after " + save.last + ", recovery after " + recovery.last);
            CStagedReplacement::recover(kFolder);
            bool isNew = false;
            EXPECT_TRUE(isWhole(isNew));
            EXPECT_EQ(isNew, expectedNew);
            if (recovery.passed < recoveryStop)
                break;
        }
    }
    EXPECT_TRUE(warnings.all().empty()) << warnings.all()[0];
}

// A rename that fails after the commit point (d.xml's name taken by a folder
// just then) puts the old files back, also when the writer is stopped before
// or during that undo and a recovery meets the blocked name.
TEST_F(StagedReplacementTest, ARenameThatFailsAfterTheCommitPutsTheOldFilesBack)
{
    const std::string blocking = kFolder + std::string("d.xml/inside");
    for (int stopAfter = 0;; ++stopAfter) {
        resetFolder();
        TStopAt stop(stopAfter);
        bool blocked = false;
        EXPECT_FALSE(replace(stop, [&](const std::string& step) {
            if (step == "commit journal") {
                fs::create_directories(blocking);
                blocked = true;
            }
        }));
        SCOPED_TRACE("stopped after " + stop.last);
        CStagedReplacement::recover(kFolder);
        bool staging = false;
        EXPECT_EQ(filesIn(kFolder, &staging), kOld);
        EXPECT_FALSE(staging);
        EXPECT_EQ(fs::is_directory(blocking), blocked);
        if (stopAfter > 0 && stop.passed < stopAfter)
            break;
    }
    EXPECT_TRUE(warnings.any("can't replace data/Levels/staged/d.xml"));
}

// A staging folder whose journal cannot be trusted is refused with a
// warning: the folder's files and the staging folder stay as they are.
TEST_F(StagedReplacementTest, AJournalThatCannotBeTrustedIsRefusedTouchingNothing)
{
    TempFolder outside;
    outside.write("victim.xml", "outside");
    const std::string staging = kFolder + std::string(".saving.AbC123/");
    const struct {
        const char* name;
        std::string journal;  // empty: none
        const char* warning;
    } cases[] = {
        {"damaged", "level files journal 1\nreplace\nfile kept a.xml\n", "refusing the journal"},
        {"binary", std::string("\0\xff\n", 3), "refusing the journal"},
        {"a path", "level files journal 1\nreplace\nfile kept ../../../victim.xml\nend\n", "refusing the journal"},
        {"absolute", "level files journal 1\nreplace\nfile kept " + outside / "victim.xml" + "\nend\n",
         "refusing the journal"},
        {"an earlier editor's save", "", "kept no journal"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        resetFolder();
        game.write(staging + "a.xml", "new a");
        game.write(staging + "a.xml.old", "old a");
        if (!test.journal.empty())
            game.write(staging + ".journal", test.journal);
        warnings.clear();
        CStagedReplacement::recover(kFolder);
        EXPECT_TRUE(warnings.any(test.warning)) << (warnings.all().empty() ? "" : warnings.all()[0]);
        EXPECT_TRUE(warnings.any(staging));
        EXPECT_EQ(filesIn(kFolder), kOld);
        EXPECT_EQ(readFileText(staging + "a.xml"), "new a");
        EXPECT_EQ(readFileText(outside / "victim.xml"), "outside");
        EXPECT_EQ(CStagedReplacement::findStagingFolders(kFolder), std::vector<std::string>{staging});
    }
}

// A staging folder that is a link is no staging folder: nothing through it
// is touched.
TEST_F(StagedReplacementTest, AStagingFolderThatIsALinkIsLeftAlone)
{
    TempFolder outside;
    outside.write("a.xml", "outside");
    outside.write(".journal", "level files journal 1\nreplace\nfile kept a.xml\nend\n");
    resetFolder();
    fs::create_directory_symlink(outside.path, kFolder + std::string(".saving.link00"));
    CStagedReplacement::recover(kFolder);
    EXPECT_EQ(readFileText(kFolder + std::string("a.xml")), "old a");
    EXPECT_EQ(readFileText(outside / "a.xml"), "outside");
    EXPECT_TRUE(fs::is_symlink(kFolder + std::string(".saving.link00")));
}

// Inside a staging folder nothing is followed either: a journal that is a
// link, or a staged or kept file that is one, is refused touching nothing,
// however sound the journal it leads to.
TEST_F(StagedReplacementTest, AJournalOrStagedFileThatIsALinkIsRefusedTouchingNothing)
{
    TempFolder outside;
    const std::string journal = "level files journal 1\nreplace\nfile kept a.xml\nend\n";
    outside.write("journal", journal);
    outside.write("a.xml", "outside");
    const std::string staging = kFolder + std::string(".saving.Lnk123/");
    const struct {
        const char* name;
        const char* linked; // the staging folder's entry that is a link
        std::string pointsTo;
    } cases[] = {
        {"the journal", ".journal", outside / "journal"},
        {"a staged file", "a.xml", outside / "a.xml"},
        {"a kept file", "a.xml.kept", outside / "a.xml"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        resetFolder();
        fs::create_directories(staging);
        for (const auto& [name, text] : TFiles{{".journal", journal}, {"a.xml", "new a"}, {"a.xml.kept", "old a"}})
            if (name != test.linked)
                game.write(staging + name, text);
        fs::create_symlink(test.pointsTo, staging + test.linked);
        warnings.clear();
        CStagedReplacement::recover(kFolder);
        EXPECT_TRUE(warnings.any("refusing the journal of " + staging))
            << (warnings.all().empty() ? "" : warnings.all()[0]);
        EXPECT_EQ(filesIn(kFolder), kOld);
        EXPECT_TRUE(fs::is_symlink(staging + test.linked));
        EXPECT_EQ(readFileText(outside / "a.xml"), "outside");
        EXPECT_EQ(readFileText(outside / "journal"), journal);
    }
}

// A level that carries many staging folders recovery refuses gives one
// warning for them all, with their count, each time it is recovered.
TEST_F(StagedReplacementTest, ManyRefusedStagingFoldersAreOneWarningWithTheirCount)
{
    resetFolder();
    const int count = 300;
    for (int i = 0; i < count; ++i)
        game.write(kFolder + std::string(".saving.R") + std::to_string(100000 + i) + "/.journal",
                   "level files journal 1\nreplace\nfile kept ../../index.xml\nend\n");
    for (int open = 0; open < 2; ++open) {
        warnings.clear();
        CStagedReplacement::recover(kFolder);
        ASSERT_EQ(warnings.all().size(), 1u);
        EXPECT_TRUE(warnings.any("300 unfinished saves in data/Levels/staged/ could not be finished"))
            << warnings.all()[0];
        EXPECT_TRUE(warnings.any("; and 297 more")) << warnings.all()[0];
        EXPECT_EQ(CStagedReplacement::findStagingFolders(kFolder).size(), size_t(count));
        EXPECT_EQ(filesIn(kFolder), kOld);
    }
}

// A writer still at work holds its staging folder: a recovery meanwhile (the
// game opening the level the editor saves) leaves it alone.
TEST_F(StagedReplacementTest, AStagingFolderInUseIsLeftToItsWriter)
{
    resetFolder();
    CStagedReplacement replacement(kFolder);
    std::string error;
    ASSERT_TRUE(replacement.begin(error)) << error;
    std::vector<std::string> names;
    for (const auto& [name, text] : kNew) {
        game.write(replacement.getStagingFolder() + name, text);
        names.push_back(name);
    }
    CStagedReplacement::recover(kFolder);
    EXPECT_TRUE(fs::is_directory(replacement.getStagingFolder()));
    ASSERT_TRUE(replacement.replace(names, error)) << error;
    bool isNew = false;
    EXPECT_TRUE(isWhole(isNew));
    EXPECT_TRUE(isNew);
}

TEST(ReplacementJournal, ItsTextIsReadBackAndAnythingElseIsRefused)
{
    CReplacementJournal journal;
    journal.entries = {{"forest.xml", true}, {"camera_tags.xml", false}};
    journal.undoing = true;
    const std::string text = journal.toText();
    EXPECT_EQ(text, "level files journal 1\nundo\nfile kept forest.xml\nfile new camera_tags.xml\nend\n");
    CReplacementJournal read;
    std::string error;
    ASSERT_TRUE(read.parse(text, error)) << error;
    EXPECT_EQ(read.toText(), text);

    std::string many = "level files journal 1\nreplace\n";
    for (size_t i = 0; i <= CReplacementJournal::kMaxEntries; ++i)
        many += "file new f" + std::to_string(i) + ".xml\n";
    const std::string head = "level files journal 1\nreplace\n";
    const std::string refused[] = {
        "",
        head + "end",
        head + "file kept a.xml\n",
        "level files journal 2\nreplace\nend\n",
        "level files journal 1\nforward\nend\n",
        head + "file old a.xml\nend\n",
        head + "file kept \nend\n",
        head + "file kept .journal\nend\n",
        head + "file kept ..\nend\n",
        head + "file kept a/b.xml\nend\n",
        head + "file kept a\\b.xml\nend\n",
        head + "file kept c:b.xml\nend\n",
        head + "file kept a.xml.kept\nend\n",
        head + "file kept a\rb\nend\n",
        head + "file kept a.xml\nfile new a.xml\nend\n",
        head + "end\nfile kept a.xml\n",
        many + "end\n",
    };
    for (const std::string& text : refused) {
        CReplacementJournal kept = read;
        EXPECT_FALSE(kept.parse(text, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(kept.toText(), read.toText()) << "a refused text changes nothing";
    }
}

} // namespace
