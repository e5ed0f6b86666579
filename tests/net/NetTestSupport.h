#pragma once
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "net/CommUDPChannel.h"

// A scratch folder below the working folder (the game folder), removed with
// everything in it.
class CScratchFolder {
public:
    // The process id keeps tests that run side by side out of each other's
    // folders.
    explicit CScratchFolder(const std::string& name) : path(name + "_" + std::to_string(getpid()) + "/")
    {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~CScratchFolder() { std::filesystem::remove_all(path); }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    // Writes `content` to `name` inside the folder, creating its folders.
    std::string write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path file = path + name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

    const std::string path;
};

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loopback datagrams arrive at once on an idle machine; the bound only keeps
// a broken test from hanging, so it is generous enough for a loaded one.
constexpr int kDatagramPolls = 3000;
constexpr auto kDatagramPollPeriod = std::chrono::milliseconds(10);

// Waits (at most 30 seconds) for a datagram on the channel.
inline bool waitForDatagram(const CCommUDPChannel& channel)
{
    for (int i = 0; i < kDatagramPolls; ++i) {
        if (channel.canRead())
            return true;
        std::this_thread::sleep_for(kDatagramPollPeriod);
    }
    return false;
}
