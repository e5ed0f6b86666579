#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/CommSocket.h"
#include "net/CommUDPChannel.h"
#include "net/JoinRequest.h"
#include "net/ServerInfo.h"

// A player made by hand that joins a real server on loopback, step by step
// with raw sockets, and then sends whatever bytes the test makes: the
// attacker's side of the protocol. `serve` lets the server take its turn
// while the peer waits.
class CHandMadePeer {
public:
    using Serve = std::function<void()>;

    CHandMadePeer(int port, const std::string& name, Serve serve) : serve(std::move(serve))
    {
        EXPECT_TRUE(tcp.connectTo("127.0.0.1", port));
        udp.connectTo("127.0.0.1", port);
        TJoinRequest request;
        request.name = name;
        uint8_t bytes[TJoinRequest::kSize];
        request.write(bytes);
        tcp.write(bytes, sizeof bytes);
        TBytes answer = readStream(TServerInfo::kSize + 4);
        if (answer.size() != TServerInfo::kSize + 4)
            return;
        TJoinProbe probe;
        probe.token = int32_t(getWord(answer.data() + TServerInfo::kSize));
        uint8_t probeBytes[TJoinProbe::kSize];
        probe.write(probeBytes);
        udp.write(probeBytes, sizeof probeBytes);
        for (int i = 0; i < kDatagramPolls && !udp.canRead(); ++i)
            step();
        uint8_t token[8];
        if (udp.read(token, sizeof token) != 4)
            return;
        sendStream(wireWord(1));
        const TBytes id = readStream(4);
        if (id.size() != 4)
            return;
        userId = int32_t(getWord(id.data()));
        const TBytes blobLength = readStream(4);
        if (blobLength.size() == 4)
            readStream(getWord(blobLength.data()));
    }

    // The user id the server gave (-1: the join failed).
    int32_t userId = -1;

    void sendStream(const TBytes& bytes) { EXPECT_EQ(tcp.write(bytes.data(), bytes.size()), int(bytes.size())); }
    void sendDatagram(const TBytes& bytes) { udp.write(bytes.data(), bytes.size()); }
    // A plain block: its length word, then the messages.
    static TBytes block(const TBytes& messages) { return wireWord(uint32_t(4 + messages.size())) + messages; }

    // Up to `count` bytes of the stream, the server serving meanwhile.
    TBytes readStream(size_t count)
    {
        TBytes bytes;
        uint8_t buffer[4096];
        for (int i = 0; i < kDatagramPolls && bytes.size() < count; ++i) {
            const int got = tcp.readAvailable(buffer, std::min(sizeof buffer, count - bytes.size()));
            if (got < 0)
                break;
            bytes.insert(bytes.end(), buffer, buffer + got);
            if (got == 0)
                step();
        }
        return bytes;
    }

    // Whether the server closed the connection (after whatever it sent).
    bool closedByServer()
    {
        uint8_t buffer[4096];
        for (int i = 0; i < kDatagramPolls; ++i) {
            const int got = tcp.readAvailable(buffer, sizeof buffer);
            if (got < 0)
                return true;
            if (got == 0)
                step();
        }
        return false;
    }

    CClientSocket tcp;
    CUDPClientSocket udp;

private:
    static uint32_t getWord(const uint8_t* bytes)
    {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    }
    void step()
    {
        serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    Serve serve;
};
