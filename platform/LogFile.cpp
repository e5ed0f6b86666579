#include "platform/LogFile.h"

#include <sys/stat.h>

#include <cstdio>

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
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        std::fwrite(written.data(), 1, written.size(), file);
        std::fclose(file);
    }
    size += written.size();
}

} // namespace platform
