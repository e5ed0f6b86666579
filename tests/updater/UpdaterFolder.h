#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "updater/Logger.h"

// A scratch folder of the running test, unique to this process, made the
// working folder while the test runs (the updater works relative to it) and
// removed afterwards with whatever the test left in it.
class UpdaterFolderTest : public ::testing::Test {
protected:
    UpdaterFolderTest()
        : folder(scratchPath()), previousFolder(std::filesystem::current_path())
    {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
    }
    ~UpdaterFolderTest() override
    {
        SetLogger(nullptr);
        std::filesystem::current_path(previousFolder);
        std::filesystem::remove_all(folder);
    }

    static void write(const std::string& path, const std::string& bytes)
    {
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (!parent.empty())
            std::filesystem::create_directories(parent);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    static bool exists(const std::string& path) { return std::filesystem::exists(path); }

    // Starts the update log in "Log/", as the updater does.
    static void startLog()
    {
        std::filesystem::create_directories("Log");
        SetLogger(std::make_unique<Logger>("Log/", "ZarnUpdaterLog.txt"));
    }
    // The lines of the update log (CR LF on disk), banners included.
    static std::vector<std::string> logLines()
    {
        std::vector<std::string> lines;
        const std::string text = read("Log/ZarnUpdaterLog.txt");
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "the log ends without a line end";
        return lines;
    }
    // The messages of the log: its lines between the start and end banners.
    static std::vector<std::string> logMessages()
    {
        std::vector<std::string> lines = logLines();
        if (lines.size() < 6)
            return {};
        return std::vector<std::string>(lines.begin() + 3, lines.end() - 3);
    }
    // The messages logged since startLog, closing the log.
    static std::vector<std::string> finishLog()
    {
        SetLogger(nullptr);
        return logMessages();
    }

    std::filesystem::path folder;
    std::filesystem::path previousFolder;

private:
    static std::filesystem::path scratchPath()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "_" + test->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        return std::filesystem::temp_directory_path() / ("zarn_" + name + "_" + std::to_string(getpid()));
    }
};
