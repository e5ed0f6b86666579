#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

inline std::string writeFuzzBytes(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

// Readers that take a file name get the fuzzer's bytes through one scratch
// file of this process.
inline std::string writeFuzzFile(const char* suffix, const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/velmora_fuzz_" + std::to_string(getpid()) + suffix;
    return writeFuzzBytes(path, data, size);
}

// The same for readers that open only names inside the game's folder: the
// scratch file sits in the working folder, named relative to it, and goes
// when the process ends.
inline std::string writeFuzzFileInGameFolder(const char* suffix, const uint8_t* data, size_t size)
{
    struct TScratchFile {
        std::string path;
        ~TScratchFile() { std::remove(path.c_str()); }
    };
    static const TScratchFile scratch{"velmora_fuzz_" + std::to_string(getpid()) + suffix};
    return writeFuzzBytes(scratch.path, data, size);
}

inline int ignoreFuzzWarning(const char*, int)
{
    return 0;
}
