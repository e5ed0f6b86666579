/*
 * Reads single "<tag>value</tag>" lines through a small subclass and checks how the values turn
 * into strings, numbers and dates. A read consumes one line, so the calls must follow the order of
 * the lines in the file. A wrong tag name is merely logged, whereas a line lacking its pieces
 * throws.
 */
#include "updater/FileManager.h"

#include <stdexcept>

#include "UpdaterFolder.h"

namespace {

// The tag reader over one file of the test's folder.
class TagFile : public FileManager {
public:
    // The base class creates the file object; opening it with append set keeps the lines the test
    // has written.
    explicit TagFile(const std::string& name) : FileManager("", name) { file->Open(1); }
    bool ParseFile() override { return true; }
};

using FileManagerTest = UpdaterFolderTest;

TEST_F(FileManagerTest, ATagLineGivesItsValueAndMismatchedTagsAreOnlyLogged)
{
    write("levels.txt", "\t\t<level>5</level>\r\n\t\t<level>5</level>\r\n");
    startLog();
    TagFile file("levels.txt");
    EXPECT_EQ(file.ReadInt("level"), 5);
    EXPECT_EQ(finishLog(), std::vector<std::string>{});

    startLog();
    // The second line is asked for under the wrong name: 5 is still returned, and the opening and
    // the closing tag give one message each.
    EXPECT_EQ(file.ReadInt("size"), 5);
    EXPECT_EQ(finishLog(), (std::vector<std::string>{"FileManager : CheckToken level is different from wanted size",
                                                      "FileManager : CheckToken /level is different from wanted /size"}));
}

TEST_F(FileManagerTest, ValuesAreReadAsTheirKinds)
{
    write("values.txt", "<name>Velmora</name>\n<scale>2.5e1x</scale>\n<count>x7</count>\n<size>12 px</size>\n"
                        "<date>31/12/2005</date>\n<mode>fast</mode>\n");
    // Numbers are read as far as they go: "2.5e1x" gives 25, "12 px" gives 12, and "x7", with no
    // leading digit, gives 0.
    TagFile file("values.txt");
    EXPECT_EQ(file.ReadString("name"), "Velmora");
    EXPECT_DOUBLE_EQ(file.ReadDouble("scale"), 25.0);
    EXPECT_EQ(file.ReadInt("count"), 0);
    EXPECT_EQ(file.ReadInt("size"), 12);
    int day = 0, month = 0, year = 0;
    EXPECT_TRUE(file.ReadDate(day, month, year, "date"));
    EXPECT_EQ(std::vector<int>({day, month, year}), std::vector<int>({31, 12, 2005}));
    EXPECT_FALSE(file.CheckValue("mode", "slow"));
}

TEST_F(FileManagerTest, ALineWithoutItsThreePiecesThrows)
{
    write("short.txt", "\t<level>\n<>\n");
    TagFile file("short.txt");
    // The passes meet a line with one piece, a line with none, and the end of the file.
    for (int line = 0; line < 3; ++line)
        EXPECT_THROW(file.ReadString("level"), std::out_of_range) << "line " << line;
}

TEST_F(FileManagerTest, DatesAreTenCharactersWithAnySeparators)
{
    write("unused.txt", "");
    // Length decides, not the calendar: 32/13/2005 has ten characters and parses, while texts of 8
    // or 11 characters fail and leave the -1 values untouched.
    const struct {
        const char* text;
        bool parses;
        int day, month, year;
    } cases[] = {{"31/12/2005", true, 31, 12, 2005},
                 {"31-12-2005", true, 31, 12, 2005},
                 {"32/13/2005", true, 32, 13, 2005},
                 {"1/1/2005", false, -1, -1, -1},
                 {"01/01/20055", false, -1, -1, -1}};
    for (const auto& c : cases) {
        TagFile file("unused.txt");
        int day = -1, month = -1, year = -1;
        EXPECT_EQ(file.ParseDate(c.text, day, month, year), c.parses) << c.text;
        EXPECT_EQ(std::vector<int>({day, month, year}), std::vector<int>({c.day, c.month, c.year})) << c.text;
    }
}

} // namespace
