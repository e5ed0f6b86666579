/*
 * Exercises the sending and receiving halves of CNetSession without a real network. Tests write
 * messages through the session, which gathers them per channel and hands finished blocks to the
 * overridden sendBuffer, where they are kept for comparison. In the other direction, put queues
 * blocks that pollNetwork fetches through canReceive and receive into the incoming data. A block
 * on the wire starts with a four-byte little-endian length that counts itself, and on arrival a
 * marker of the same size takes its place.
 */
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/NetSession.h"

namespace {

// A session whose sent blocks are kept, and whose network holds the blocks
// the test puts there.
class CWireSession : public CNetSession {
public:
    struct TSent {
        int channel;
        TBytes block;
    };
    std::vector<TSent> sent;
    // The blocks on the network, each with the user of its channel.
    std::deque<std::pair<int, TBytes>> waiting;
    bool peers = false;

    bool hasRemotePeers() const override { return peers; }
    void put(const TBytes& block, int sender = kServerSender) { waiting.emplace_back(sender, block); }

protected:
    void sendBuffer(uint8_t* block, size_t length) override
    {
        // The channel is read at the moment of the call, because a flush switches channels between
        // one block and the next. The bytes are copied because the session empties its buffer
        // after sending.
        sent.push_back({getChannel(), TBytes(block, block + length)});
    }
    bool canReceive() override { return !waiting.empty(); }
    // Hands over the oldest waiting block if it fits in the space offered. A block that is too
    // large gives -1 and stays at the front, so the next call meets it again.
    int receive(uint8_t* destination, size_t space) override
    {
        // Plain auto copies the pair, so sender and block stay valid after pop_front; a reference
        // would dangle there.
        const auto [sender, block] = waiting.front();
        if (block.size() > space)
            return -1;
        waiting.pop_front();
        std::copy(block.begin(), block.end(), destination);
        // Comes after the copy, because the marker replaces the length word that the copy has just
        // put in the first four bytes. The length passed on counts those four bytes too.
        markBlock(destination, sender, int(block.size()));
        return int(block.size());
    }
};

// Writes one message in which each byte equals its kind, so the content tells which message a byte
// belongs to. With the kind byte it takes bytes + 1: kind 1 and size 5 give six bytes of 1.
void writeMessage(CNetSession& session, uint8_t kind, size_t bytes)
{
    session.beginMessage(kind);
    session.write(TBytes(bytes, kind).data(), bytes);
}

} // namespace

