/*
 * Checks replacing, appending to and staging files in a real scratch folder, by running a call and
 * then reading the folder and its files back. The returned value is compared with what is on disk,
 * and where no leftovers are allowed the names in the folder are compared too. A second folder
 * holds the targets of links, so a write that followed a link shows up as a change there.
 */
#include "engine/support/AtomicFile.h"

#include "common/FileSizeLimit.h"
#include "test_file_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Answers a set, so the comparison does not depend on the order in which the folder lists its
// entries, which is unspecified. It does not look into subfolders.
std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

class AtomicFileTest : public ::testing::Test {
protected:
    TempFolder folder;
    TempFolder outside;
};

TEST_F(AtomicFileTest, ReplacingWritesTheWholeTextAndLeavesNoTemporaryFile)
{
    const std::string path = folder.write("file.txt", "old");
    std::string error;
    ASSERT_TRUE(replaceFileContents(path, "new text", error)) << error;
    EXPECT_EQ(readFileText(path), "new text");
    EXPECT_EQ(namesIn(folder.path), std::set<std::string>{"file.txt"});
}

TEST_F(AtomicFileTest, LinksPlantedUnderLikelyTemporaryNamesAreNotWrittenThrough)
{
    const std::string target = outside.write("target.txt", "outside");
    const std::string path = folder / "file.txt";
    // A writer that opened one of these fixed names would follow the link and overwrite the
    // target. The last suffix is the pattern mkstemp takes, left unfilled.
    for (const char* suffix : {".tmp", ".new", ".XXXXXX"})
        fs::create_symlink(target, path + suffix);
    std::string error;
    ASSERT_TRUE(replaceFileContents(path, "inside", error)) << error;
    EXPECT_EQ(readFileText(path), "inside");
    EXPECT_EQ(readFileText(target), "outside");
    // If a planted link had been renamed onto the path, reading it would still give text, so the
    // type of the entry is checked too.
    EXPECT_FALSE(fs::is_symlink(path));
}

TEST_F(AtomicFileTest, AFileThatIsALinkIsNeitherReplacedNorAppendedTo)
{
    const std::string target = outside.write("target.txt", "outside");
    // The second link dangles. Code that asks only whether the file exists would take it for a new
    // file, because that question follows the link.
    const struct {
        const char* name;
        std::string pointsTo;
    } links[] = {
        {"to_a_file.txt", target},
        {"to_nothing.txt", outside / "missing.txt"},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        const std::string path = folder / link.name;
        fs::create_symlink(link.pointsTo, path);
        std::string error;
        EXPECT_FALSE(replaceFileContents(path, "replaced", error));
        EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
        EXPECT_FALSE(appendToFile(path, "appended"));
        EXPECT_TRUE(fs::is_symlink(path));
    }
    EXPECT_EQ(readFileText(target), "outside");
    // Opening a dangling link for writing can create its target, so the target must still be
    // missing after the append.
    EXPECT_FALSE(fs::exists(outside / "missing.txt"));
}

TEST_F(AtomicFileTest, AFailedWriteKeepsTheOldFileAndLeavesNothingElse)
{
    const std::string path = folder.write("file.txt", "old");
    std::string error;
    {
        // The limit lasts only for this block, so the reads below run after its destructor.
        CFileSizeLimit full;
        EXPECT_FALSE(replaceFileContents(path, "new", error));
    }
    // rfind with position 0 matches only at the start, so this tests a prefix and leaves the
    // system's reason after it open.
    EXPECT_EQ(error.rfind("can't write " + path + ": ", 0), 0u) << error;
    EXPECT_EQ(readFileText(path), "old");
    EXPECT_EQ(namesIn(folder.path), std::set<std::string>{"file.txt"});
}

TEST_F(AtomicFileTest, TemporaryFilesGetFreshNamesBesideTheirFile)
{
    const std::string path = folder / "save.xml";
    std::string error;
    const std::string first = writeTemporaryFile(path, "one", error);
    const std::string second = writeTemporaryFile(path, "two", error);
    ASSERT_FALSE(first.empty()) << error;
    ASSERT_FALSE(second.empty()) << error;
    // The first file still exists when the second is made, so a name built from the path alone
    // would collide.
    EXPECT_NE(first, second);
    // The name extends the full path, which puts the file in the same folder, where a rename stays
    // within one file system.
    EXPECT_EQ(first.rfind(path + ".", 0), 0u) << first;
    EXPECT_EQ(readFileText(first), "one");
    EXPECT_EQ(readFileText(second), "two");
    EXPECT_FALSE(fs::exists(path));
    // The empty name is the sign of failure, and the reason is in the error string.
    EXPECT_EQ(writeTemporaryFile(folder / "no_such_folder/save.xml", "x", error), "");
    EXPECT_EQ(error.rfind("can't create ", 0), 0u) << error;
}

TEST_F(AtomicFileTest, AppendingAddsToTheEndAndCreatesTheFile)
{
    const std::string path = folder / "log.txt";
    EXPECT_TRUE(appendToFile(path, "one\n"));
    EXPECT_TRUE(appendToFile(path, "two\n"));
    EXPECT_EQ(readFileText(path), "one\ntwo\n");
}
