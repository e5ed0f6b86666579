// The demo served for two players in the real program, with the game's own
// warning handler and message boxes on, and a second player joined over
// loopback who sends Lua text the host refuses or that fails there: the
// host's frame goes on, no box is asked for, and each text is one line of
// the network log. The box layer reports every box the game asks for; the
// test "test_game_windowed_host" runs these cases again in a real window
// under Xvfb. So does a status from a server whose game table the level
// cannot go on with.
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WitnessedDemo.h"
#include "game/GameStatusText.h"
#include "game/script/Scripter.h"
#include "net/GameStatusTransfer.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/NetTestSupport.h"
#include "net/WireBytes.h"
#include "ui/Screen.h"

namespace {

constexpr int kPeerErrorsMaxFrames = 120;
// Frames the host plays on after a text's line came.
constexpr int kPeerErrorsFramesAfter = 10;
// The joined player says he is there this often, in frames of the harness.
constexpr int kPeerErrorsKeepAliveFrames = 30;
constexpr uint8_t kScriptMessage = 0x50;
constexpr uint8_t kPlayerLeavesMessage = 0x42;
constexpr uint8_t kStatusRequestMessage = 0x45;
constexpr uint8_t kGameStatusMessage = 0x46;

// A joined player who sends whatever bytes the test makes as his blocks.
class CRawBlockClient : public CNetClient {
public:
    using CNetClient::CNetClient;
    void sendRaw(TBytes bytes)
    {
        selectChannel(kStreamChannel);
        sendBuffer(bytes.data(), bytes.size());
    }
    // From his own datagram socket: on the host's end, one datagram anybody
    // could send with his address.
    void sendRawDatagram(TBytes bytes)
    {
        const int previous = selectChannel(kDatagramChannel);
        sendBuffer(bytes.data(), bytes.size());
        selectChannel(previous);
    }
};

// A block of those messages as it goes on the wire.
TBytes wireBlock(const TBytes& messages)
{
    return wireWord(uint32_t(4 + messages.size())) + messages;
}

// How many game statuses for that player begin in what the session received
// since the last call (the first chunk of each: the player, the total size,
// the chunk's size, offset 0); what it received is dropped.
int takeStatusesBegun(CNetSession& session, int userId)
{
    session.pollNetwork(false);
    TBytes& incoming = session.getIncoming();
    const TBytes start = TBytes{kGameStatusMessage} + wireWord(uint32_t(userId));
    constexpr long kHeaderSize = 1 + 4 * 4;
    int begun = 0;
    for (auto at = std::search(incoming.begin(), incoming.end(), start.begin(), start.end());
         incoming.end() - at >= kHeaderSize; at = std::search(at + 1, incoming.end(), start.begin(), start.end())) {
        const int32_t total = getWireInt(&*at + 5), chunk = getWireInt(&*at + 9), offset = getWireInt(&*at + 13);
        begun += total > 0 && chunk == std::min(total, int32_t(CNetSession::kBlobChunkSize)) && offset == 0 ? 1 : 0;
    }
    incoming.clear();
    CNetSession::TReceivedBlock block;
    while (session.takeReceivedBlock(block)) {
    }
    return begun;
}

class PeerErrorsOnHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CWitnessedDemo::host(harness));
        server = dynamic_cast<CNetServer*>(CGame::instance()->getSession());
        ASSERT_NE(server, nullptr);
        ASSERT_NO_FATAL_FAILURE(joinGuest());
        CWitnessedDemo::witnessBoxes();
    }
    void TearDown() override { CWitnessedDemo::stopWitnessing(); }

    // One frame of the host, which must present it; the joined player keeps
    // saying he is there.
    void runFrame()
    {
        ASSERT_EQ(harness.runFrames(1), 1) << "the host's frame stopped";
        if (++frames % kPeerErrorsKeepAliveFrames == 0) {
            client->secondTick();
            client->flush();
        }
    }

    // A second player joins and takes the game status.
    void joinGuest()
    {
        client = std::make_unique<CRawBlockClient>("127.0.0.1", server->getPort(), false, "guest",
                                                   [this] { harness.runFrames(1); });
        ASSERT_TRUE(client->isValid()) << client->getErrorText();
        std::string status;
        ASSERT_TRUE(CGameStatusTransfer::request(*client, *client->getServerStream(), status));
    }

    // The host plays until the line is in the network log, and a few frames more.
    void runUntilLogged(const CNetworkLogRecorder& log, const std::string& line)
    {
        for (int frame = 0; frame < kPeerErrorsMaxFrames && log.count(line) == 0; ++frame)
            ASSERT_NO_FATAL_FAILURE(runFrame());
        for (int frame = 0; frame < kPeerErrorsFramesAfter; ++frame)
            ASSERT_NO_FATAL_FAILURE(runFrame());
    }

    // On his stream, as a client's scripts go.
    void sendScript(const std::string& text)
    {
        client->selectChannel(CNetSession::kStreamChannel);
        client->beginMessage(kScriptMessage);
        client->writeInt(server->getOwnUserId());
        client->writeString(text);
        client->flush();
    }

    CAppHarness harness;
    CNetServer* server = nullptr;
    std::unique_ptr<CRawBlockClient> client;
    int frames = 0;
};

} // namespace

