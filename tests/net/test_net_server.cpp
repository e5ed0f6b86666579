// A server and its clients in one process over loopback. The clients' join
// handshakes let the server take its turn while they wait; time limits run
// on the stepped game clock.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HandMadeJoinServer.h"
#include "NetTestSupport.h"
#include "net/JoinRequest.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/WireBytes.h"

namespace {

// The limit counts the host as well: 3 leaves room for two guests, and 1 makes a server that is
// full from the start.
TServerInfo serverInfo(int maxPlayers)
{
    TServerInfo info;
    info.setName("data/Levels/no_such_level/");
    info.setRules("skirmish");
    info.maxPlayers = maxPlayers;
    return info;
}

class NetServerTest : public ::testing::Test {
protected:
    // Port 0 lets the system choose, so tests running side by side do not collide; clients ask
    // getPort for the result.
    NetServerTest() : clock(0.001), server(0, serverInfo(3), "host", "127.0.0.1") {}

    std::unique_ptr<CNetClient> join(const std::string& name)
    {
        // The constructor goes through the whole handshake and calls the function while it waits.
        // Both ends share one thread, so without the polling there the server could not answer and
        // the join would fail.
        return std::make_unique<CNetClient>("127.0.0.1", server.getPort(), false, name,
                                            [this] { server.pollNetwork(false); });
    }

