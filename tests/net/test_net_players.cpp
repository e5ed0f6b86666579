/*
 * Tests the player list that network sessions share, and the blobs they put together, without
 * opening a connection. Records are built by hand, byte by byte, and compared with what the code
 * writes and reads, so a change of layout shows up here. Other tests feed lists and chunks
 * straight into sessions, as if they had arrived from a peer. Who counts as local, active or
 * server depends on the session's own user id, its acting user and its class.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "common/WarningRecorder.h"
#include "net/JoinRequest.h"
#include "net/LocalServer.h"
#include "net/NetSession.h"

namespace {

// A record made by hand, field by field.
TBytes record(int32_t userId, int32_t unit, const char* name, int32_t state, uint8_t host, uint8_t local,
              uint8_t joined, int32_t tag = -1)
{
    // Bytes not set below stay zero, and since whole records are compared, the writer has to leave
    // zeros in those gaps too.
    TBytes out(TNetPlayer::kRecordSize, 0);
    // Writes a word low byte first whatever the machine's own order: 7777 would become 61 1E 00 00
    // in hexadecimal.
    auto put = [&out](size_t at, int32_t value) {
        for (int i = 0; i < 4; ++i)
            out[at + size_t(i)] = uint8_t(uint32_t(value) >> (8 * i));
    };
    put(0, userId);
    put(4, tag);
    put(8, unit);
    // A name of 16 characters or more fills the field and leaves no terminator.
    std::memcpy(out.data() + 12, name, std::min(std::strlen(name), size_t(16)));
    put(28, 0x3FC00000); // 1.5f
    put(32, state);
    put(36, -1);
    out[40] = host;
    out[41] = local;
    put(44, -1);
    out[56] = 2; // AF_INET
    // The port stands high byte first, unlike the other numbers: 0x1E is 30, and 30 * 256 + 97 =
    // 7777.
    out[58] = 0x1E;
    out[59] = 0x61; // port 7777
    // With the two zero bytes between them, 127 and the 1 below spell 127.0.0.1.
    out[60] = 127;
    out[63] = 1;
    out[72] = joined;
    put(76, 0x40000000); // 2.0f
    return out;
}

// A server session with peers.
class CPeerServer : public CNetSession {
public:
    // These two answers make the base session behave as a server with guests, so no socket is
    // needed.
    bool isServer() const override { return true; }
    bool hasRemotePeers() const override { return true; }
};

} // namespace

TEST(NetPlayers, RecordsTravelAsEightyBytesFieldByField)
{
    TNetPlayer player;
    player.userId = 3;
    player.tagId = 11;
    player.unitId = 17;
    player.name = "Mirela";
    player.joinTime = 1.5f;
    player.state = TNetPlayer::PLAYING;
    player.host = true;
    player.udpAddress = stringToAddress("127.0.0.1", 7777);
    player.playing = true;
    player.lastHeardTime = 2.0f;
    uint8_t written[TNetPlayer::kRecordSize];
    player.write(written);
    EXPECT_EQ(TBytes(written, written + sizeof written), record(3, 17, "Mirela", 2, 1, 0, 1, 11));

    const TNetPlayer read = TNetPlayer::read(written);
    EXPECT_EQ(read.userId, 3);
    EXPECT_EQ(read.tagId, 11);
    EXPECT_EQ(read.unitId, 17);
    EXPECT_EQ(read.name, "Mirela");
    EXPECT_EQ(read.state, TNetPlayer::PLAYING);
    EXPECT_TRUE(read.host);
    EXPECT_TRUE(read.playing);
    EXPECT_FLOAT_EQ(read.lastHeardTime, 2.0f);
    EXPECT_EQ(addressToString(read.udpAddress), "127.0.0.1");
    // The channel belongs to the machine that holds the connection and does not travel in the
    // record.
    EXPECT_EQ(read.channel, nullptr);
}

TEST(NetPlayers, NamesFromPeersAreCutAtTheirFieldAndMadePrintable)
{
    struct TCase {
        const char* name;
        TBytes field; // the 16 bytes as sent
        std::string expected;
    };
    const TCase cases[] = {
        {"terminated", TBytes{'A', 'n', 'a', 0}, "Ana"},
        {"without a terminator", TBytes(16, 'x'), std::string(15, 'x')},
        {"control bytes", TBytes{'a', '\n', 'b', 0x1B, '[', 0x7F, 0}, "a?b?[?"},
        {"bytes past the terminator", TBytes{'o', 'k', 0, 'h', 'i', 'd'}, "ok"},
    };
    for (const TCase& c : cases) {
        TBytes bytes = record(2, -1, "", 1, 0, 0, 0);
        // The name field covers bytes 12 to 27. It is cleared first so that a short case is
        // followed by zeros.
        std::fill(bytes.begin() + 12, bytes.begin() + 28, 0);
        std::copy(c.field.begin(), c.field.end(), bytes.begin() + 12);
        EXPECT_EQ(TNetPlayer::read(bytes.data()).name, c.expected) << c.name;

        // The same 16 bytes go through a join request, where the name starts at byte 8. The magic
        // stays zero and the read still succeeds, so checking the magic is left to whoever calls
        // it.
        TBytes request(TJoinRequest::kSize, 0);
        std::copy(c.field.begin(), c.field.end(), request.begin() + 8);
        TJoinRequest join;
        ASSERT_TRUE(TJoinRequest::read(request.data(), request.size(), join));
        EXPECT_EQ(join.name, c.expected) << c.name << " in a join request";
    }
}

TEST(NetPlayers, AReceivedListMarksTheLocalPlayerAndCountsThePlayers)
{
    CNetSession session;
    // The own user id decides which record becomes local, so it has to be set before the list is
    // read.
    session.setOwnUserId(2);
    // A count of 2 and two records of 80 bytes make 164 bytes, and the read returns how many it
    // used. The host's record claims to be local and the other does not, the reverse of what must
    // hold here.
    const TBytes list = TBytes{2, 0, 0, 0} + record(1, -1, "host", 2, 1, 1, 1) + record(2, 5, "me", 2, 0, 0, 1);
    ASSERT_EQ(session.readPlayerList(list.data(), list.size()), list.size());
    ASSERT_EQ(session.getPlayers().size(), 2u);
    EXPECT_FALSE(session.getPlayers()[0].local) << "the sender's own flag does not hold here";
    EXPECT_TRUE(session.getPlayers()[1].local);
    EXPECT_EQ(session.getServerInfo().playerCount, 2);

    // The first two cuts, 0 and 3 bytes, are too short for the count itself; the last leaves 163
    // of 164 bytes, one short of the second record.
    for (size_t cut : {size_t(0), size_t(3), list.size() - 1}) {
        EXPECT_EQ(session.readPlayerList(list.data(), cut), 0u) << cut << " bytes";
        EXPECT_EQ(session.getPlayers().size(), 2u) << "a short list changes nothing";
    }
    // These bytes read as a count of -1, which is refused like a short list.
    const TBytes negative = TBytes{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(session.readPlayerList(negative.data(), negative.size()), 0u);

    int stamp = 0;
    // This call brings the stamp up to date, so the later ones report just what changed after it.
    session.takePlayersChange(stamp);
    session.removePlayer(9);
    EXPECT_FALSE(session.takePlayersChange(stamp)) << "an unknown user changes nothing";
    session.removePlayer(1);
    ASSERT_EQ(session.getPlayers().size(), 1u);
    EXPECT_EQ(session.getServerInfo().playerCount, 1);
    EXPECT_TRUE(session.takePlayersChange(stamp));
}

// The local player is this machine's own; the active one is the user the
// session acts as, who on a server may be another while a script runs for
// him.
TEST(NetPlayers, TheLocalAndTheActivePlayer)
{
    TServerInfo info;
    info.maxPlayers = 1;
    CLocalServer server(info, "Aldric");
    ASSERT_NE(server.getPlayer(CLocalServer::kOwnUserId), nullptr);
    EXPECT_EQ(server.getPlayer(CLocalServer::kOwnUserId)->name, "Aldric") << "the messages name him";
    for (int userId : {2, 3}) {
        TNetPlayer guest;
        guest.userId = userId;
        server.addPlayer(guest);
    }
    // Acting as user 9, who has no record, gives no active player; it does not fall back to the
    // local one.
    const struct {
        int acting; // -1: none
        int local;
        int active; // -1: no record
    } cases[] = {
        {-1, CLocalServer::kOwnUserId, CLocalServer::kOwnUserId},
        {CLocalServer::kOwnUserId, CLocalServer::kOwnUserId, CLocalServer::kOwnUserId},
        {3, CLocalServer::kOwnUserId, 3},
        {9, CLocalServer::kOwnUserId, -1},
    };
    for (const auto& c : cases) {
        // Clearing first keeps one row's acting user out of the next, which matters for the row
        // with -1.
        server.clearActingUser();
        if (c.acting != -1)
            server.setActingUser(c.acting);
        ASSERT_NE(server.getLocalPlayer(), nullptr) << "acting as " << c.acting;
        EXPECT_EQ(server.getLocalPlayer()->userId, c.local) << "acting as " << c.acting;
        const TNetPlayer* active = server.getActivePlayer();
        EXPECT_EQ(active ? active->userId : -1, c.active) << "acting as " << c.acting;
        EXPECT_EQ(server.isActingAsUser(), c.acting != -1) << "acting as " << c.acting;
    }

    CNetSession unjoined;
    EXPECT_EQ(unjoined.getLocalPlayer(), nullptr) << "no own user yet";
    EXPECT_EQ(unjoined.getActivePlayer(), nullptr);
    unjoined.setActingUser(3);
    EXPECT_FALSE(unjoined.isActingAsUser()) << "only a server acts for another user";
}

// The rules script lies in the rules folder whatever rules name the record
// holds, which on a client is the server's word.
TEST(NetPlayers, TheRulesScriptIsTheRecordsRulesNameInTheRulesFolder)
{
    // A slash, backslash or colon in the name gives an empty path. The name ".." passes because,
    // with the ending added, it is a plain file name, "...lua".
    const struct {
        const char* rules;
        const char* path; // "": refused
    } cases[] = {
        {"skirmish", "data/rules/skirmish.lua"},
        {"..", "data/rules/...lua"},
        {"../../start", ""},
        {"sub/rules", ""},
        {"..\\outside", ""},
        {"c:rules", ""},
    };
    for (const auto& c : cases) {
        TServerInfo info;
        info.setRules(c.rules);
        info.maxPlayers = 1;
        const CLocalServer server(info);
        EXPECT_EQ(server.rulesFilePath(), c.path) << c.rules;
    }
}

TEST(NetPlayers, AServerPutsTogetherEachSendersBlobApart)
{
    CPeerServer server;
    server.setOwnUserId(1);
    for (int userId : {2, 3}) {
        TNetPlayer guest;
        guest.userId = userId;
        server.addPlayer(guest);
    }
    // Both sizes need two chunks: 1024 + 476 = 1500 and 1024 + 76 = 1100. The different letters
    // would expose bytes that ended up in the wrong blob.
    const TBytes first(1500, 'a');
    const TBytes second(1100, 'b');
    struct TChunk {
        int sender;
        const TBytes* blob;
        int offset;
        int size;
        bool whole;
    };
    // Chunks of the two blobs as they might arrive: interleaved.
    const TChunk chunks[] = {
        {2, &first, 0, 1024, false},
        {3, &second, 0, 1024, false},
        {2, &first, 1024, 476, true},
        {3, &second, 1024, 76, true},
    };
    for (const TChunk& chunk : chunks) {
        TBlobChunkHeader header;
        // The header carries the same user id for both guests, so the blobs can be kept apart by
        // the sender argument alone.
        header.userId = -1;
        header.totalSize = int32_t(chunk.blob->size());
        header.chunkSize = chunk.size;
        header.offset = chunk.offset;
        std::vector<uint8_t> blob;
        // The call returns true just for the chunk that completes a blob, and the bytes are handed
        // over then.
        EXPECT_EQ(server.appendBlobChunk(chunk.sender, header, chunk.blob->data() + chunk.offset, blob), chunk.whole)
            << "from " << chunk.sender << " at " << chunk.offset;
        if (chunk.whole) {
            EXPECT_EQ(blob, *chunk.blob);
        }
    }
}

// Blobs left halfway hold memory only while their senders play, and all the
// blobs being put together never pass 32 MB: a sender past it loses his
// blob, with a warning.
TEST(NetPlayers, UnfinishedBlobsGoWithTheirSendersAndStayBounded)
{
    // This is 33554432 bytes, the number the warning below spells out.
    constexpr int32_t kBound = 32 * 1024 * 1024;
    CPeerServer server;
    server.setOwnUserId(1);
    const TBytes chunk(1024, 'c');
    auto send = [&](int sender, int32_t offset, int32_t total) {
        TBlobChunkHeader header;
        // The total is what the sender claims; a blob counts as whole when the chunks reach it.
        header.totalSize = total;
        header.chunkSize = int32_t(chunk.size());
        header.offset = offset;
        std::vector<uint8_t> blob;
        return server.appendBlobChunk(sender, header, chunk.data(), blob);
    };
    CWarningRecorder warnings;
    // Every rejoin is a new user who leaves halfway through his blob: more
    // than the bound in all.
    for (int userId = 2; userId < 10; ++userId) {
        // Eight users each leave 8 MB behind, 64 MB together and twice the bound. Without the
        // release in removePlayer a warning would come partway through.
        TNetPlayer guest;
        guest.userId = userId;
        server.addPlayer(guest);
        for (int32_t offset = 0; offset < kBound / 4; offset += 1024)
            send(userId, offset, kBound);
        server.removePlayer(userId);
    }
    EXPECT_TRUE(warnings.warnings().empty()) << "the leavers' bytes went with them";
    // User 20 was not added as a player, and his two chunks of 1024 bytes still make a whole blob
    // of 2048.
    EXPECT_FALSE(send(20, 0, 2048));
    EXPECT_TRUE(send(20, 1024, 2048)) << "a blob comes whole";

    // One sender past the bound.
    for (int32_t offset = 0; offset < kBound; offset += 1024)
        EXPECT_FALSE(send(30, offset, kBound + 1024));
    // Exactly 32 MB are held now, and reaching the bound is still allowed; it takes one more chunk
    // to pass it.
    EXPECT_TRUE(warnings.warnings().empty());
    // This chunk would have completed the blob. The bound wins: the result is false and what was
    // collected is given up.
    EXPECT_FALSE(send(30, kBound, kBound + 1024)) << "the bound passed: dropped";
    ASSERT_EQ(warnings.warnings().size(), 1u);
    EXPECT_EQ(warnings.warnings()[0],
              "Network blobs being put together would pass 33554432 bytes: the blob of player 30 dropped");
    // Had the dropped blob kept its 32 MB, even this small one would pass the bound.
    EXPECT_FALSE(send(31, 0, 2048));
    EXPECT_TRUE(send(31, 1024, 2048)) << "the memory came back";
}
