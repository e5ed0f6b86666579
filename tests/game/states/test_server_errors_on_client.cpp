// The real program, with the game's own warning handler and message boxes
// on, playing the demo as a client of a server made by hand on loopback,
// which sends blocks the client cannot read: the client's frame goes on, no
// box is asked for, and each block is one line of the network log naming
// the server. The test "test_game_windowed_host" runs these cases again in a
// real window under Xvfb.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/states/PlayingState.h"
#include "harness/AppHarness.h"
#include "net/HandMadeJoinServer.h"
#include "net/NetClient.h"
#include "net/NetTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

namespace {

constexpr int kServerErrorsMaxLoadFrames = 600;
constexpr int kServerErrorsMaxFrames = 120;
// Set by the windowed run: the cases must then have a real window.
constexpr char kServerErrorsWindowedVariable[] = "VELMORA_WINDOWED_HOST";

std::vector<std::string>& serverErrorsBoxes()
{
    static std::vector<std::string> boxes;
    return boxes;
}

bool serverErrorsPlaying()
{
    CGame* game = CGame::instance();
    return game && dynamic_cast<CPlayingState*>(game->getStateStack().top()) != nullptr;
}

class ServerErrorsOnClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        if (std::getenv(kServerErrorsWindowedVariable)) {
            ASSERT_FALSE(platform::isHeadless()) << "the windowed run has no window";
        }
        harness.runFrames(1);
        CGame::instance()->runScript("reload_core_lib() net_start_server( \"data/Levels/demo/\", 2, \"skirmish\" )");
        for (int frame = 0; frame < kServerErrorsMaxLoadFrames && !serverErrorsPlaying(); ++frame)
            harness.runFrames(1);
        ASSERT_TRUE(serverErrorsPlaying());
        // The game goes on as a client of the server made by hand.
        TServerInfo info;
        info.setName("data/Levels/demo/");
        info.maxPlayers = 2;
        info.playerCount = 1;
        server = std::make_unique<CHandMadeJoinServer>(info, wireWord(7),
                                                       [this](std::unique_ptr<CClientSocket>& connection) {
                                                           const TBytes answer = CHandMadeJoinServer::joinAnswer(2, "");
                                                           connection->write(answer.data(), answer.size());
                                                           stream = std::move(connection);
                                                       });
        // The game's clock goes on while the client waits, a frame at a time.
        CHandMadeJoinServer* serving = server.get();
        auto client = std::make_unique<CNetClient>("127.0.0.1", server->getPort(), false, "guest", [this, serving] {
            serving->serve();
            harness.runFrames(1);
        });
        ASSERT_TRUE(client->isValid()) << client->getErrorText();
        ASSERT_TRUE(stream);
        CGame::instance()->setSession(client.release());
        setWarningHandler(showWarningBox, 0);
        serverErrorsBoxes().clear();
        platform::setMessageBoxWitness(
            [](const std::string& text, const std::string&) { serverErrorsBoxes().push_back(text); });
    }
    void TearDown() override { platform::setMessageBoxWitness(nullptr); }

    void send(const TBytes& bytes) { ASSERT_EQ(stream->write(bytes.data(), bytes.size()), int(bytes.size())); }

    CAppHarness harness;
    std::unique_ptr<CHandMadeJoinServer> server;
    std::unique_ptr<CClientSocket> stream;
};

} // namespace

// Past a block whose length word was sound the server's next block is read
// as ever; past one that was not, the connection reads as lost. Neither is a
// box.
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
    for (const std::string& box : serverErrorsBoxes())
        ADD_FAILURE() << "a box was asked for: " << box;
}