    // Polls until the session's incoming data holds something (or a bound
    // number of tries passed).
    static const TBytes& receive(CNetSession& session)
    {
        // Data left from before ends the loop at once, so callers clear the buffer before they
        // wait for something new. The result is a reference to the live buffer, not a copy.
        for (int i = 0; i < kDatagramPolls && session.getIncoming().empty(); ++i) {
            session.pollNetwork(false);
            if (session.getIncoming().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return session.getIncoming();
    }

    // A raw connection to the server that sends what the test says.
    std::unique_ptr<CClientSocket> connectRaw()
    {
        auto socket = std::make_unique<CClientSocket>();
        EXPECT_TRUE(socket->connectTo("127.0.0.1", server.getPort()));
        // Connecting finishes before the server has noticed it. Polling until the count rises
        // makes sure the test's next step meets a handshake under way.
        for (int i = 0; i < kDatagramPolls && server.getJoiningCount() == 0; ++i)
            server.pollNetwork(false);
        EXPECT_EQ(server.getJoiningCount(), 1u);
        return socket;
    }

    // Whether the server closed the connection (after whatever it sent).
    static bool closedByServer(CClientSocket& socket)
    {
        uint8_t buffer[256];
        for (int i = 0; i < kDatagramPolls; ++i) {
            if (!socket.canRead(10000))
                continue;
            // A negative result means the connection is closed. Whatever the server sent before
            // that is read first and thrown away, so an answer in the queue does not hide the
            // close.
            if (socket.readAvailable(buffer, sizeof buffer) < 0)
                return true;
        }
        return false;
    }

    // Members are built in this order and destroyed in reverse, so the clock and the log are in
    // place before the server starts and outlast it.
    CSteppedClock clock;
    CNetworkLogRecorder log;
    CNetServer server;
};

} // namespace

TEST_F(NetServerTest, APlayerJoinsAndBothSidesAgreeOnThePlayerList)
{
    ASSERT_TRUE(server.isValid());
    std::unique_ptr<CNetClient> client = join("guest");
    ASSERT_TRUE(client->isValid()) << client->getErrorText() << "\n" << log.all();
    EXPECT_EQ(client->getOwnUserId(), 2);
    EXPECT_EQ(client->getServerInfo().getRules(), "skirmish");
    // The server sends its token datagram three times and loopback delivers each; a join needs
    // just one of them.
    EXPECT_EQ(log.count("Received 3 valid udp messages from server"), 1) << log.all();

    ASSERT_EQ(server.getPlayers().size(), 2u);
    // The host's own record comes first, so the guest is at index 1.
    const TNetPlayer& joined = server.getPlayers()[1];
    EXPECT_EQ(joined.name, "guest");
    EXPECT_EQ(joined.tagId, 2) << "the tag starts as the user id";
    EXPECT_EQ(joined.state, TNetPlayer::LOADING);
    EXPECT_EQ(server.getServerInfo().playerCount, 2);
    EXPECT_EQ(server.getPlayerAddress(2), "127.0.0.1");

    // This moves the guest from LOADING to PLAYING and sends out the player list. Until then he
    // gets no session messages.
    server.onPlayerJoined(2);
    const TBytes& incoming = receive(*client);
    // The block holds a marker of 4 bytes, the kind byte, a count of 4 and two records of 80, so
    // at least 169 bytes.
    ASSERT_GE(incoming.size(), 5u + 4 + 2 * TNetPlayer::kRecordSize);
    EXPECT_EQ(TBytes(incoming.begin(), incoming.begin() + 4), (TBytes{CNetSession::kBlockMarker, 0, 0, 0}));
    CNetSession::TReceivedBlock block;
    ASSERT_TRUE(client->takeReceivedBlock(block));
    EXPECT_EQ(block.senderUserId, CNetSession::kServerSender);
    EXPECT_EQ(size_t(block.length), incoming.size()) << "the one block, its marker counted";
    // The note about a block can be taken once; the bytes themselves stay in the buffer and are
    // parsed below.
    EXPECT_FALSE(client->takeReceivedBlock(block));
    EXPECT_EQ(incoming[4], 0x41);
    // The list starts at byte 5, behind the marker and the kind byte 0x41.
    ASSERT_GT(client->readPlayerList(incoming.data() + 5, incoming.size() - 5), 0u);

    // The two ends hold the same list but disagree on who is local, so the flag has to be set on
    // each side and not copied from the sender.
    for (const CNetSession* side : {static_cast<const CNetSession*>(&server), static_cast<const CNetSession*>(client.get())}) {
        ASSERT_EQ(side->getPlayers().size(), 2u);
        int locals = 0;
        for (const TNetPlayer& player : side->getPlayers()) {
            locals += player.local ? 1 : 0;
            EXPECT_EQ(player.host, player.userId == 1);
        }
        EXPECT_EQ(locals, 1);
    }
    EXPECT_EQ(client->getPlayers()[1].state, TNetPlayer::PLAYING);
    EXPECT_EQ(client->getPlayers()[1].channel, nullptr) << "a client keeps no channels";
}

TEST_F(NetServerTest, StreamBlocksAboveTheThresholdLeaveCompressedAndReadAsTheyWereWritten)
{
    std::unique_ptr<CNetClient> client = join("guest");
    ASSERT_TRUE(client->isValid());
    // Sends off what the join left in the buffers, so that the count below concerns the test's own
    // message.
    server.flush();
    server.beginMessage(0x50);
    server.flush();
    EXPECT_EQ(server.getTrafficTotals().messagesSent, 0) << "a joining player receives nothing";
    server.onPlayerJoined(2);
    // Takes the player list out of the way; otherwise the first case would read it instead of its
    // own block.
    receive(*client);
    client->getIncoming().clear();

    struct TCase {
        const char* name;
        int channel;
        // The kind byte and the 4 bytes at the front of the block come on top: 95 + 5 = 100 stays
        // plain, 96 + 5 = 101 is compressed.
        size_t size; // of the message after the kind byte
        bool compressed;
    };
    const TCase cases[] = {
        {"a stream block of 100 bytes", CNetSession::kStreamChannel, 95, false},
        {"a stream block of 101 bytes", CNetSession::kStreamChannel, 96, true},
        {"a datagram of 300 bytes", CNetSession::kDatagramChannel, 295, false},
    };
    for (const TCase& c : cases) {
        // The totals keep growing, so the bytes of one case are the difference across its flush.
        const int sentBefore = server.getTrafficTotals().bytesSent;
        server.selectChannel(c.channel);
        server.beginMessage(0x50);
        // A run of one letter compresses well, so a compressed block is shorter than the content
        // alone, not just shorter than the block.
        server.write(TBytes(c.size, 'a').data(), c.size);
        server.flush();
        const int onTheWire = server.getTrafficTotals().bytesSent - sentBefore;
        if (c.compressed) {
            EXPECT_LT(onTheWire, int(c.size)) << c.name;
        } else {
            EXPECT_EQ(onTheWire, int(c.size + 5)) << c.name;
        }

        const TBytes& incoming = receive(*client);
        // The size read is the same for plain and compressed blocks: unpacking is finished before
        // the session shows the data.
        ASSERT_EQ(incoming.size(), c.size + 5) << c.name;
        EXPECT_EQ(incoming[4], 0x50) << c.name;
        EXPECT_EQ(incoming.back(), 'a') << c.name;
        client->getIncoming().clear();
    }
}

// The longest Lua text a script message carries fills one block of the
// default stream buffer: it reaches the other end whole, from a player (a
// plain block) as from the server (a compressed one). One byte longer and no
// block could hold it: it is not sent.
TEST_F(NetServerTest, TheLongestScriptTextFillsOneBlockAndALongerOneIsNotSent)
{
    std::unique_ptr<CNetClient> client = join("guest");
    ASSERT_TRUE(client->isValid());
    server.onPlayerJoined(2);
    // On top of the text come the kind byte and two words of 4 bytes, 9 bytes in all, and that
    // message still has to fit in one block.
    const std::string longest(CNetSession::kMaxScriptBytes, 'x');
    for (CNetSession* sender : {static_cast<CNetSession*>(client.get()), static_cast<CNetSession*>(&server)}) {
        CNetSession& receiver = sender == &server ? static_cast<CNetSession&>(*client) : server;
        SCOPED_TRACE(sender == &server ? "from the server" : "from a player");
        // The log is shared by both directions, and the count of one unsent text must hold for
        // each of them separately.
        log.clear();
        // The text that is too long goes first, so the test also shows that dropping it does not
        // harm the message behind it.
        sender->sendScript(longest + "x", -1);
        sender->sendScript(longest, -1);
        sender->flush();
        // The server's own scripts of the join may come first.
        const size_t whole = 1 + 4 + 4 + longest.size();
        // Script messages of another length are skipped. An empty body means that nothing more
        // came, which ends the loop and fails the check below it.
        TBytes body;
        do
            body = nextBlockOf(receiver, CNetSession::kScriptMessage);
        while (!body.empty() && body.size() != whole);
        ASSERT_EQ(body.size(), whole) << log.all();
        // The text stands at the end of the body, so it is compared from the back.
        EXPECT_EQ(TBytes(body.end() - long(longest.size()), body.end()), TBytes(longest.begin(), longest.end()));
        EXPECT_EQ(log.count("CNetSession: Lua text of " + std::to_string(longest.size() + 1) + " bytes not sent"), 1)
            << log.all();
        EXPECT_EQ(log.count("refused"), 0) << log.all();
    }
}

TEST_F(NetServerTest, APlayerWhoLeavesOrFallsSilentIsLetGoOnBothSides)
{
    std::unique_ptr<CNetClient> first = join("first");
    std::unique_ptr<CNetClient> second = join("second");
    ASSERT_TRUE(first->isValid());
    ASSERT_TRUE(second->isValid());
    // Both have to be playing for the messages about a leaver to reach them.
    server.onPlayerJoined(2);
    server.onPlayerJoined(3);
    server.getIncoming().clear();

    // With a step of zero the clock moves by advance alone. The first player's silence is then
    // about one second short of the limit at the first check and half a second past it at the
    // second.
    clock.setStep(0.0);
    const double limit = CNetSession::getPeerTimeLimit();
    clock.advance(limit - 1.0);
    server.checkTimeouts();
    EXPECT_EQ(server.getPlayer(2)->state, TNetPlayer::PLAYING) << "a second short of the limit is not enough";

    // The second player keeps talking; the first stays silent.
    second->secondTick();
    second->flush();
    // Reading the second player's message is what renews his time; without it he would be dropped
    // together with the first.
    receive(server);
    server.getIncoming().clear();
    clock.advance(1.5);
    server.checkTimeouts();
    EXPECT_EQ(server.getPlayer(2)->state, TNetPlayer::EXITING);
    EXPECT_EQ(server.getPlayer(3)->state, TNetPlayer::PLAYING);
    EXPECT_EQ(server.getPlayer(1)->state, TNetPlayer::LOADING) << "the server's own player is never dropped";
    const TBytes& looped = server.getIncoming();
    // The message is the kind byte 0x42 and the user id as a word, with no marker in front because
    // it did not come over the wire.
    EXPECT_EQ(looped, (TBytes{0x42, 2, 0, 0, 0})) << "the leave comes back here, outside any block";

    TBytes& lost = first->getIncoming();
    // Older messages may arrive before the notice of the lost connection. Each batch is thrown
    // away until one ends with the notice.
    for (int i = 0; i < kDatagramPolls && (lost.empty() || lost.back() != CNetClient::kConnectionLostMessage); ++i) {
        lost.clear();
        receive(*first);
    }
    ASSERT_FALSE(lost.empty());
    EXPECT_EQ(lost.back(), CNetClient::kConnectionLostMessage);
    lost.clear();
    first->pollNetwork(false);
    EXPECT_TRUE(first->getIncoming().empty()) << "the lost connection reads once";

    // The second player closes the game.
    server.getIncoming().clear();
    // Destroying the client closes its connection, and the server finds that out when it next
    // polls.
    second.reset();
    receive(server);
    server.pollNetwork(false);
    const TBytes& left = server.getIncoming();
    // Other data may stand in front of the leave message, so the last five bytes are compared and
    // not the whole buffer.
    ASSERT_GE(left.size(), 5u);
    EXPECT_EQ(TBytes(left.end() - 5, left.end()), (TBytes{0x42, 3, 0, 0, 0}));
    // The record of a player who left can still be looked up, but it no longer points to his
    // channel.
    EXPECT_EQ(server.getPlayer(3)->channel, nullptr);
}

TEST_F(NetServerTest, ConnectionsThatBreakTheHandshakeAreClosedWithOneLoggedLine)
{
    struct TCase {
        const char* name;
        TBytes request;
        bool closeAfter;
        const char* logged;
    };
    TJoinRequest wrongMagic;
    // The magic is the one thing wrong here: the request is complete and otherwise well formed.
    wrongMagic.magic = 0x11223344;
    uint8_t wrong[TJoinRequest::kSize];
    wrongMagic.write(wrong);
    const TCase cases[] = {
        {"a wrong magic", TBytes(wrong, wrong + sizeof wrong), false, "Invalid handshake connection from 127.0.0.1:"},
        {"a short request", TBytes(10, 0x55), true, "closed during the handshake"},
        {"a client that says nothing", TBytes(), false, "sent no join request in time"},
        {"a request that stops halfway", TBytes(wrong, wrong + 12), false, "sent no join request in time"},
    };
    for (const TCase& c : cases) {
        // Exactly one line is expected per case, so lines from the case before must go.
        log.lines.clear();
        std::unique_ptr<CClientSocket> raw = connectRaw();
        if (!c.request.empty()) {
            ASSERT_EQ(raw->write(c.request.data(), c.request.size()), int(c.request.size()));
        }
        if (c.closeAfter)
            raw->close();
        // A request with a wrong magic or a closed connection ends within these polls. The two
        // that say too little are still waiting afterwards, because the waiting polls do not reach
        // their time limit.
        for (int i = 0; i < 50 && server.getJoiningCount() > 0; ++i)
            server.pollNetwork(false);
        // The silent and the halfway request run out of time here. For the others this adds no
        // second line, since their handshakes are already gone.
        clock.advance(CNetServer::kJoinRequestTimeLimit);
        server.pollNetwork(false);
        EXPECT_EQ(server.getJoiningCount(), 0u) << c.name;
        EXPECT_EQ(log.lines.size(), 1u) << c.name << "\n" << log.all();
        EXPECT_EQ(log.count(c.logged), 1) << c.name << "\n" << log.all();
        // A test that closed its own end cannot observe the server closing it too.
        if (!c.closeAfter) {
            EXPECT_TRUE(closedByServer(*raw)) << c.name;
        }
    }
    // None of the four attempts got as far as the player list, which still holds the host alone.
    EXPECT_EQ(server.getPlayers().size(), 1u);
}

// Anybody can send a probe: one with another token is dropped and counted,
// and the join it does not belong to waits on for its own, which ends it in
// time when it never comes.
TEST_F(NetServerTest, AProbeWithAnotherTokenIsDroppedAndAJoinWithoutItsOwnEndsInTime)
{
    struct TCase {
        const char* name;
        bool sendProbe;
    };
    const TCase cases[] = {
        {"a wrong token", true},
        {"no probe", false},
    };
    for (const TCase& c : cases) {
        log.lines.clear();
        std::unique_ptr<CClientSocket> raw = connectRaw();
        TJoinRequest request;
        request.name = "prober";
        uint8_t bytes[TJoinRequest::kSize];
        request.write(bytes);
        raw->write(bytes, sizeof bytes);
        // The server answers a good request with its record and, behind it, a token of 4 bytes
        // that the probe has to bring back.
        uint8_t answer[TServerInfo::kSize + 4];
        for (int i = 0; i < kDatagramPolls && !raw->canRead(0); ++i)
            server.pollNetwork(false);
        ASSERT_EQ(raw->read(answer, sizeof answer), int(sizeof answer)) << c.name;
        // The counter runs on through both cases, so each one compares with its own start.
        const int strayBefore = server.getStrayProbeCount();
        if (c.sendProbe) {
            CUDPClientSocket udp;
            udp.connectTo("127.0.0.1", server.getPort());
            TJoinProbe probe;
            const TBytes token(answer + TServerInfo::kSize, answer + sizeof answer);
            // The token is put together low byte first, then its lowest bit is flipped. The result
            // differs from the real token whatever that was: one ending in 4 becomes one ending in
            // 5.
            probe.token = int32_t(token[0] | token[1] << 8 | token[2] << 16 | uint32_t(token[3]) << 24) ^ 1;
            uint8_t datagram[TJoinProbe::kSize];
            probe.write(datagram);
            udp.write(datagram, sizeof datagram);
            // The datagram takes its own way beside the stream, so the server is polled until it
            // has counted it.
            for (int i = 0; i < kDatagramPolls && server.getStrayProbeCount() == strayBefore; ++i)
                server.pollNetwork(false);
        }
        EXPECT_EQ(server.getStrayProbeCount(), strayBefore + (c.sendProbe ? 1 : 0)) << c.name;
        // The stray probe comes from the same machine as the join and still does not end it; the
        // token decides, not the address.
        EXPECT_EQ(server.getJoiningCount(), 1u) << c.name << ": the join waits for its own probe";
        // The whole limit passes in one step, so both cases end by timeout without any real
        // waiting.
        clock.advance(CNetServer::kProbeTimeLimit);
        server.pollNetwork(false);
        EXPECT_EQ(server.getJoiningCount(), 0u) << c.name;
        EXPECT_EQ(log.count("timeout sending udp probe"), 1) << c.name << "\n" << log.all();
        EXPECT_TRUE(closedByServer(*raw)) << c.name;
    }
}

TEST_F(NetServerTest, AJoinFailsWithTheTextIdOfWhatWentWrong)
{
    // The host takes the one place, so the next player finds the server full. The client polls
    // this server and not the fixture's.
    CNetServer full(0, serverInfo(1), "host", "127.0.0.1");
    CNetClient refused("127.0.0.1", full.getPort(), false, "late", [&] { full.pollNetwork(false); });
    EXPECT_FALSE(refused.isValid());
    EXPECT_EQ(refused.getErrorText(), "ID_NET_SERVER_IS_FULL");
    EXPECT_EQ(log.count("Server rejected connection request: TOO MANY PLAYERS"), 1) << log.all();

    // A server that accepts and never answers.
    CServerSocket silent;
    silent.setBindAddress("127.0.0.1");
    ASSERT_TRUE(silent.bindPort(0));
    // Nothing answers on this port. Each wait moves the game clock half a second, so the client's
    // time limit comes quickly in real time.
    CNetClient waiting("127.0.0.1", silent.getLocalPort(), false, "patient", [this] { clock.advance(0.5); });
    EXPECT_FALSE(waiting.isValid());
    EXPECT_EQ(waiting.getErrorText(), "ID_NET_INVALID_ANSWER_FROM_SERVER");
    EXPECT_EQ(log.count("Invalid answer from server to connection request (0)"), 1) << log.all();

    // Once the socket is closed nobody listens on its port, so connecting itself fails and gives a
    // different text from a server that stays silent.
    const int unused = silent.getLocalPort();
    silent.close();
    CNetClient nobody("127.0.0.1", unused, false, "lost");
    EXPECT_EQ(nobody.getErrorText(), "ID_NET_CANNOT_CONNECT_TO_SERVER");
}

TEST_F(NetServerTest, AServerThatCannotBindItsPortDoesNotStart)
{
    // The fixture's server already holds this port on the same address, so the second one cannot
    // bind it.
    CNetServer second(server.getPort(), serverInfo(4), "other", "127.0.0.1");
    EXPECT_FALSE(second.isValid());
    EXPECT_EQ(second.getErrorText(), "ID_NET_PORT_IN_USE") << "the port is another's, which the player can free";
    ASSERT_EQ(second.getPlayers().size(), 1u) << "the local player is still added";
    EXPECT_EQ(second.getOwnUserId(), 1);
}

// A guest's machine stalls (a loaded machine, a slow screenshot) for a
// dozen seconds: it says nothing and takes none of what the host sends
// meanwhile, more than the systems' buffers hold. When its frames come
// again it reads all of it, and neither end took the other for gone.
TEST_F(NetServerTest, AMachineWhoseFramesStallForADozenSecondsIsKeptByBothEnds)
{
    constexpr double kFrame = 1.0 / 30.0;
    // Each stalled second queues 30 * 2 * 8000 = 480000 bytes for the guest.
    constexpr int kStalledFrames = int(kStalledSeconds * 30);
    constexpr size_t kBlockSize = 8000;
    std::unique_ptr<CNetClient> guest = join("guest");
    ASSERT_TRUE(guest->isValid());
    server.onPlayerJoined(guest->getOwnUserId());
    // The player list the join sent him.
    ASSERT_FALSE(receive(*guest).empty());
    // The bytes are counted below, and the player list from the join must not be among them.
    guest->getIncoming().clear();
    // The clock now follows the frames exactly, so the stall lasts as long as the frames add up
    // to, however slowly the test runs.
    clock.setStep(0.0);
    TBytes block(kBlockSize, 0x4C);
    // The first word of a block holds its whole length, these 4 bytes included. The byte behind
    // it, left at 0x4C, is the message kind.
    putWireInt(block.data(), uint32_t(kBlockSize));
    // The host's frames go on, each sending two blocks to the stalled guest.
    for (int frame = 0; frame < kStalledFrames; ++frame) {
        clock.advance(kFrame);
        server.sendToPlayer(guest->getOwnUserId(), block);
        server.sendToPlayer(guest->getOwnUserId(), block);
        // The guest is not polled in this loop. What the system's buffers cannot take has to wait
        // on the server's side without blocking it.
        server.pollNetwork(false);
        // True at frames 29, 59 and so on, which is once per second of game time.
        if (frame % 30 == 29)
            server.checkTimeouts();
    }
    ASSERT_EQ(server.getPlayer(guest->getOwnUserId())->state, TNetPlayer::PLAYING) << log.all();

    size_t received = 0;
    bool lost = false;
    // The number of turns is bounded, so bytes that fail to arrive end in a failed check and not
    // in an endless loop.
    for (int i = 0; i < 100 * kDatagramPolls && received < 2 * kStalledFrames * kBlockSize && !lost; ++i) {
        // The server is polled as well because it may still hold part of the data and can send it
        // on just as the guest makes room.
        server.pollNetwork(false);
        guest->pollNetwork(false);
        TBytes& incoming = guest->getIncoming();
        // The notice would be the last byte of the batch, so it has to be looked for before the
        // buffer is cleared.
        lost = !incoming.empty() && incoming.back() == CNetClient::kConnectionLostMessage;
        received += incoming.size();
        incoming.clear();
        CNetSession::TReceivedBlock note;
        // The notes about blocks are taken one at a time until none is left, so they do not pile
        // up over the many turns.
        while (guest->takeReceivedBlock(note)) {
        }
    }
    EXPECT_FALSE(lost) << log.all();
    EXPECT_EQ(received, 2 * kStalledFrames * kBlockSize) << "everything the host sent arrived";
    // The guest speaks again before the server's next check, and that check must find him still
    // playing.
    guest->secondTick();
    guest->flush();
    receive(server);
    server.checkTimeouts();
    EXPECT_EQ(server.getPlayer(guest->getOwnUserId())->state, TNetPlayer::PLAYING) << log.all();
}

// The player's connection that a server closes as its game ends keeps the
// port in TIME-WAIT: a server started again at once on it serves all the same.
TEST(NetServerRestart, AServerStartsAgainAtOnceOnThePortOfTheGameJustLeft)
{
    CSteppedClock clock(0.001);
    auto first = std::make_unique<CNetServer>(0, serverInfo(2), "host", "127.0.0.1");
    ASSERT_TRUE(first->isValid());
    // The number is kept because the first server is gone by the time the second needs it.
    const int port = first->getPort();
    auto guest = std::make_unique<CNetClient>("127.0.0.1", port, false, "guest", [&] { first->pollNetwork(false); });
    ASSERT_TRUE(guest->isValid());
    // The server goes first on purpose: the end that closes a TCP connection first keeps it in
    // TIME-WAIT, and here that has to be the server's port.
    first.reset();
    guest.reset();
    CNetServer again(port, serverInfo(2), "host", "127.0.0.1");
    EXPECT_TRUE(again.isValid()) << again.getErrorText();
    EXPECT_EQ(again.getPort(), port);
}

// A server made by hand, one step of the handshake each time the joining
// client waits, sending only one of the three token datagrams.
TEST(NetClientJoin, TheRequestGoesOutByteForByteAndOneTokenDatagramIsEnough)
{
    CSteppedClock clock(0.001);
    TServerInfo info = serverInfo(4);
    info.playerCount = 1;
    // Four different bytes make a swapped order visible: the token travels as 04 03 02 01.
    const TBytes token = wireWord(0x01020304);
    CHandMadeJoinServer server(info, token, [](std::unique_ptr<CClientSocket>& connection) {
        // The last step of the handshake gives the client its user id, 7, and then a blob of a
        // single space.
        const TBytes id = wireWord(7);
        connection->write(id.data(), id.size());
        connection->writeBlob(TBytes({' '}));
    });
    CNetworkLogRecorder log;
    // The client's waiting drives the server through its steps, so both sides run in this one
    // thread.
    CNetClient client("127.0.0.1", server.getPort(), true, "a name longer than fifteen", [&server] { server.serve(); });

    ASSERT_TRUE(client.isValid()) << client.getErrorText() << "\n" << log.all();
    TBytes name(16, 0);
    // The name is cut to 15 characters, and the sixteenth byte stays zero as its terminator.
    std::copy_n("a name longer t", 15, name.begin());
    EXPECT_EQ(server.request, wireWord(0x88776655) + wireWord(1) + name);
    // The probe is three words, 12 bytes: 12, 178 and the token exactly as it was received.
    EXPECT_EQ(server.probe, wireWord(12) + wireWord(178) + token);
    // The client tells the server how many of the token datagrams reached it, here one.
    EXPECT_EQ(server.reportedCount, 1);
    EXPECT_EQ(log.count("Received 1 valid udp messages from server"), 1) << log.all();
    EXPECT_EQ(client.getOwnUserId(), 7);
    EXPECT_EQ(client.getPlayers().size(), 1u) << "records for the players the server counts, until its list comes";
}

// A remote player ordered to load the level again hears the order, naming
// him, and the players still playing receive the list where he is joining
// again; the server's own player and unknown users get no order.
TEST_F(NetServerTest, AForcedReloadOrdersTheRemotePlayerAndMarksHimJoining)
{
    std::unique_ptr<CNetClient> reloading = join("guest");
    std::unique_ptr<CNetClient> other = join("other");
    ASSERT_TRUE(reloading->isValid() && other->isValid()) << log.all();
    // Both guests have to be playing first, since a joining player does not receive the list
    // checked below.
    for (CNetClient* client : {reloading.get(), other.get()})
        server.onPlayerJoined(client->getOwnUserId());

    // The first is the host himself, the second an id nobody has. The stream buffer is empty
    // beforehand, so a single byte in it would mean an order was written.
    for (int nobody : {server.getOwnUserId(), 9}) {
        server.forceReload(nobody);
        EXPECT_TRUE(server.getOutput(CNetSession::kStreamChannel).empty()) << nobody;
    }
    EXPECT_EQ(server.getPlayer(1)->state, TNetPlayer::LOADING) << "the host's record is left alone";

    // The first guest to join has user id 2 and the second 3.
    server.forceReload(2);
    EXPECT_EQ(server.getPlayer(2)->state, TNetPlayer::LOADING);
    const TBytes order = {0x4B, 2, 0, 0, 0};
    // Both guests get the same order, so the id inside it is what tells them whose reload it is.
    EXPECT_EQ(nextBlockOf(*reloading, 0x4B), order);
    EXPECT_EQ(nextBlockOf(*other, 0x4B), order);
    const TBytes list = nextBlockOf(*other, 0x41);
    ASSERT_GT(list.size(), 1u);
    // The body starts with its kind byte, which is skipped. The list must then use up the rest to
    // the last byte.
    ASSERT_EQ(other->readPlayerList(list.data() + 1, list.size() - 1), list.size() - 1);
    ASSERT_NE(other->getPlayer(2), nullptr);
    EXPECT_EQ(other->getPlayer(2)->state, TNetPlayer::LOADING);
}

// A player's new side or domination point reaches every playing machine in
// the player list; the values he has already send nothing, and a new side
// gives up the domination point.
TEST_F(NetServerTest, ANewSideOrDominationPointGoesToEverybodyOnce)
{
    std::unique_ptr<CNetClient> client = join("guest");
    ASSERT_TRUE(client->isValid()) << log.all();
    const int guest = client->getOwnUserId();
    server.onPlayerJoined(guest);
    // The list sent for the join is taken out here, so that each list read below belongs to a
    // change.
    ASSERT_FALSE(nextBlockOf(*client, 0x41).empty());
    // The rows run in order and build on one another. After side 1 and point 3 are set, setting
    // side 1 again does send something, because it takes the point back from 3 to -1.
    const struct {
        const char* what;
        std::function<void()> change;
        bool sent;
        int side;
        int point;
    } cases[] = {
        {"a new side", [&] { server.setPlayerSide(guest, 1); }, true, 1, -1},
        {"the same side", [&] { server.setPlayerSide(guest, 1); }, false, 1, -1},
        {"a domination point", [&] { server.setPlayerDominationPoint(guest, 3); }, true, 1, 3},
        {"the same point", [&] { server.setPlayerDominationPoint(guest, 3); }, false, 1, 3},
        {"the same side while holding a point", [&] { server.setPlayerSide(guest, 1); }, true, 1, -1},
        {"an unknown player", [&] { server.setPlayerSide(9, 2); }, false, 1, -1},
    };
    for (const auto& c : cases) {
        // A difference in the total shows whether the change sent anything at all.
        const int sentBefore = server.getTrafficTotals().messagesSent;
        c.change();
        EXPECT_EQ(server.getTrafficTotals().messagesSent != sentBefore, c.sent) << c.what;
        // When nothing was sent the client is not read, and its values from the row before must
        // still agree with the server's.
        if (c.sent) {
            const TBytes list = nextBlockOf(*client, 0x41);
            ASSERT_GT(list.size(), 1u) << c.what;
            ASSERT_EQ(client->readPlayerList(list.data() + 1, list.size() - 1), list.size() - 1) << c.what;
        }
        ASSERT_NE(client->getPlayer(guest), nullptr);
        EXPECT_EQ(client->getPlayer(guest)->side, c.side) << c.what;
        EXPECT_EQ(client->getPlayer(guest)->dpValue, c.point) << c.what;
        EXPECT_EQ(server.getPlayer(guest)->side, c.side) << c.what;
        EXPECT_EQ(server.getPlayer(guest)->dpValue, c.point) << c.what;
    }
}
