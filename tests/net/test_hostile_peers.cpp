// A player made by hand plays the attacker against a real server session on
// loopback: whatever he sends, his bytes are credited to him, they cost the
// host bounded work and memory, and the host goes on serving a proper player.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HandMadePeer.h"
#include "common/WarningRecorder.h"
#include "NetTestSupport.h"
#include "net/ConnectionBuffers.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

namespace {

TServerInfo hostilePeersServerInfo()
{
    TServerInfo info;
    info.setName("data/Levels/no_such_level/");
    info.setRules("skirmish");
    info.maxPlayers = 16;
    return info;
}

class HostilePeerTest : public ::testing::Test {
protected:
    HostilePeerTest() : clock(0.001), server(0, hostilePeersServerInfo(), "host", "127.0.0.1") {}

    // A peer that has joined and plays.
    std::unique_ptr<CHandMadePeer> joinPeer(const std::string& name)
    {
        auto peer = std::make_unique<CHandMadePeer>(server.getPort(), name, [this] { server.pollNetwork(false); });
        EXPECT_GT(peer->userId, 1) << log.all();
        server.onPlayerJoined(peer->userId);
        return peer;
    }

    // Polls until the server noted a received block (or a bound number of
    // tries passed); the notes taken, in order.
    std::vector<CNetSession::TReceivedBlock> takeNotes()
    {
        std::vector<CNetSession::TReceivedBlock> notes;
        for (int i = 0; i < kDatagramPolls && server.getIncoming().empty(); ++i) {
            server.pollNetwork(false);
            if (server.getIncoming().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CNetSession::TReceivedBlock block;
        while (server.takeReceivedBlock(block))
            notes.push_back(block);
        return notes;
    }

    // Drops what arrived so far, notes included.
    void forgetReceived()
    {
        server.getIncoming().clear();
        CNetSession::TReceivedBlock block;
        while (server.takeReceivedBlock(block)) {
        }
    }

    CSteppedClock clock;
    CNetworkLogRecorder log;
    CNetServer server;
};

} // namespace

TEST_F(HostilePeerTest, DatagramsDroppedWhileTheLevelLoadsLeaveEveryLaterBlockCreditedToItsSender)
{
    std::unique_ptr<CHandMadePeer> peer = joinPeer("mallory");
    server.getIncoming().clear();
    // While the host loads, a waiting datagram is read so that LAN queries
    // are answered; the peer's own datagram is dropped then.
    peer->sendDatagram(CHandMadePeer::block(TBytes(16, 0x4C)));
    server.pollNetwork(true);
    server.getIncoming().clear();

    const TBytes chat = CHandMadePeer::block(TBytes{0xA0} + wireWord(uint32_t(peer->userId)) + wireWord(1) +
                                             wireWord(2) + TBytes{'h', 'i'});
    peer->sendStream(chat);
    const std::vector<CNetSession::TReceivedBlock> notes = takeNotes();
    ASSERT_EQ(notes.size(), 1u) << "one note for the one block that was kept";
    EXPECT_EQ(notes[0].senderUserId, peer->userId);
    EXPECT_EQ(size_t(notes[0].length), chat.size());
    EXPECT_EQ(server.getIncoming().size(), chat.size());
}

// Strangers' datagrams are read and dropped within the poll they wait in:
// a player's datagram behind a hundred of theirs is taken within a poll or
// two of its coming (as soon as the system delivered it), never a poll for
// each stranger's.
TEST_F(HostilePeerTest, StrangersDatagramsDoNotEndThePollThePlayersDatagramWaitsIn)
{
    constexpr int kStrangers = 10;
    constexpr int kStrangersDatagrams = 100;
    std::unique_ptr<CHandMadePeer> peer = joinPeer("player");
    forgetReceived();
    std::vector<std::unique_ptr<CUDPClientSocket>> strangers;
    for (int i = 0; i < kStrangers; ++i) {
        strangers.push_back(std::make_unique<CUDPClientSocket>());
        strangers.back()->connectTo("127.0.0.1", server.getPort());
    }
    for (int i = 0; i < kStrangersDatagrams; ++i) {
        const TBytes bytes = CHandMadePeer::block(TBytes(size_t(i % 60), 0x4C));
        strangers[size_t(i % kStrangers)]->write(bytes.data(), bytes.size());
    }
    const TBytes mine = CHandMadePeer::block(TBytes(16, 0x4C));
    peer->sendDatagram(mine);
    int polls = 0;
    for (; polls < kDatagramPolls && server.getIncoming().empty(); ++polls) {
        server.pollNetwork(false);
        if (server.getIncoming().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_LT(polls, kStrangersDatagrams / 4) << "a poll for each stranger's datagram";
    CNetSession::TReceivedBlock block;
    ASSERT_TRUE(server.takeReceivedBlock(block));
    EXPECT_EQ(block.senderUserId, peer->userId);
    EXPECT_EQ(server.getIncoming().size(), mine.size()) << "nothing of the strangers' kept";
}

// Whatever a peer leaves unfinished, the host's poll never waits for it on
// the game clock; a block the peer finishes later, even after his machine
// stalled for a dozen seconds, is taken whole, one never finished (or bytes
// never taken) drop the peer once the time limit passed.
TEST_F(HostilePeerTest, TheHostNeverWaitsForAPeersMissingBytes)
{
    const TBytes chat = TBytes{0xA0} + wireWord(2) + wireWord(uint32_t(-1)) + wireWord(2) + TBytes{'o', 'k'};
    struct TCase {
        const char* name;
        std::function<void(CHandMadePeer&)> attack;
        // The peer then finishes what he began (null: he never does).
        std::function<void(CHandMadePeer&)> finish;
    };
    const TBytes promised = wireWord(8000) + TBytes(10, 0x4C);
    const std::vector<TCase> cases = {
        {"a block word promising 8000 bytes, then 10",
         [&](CHandMadePeer& peer) { peer.sendStream(promised); },
         [&](CHandMadePeer& peer) { peer.sendStream(TBytes(8000 - promised.size(), 0x4C)); }},
        {"half a block word", [](CHandMadePeer& peer) { peer.sendStream({8, 0}); },
         [](CHandMadePeer& peer) { peer.sendStream({0, 0, 0x4C, 0, 0, 0}); }},
        {"a block word and nothing after", [&](CHandMadePeer& peer) { peer.sendStream(wireWord(8000)); }, nullptr},
        // More than the system's buffers on both ends hold.
        {"answers he never reads",
         [&](CHandMadePeer& peer) {
             for (int i = 0; i < 4; ++i)
                 server.sendToPlayer(peer.userId, TBytes(CConnectionBuffers::kMaxQueuedBytes / 2, 1));
         },
         nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CHandMadePeer> peer = joinPeer("mallory");
        forgetReceived();
        const double before = getTimeSeconds();
        c.attack(*peer);
        for (int i = 0; i < 20; ++i)
            server.pollNetwork(false);
        EXPECT_LT(getTimeSeconds() - before, 0.5) << "the polls waited on the game clock";
        CNetSession::TReceivedBlock block;
        EXPECT_FALSE(server.takeReceivedBlock(block)) << "nothing of his taken as a block";
        if (c.finish) {
            clock.advance(kStalledSeconds);
            server.pollNetwork(false);
            c.finish(*peer);
            const std::vector<CNetSession::TReceivedBlock> notes = takeNotes();
            ASSERT_EQ(notes.size(), 1u);
            EXPECT_EQ(notes[0].senderUserId, peer->userId);
            EXPECT_EQ(server.getPlayer(peer->userId)->state, TNetPlayer::PLAYING);
        } else {
            clock.advance(CNetSession::getPeerTimeLimit() + 0.5);
            for (int i = 0; i < 3; ++i)
                server.pollNetwork(false);
            EXPECT_EQ(server.getPlayer(peer->userId)->state, TNetPlayer::EXITING) << log.all();
        }
        // The host goes on serving a proper player.
        std::unique_ptr<CNetClient> guest = std::make_unique<CNetClient>(
            "127.0.0.1", server.getPort(), false, "guest", [this] { server.pollNetwork(false); });
        ASSERT_TRUE(guest->isValid()) << guest->getErrorText();
        server.onPlayerJoined(guest->getOwnUserId());
        forgetReceived();
        guest->selectChannel(CNetSession::kStreamChannel);
        guest->beginMessage(0xA0);
        guest->write(chat.data() + 1, chat.size() - 1);
        guest->flush();
        const std::vector<CNetSession::TReceivedBlock> notes = takeNotes();
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.back().senderUserId, guest->getOwnUserId());
    }
}

// A peer who takes none of the host's answers, with the game clock standing
// still: he is dropped once the host would keep more than its bound for him,
// long before the time limit could drop him.
TEST_F(HostilePeerTest, TheHostKeepsNoMoreThanItsBoundForAPeerWhoTakesNothing)
{
    std::unique_ptr<CHandMadePeer> peer = joinPeer("mallory");
    clock.setStep(0.0);
    const TBytes answer(CConnectionBuffers::kMaxQueuedBytes / 8, 1);
    // Bounded at four times the bound, more than the system's buffers and the bound hold.
    for (int i = 0; i < 32 && server.getPlayer(peer->userId)->state != TNetPlayer::EXITING; ++i) {
        server.sendToPlayer(peer->userId, answer);
        server.pollNetwork(false);
    }
    EXPECT_EQ(server.getPlayer(peer->userId)->state, TNetPlayer::EXITING) << log.all();
    const std::string overflow = "more than " + std::to_string(CConnectionBuffers::kMaxQueuedBytes) + " bytes untaken";
    EXPECT_EQ(log.count(overflow), 1) << log.all();
}

// Every block a peer sends that cannot be read (each way a compressed body
// fails, and the framing around it) is one line of the network log naming
// him and one refusal of him, never a warning; past a block whose length
// word was sound his next block is read as ever, past one that was not the
// stream cannot be followed and he leaves.
TEST_F(HostilePeerTest, APeersUnreadableBlocksAreNetworkLinesNamingHimAndRefusalsOfHim)
{
    const TBytes chat = CHandMadePeer::block(TBytes{0xA0} + wireWord(2) + wireWord(uint32_t(-1)) + wireWord(2) +
                                             TBytes{'o', 'k'});
    for (const TUnreadableBlock& c : unreadableBlocks()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CHandMadePeer> peer = joinPeer("mallory");
        forgetReceived();
        CWarningRecorder warnings;
        log.clear();
        peer->sendStream(c.wire + chat);
        if (c.streamGoesOn) {
            const std::vector<CNetSession::TReceivedBlock> notes = takeNotes();
            ASSERT_EQ(notes.size(), 1u) << log.all();
            EXPECT_EQ(notes[0].senderUserId, peer->userId);
            EXPECT_EQ(size_t(notes[0].length), chat.size());
            EXPECT_EQ(server.getPlayer(peer->userId)->state, TNetPlayer::PLAYING);
        } else {
            for (int i = 0; i < kDatagramPolls && server.getPlayer(peer->userId)->state == TNetPlayer::PLAYING; ++i)
                server.pollNetwork(false);
            EXPECT_EQ(server.getPlayer(peer->userId)->state, TNetPlayer::EXITING) << log.all();
        }
        EXPECT_EQ(log.count("CNetSession: block from player mallory refused: "), 1) << log.all();
        EXPECT_EQ(log.count(c.reason), 1) << log.all();
        EXPECT_EQ(warnings.warnings(), std::vector<std::string>());
    }
}

// Each unreadable block counts as a refusal: the eighth lets the peer go.
TEST_F(HostilePeerTest, APeerLeavesAtHisEighthUnreadableBlock)
{
    std::unique_ptr<CHandMadePeer> peer = joinPeer("mallory");
    const TBytes unreadable = unreadableBlocks().front().wire;
    for (int sent = 1; sent <= CNetServer::kMaxRefusedBlocks; ++sent) {
        SCOPED_TRACE(sent);
        log.clear();
        peer->sendStream(unreadable);
        for (int i = 0; i < kDatagramPolls && log.count("refused") == 0; ++i) {
            server.pollNetwork(false);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        server.pollNetwork(false);
        const bool last = sent == CNetServer::kMaxRefusedBlocks;
        EXPECT_EQ(server.getPlayer(peer->userId)->state, last ? TNetPlayer::EXITING : TNetPlayer::PLAYING)
            << log.all();
        EXPECT_EQ(log.count("sent 8 blocks that were refused"), last ? 1 : 0) << log.all();
    }
}

// Peers who finish the join (a user id, the file list) and then never send
// nor read a byte hold a four-player host's slots no longer than the peers'
// time limit, in each state a player passes after the join: joining,
// playing, and joining again after a forced reload. A real player turned
// away meanwhile joins once they are let go, and his own time runs from his
// join.
TEST_F(HostilePeerTest, SilentPeersHoldTheHostsSlotsNoLongerThanThePeersTimeLimitInAnyState)
{
    clock.setStep(0.0);
    TServerInfo info = hostilePeersServerInfo();
    info.maxPlayers = 4;
    CNetServer host(0, info, "host", "127.0.0.1");
    std::vector<std::unique_ptr<CHandMadePeer>> peers;
    for (const char* name : {"joining", "playing", "reloading"}) {
        peers.push_back(std::make_unique<CHandMadePeer>(host.getPort(), name, [&host] { host.pollNetwork(false); }));
        ASSERT_GT(peers.back()->userId, 1) << log.all();
    }
    host.onPlayerJoined(peers[1]->userId);
    host.onPlayerJoined(peers[2]->userId);
    host.forceReload(peers[2]->userId);
    const std::vector<int> states = {TNetPlayer::LOADING, TNetPlayer::PLAYING, TNetPlayer::LOADING};
    // The real player's waits move the clock a little, so that none lasts for ever.
    const auto realPlayer = [&] {
        return std::make_unique<CNetClient>("127.0.0.1", host.getPort(), false, "real", [&] {
            host.pollNetwork(false);
            clock.advance(0.001);
        });
    };
    EXPECT_EQ(realPlayer()->getErrorText(), "ID_NET_SERVER_IS_FULL");

    // The host's seconds.
    const int limit = int(std::ceil(CNetSession::getPeerTimeLimit()));
    for (int second = 1; second < limit; ++second) {
        clock.advance(1.0);
        host.secondTick();
    }
    for (size_t i = 0; i < peers.size(); ++i) {
        ASSERT_NE(host.getPlayer(peers[i]->userId), nullptr);
        EXPECT_EQ(host.getPlayer(peers[i]->userId)->state, states[i]) << "a second short of the limit";
    }
    EXPECT_EQ(realPlayer()->getErrorText(), "ID_NET_SERVER_IS_FULL");

    clock.advance(1.0);
    host.secondTick();
    for (const std::unique_ptr<CHandMadePeer>& peer : peers) {
        SCOPED_TRACE(peer->userId);
        ASSERT_NE(host.getPlayer(peer->userId), nullptr);
        EXPECT_EQ(host.getPlayer(peer->userId)->state, TNetPlayer::EXITING);
        EXPECT_TRUE(peer->closedByServer());
        // As the game's reader does with the leave message looped back.
        host.removePlayer(peer->userId);
    }

    std::unique_ptr<CNetClient> real = realPlayer();
    ASSERT_TRUE(real->isValid()) << real->getErrorText() << "\n" << log.all();
    clock.advance(1.0);
    host.secondTick();
    ASSERT_NE(host.getPlayer(real->getOwnUserId()), nullptr);
    EXPECT_EQ(host.getPlayer(real->getOwnUserId())->state, TNetPlayer::LOADING);
}

// A stranger sends join probes with tokens nobody was given, twenty a second
// of the game clock, while players join one after another: each probe is
// dropped and counted, and every player joins.
TEST_F(HostilePeerTest, JoinProbesWithTokensNobodyWasGivenCostNoPlayerHisJoin)
{
    constexpr int kJoins = 10;
    constexpr double kProbePeriod = 1.0 / 20.0;
    clock.setStep(0.0);
    CUDPClientSocket stranger;
    stranger.connectTo("127.0.0.1", server.getPort());
    int sent = 0;
    // The host's frames while a player waits: each polls, then the next probe
    // comes. The host draws no negative token.
    const auto probing = [&] {
        server.pollNetwork(false);
        clock.advance(kProbePeriod);
        TJoinProbe probe;
        probe.token = -1 - sent++;
        uint8_t bytes[TJoinProbe::kSize];
        probe.write(bytes);
        stranger.write(bytes, sizeof bytes);
    };
    std::vector<std::unique_ptr<CNetClient>> players;
    for (int i = 0; i < kJoins; ++i) {
        players.push_back(std::make_unique<CNetClient>("127.0.0.1", server.getPort(), false,
                                                       "player" + std::to_string(i), probing));
        EXPECT_TRUE(players.back()->isValid()) << i << ": " << players.back()->getErrorText() << "\n" << log.all();
    }
    for (int i = 0; i < kDatagramPolls && server.getStrayProbeCount() < sent; ++i)
        server.pollNetwork(false);
    EXPECT_GE(sent, kJoins);
    EXPECT_EQ(server.getStrayProbeCount(), sent);
    EXPECT_EQ(server.getPlayers().size(), size_t(kJoins + 1));
    EXPECT_EQ(log.count("failed udp negotiation"), 0) << log.all();
}
