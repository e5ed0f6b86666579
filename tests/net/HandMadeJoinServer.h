#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "engine/support/Bytes.h"
#include "engine/support/FileEntries.h"
#include "net/CommSocket.h"
#include "net/JoinRequest.h"
#include "net/ServerInfo.h"

// A server made by hand for one client's join handshake on loopback: each
// call of serve (the joining client's wait hook) takes the next step that has
// what it needs. It answers the join request with the server record and the
// token, the UDP probe with one token datagram, and the client's count of
// them with what `finish` writes on the connection (the user id and the
// data-file list, or whatever the test makes of them).
class CHandMadeJoinServer {
public:
    using Finish = std::function<void(std::unique_ptr<CClientSocket>& connection)>;

    CHandMadeJoinServer(const TServerInfo& info, const TBytes& token, Finish finish)
        : info(info), token(token), finish(std::move(finish))
    {
        // The system picks the datagram port, and the same number may already
        // be taken for streams (by any connection's own end): the game's
        // server picks again, and so does this one.
        bool bound = false;
        for (int attempt = 0; attempt < kPortPicks && !bound; ++attempt)
            bound = openSockets();
        EXPECT_TRUE(bound);
    }

    int getPort() const { return udp->getLocalPort(); }

    // The text of a data-file list of those files (4 bytes each, crc 1).
    static std::vector<uint8_t> fileListText(const std::vector<std::string>& names)
    {
        VFileEntries list;
        for (const std::string& name : names) {
            TFileEntry entry;
            entry.filename = name;
            entry.size = 4;
            entry.crc = 1;
            list.getEntries().push_back(entry);
        }
        list.buildText();
        return std::vector<uint8_t>(list.getTextData(), list.getTextData() + list.getTextSize());
    }

    // What a server writes to end the handshake: the user id, then the
    // data-file list's text as a blob.
    static TBytes joinAnswer(uint32_t userId, const std::vector<uint8_t>& listText)
    {
        VBytes blob;
        blob.assign(listText.begin(), listText.end());
        EXPECT_GT(blob.compress(), 0);
        return wireWord(userId) + wireWord(uint32_t(blob.size())) + TBytes(blob.begin(), blob.end());
    }

    void serve()
    {
        if (step == 0 && listener->canRead())
            connection = listener->accept();
        if (step == 0 && connection && connection->canRead()) {
            ASSERT_EQ(connection->read(request.data(), request.size()), int(request.size()));
            uint8_t record[TServerInfo::kSize];
            info.write(record);
            connection->write(record, sizeof record);
            connection->write(token.data(), token.size());
            step = 1;
        } else if (step == 1 && udp->canRead()) {
            ASSERT_EQ(udp->read(probe.data(), probe.size()), int(probe.size()));
            udp->write(token.data(), token.size());
            step = 2;
        } else if (step == 2 && connection->canRead()) {
            uint8_t count[4];
            ASSERT_EQ(connection->read(count, sizeof count), 4);
            reportedCount = int32_t(count[0] | count[1] << 8 | count[2] << 16 | uint32_t(count[3]) << 24);
            finish(connection);
            step = 3;
        }
    }

    TBytes request = TBytes(TJoinRequest::kSize);
    TBytes probe = TBytes(TJoinProbe::kSize);
    int32_t reportedCount = -1;

private:
    static constexpr int kPortPicks = 8;

    bool openSockets()
    {
        udp = std::make_unique<CServerUDPSocket>();
        listener = std::make_unique<CServerSocket>();
        udp->setBindAddress("127.0.0.1");
        listener->setBindAddress("127.0.0.1");
        return udp->bindPort(0) && listener->bindPort(udp->getLocalPort());
    }

    TServerInfo info;
    TBytes token;
    Finish finish;
    std::unique_ptr<CServerSocket> listener;
    std::unique_ptr<CServerUDPSocket> udp;
    std::unique_ptr<CClientSocket> connection;
    int step = 0;
};
