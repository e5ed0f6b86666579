#include "platform/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

CLogFile::CLogFile(std::string path, uint64_t maxBytes) : path(std::move(path)), maxBytes(maxBytes) {}

CLogFile::~CLogFile()
{
    finish();
}

bool CLogFile::write(const std::string& entry)
{
    if (hasLastEntry && entry == lastEntry) {
        ++repeats;
        return false;
    }
    finish();
    lastEntry = entry;
    hasLastEntry = true;
    append(entry + "\n");
    return true;
}

void CLogFile::finish()
{
    if (repeats == 0)
        return;
    append("(the entry above was repeated " + std::to_string(repeats) + " more times)\n");
    repeats = 0;
}

void CLogFile::append(const std::string& text)
{
    if (!sized) {
        struct stat status;
        size = stat(path.c_str(), &status) == 0 ? uint64_t(status.st_size) : 0;
        sized = true;
    }
    if (full)
        return;
    const std::string notice = std::string(kFullNotice) + "\n";
    // Room is always left for the notice itself.
    full = size + text.size() + notice.size() > maxBytes;
    const std::string& written = full ? notice : text;
    // A link planted in place of the log is not followed: the log never
    // writes outside the game folder.
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file >= 0) {
        // A failed write loses log text only: there is nowhere to report it.
        [[maybe_unused]] const ssize_t done = ::write(file, written.data(), written.size());
        ::close(file);
    }
    size += written.size();
}

} // namespace platform
