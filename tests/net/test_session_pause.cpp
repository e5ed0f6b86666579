// What a server and a client write when their game stops and goes on: the
// server tells its players over the stream; a client stands its unit on the
// server and then asks for the status it missed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

namespace {

// An input record with every action released: centred axes and angles,
// no button down.
const TBytes kReleasedInput = {0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F, 0xFF, 0x7F,
                               0x00, 0x00, 0x00, 0x00, 0xFF, 0x7F, 0xFF, 0x7F};

TServerInfo serverInfo()
{
    TServerInfo info;
    info.setName("data/Levels/no_such_level/");
    info.setRules("skirmish");
    info.maxPlayers = 2;
    return info;
}

class SessionPauseTest : public ::testing::Test {
protected:
    SessionPauseTest()
        : clock(0.001), server(0, serverInfo(), "host", "127.0.0.1"),
          client("127.0.0.1", server.getPort(), false, "guest", [this] { server.pollNetwork(false); })
    {
    }

    // The messages the call leaves in the session's buffers, stream first,
    // and the buffer selected afterwards.
    static std::vector<TBytes> written(CNetSession& session, const std::function<void()>& call, int& selected)
    {
        session.flush();
        session.selectChannel(CNetSession::kDatagramChannel);
        call();
        selected = session.getChannel();
        return {session.getOutput(CNetSession::kStreamChannel), session.getOutput(CNetSession::kDatagramChannel)};
    }

    // Gives the client's player a unit, as the server's list would.
    void giveClientAUnit(int unitId)
    {
        TNetPlayer player;
        player.userId = client.getOwnUserId();
        player.unitId = unitId;
        client.setPlayers({player});
    }

    CSteppedClock clock;
    CNetServer server;
    CNetClient client;
};

TEST_F(SessionPauseTest, EachSessionWritesWhatItsPeersMustHearOfAPause)
{
    ASSERT_TRUE(client.isValid()) << client.getErrorText();
    const int guest = client.getOwnUserId();
    const struct {
        const char* what;
        CNetSession& session;
        std::function<void()> call;
        TBytes stream;
        TBytes datagrams;
    } cases[] = {
        {"the server pauses", server, [this] { server.gamePaused(); }, {0x90, 0, 0, 0, 0}, {}},
        {"the server resumes", server, [this] { server.gameResumed(); }, {0x91, 1, 0, 0, 0}, {}},
        {"a client without a unit pauses", client, [this] { client.gamePaused(); }, {}, {}},
        {"a client with a unit pauses", client,
         [this] {
             giveClientAUnit(3);
             client.gamePaused();
         },
         {}, TBytes{0x30} + wireWord(uint32_t(guest)) + kReleasedInput},
        {"a client resumes", client, [this] { client.gameResumed(); }, {}, TBytes{0x45} + wireWord(uint32_t(guest))},
    };
    for (const auto& c : cases) {
        int selected = -1;
        const std::vector<TBytes> buffers = written(c.session, c.call, selected);
        EXPECT_EQ(buffers[0], c.stream) << c.what;
        EXPECT_EQ(buffers[1], c.datagrams) << c.what;
        EXPECT_EQ(selected, CNetSession::kDatagramChannel) << c.what << ": the selection is left as it was";
    }
}

// A paused game reads nobody: once it goes on, the players silent during the
// pause are not dropped at the next check.
TEST_F(SessionPauseTest, TheSilenceOfAPauseDropsNobody)
{
    ASSERT_TRUE(client.isValid()) << client.getErrorText();
    server.onPlayerJoined(client.getOwnUserId());
    server.gamePaused();
    clock.advance(60.0);
    server.gameResumed();
    server.checkTimeouts();
    ASSERT_NE(server.getPlayer(client.getOwnUserId()), nullptr);
    EXPECT_EQ(server.getPlayer(client.getOwnUserId())->state, TNetPlayer::PLAYING);
    clock.advance(60.0);
    server.checkTimeouts();
    const TNetPlayer* silent = server.getPlayer(client.getOwnUserId());
    EXPECT_TRUE(!silent || silent->state != TNetPlayer::PLAYING) << "a silence after the pause still counts";
}

} // namespace
