/*
 * Answers questions about the running process on Linux: its path through /proc/self/exe, its
 * working folder, and its version from compile-time macros.
 */
#include "platform/System.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include <unistd.h>

#ifndef VELMORA_VERSION_MAJOR
#define VELMORA_VERSION_MAJOR 1
#define VELMORA_VERSION_MINOR 0
#define VELMORA_VERSION_PATCH 0
#define VELMORA_VERSION_BUILD 0
#endif

namespace platform {

std::string getModuleFileName()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return std::string();
    // readlink writes no terminator, so the returned length bounds the string.
    return std::string(buffer, size_t(length));
}

bool setCurrentDirectory(const std::string& folder)
{
    return chdir(folder.c_str()) == 0;
}

std::string getCurrentDirectory()
{
    std::error_code error;
    return std::filesystem::current_path(error).string();
}

bool readFileVersion(const std::string& fileName, FileVersionWords& words)
{
    // Only our own program carries a version; it is compiled in.
    std::error_code error;
    const std::filesystem::path self = getModuleFileName();
    // Compares file identity, not spelling, so a relative path or a link to the program matches; a
    // missing file gives false.
    if (self.empty() || !std::filesystem::equivalent(self, fileName, error))
        return false;
    // High half first: version 1.2 gives 0x00010002.
    words.mostSignificant = (VELMORA_VERSION_MAJOR << 16) | VELMORA_VERSION_MINOR;
    words.leastSignificant = (VELMORA_VERSION_PATCH << 16) | VELMORA_VERSION_BUILD;
    return true;
}

} // namespace platform
