#include "platform/MessageBox.h"

#include "support/test_file_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Message boxes are logged to "velmora.log" in the working folder.
class MessageBoxLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = fs::current_path();
        fs::current_path(folder.path);
    }
    void TearDown() override { fs::current_path(previous); }

    TempFolder folder;
    TempFolder outside;
    fs::path previous;
};

TEST_F(MessageBoxLog, EveryBoxIsAppendedToTheLog)
{
    platform::messageBox(nullptr, "first", "Warning", MB_OK);
    platform::messageBox(nullptr, "second", "Error", MB_OK);
    EXPECT_EQ(readFileText("velmora.log"), "[Warning] first\n[Error] second\n");
}

TEST_F(MessageBoxLog, ALinkInPlaceOfTheLogIsNotFollowed)
{
    const std::string target = outside.write("target.txt", "outside");
    const struct {
        const char* name;
        std::string pointsTo;
    } links[] = {
        {"to a file", target},
        {"to nothing", outside / "missing.txt"},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        fs::create_symlink(link.pointsTo, "velmora.log");
        platform::messageBox(nullptr, "text", "Warning", MB_OK);
        EXPECT_TRUE(fs::is_symlink("velmora.log"));
        fs::remove("velmora.log");
    }
    EXPECT_EQ(readFileText(target), "outside");
    EXPECT_FALSE(fs::exists(outside / "missing.txt"));
}

TEST(MessageBoxText, TabsAreShownAsBlanksAndTheRestAsItStands)
{
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"local \tbroken\t= nil", "local  broken = nil"},
        {"\t(*temporary)\t= 3\n\tnext", " (*temporary) = 3\n next"},
        {"C:\\games\\velmora", "C:\\games\\velmora"},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(platform::boxText(test.text), test.shown) << test.text;
}

// A Lua error's first line runs to a few hundred characters: the box shows
// it broken at blanks into lines no wider than the box's columns, each word
// kept whole, the short lines and the line breaks as they were.
TEST(MessageBoxText, LongLinesAreBrokenAtBlanksWithinTheBoxsColumns)
{
    const std::string error = "LUA Syntax Error: <<[string \"From Console\"]:1: attempt to index global "
                              "'nothing_here' (a nil value)>> while running: From Console\n\nstack traceback:\n"
                              "\t[C]: in function 'error' and then a good many more words that make this line "
                              "longer than any box should be";
    const std::string shown = platform::boxText(error);
    std::istringstream lines(shown);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_LE(line.size(), platform::kBoxTextColumns) << line;
    }
    EXPECT_GE(count, 6) << shown;
    EXPECT_NE(shown.find("\n\nstack traceback:\n [C]: in function"), std::string::npos) << "short lines stand";
    // Every word is whole, in its order.
    std::istringstream before(error), after(shown);
    std::vector<std::string> wordsBefore{std::istream_iterator<std::string>(before), {}};
    std::vector<std::string> wordsAfter{std::istream_iterator<std::string>(after), {}};
    EXPECT_EQ(wordsAfter, wordsBefore);

    // A word longer than a line (a path) is cut at the columns.
    const std::string path(200, 'p');
    EXPECT_EQ(platform::boxText(path), path.substr(0, 80) + "\n" + path.substr(80, 80) + "\n" + path.substr(160));
    const std::string exact(80, 'x');
    EXPECT_EQ(platform::boxText(exact), exact) << "a line of the columns' width stands";
}

TEST_F(MessageBoxLog, TheLogKeepsTheTabs)
{
    platform::messageBox(nullptr, "local \tbroken\t= nil", "Warning", MB_OK);
    // The log is the program's own: earlier boxes' counts may come first.
    EXPECT_NE(readFileText("velmora.log").find("[Warning] local \tbroken\t= nil\n"), std::string::npos);
}

// A windowed game's tests see the boxes it asks for: each is logged and told
// to the witness, never shown, and answered as a box that cannot be shown.
TEST_F(MessageBoxLog, AWitnessIsToldEveryBoxInsteadOfShowingIt)
{
    static std::vector<std::string> told;
    told.clear();
    platform::setMessageBoxWitness(
        [](const std::string& text, const std::string& caption) { told.push_back(caption + ": " + text); });
    EXPECT_EQ(platform::messageBox(nullptr, "first", "Warning", MB_OK), IDOK);
    EXPECT_EQ(platform::messageBox(nullptr, "leave?", "Question", MB_YESNO), IDNO);
    platform::setMessageBoxWitness(nullptr);
    EXPECT_EQ(told, (std::vector<std::string>{"Warning: first", "Question: leave?"}));
    const std::string log = readFileText("velmora.log");
    EXPECT_NE(log.find("[Warning] first\n"), std::string::npos);
    EXPECT_NE(log.find("[Question] leave?\n"), std::string::npos);
}