TEST_F(PeerErrorsOnHost, APeersRefusedAndFailingTextsAreLogLinesAndTheFrameGoesOn)
{
    // A level hook that fails whatever it is given.
    CGame::instance()->runScript(
        "function on_click_ui_domination_point( point ) error( 'the banner is out of reach' ) end");
    const struct {
        const char* what;
        const char* text;
    } texts[] = {
        {"a loop", "while true do end"},
        {"a missing domination point", "get_domination_point_by_id( 99 )"},
        {"a level hook that fails", "on_click_ui_domination_point( get_domination_point_by_id( 0 ) )"},
    };
    CNetworkLogRecorder log;
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        const size_t before = log.lines.size();
        sendScript(t.text);
        for (int frame = 0; frame < kPeerErrorsMaxFrames && log.lines.size() == before; ++frame)
            ASSERT_NO_FATAL_FAILURE(runFrame());
        for (int frame = 0; frame < kPeerErrorsFramesAfter; ++frame)
            ASSERT_NO_FATAL_FAILURE(runFrame());
        EXPECT_EQ(log.lines.size(), before + 1) << log.all();
        EXPECT_NE(CWitnessedDemo::playing(), nullptr) << "the host still plays";
    }
    CWitnessedDemo::expectNoBoxAsked();

    // The host's own warnings are boxes still.
    logWarning("PeerErrorsOnHost: the host's own warning");
    EXPECT_EQ(CWitnessedDemo::boxesAsked(), std::vector<std::string>{"PeerErrorsOnHost: the host's own warning"});
}

// Each block the guest sends that the host cannot read is one line of the
// network log naming him, never a box, and one refusal of him: his eighth
// lets him go. Past a block whose length word was unsound the stream cannot
// be followed, so he leaves at once and joins again for the next case.
TEST_F(PeerErrorsOnHost, APeersUnreadableBlocksAreLogLinesNamingHimAndRefusalsOfHim)
{
    const std::string refused = "CNetSession: block from player guest refused: ";
    const std::string eighth = "Player guest sent 8 blocks that were refused: connection closed";
    CNetworkLogRecorder log;
    std::vector<TUnreadableBlock> blocks = unreadableBlocks();
    // The blocks after which his stream goes on come first, and enough of
    // them that the first block whose word is unsound is his eighth refusal.
    std::stable_partition(blocks.begin(), blocks.end(), [](const TUnreadableBlock& b) { return b.streamGoesOn; });
    const auto sound = std::count_if(blocks.begin(), blocks.end(), [](const TUnreadableBlock& b) { return b.streamGoesOn; });
    ASSERT_LT(sound, CNetServer::kMaxRefusedBlocks);
    const TUnreadableBlock first = blocks.front();
    blocks.insert(blocks.begin(), size_t(CNetServer::kMaxRefusedBlocks - 1 - sound), first);
    int refusals = 0;
    for (const TUnreadableBlock& c : blocks) {
        SCOPED_TRACE(c.name);
        const int guest = client->getOwnUserId();
        log.clear();
        client->sendRaw(c.wire);
        ASSERT_NO_FATAL_FAILURE(runUntilLogged(log, refused));
        EXPECT_EQ(log.count(refused), 1) << log.all();
        EXPECT_EQ(log.count(c.reason), 1) << log.all();
        EXPECT_EQ(log.count(eighth), ++refusals == CNetServer::kMaxRefusedBlocks ? 1 : 0) << log.all();
        EXPECT_NE(CWitnessedDemo::playing(), nullptr) << "the host still plays";
        const TNetPlayer* player = server->getPlayer(guest);
        if (c.streamGoesOn) {
            ASSERT_TRUE(player && player->state == TNetPlayer::PLAYING) << log.all();
            continue;
        }
        for (int frame = 0; frame < kPeerErrorsMaxFrames && server->getPlayer(guest); ++frame)
            ASSERT_NO_FATAL_FAILURE(runFrame());
        ASSERT_EQ(server->getPlayer(guest), nullptr) << "the guest left " << log.all();
        ASSERT_NO_FATAL_FAILURE(joinGuest());
    }
    CWitnessedDemo::expectNoBoxAsked();
}