TEST(NetStream, AFlushSendsEachPendingBufferAsOneBlockTheStreamFirst)
{
    CWireSession session;
    session.flush();
    EXPECT_TRUE(session.sent.empty()) << "empty buffers are never sent";

    session.selectChannel(CNetSession::kDatagramChannel);
    // The datagram message is written before the stream message, so the order seen below comes
    // from the flush and not from the order of writing.
    session.beginMessage(0x10);
    session.writeShort(7);
    session.selectChannel(CNetSession::kStreamChannel);
    session.beginMessage(0x41);
    session.writeInt(-2);
    session.flush();

    ASSERT_EQ(session.sent.size(), 2u);
    EXPECT_EQ(session.sent[0].channel, CNetSession::kStreamChannel);
    // The length is 4 for the word itself, 1 for the kind and 4 for the int, so 9; -2 goes out low
    // byte first. The datagram block with its short has 4 + 1 + 2 = 7.
    EXPECT_EQ(session.sent[0].block, wireWord(9) + TBytes({0x41, 0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(session.sent[1].channel, CNetSession::kDatagramChannel);
    EXPECT_EQ(session.sent[1].block, wireWord(7) + TBytes({0x10, 7, 0}));
    EXPECT_EQ(session.getChannel(), CNetSession::kDatagramChannel) << "the buffer sent last stays current";
    EXPECT_TRUE(session.getOutput(0).empty());
    EXPECT_TRUE(session.getOutput(1).empty());
}

TEST(NetStream, AFullBufferSendsItsCompleteMessagesAndCarriesTheOpenOneOver)
{
    // 32 bytes a block: 28 for messages, one of them always kept free.
    struct TCase {
        const char* name;
        std::vector<size_t> messages; // sizes after the kind byte
        std::vector<size_t> blocks;   // the lengths of the blocks sent by the writes
        size_t pending;               // what waits afterwards
    };
    // Each message takes its size plus one byte, and at most 27 bytes may wait. Sizes 10 and 16
    // need 11 + 17 = 28, one too many, so the first leaves as a block of 4 + 11 = 15 and 17 stay.
    // In the last row two messages of 13 make 26, the third pushes them out as a block of 30, the
    // fifth does the same again, and 13 remain.
    const TCase cases[] = {
        {"messages that fit", {10, 10}, {}, 22},
        {"27 bytes fit", {10, 15}, {}, 27},
        {"the last byte stays free", {10, 16}, {15}, 17},
        {"a message whose field does not fit moves on", {20, 20}, {25}, 21},
        {"two blocks", {12, 12, 12, 12, 12}, {30, 30}, 13},
    };
    for (const TCase& c : cases) {
        CWireSession session;
        session.setBufferSizes(32, 32, 0);
        TBytes written;
        uint8_t kind = 1;
        for (size_t size : c.messages) {
            session.beginMessage(kind);
            // Field by field, so that the buffer fills in the middle of one.
            for (size_t i = 0; i < size; ++i)
                session.write(&kind, 1);
            written.insert(written.end(), size + 1, kind);
            ++kind;
        }
        std::vector<size_t> lengths;
        TBytes stream;
        for (const auto& sent : session.sent) {
            lengths.push_back(sent.block.size());
            EXPECT_EQ(TBytes(sent.block.begin(), sent.block.begin() + 4), wireWord(uint32_t(sent.block.size())));
            stream.insert(stream.end(), sent.block.begin() + 4, sent.block.end());
        }
        EXPECT_EQ(lengths, c.blocks) << c.name;
        EXPECT_EQ(session.getOutput(0).size(), c.pending) << c.name;
        // The sent blocks without their length words, followed by what still waits, must rebuild
        // the written bytes. The pending output holds no length word yet, so nothing is cut from
        // it.
        EXPECT_EQ(stream + session.getOutput(0), written) << c.name << ": nothing lost, nothing out of order";
    }
}

TEST(NetStream, AMessageLargerThanABufferIsDroppedWholeWithALoggedLine)
{
    CNetworkLogRecorder log;
    CWireSession session;
    session.setBufferSizes(32, 32, 0);
    writeMessage(session, 1, 5);
    // The kind byte and 40 more make 41 bytes, too many even for an empty buffer. What follows is
    // skipped until the next beginMessage, so the int below leaves no trace and adds no second log
    // line.
    writeMessage(session, 2, 40);
    session.writeInt(77); // the rest of the dropped message
    writeMessage(session, 3, 5);
    session.flush();

    EXPECT_EQ(log.count("El buffer que se esta intentando enviar es demasiado grande"), 1) << log.all();
    // Messages 1 and 3 together need only 12 bytes and would share a block; two blocks mean that
    // the first had left before the third was written.
    ASSERT_EQ(session.sent.size(), 2u);
    EXPECT_EQ(session.sent[0].block, wireWord(10) + TBytes(6, 1)) << "the message before it leaves";
    EXPECT_EQ(session.sent[1].block, wireWord(10) + TBytes(6, 3)) << "the message after it is whole";
}

TEST(NetStream, UpdateSendsAtTheConfiguredRateOrWhenAFlushWasAsked)
{
    CSteppedClock clock;
    CWireSession session;
    session.peers = true;
    // Ten sends a second give an interval of 0.1 seconds, which the step of 0.11 just passes.
    session.setSendRate(10.0f);
    writeMessage(session, 1, 3);
    session.update();
    EXPECT_TRUE(session.sent.empty()) << "a tenth of a second has not passed";
    clock.advance(0.11);
    session.update();
    EXPECT_EQ(session.sent.size(), 1u);

    writeMessage(session, 2, 3);
    session.update();
    EXPECT_EQ(session.sent.size(), 1u) << "the timer restarted";
    // The clock has not been advanced since the last send, so only the request lets the next
    // update send, and that update uses it up.
    session.requestFlush();
    session.update();
    EXPECT_EQ(session.sent.size(), 2u);
    EXPECT_FALSE(session.isFlushRequested());
}

TEST(NetStream, ReceivedBlocksArriveBehindTheirMarkersWhileTheIncomingDataCanTakeThem)
{
    CWireSession session;
    session.setBufferSizes(64, 16, 0); // the incoming data holds 320 bytes
    for (int i = 0; i < 6; ++i)
        session.put(wireWord(60) + TBytes(56, uint8_t(i)));
    // Room is needed for a block of 64 bytes before each fetch. Before the fifth, 240 + 64 = 304
    // fits in 320; before the sixth, 300 + 64 = 364 does not.
    session.pollNetwork(false);

    const TBytes& incoming = session.getIncoming();
    ASSERT_EQ(incoming.size(), 300u) << "a sixth block would not leave room for one of the largest size";
    EXPECT_EQ(session.waiting.size(), 1u);
    EXPECT_EQ(incoming[0], CNetSession::kBlockMarker);
    EXPECT_EQ(incoming[60], CNetSession::kBlockMarker);
    // The second block starts at 60, so its payload begins behind the four marker bytes and
    // carries the index 1.
    EXPECT_EQ(incoming[64], 1);

    // Emptying the incoming data makes room again, and the block left waiting is fetched by the
    // next poll.
    session.getIncoming().clear();
    session.pollNetwork(false);
    EXPECT_EQ(session.getIncoming().size(), 60u);
}

// Each received block is noted with the user of the channel it came on and
// its length, marker included, in the order the blocks lie in the incoming
// data; what this machine loops back itself lies outside any block.
TEST(NetStream, ReceivedBlocksAreNotedWithTheirSenderAndLength)
{
    CWireSession session;
    session.peers = true;
    session.setOwnUserId(1);
    struct TCase {
        const char* name;
        int sender;
        TBytes block;
    };
    const TCase cases[] = {
        {"a player's", 4, wireWord(9) + TBytes{0x40, 4, 0, 0, 0}},
        {"another player's", 2, wireWord(6) + TBytes{0x42, 7}},
        {"a bare length word", 4, wireWord(4)},
        {"the server's, on a client", CNetSession::kServerSender, wireWord(5) + TBytes{0x60}},
    };
    TBytes expected;
    for (const TCase& c : cases) {
        session.put(c.block, c.sender);
        // The marker stands where the length word was; of the bare length word nothing but the
        // marker is left.
        expected = expected + TBytes{CNetSession::kBlockMarker, 0, 0, 0} + TBytes(c.block.begin() + 4, c.block.end());
    }
    session.pollNetwork(false);
    session.loopBack(true);
    writeMessage(session, 0x61, 2);
    session.loopBack(false);
    expected = expected + TBytes{0x61, 0x61, 0x61};
    EXPECT_EQ(session.getIncoming(), expected) << "markers are 176, 0, 0, 0; the looped-back message has none";

    for (const TCase& c : cases) {
        CNetSession::TReceivedBlock block;
        // Notes come out oldest first, one for each call, and false means that none is left.
        ASSERT_TRUE(session.takeReceivedBlock(block)) << c.name;
        EXPECT_EQ(block.senderUserId, c.sender) << c.name;
        EXPECT_EQ(size_t(block.length), c.block.size()) << c.name;
    }
    CNetSession::TReceivedBlock none;
    EXPECT_FALSE(session.takeReceivedBlock(none)) << "nothing else was noted";
}

TEST(NetStream, BlobsTravelInChunksOfAtMost1024Bytes)
{
    CWireSession session;
    session.sendBlob(0x46, 3, TBytes());
    EXPECT_TRUE(session.sent.empty()) << "an empty blob sends nothing";

    TBytes blob(2500);
    for (size_t i = 0; i < blob.size(); ++i)
        blob[i] = uint8_t(i * 7);
    session.selectChannel(CNetSession::kDatagramChannel);
    // No flush is called here: sendBlob sends its chunks itself, on the stream channel even though
    // the datagram channel is selected.
    session.sendBlob(0x46, 3, blob);
    EXPECT_EQ(session.getChannel(), CNetSession::kDatagramChannel) << "the selection is restored";

    TBytes stream;
    // Joining the blocks without their length words keeps the checks independent of how the chunks
    // are spread over blocks.
    for (const auto& sent : session.sent) {
        EXPECT_EQ(sent.channel, CNetSession::kStreamChannel);
        stream.insert(stream.end(), sent.block.begin() + 4, sent.block.end());
    }
    size_t at = 0;
    // Length and offset of each chunk: 2500 = 1024 + 1024 + 452. Ahead of the data stand 17 bytes,
    // the kind and four words: the 3 passed in, the full size, the chunk's length and its offset.
    const int chunks[][2] = {{1024, 0}, {1024, 1024}, {452, 2048}};
    for (const auto& chunk : chunks) {
        // Stops the test before the iterators below could run past the end of a stream that is too
        // short.
        ASSERT_LE(at + 17, stream.size());
        EXPECT_EQ(TBytes(stream.begin() + long(at), stream.begin() + long(at) + 17),
                  TBytes{0x46} + wireWord(3) + wireWord(2500) + wireWord(uint32_t(chunk[0])) + wireWord(uint32_t(chunk[1])));
        at += 17 + size_t(chunk[0]);
    }
    EXPECT_EQ(at, stream.size());
}
