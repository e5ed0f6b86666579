#pragma once
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <unistd.h>

// Readers that take a file name get the fuzzer's bytes through one scratch
// file of this process.
inline std::string writeFuzzFile(const char* suffix, const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/velmora_fuzz_" + std::to_string(getpid()) + suffix;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

inline int ignoreFuzzWarning(const char*, int)
{
    return 0;
}