// Anybody can send datagrams with the guest's address (his own datagram
// socket sends them here): one that says he leaves, twice as many Lua texts
// the host refuses as it takes from his stream before it lets him go, and
// fifty requests for the game status. None acts in his name: he plays on,
// nothing is refused of him, no status is written for him, and the status
// he asks for on his stream comes as ever.
TEST_F(PeerErrorsOnHost, DatagramsWithTheGuestsAddressActNotInHisName)
{
    const int guest = client->getOwnUserId();
    const std::string loop = "while true do end";
    const struct {
        const char* what;
        TBytes message;
        int count;
    } forged[] = {
        {"he leaves", TBytes{kPlayerLeavesMessage} + wireWord(uint32_t(guest)), 1},
        {"Lua texts the host refuses",
         TBytes{kScriptMessage} + wireWord(uint32_t(server->getOwnUserId())) + wireWord(uint32_t(loop.size())) +
             TBytes(loop.begin(), loop.end()),
         2 * CNetServer::kMaxRefusedBlocks},
        {"requests for the game status", TBytes{kStatusRequestMessage} + wireWord(uint32_t(guest)), 50},
    };
    const std::string refused = "Network datagram in the name of player " + std::to_string(guest) + " refused";
    CNetworkLogRecorder log;
    int statuses = 0;
    for (const auto& f : forged) {
        SCOPED_TRACE(f.what);
        log.clear();
        for (int i = 0; i < f.count; ++i) {
            client->sendRawDatagram(wireBlock(f.message));
            ASSERT_NO_FATAL_FAILURE(runFrame());
            statuses += takeStatusesBegun(*client, guest);
        }
        for (int frame = 0; frame < kPeerErrorsMaxFrames && log.count(refused) == 0; ++frame) {
            ASSERT_NO_FATAL_FAILURE(runFrame());
            statuses += takeStatusesBegun(*client, guest);
        }
        for (int frame = 0; frame < kPeerErrorsFramesAfter; ++frame) {
            ASSERT_NO_FATAL_FAILURE(runFrame());
            statuses += takeStatusesBegun(*client, guest);
        }
        EXPECT_GE(log.count(refused), 1) << log.all();
        EXPECT_EQ(log.count("CScripter: Lua from"), 0) << log.all();
        EXPECT_EQ(log.count("blocks that were refused"), 0) << log.all();
        EXPECT_EQ(statuses, 0);
        const TNetPlayer* player = server->getPlayer(guest);
        ASSERT_TRUE(player && player->state == TNetPlayer::PLAYING && player->channel) << log.all();
    }
    client->sendRaw(wireBlock(TBytes{kStatusRequestMessage} + wireWord(uint32_t(guest))));
    for (int frame = 0; frame < kPeerErrorsMaxFrames && statuses == 0; ++frame) {
        ASSERT_NO_FATAL_FAILURE(runFrame());
        statuses += takeStatusesBegun(*client, guest);
    }
    EXPECT_EQ(statuses, 1) << "asked on his stream";
    EXPECT_NE(CWitnessedDemo::playing(), nullptr) << "the host still plays";
    CWitnessedDemo::expectNoBoxAsked();
}

// A server's status whose game table is not of the level's shape (no table,
// an empty one, a string where the level counts) is one line of the network
// log: the level keeps its own table and its hooks go on each second, with
// no box.
TEST_F(PeerErrorsOnHost, AStatusWhoseGameTableTheLevelCannotUseIsALogLineAndTheLevelGoesOn)
{
    CScripter& scripter = *CGame::instance()->getScripter();
    auto evaluate = [&scripter](const std::string& expression) {
        return scripter.evaluate("return " + expression, "test");
    };
    // The level's count of seconds, read without the level's own code; -1
    // when its table is gone.
    auto levelSeconds = [&evaluate] {
        return std::stoi(evaluate("type( game ) == 'table' and type( game.demo ) == 'table' and "
                                  "tonumber( game.demo.seconds ) or -1"));
    };
    const std::string status = writeStatusText(false);
    ASSERT_TRUE(scripter.execute("net_shape = deep_copy( game ) net_shape.demo.seconds = 'many'", "test"));
    const std::string copy = scripter.getGlobalAsAssignment("net_shape");
    ASSERT_TRUE(scripter.execute("net_shape = nil", "test"));
    const std::string games[] = {"game = {}", "game = 1", "game" + copy.substr(copy.find('='))};
    CNetworkLogRecorder log;
    for (const std::string& game : games) {
        SCOPED_TRACE(game.substr(0, 120));
        const std::string own = evaluate("tostring( game )");
        log.clear();
        std::istringstream in(withGameTable(status, game));
        CGame::instance()->loadServerGameStatus(in);
        const int seconds = levelSeconds();
        for (int frame = 0; frame < CWitnessedDemo::kMaxLoadFrames && levelSeconds() < seconds + 2; ++frame)
            ASSERT_NO_FATAL_FAILURE(runFrame());
        EXPECT_EQ(levelSeconds(), seconds + 2) << "the level's hooks go on";
        EXPECT_EQ(evaluate("tostring( game )"), own);
        EXPECT_EQ(log.count("the server's game status"), 1) << log.all();
        EXPECT_EQ(log.lines.size(), 1u) << log.all();
        EXPECT_NE(CWitnessedDemo::playing(), nullptr) << "the host still plays";
    }
    CWitnessedDemo::expectNoBoxAsked();
}
