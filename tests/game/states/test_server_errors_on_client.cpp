// The real program, with the game's own warning handler and message boxes
// on, playing the demo as a client of a server made by hand on loopback,
// which sends blocks the client cannot read: the client's frame goes on, no
// box is asked for, and each block is one line of the network log naming
// the server. The test "test_game_windowed_host" runs these cases again in a
// real window under Xvfb.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WitnessedDemo.h"
#include "net/HandMadeJoinServer.h"
#include "net/NetClient.h"
#include "net/NetTestSupport.h"

namespace {

constexpr int kServerErrorsMaxFrames = 120;

class ServerErrorsOnClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CWitnessedDemo::host(harness));
        // The game goes on as a client of the server made by hand.
        TServerInfo info;
        info.setName("data/Levels/demo/");
        info.maxPlayers = 2;
        info.playerCount = 1;
        // It lists no data files, so the join asks for none.
        const TBytes answer = CHandMadeJoinServer::joinAnswer(2, CHandMadeJoinServer::fileListText({}));
        const auto finish = [this, answer](std::unique_ptr<CClientSocket>& connection) {
            connection->write(answer.data(), answer.size());
            stream = std::move(connection);
        };
        server = std::make_unique<CHandMadeJoinServer>(info, wireWord(7), finish);
        // The game's clock goes on while the client waits, a frame at a time.
        CHandMadeJoinServer* serving = server.get();
        auto client = std::make_unique<CNetClient>("127.0.0.1", server->getPort(), false, "guest", [this, serving] {
            serving->serve();
            harness.runFrames(1);
        });
        ASSERT_TRUE(client->isValid()) << client->getErrorText();
        ASSERT_TRUE(stream);
        CGame::instance()->setSession(client.release());
        CWitnessedDemo::witnessBoxes();
    }
    void TearDown() override { CWitnessedDemo::stopWitnessing(); }

    void send(const TBytes& bytes) { ASSERT_EQ(stream->write(bytes.data(), bytes.size()), int(bytes.size())); }

    CAppHarness harness;
    std::unique_ptr<CHandMadeJoinServer> server;
    std::unique_ptr<CClientSocket> stream;
};

} // namespace

// Past a block whose length word was sound the connection goes on; past one
// that was not, it reads as lost. Neither is a box.
TEST_F(ServerErrorsOnClient, TheServersUnreadableBlocksAreLogLinesNamingItAndNeverBoxes)
{
    const std::string refused = "CNetSession: block from the server refused: ";
    const std::string lost = "Connection to the server lost";
    CNetworkLogRecorder log;
    std::vector<TUnreadableBlock> blocks = unreadableBlocks();
    std::stable_partition(blocks.begin(), blocks.end(), [](const TUnreadableBlock& b) { return b.streamGoesOn; });
    // Nothing can be read after a block whose word is unsound: one such, last.
    blocks.erase(std::find_if(blocks.begin(), blocks.end(), [](const TUnreadableBlock& b) { return !b.streamGoesOn; }) + 1,
                 blocks.end());
    for (const TUnreadableBlock& c : blocks) {
        SCOPED_TRACE(c.name);
        log.clear();
        send(c.wire);
        for (int frame = 0; frame < kServerErrorsMaxFrames && log.count(refused) == 0; ++frame)
            ASSERT_EQ(harness.runFrames(1), 1) << "the client's frame stopped";
        harness.runFrames(2);
        EXPECT_EQ(log.count(refused), 1) << log.all();
        EXPECT_EQ(log.count(c.reason), 1) << log.all();
        EXPECT_EQ(log.count(lost), c.streamGoesOn ? 0 : 1) << log.all();
    }
    CWitnessedDemo::expectNoBoxAsked();
}
