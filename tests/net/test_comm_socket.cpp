/*
 * Runs stream and datagram sockets against real loopback connections: whole reads, length-prefixed
 * blocks, compressed blobs, and several channels polled together. The TCP tests share a fixture
 * holding a listener and both ends of one connection; bytes go in at `sender` and are checked at
 * `receiver`. Tests wait until data can be read before they read it, so that a result depends on
 * the bytes sent and not on when they arrive. Where bytes are missing on purpose, a stepped game
 * clock is set up to end the wait.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "engine/support/Bytes.h"
#include "net/CommSocket.h"
#include "net/CommUDPChannel.h"

namespace {

TBytes compressed(const TBytes& content)
{
    VBytes blob;
    blob.assign(content.begin(), content.end());
    blob.compress();
    return TBytes(blob.begin(), blob.end());
}

// A TCP connection over loopback: what `sender` writes, `receiver` reads.
class CommSocketTest : public ::testing::Test {
protected:
    void SetUp() override { connect(); }

    // A fresh connection in place of the last one.
    void connect()
    {
        // The old receiver goes first, so a failed assertion below leaves null here and not the
        // end of an earlier connection.
        receiver.reset();
        sender = std::make_unique<CClientSocket>();
        listener = std::make_unique<CServerSocket>();
        listener->setBindAddress("127.0.0.1");
        // Port 0 lets the system pick a free port; getLocalPort() then tells the connecting side
        // which one it was.
        ASSERT_TRUE(listener->bindPort(0));
        ASSERT_TRUE(sender->connectTo("127.0.0.1", listener->getLocalPort()));
        receiver = acceptOne();
        ASSERT_NE(receiver, nullptr);
    }

    std::unique_ptr<CClientSocket> acceptOne()
    {
        std::unique_ptr<CClientSocket> accepted;
        // The new connection may not be ready for accept() at once, so the listener is polled a
        // bounded number of times; null means none came.
        for (int i = 0; i < kDatagramPolls && !accepted; ++i)
            accepted = listener->canRead(10000) ? listener->accept() : nullptr;
        return accepted;
    }

    void send(const TBytes& bytes) { ASSERT_EQ(sender->write(bytes.data(), bytes.size()), int(bytes.size())); }

    // Waits until the receiver has something (or its peer closed).
    void waitForData() { ASSERT_TRUE(receiver->canRead(30000000)); }

    std::unique_ptr<CServerSocket> listener;
    std::unique_ptr<CClientSocket> sender;
    std::unique_ptr<CClientSocket> receiver;
};

} // namespace

TEST_F(CommSocketTest, AReadCollectsTheBytesThatArriveInPiecesAndFailsWhenThePeerCloses)
{
    struct TCase {
        const char* name;
        std::vector<TBytes> pieces;
        bool closeAfter;
        int expected;
    };
    // Each case asks for 12 bytes. Two pieces of 5 and 7 make one full read of 12, but 5 bytes and
    // a close give -1, not a short count of 5.
    const TCase cases[] = {
        {"12 bytes in one piece", {TBytes(12, 1)}, false, 12},
        {"5 then 7 bytes", {TBytes(5, 2), TBytes(7, 3)}, false, 12},
        {"5 bytes, then the peer closes", {TBytes(5, 4)}, true, -1},
        {"nothing, then the peer closes", {}, true, -1},
    };
    for (const TCase& c : cases) {
        connect();
        for (const TBytes& piece : c.pieces)
            send(piece);
        if (c.closeAfter)
            sender->close();
        waitForData();
        uint8_t buffer[12] = {};
        EXPECT_EQ(receiver->read(buffer, sizeof buffer), c.expected) << c.name;
    }
}

TEST_F(CommSocketTest, APeerThatStopsHalfwayFailsTheReadWhenTheGameClockPassesTheLimit)
{
    send(TBytes(5, 9));
    waitForData();
    // The sender stays open after 5 of 12 bytes, so neither data nor a close can end this read:
    // the clock has to. The 5 bytes taken before the failure still count in getBytesRead().
    CSteppedClock clock(0.25);
    uint8_t buffer[12];
    EXPECT_EQ(receiver->read(buffer, sizeof buffer), -1);
    EXPECT_EQ(receiver->getBytesRead(), 5);
}

TEST_F(CommSocketTest, BlocksAreReadPlainOrUnpackedAndNeverPastTheSpaceOffered)
{
    const TBytes messages = TBytes{65, 1, 2, 3} + TBytes(200, 7);
    const TBytes body = compressed(messages);
    struct TCase {
        const char* name;
        TBytes wire;
        size_t space;
        int expected;
    };
    // The length word counts its own 4 bytes: 5 bytes of body make a word of 9. A top byte of 0xFF
    // marks a compressed body, and the word then holds the packed length while readBlock() returns
    // the unpacked one: 4 + 204 = 208. That fits a space of 1024 but not one of 100, though the
    // packed bytes are the same.
    const TCase cases[] = {
        {"plain block", wireWord(4 + 5) + TBytes{1, 2, 3, 4, 5}, 64, 9},
        {"plain block of just its word", wireWord(4), 64, 4},
        {"plain block filling the space", wireWord(16) + TBytes(12, 5), 16, 16},
        {"compressed block", wireWord(0xFF000000u | uint32_t(4 + body.size())) + body, 1024, int(4 + messages.size())},
        {"plain block larger than the space", wireWord(17) + TBytes(13, 5), 16, -1},
        {"length word below its own size", wireWord(3), 64, -1},
        {"compressed block unpacking past the space", wireWord(0xFF000000u | uint32_t(4 + body.size())) + body, 100,
         -1},
        {"compressed body larger than the scratch space", wireWord(0xFF000000u | (4 + 32769)), 65536, -1},
        {"compressed body that is no blob", wireWord(0xFF000000u | 16) + TBytes(12, 0x55), 1024, -1},
    };
    for (const TCase& c : cases) {
        // A refused block may leave bytes unread, which the next case would take for its own
        // length word; hence a new connection each time.
        connect();
        send(c.wire);
        waitForData();
        TBytes buffer(c.space + 8, 0xEE);
        CSteppedClock clock(0.25); // a body that never comes ends the wait
        EXPECT_EQ(receiver->readBlock(buffer.data(), c.space), c.expected) << c.name;
        EXPECT_TRUE(std::all_of(buffer.begin() + std::ptrdiff_t(c.space), buffer.end(),
                                [](uint8_t b) { return b == 0xEE; }))
            << c.name << ": nothing written past the space";
        // Of the expected results only the compressed case gives 208. Its length word must come
        // out rewritten to 208, without the 0xFF mark.
        if (c.expected == int(4 + messages.size())) {
            EXPECT_EQ(TBytes(buffer.begin(), buffer.begin() + c.expected), wireWord(uint32_t(c.expected)) + messages)
                << c.name << " reads like the plain block it was made from";
        }
    }
}

TEST_F(CommSocketTest, BlobsTravelCompressedBehindTheirLength)
{
    TBytes text(3000, 'x');
    const int written = sender->writeBlob(text);
    ASSERT_GT(written, 4);
    waitForData();
    TBytes received;
    EXPECT_EQ(receiver->readBlob(received), written);
    EXPECT_EQ(received, text);

    // 0xFFFFFFFF is -1 when taken as signed, so it must fail no less than a length just over the
    // limit. `received` still holds the text read above, which shows whether a refusal touches it.
    for (uint32_t length : {0u, 7u, uint32_t(CCommChannel::kMaxBlobSize) + 1u, 0xFFFFFFFFu}) {
        send(wireWord(length));
        waitForData();
        EXPECT_EQ(receiver->readBlob(received), -1) << "a blob of " << length << " bytes is refused";
        EXPECT_EQ(received, text) << "and changes nothing";
    }
}

TEST(CommSockets, ClosingTwiceAndReadingAClosedSocketDoNothing)
{
    CClientSocket socket;
    ASSERT_TRUE(socket.isValid());
    EXPECT_EQ(socket.close(), 0);
    EXPECT_FALSE(socket.isValid());
    EXPECT_EQ(socket.close(), 0) << "the second close has nothing to close";
    EXPECT_FALSE(socket.canRead(0));
    uint8_t buffer[4];
    EXPECT_EQ(socket.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(socket.write(buffer, sizeof buffer), -1);
}

TEST(CommSockets, TheSenderOfADatagramBecomesThePeerOfTheNextWrite)
{
    CServerUDPSocket server;
    server.setBindAddress("127.0.0.1");
    ASSERT_TRUE(server.bindPort(0));
    CUDPClientSocket first;
    CUDPClientSocket second;
    for (CUDPClientSocket* client : {&first, &second}) {
        client->setBindAddress("127.0.0.1");
        ASSERT_TRUE(client->bindPort(0));
        ASSERT_TRUE(client->connectTo("127.0.0.1", server.getLocalPort()));
    }
    // The first four bytes are 12 in little-endian order, the length of the whole datagram, itself
    // included.
    const TBytes hello{12, 0, 0, 0, 178, 0, 0, 0, 1, 2, 3, 4};
    ASSERT_EQ(second.write(hello.data(), hello.size()), 12);
    ASSERT_TRUE(waitForDatagram(server));
    uint8_t buffer[64];
    EXPECT_EQ(server.readBlock(buffer, sizeof buffer), 12);
    EXPECT_EQ(server.getPeerAddress().port, second.getLocalPort());

    ASSERT_EQ(server.write("ok", 2), 2);
    ASSERT_TRUE(waitForDatagram(second));
    EXPECT_EQ(second.read(buffer, sizeof buffer), 2);
    EXPECT_FALSE(first.canRead(0)) << "the answer went to the sender only";

    ASSERT_EQ(first.write(hello.data(), hello.size()), 12);
    ASSERT_TRUE(waitForDatagram(server));
    // 12 bytes do not fit in 8, and the answer is 0, not the -1 of an empty socket. The dropped
    // datagram still counts as read: 12 + 12 = 24.
    EXPECT_EQ(server.readBlock(buffer, 8), 0) << "a datagram larger than the space offered is dropped";
    EXPECT_EQ(server.getBytesRead(), 24);
    EXPECT_EQ(server.readBlock(buffer, 8), -1) << "none waits";
}

TEST_F(CommSocketTest, ChannelsPolledTogetherTellWhichOneCanBeRead)
{
    VCommChannels channels;
    EXPECT_FALSE(channels.selectToRead()) << "an empty set";
    CClientSocket other;
    ASSERT_TRUE(other.connectTo("127.0.0.1", listener->getLocalPort()));
    std::unique_ptr<CClientSocket> quiet = acceptOne();
    ASSERT_NE(quiet, nullptr);
    // Taken before the owners are moved into the set, since `receiver` and `quiet` cannot be used
    // to name the channels afterwards.
    const CCommChannel* loud = receiver.get();
    const CCommChannel* silent = quiet.get();
    ASSERT_TRUE(channels.add(std::move(receiver)));
    ASSERT_TRUE(channels.add(std::move(quiet)));

    EXPECT_FALSE(channels.selectToRead());
    send({1});
    // Waits on the channel itself, so that the poll of the set does not run before the byte has
    // arrived.
    ASSERT_TRUE(loud->canRead(30000000));
    EXPECT_TRUE(channels.selectToRead());
    EXPECT_TRUE(channels.isReady(loud));
    EXPECT_FALSE(channels.isReady(silent));

    channels.remove(loud);
    EXPECT_EQ(channels.size(), 1u);
    EXPECT_FALSE(channels.isReady(loud)) << "a removed channel is no longer ready";
}
