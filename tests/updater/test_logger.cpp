/*
 * Checks the life of the update log. Installing a logger starts a fresh file with a banner of
 * three lines, and removing it adds a closing banner of three more, so the log is complete only
 * after SetLogger(nullptr). Messages sent while no logger is installed vanish.
 */
#include <regex>

#include "UpdaterFolder.h"

namespace {

using LoggerTest = UpdaterFolderTest;

const std::string Banner(36, '#');

TEST_F(LoggerTest, FramesOneRunBetweenBannersAndReplacesTheLastRun)
{
    // Left from an earlier run; it must be gone, since the new log replaces the file.
    write("Log/ZarnUpdaterLog.txt", "a message of the last run\r\n");
    startLog();
    LogLine("first");
    LogLine("two\nlines");
    SetLogger(nullptr);

    const std::vector<std::string> lines = logLines();
    // Three banner lines, three message lines and three banner lines: "two\nlines" takes two of
    // the middle ones.
    ASSERT_EQ(lines.size(), 9u);
    const std::string stamp = " \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d";
    EXPECT_EQ(lines[0], Banner);
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Zarn Module Ingame Logfile start :" + stamp))) << lines[1];
    EXPECT_EQ(lines[2], Banner);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 6),
              (std::vector<std::string>{"first", "two", "lines"}));
    EXPECT_EQ(lines[6], Banner);
    EXPECT_TRUE(std::regex_match(lines[7], std::regex("Zarn Module Ingame Logfile end :" + stamp))) << lines[7];
    EXPECT_EQ(lines[8], Banner);
}

TEST_F(LoggerTest, WithoutItsFolderNothingIsWrittenOrCreated)
{
    // Installed directly, because startLog would create the folder whose absence is being tested.
    SetLogger(std::make_unique<Logger>("Log/", "ZarnUpdaterLog.txt"));
    LogLine("dropped");
    SetLogger(nullptr);
    EXPECT_FALSE(exists("Log"));
}

TEST_F(LoggerTest, MessagesReachOnlyTheInstalledLogger)
{
    startLog();
    ILogger* installed = GetLogger();
    ASSERT_NE(installed, nullptr);
    LogLine("kept");
    SetLogger(nullptr);
    EXPECT_EQ(GetLogger(), nullptr);
    LogLine("after the logger is gone");
    EXPECT_EQ(logMessages(), std::vector<std::string>{"kept"});
}

TEST(LoggerClock, DateAndTimeHaveTheirFixedForms)
{
    // The clock cannot be fixed here, so the form is checked and not the value.
    EXPECT_TRUE(std::regex_match(GetDateString(), std::regex("\\d\\d/\\d\\d/\\d{4}"))) << GetDateString();
    EXPECT_TRUE(std::regex_match(GetTimeString(), std::regex("\\d\\d:\\d\\d:\\d\\d"))) << GetTimeString();
}

} // namespace
