/*
 * Drives the file wrapper against real files: joining and splitting paths, what mode and append
 * flag do to existing bytes, text reads against exact reads, and writing a new copy next to a
 * target. The path tests touch no disk and stand alone. The others run in the fixture's scratch
 * folder, which is the working folder, so their relative names start from an empty place. They set
 * files up with the fixture's binary write and judge results by its binary read, which keeps the
 * wrapper's own line end handling out of the comparison.
 */
#include "updater/BoostFile.h"

#include "UpdaterFolder.h"

namespace {

using BoostFileTest = UpdaterFolderTest;

TEST(BoostFilePath, TheFolderGainsOneSlash)
{
    // The empty folder must not gain a slash, or "a.txt" would turn into "/a.txt" at the root of
    // the disk.
    const struct {
        const char* folder;
        const char* name;
        const char* path;
    } cases[] = {{"Log", "a.txt", "Log/a.txt"}, {"Log/", "a.txt", "Log/a.txt"}, {"", "a.txt", "a.txt"}};
    for (const auto& c : cases)
        EXPECT_EQ(BoostFile(c.folder, c.name, 0).GetPath(), c.path) << c.folder;
}

TEST(BoostFilePath, ExtensionAndBaseNameComeFromTheLastElementEitherSlash)
{
    // The extension starts at the last dot of the last element: "archive.tar.gz" splits into
    // "archive.tar" and ".gz", while the dot in "data.d/README" belongs to the folder and gives no
    // extension.
    const struct {
        const char* path;
        const char* extension;
        const char* baseName;
    } cases[] = {{"data/ui/screen.xml", ".xml", "screen"},
                 {"data\\ui\\screen.xml", ".xml", "screen"},
                 {"C:/game/archive.tar.gz", ".gz", "archive.tar"},
                 {"data.d/README", "", "README"}};
    for (const auto& c : cases) {
        BoostFile file(c.path, 1);
        EXPECT_EQ(file.GetPath(), c.path);
        EXPECT_EQ(file.GetExtension(), c.extension) << c.path;
        EXPECT_EQ(file.GetBaseName(), c.baseName) << c.path;
    }
}

TEST_F(BoostFileTest, OpeningAMissingFileCreatesItEvenToRead)
{
    BoostFile file("missing.txt", 1);
    ASSERT_TRUE(file.Open(1));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(exists("missing.txt"));
    // The first read finds nothing and returns an empty line, so an empty result alone does not
    // tell a blank line from the end; IsEof does.
    EXPECT_EQ(file.ReadLine(), "");
    EXPECT_TRUE(file.IsEof());
}

TEST_F(BoostFileTest, AppendKeepsTheContentAnyOtherOpenEmptiesIt)
{
    // Written "\n" reaches the disk as CR LF. In the last row the file is in mode 1, so the write
    // is dropped and the old content stays.
    const struct {
        int mode;
        int append;
        const char* after;
    } cases[] = {{0, 1, "old\r\nnew\r\n"}, {0, 0, "new\r\n"}, {2, 1, "old\r\nnew\r\n"}, {2, 0, "new\r\n"}, {1, 1, "old\r\n"}};
    for (const auto& c : cases) {
        write("file.txt", "old\r\n");
        BoostFile file("file.txt", c.mode);
        file.Open(c.append);
        file.Write("new\n");
        // Closing comes before the comparison so that buffered bytes are on disk.
        file.Close();
        EXPECT_EQ(read("file.txt"), c.after) << "mode " << c.mode << ", append " << c.append;
    }
}

TEST_F(BoostFileTest, LinesAreReadInTextModeExceptInWriteMode)
{
    write("lines.txt", "\t\t<level>5</level>\r\nsecond\n");
    BoostFile reader("lines.txt", 1);
    reader.Open(1);
    // Splitting at "<", tab and ">" drops the empty pieces between neighbouring separators, and
    // the CR is gone too, so exactly three pieces remain.
    EXPECT_EQ(reader.ReadTokens("<\t>"), (std::vector<std::string>{"level", "5", "/level"}));
    EXPECT_EQ(reader.ReadLine(), "second");
    BoostFile writer("lines.txt", 0);
    writer.Open(1);
    EXPECT_EQ(writer.ReadLine(), "");
}

TEST_F(BoostFileTest, ReadAllLinesGivesTheExactBytes)
{
    // The explicit length 10 keeps the zero byte and what follows it; built from the bare literal,
    // the string would end after "zero".
    for (const std::string& bytes : std::initializer_list<std::string>{"a\r\nb\r\n", "a\nb", "single line", "", std::string("zero\0byte\n", 10)}) {
        write("exact.bin", bytes);
        BoostFile file("exact.bin", 1);
        file.Open(1);
        EXPECT_EQ(file.ReadAllLines(), bytes);
        EXPECT_TRUE(file.IsOpen());
    }
}

TEST_F(BoostFileTest, ReadAllReadsTheRestInTextMode)
{
    write("rest.txt", "first\r\nsecond\r\nthird");
    BoostFile file("rest.txt", 2);
    file.Open(1);
    file.ReadLine();
    // ReadLine has consumed "first", and CR LF turns into LF in the remainder.
    EXPECT_EQ(file.ReadAll(), "second\nthird");
}

TEST_F(BoostFileTest, ZarnDeleteFileEmptiesOnlyAnExistingFile)
{
    write("log.txt", "last run");
    EXPECT_TRUE(ZarnDeleteFile("log.txt"));
    EXPECT_TRUE(exists("log.txt"));
    EXPECT_EQ(read("log.txt"), "");
    EXPECT_FALSE(ZarnDeleteFile("missing.txt"));
    EXPECT_FALSE(exists("missing.txt"));
}

TEST_F(BoostFileTest, ExistenceRemovalAndSize)
{
    write("five.txt", "12345");
    EXPECT_TRUE(BoostFile::Exists("five.txt"));
    EXPECT_EQ(BoostFile("five.txt", 1).GetSize(), 5);
    EXPECT_FALSE(BoostFile("five.txt", 1).IsEmpty());
    EXPECT_TRUE(BoostFile::RemoveFile("five.txt"));
    EXPECT_FALSE(BoostFile::Exists("five.txt"));
    EXPECT_FALSE(BoostFile::RemoveFile("five.txt"));
}

TEST_F(BoostFileTest, LibraryErrorsAreLoggedWithTheOperation)
{
    startLog();
    EXPECT_EQ(BoostFile("missing.txt", 1).GetSize(), -1);
    EXPECT_THROW(BoostFile("missing.txt", 1).IsEmpty(), std::exception);
    const std::vector<std::string> messages = finishLog();
    // Both calls fail on the missing file, but the single message shows that IsEmpty throws
    // without logging.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind("BoostFile GetSize : ", 0), 0u) << messages[0];
}

TEST_F(BoostFileTest, WritingBesideLeavesTheTargetAndPlantedFilesAlone)
{
    write("target.txt", "old");
    write("outside.txt", "outside");
    // The link bears the literal pattern name. A writer opening that name as it stands would write
    // through the link into outside.txt.
    std::filesystem::create_symlink("outside.txt", "target.txt.XXXXXX");
    std::filesystem::permissions("target.txt", std::filesystem::perms(0640));
    std::error_code error;
    const std::string written = BoostFile::WriteBeside("target.txt", "new\r\nbytes", "", error);
    ASSERT_FALSE(written.empty()) << error.message();
    EXPECT_EQ(read(written), "new\r\nbytes");
    // The copy takes the target's mode, so renaming it over the target would leave the permissions
    // as they were.
    EXPECT_EQ(std::filesystem::status(written).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(read("target.txt"), "old");
    EXPECT_EQ(read("outside.txt"), "outside");
}

TEST_F(BoostFileTest, WritingBesideInAMissingFolderFailsAndLeavesNothing)
{
    std::error_code error;
    EXPECT_EQ(BoostFile::WriteBeside("no/such/folder/file.txt", "bytes", "", error), "");
    EXPECT_TRUE(error);
}

} // namespace
