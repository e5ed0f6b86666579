/*
 * Writes files through a temporary sibling and a rename, and appends to logs. writeAll does the
 * writing for both, and errno carries the cause of a failure into the error text.
 * replaceFileContents flushes the file but not its folder, so a caller who needs the rename itself
 * to survive a machine crash calls syncFolder afterwards.
 */
#include "engine/support/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool writeAll(int fd, const std::string& contents)
{
    const char* p = contents.data();
    size_t left = contents.size();
    // write may take fewer bytes than offered, so the rest is offered again; an empty text
    // succeeds without a call.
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
    // Read before unlink, which may change errno.
    error = what + ": " + std::strerror(errno);
    ::unlink(tempPath.c_str());
    return false;
}

bool isSymbolicLink(const std::string& path)
{
    // lstat looks at the link itself, where stat would follow it. A path that does not exist
    // counts as no link, so new files pass.
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// mkstemp makes the file exclusively, so a link or a file planted under a
// guessed name is never opened.
int createUniqueFile(const std::string& path, std::string& tempPath)
{
    // mkostemp replaces the six X characters in place and needs a writable buffer. Starting from
    // the full path keeps the file in the same folder, as rename cannot cross file systems.
    std::vector<char> pattern(path.begin(), path.end());
    for (char c : std::string(".XXXXXX"))
        pattern.push_back(c);
    pattern.push_back('\0');
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd >= 0) {
        tempPath = pattern.data();
        // mkstemp makes it private; the game's files are readable by all.
        ::fchmod(fd, 0644);
    }
    return fd;
}

} // namespace

std::string writeTemporaryFile(const std::string& path, const std::string& contents, std::string& error)
{
    std::string tempPath;
    const int fd = createUniqueFile(path, tempPath);
    if (fd < 0) {
        error = "can't create " + path + ": " + std::strerror(errno);
        return std::string();
    }
    if (!writeAll(fd, contents) || ::fsync(fd) != 0) {
        // close may overwrite errno, which failWith still has to report.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        failWith("can't write " + path, tempPath, error);
        return std::string();
    }
    if (::close(fd) != 0) {
        failWith("can't write " + path, tempPath, error);
        return std::string();
    }
    return tempPath;
}

bool replaceFileContents(const std::string& path, const std::string& contents, std::string& error)
{
    if (isSymbolicLink(path)) {
        error = "can't replace " + path + ": it is a symbolic link";
        return false;
    }
    const std::string tempPath = writeTemporaryFile(path, contents, error);
    if (tempPath.empty())
        return false;
    if (std::rename(tempPath.c_str(), path.c_str()) != 0)
        return failWith("can't replace " + path, tempPath, error);
    return true;
}

bool appendToFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, text);
    // close comes first so that the descriptor is released even after a failed write.
    return ::close(fd) == 0 && written;
}

void syncFolder(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    ::fsync(descriptor);
    ::close(descriptor);
}
