#pragma once
#include <string>

// Process services: the program's path, the working folder, the version
// resource of the program file, and COM start-up (nothing to do here).
namespace platform {

// Full path of the running program, empty when it cannot be read.
std::string getModuleFileName();
bool setCurrentDirectory(const std::string& folder);
std::string getCurrentDirectory();

// The four version words of the program file (set by the build).
struct FileVersionWords {
    unsigned mostSignificant;
    unsigned leastSignificant;
};
// False when the file carries no version information (any other file than the
// running program).
bool readFileVersion(const std::string& fileName, FileVersionWords& words);

inline void coInitialize() {}
inline void coUninitialize() {}

} // namespace platform
