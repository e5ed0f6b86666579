#include "engine/support/AtomicFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool writeAll(int fd, const std::string& contents)
{
    const char* p = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        ssize_t written = ::write(fd, p, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool failWith(const std::string& what, const std::string& tempPath, std::string& error)
{
    error = what + ": " + std::strerror(errno);
    ::unlink(tempPath.c_str());
    return false;
}

} // namespace

bool writeFileToDisk(const std::string& path, const std::string& contents, std::string& error)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "can't create " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!writeAll(fd, contents) || ::fsync(fd) != 0) {
        int saved = errno;
        ::close(fd);
        errno = saved;
        return failWith("can't write " + path, path, error);
    }
    if (::close(fd) != 0)
        return failWith("can't write " + path, path, error);
    return true;
}

bool replaceFileContents(const std::string& path, const std::string& contents, std::string& error)
{
    const std::string tempPath = path + ".tmp";
    if (!writeFileToDisk(tempPath, contents, error))
        return false;
    if (std::rename(tempPath.c_str(), path.c_str()) != 0)
        return failWith("can't replace " + path, tempPath, error);
    return true;
}
