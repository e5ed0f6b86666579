/*
 * Checks what the log writes to disk: runs of equal entries are folded into a count, and a size
 * limit ends the log with a notice. Each test works in its own temporary folder and closes the log
 * before reading the file, because closing can still add text.
 */
#include "platform/LogFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so it needs a writable string, and `pattern` holds
        // the real name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-log-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = folder + "/velmora.log";
    }
    void TearDown() override
    {
        // With an error code remove_all does not throw, so a failed cleanup cannot fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string content() const
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string folder;
    std::string path;
};

} // namespace

TEST_F(LogFileTest, RepeatedEntriesAreCountedInsteadOfWritten)
{
    // `written` is what write returns. Three times "a" writes one and counts two, and the count
    // goes out before the next different entry or on closing.
    const struct {
        std::vector<std::string> entries;
        std::vector<bool> written;
        std::string content;
    } cases[] = {
        {{"a", "b", "a"}, {true, true, true}, "a\nb\na\n"},
        {{"a", "a", "a", "b"}, {true, false, false, true}, "a\n(the entry above was repeated 2 more times)\nb\n"},
        {{"a", "a"}, {true, false}, "a\n(the entry above was repeated 1 more times)\n"},
        {{"x\ny", "x\ny", ""}, {true, false, true}, "x\ny\n(the entry above was repeated 1 more times)\n\n"},
    };
    for (const auto& c : cases) {
        // An existing file is appended to, so each case needs a fresh one.
        std::filesystem::remove(path);
        {
            platform::CLogFile log(path);
            for (size_t i = 0; i < c.entries.size(); ++i)
                EXPECT_EQ(log.write(c.entries[i]), c.written[i]) << i;
        }
        EXPECT_EQ(content(), c.content);
    }
}

TEST_F(LogFileTest, AFullLogSaysSoOnceAndTakesNothingMore)
{
    std::ofstream(path) << std::string(40, '-') << "\n";
    const std::string notice = std::string(platform::CLogFile::kFullNotice) + "\n";
    // 41 bytes are there already, and "entry 1000" with its line break takes 11. Two entries fit,
    // because room for the notice is held back from the third.
    const uint64_t maxBytes = 41 + 2 * 11 + notice.size();
    {
        platform::CLogFile log(path, maxBytes);
        // Counting from 1000 keeps the entries equally long.
        for (int i = 0; i < 1000; ++i)
            log.write("entry " + std::to_string(1000 + i));
    }
    EXPECT_EQ(content(), std::string(40, '-') + "\nentry 1000\nentry 1001\n" + notice);
    // A run that starts with a full log only says so.
    {
        // The file is already past 45 bytes, so "more" is dropped and the notice is added once
        // again.
        platform::CLogFile log(path, 45);
        log.write("more");
    }
    EXPECT_EQ(content(), std::string(40, '-') + "\nentry 1000\nentry 1001\n" + notice + notice);
}
