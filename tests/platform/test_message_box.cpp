#include "platform/MessageBox.h"

#include "support/test_file_support.h"

#include <gtest/gtest.h>

#include <filesystem>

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
