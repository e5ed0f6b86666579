#pragma once
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/support/Bytes.h"
#include "engine/support/Log.h"
#include "net/CommUDPChannel.h"
#include "net/NetSession.h"
#include "platform/Clock.h"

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

// Bytes on the wire: messages, blocks and records made by hand.
using TBytes = std::vector<uint8_t>;

// An int32 as the protocol writes it.
inline TBytes wireWord(uint32_t value)
{
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

inline TBytes operator+(TBytes a, const TBytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string readWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loopback datagrams arrive at once on an idle machine; the bound only keeps
// a broken test from hanging, so it is generous enough for a loaded one.
constexpr int kDatagramPolls = 3000;
constexpr auto kDatagramPollPeriod = std::chrono::milliseconds(10);
// A loaded machine's frame (a screenshot taken) may stall this long.
constexpr double kStalledSeconds = 12.0;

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

// The game clock, driven by the test while it lives: every reading moves it
// on by `step` seconds (0 holds it), and advance moves it at once. Waits
// bounded on the game clock then end after a known number of readings.
class CSteppedClock {
public:
    explicit CSteppedClock(double step = 0.0)
    {
        now() = platform::queryPerformanceCounter();
        stepTicks() = toTicks(step);
        platform::setCounterOverride(&read);
    }
    ~CSteppedClock() { platform::setCounterOverride(nullptr); }
    CSteppedClock(const CSteppedClock&) = delete;
    CSteppedClock& operator=(const CSteppedClock&) = delete;

    void advance(double seconds) { now() += toTicks(seconds); }
    void setStep(double seconds) { stepTicks() = toTicks(seconds); }

private:
    static int64_t toTicks(double seconds) { return int64_t(seconds * double(platform::queryPerformanceFrequency())); }
    static int64_t& now()
    {
        static int64_t ticks = 0;
        return ticks;
    }
    static int64_t& stepTicks()
    {
        static int64_t ticks = 0;
        return ticks;
    }
    static int64_t read()
    {
        now() += stepTicks();
        return now();
    }
};

// Collects the lines of the network log while it lives.
class CNetworkLogRecorder {
public:
    CNetworkLogRecorder() { setNetworkLogHandler(&record, &lines); }
    ~CNetworkLogRecorder() { setNetworkLogHandler(nullptr, nullptr); }
    CNetworkLogRecorder(const CNetworkLogRecorder&) = delete;
    CNetworkLogRecorder& operator=(const CNetworkLogRecorder&) = delete;

    // Forgets the lines so far; the log starts afresh too, so a text already
    // reported in this second is reported again.
    void clear()
    {
        lines.clear();
        setNetworkLogHandler(&record, &lines);
    }
    // How many lines hold the text.
    int count(const std::string& part) const
    {
        int found = 0;
        for (const std::string& line : lines)
            found += line.find(part) != std::string::npos ? 1 : 0;
        return found;
    }
    std::string all() const
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }
    std::vector<std::string> lines;

private:
    static void record(const char* text, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(text); }
};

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

// The next block the session receives (its messages, after the marker) that
// starts with a message of that kind; what came before it is dropped. Empty
// when none came within the bound.
inline TBytes nextBlockOf(CNetSession& session, uint8_t kind)
{
    for (int i = 0; i < kDatagramPolls; ++i) {
        session.pollNetwork(false);
        TBytes& incoming = session.getIncoming();
        size_t at = 0;
        CNetSession::TReceivedBlock block;
        while (session.takeReceivedBlock(block)) {
            const TBytes body(incoming.begin() + long(at) + 4, incoming.begin() + long(at) + block.length);
            at += size_t(block.length);
            if (!body.empty() && body[0] == kind) {
                incoming.erase(incoming.begin(), incoming.begin() + long(at));
                return body;
            }
        }
        incoming.erase(incoming.begin(), incoming.begin() + long(at));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

// A block another machine may send that this one cannot read, as it goes on
// the wire; `streamGoesOn` when its length word was sound, so the blocks
// after it can still be found.
struct TUnreadableBlock {
    const char* name;
    TBytes wire;
    bool streamGoesOn;
    // A part of the reason the refusal gives.
    const char* reason;
};

// A compressed block whose "COMP" blob says `storedSize` and holds `stream`.
inline TBytes compressedBlockOf(uint32_t storedSize, const TBytes& stream)
{
    const TBytes blob = TBytes{'C', 'O', 'M', 'P'} + wireWord(storedSize) + stream;
    return wireWord(0xFF000000u | uint32_t(4 + blob.size())) + blob;
}

// Every way a block can fail to be read: each branch of the blob's checks,
// then the framing around them.
inline std::vector<TUnreadableBlock> unreadableBlocks()
{
    // Messages that unpack past the 8188 bytes a block holds after its word.
    VBytes large(std::string(16393, char(0xA0)));
    EXPECT_GT(large.compress(), 0);
    const TBytes largeBlock = wireWord(0xFF000000u | uint32_t(4 + large.size())) + TBytes(large.begin(), large.end());
    const TBytes garbage(20, 0x55);
    return {
        {"a compressed block unpacking past the receive buffer", largeBlock, true,
         "stored size 16393 exceeds the destination of 8188 bytes"},
        {"a blob whose stored size passes the limit", compressedBlockOf(0x20000000u, garbage), true,
         "exceeds the limit"},
        {"a blob whose stored size is impossible for its bytes", compressedBlockOf(100000, garbage), true,
         "is impossible for 20 compressed bytes"},
        {"a blob whose stream does not inflate", compressedBlockOf(100, garbage), true,
         "does not inflate to the stored size 100"},
        {"a compressed body that is no blob", wireWord(0xFF000000u | 16) + TBytes(12, 0x55), true,
         "does not start with \"COMP\""},
        {"a compressed body larger than the scratch space", wireWord(0xFF000000u | (4 + 32769)), false,
         "compressed block of 32773 bytes"},
        {"a plain block larger than the receive buffer", wireWord(8193), false, "block of 8193 bytes does not fit"},
        {"a length word below its own size", wireWord(3), false, "block of 3 bytes does not fit"},
    };
}
