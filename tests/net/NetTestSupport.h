#pragma once
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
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

// A TCP port on 127.0.0.1 that the system handed out and this object holds:
// listening, it keeps a server from binding the port; not listening, every
// connection to it is refused.
class CLoopbackTcpPort {
public:
    explicit CLoopbackTcpPort(bool listening) : handle(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (handle >= 0 && ::bind(handle, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
            (!listening || ::listen(handle, 1) == 0) &&
            ::getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port = ntohs(address.sin_port);
    }
    ~CLoopbackTcpPort()
    {
        if (handle >= 0)
            ::close(handle);
    }
    CLoopbackTcpPort(const CLoopbackTcpPort&) = delete;
    CLoopbackTcpPort& operator=(const CLoopbackTcpPort&) = delete;

    // 0 when no port could be had.
    int port = 0;

private:
    int handle;
};
