#pragma once
#include <cstdint>
#include <string>

namespace platform {

// The program's log file, kept from growing without bound when something
// reports every frame:
//  - an entry equal to the one before is counted instead of written again;
//    the count is written as "(the entry above was repeated N more times)"
//    before the next different entry and when the log is finished (at the
//    end of the run);
//  - once the file would pass `maxBytes`, the line kFullNotice is written
//    once and every later entry is left out.
// Entries are appended to the file as it is; each is opened, written and
// closed at once, so a crash loses nothing written before.
class CLogFile {
public:
    static constexpr const char* kFullNotice = "(the log is full: later entries are left out)";
    static constexpr uint64_t kDefaultMaxBytes = uint64_t(16) << 20;

    explicit CLogFile(std::string path, uint64_t maxBytes = kDefaultMaxBytes);
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Appends the entry (a line feed follows it); false when it repeats the
    // entry before and was only counted.
    bool write(const std::string& entry);
    // Writes the pending count of repeats.
    void finish();

private:
    void append(const std::string& text);

    std::string path;
    uint64_t maxBytes;
    // The file's size, read before the first entry of this run.
    uint64_t size = 0;
    bool sized = false;
    bool full = false;
    std::string lastEntry;
    bool hasLastEntry = false;
    uint64_t repeats = 0;
};

} // namespace platform
