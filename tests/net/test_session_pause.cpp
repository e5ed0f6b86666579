// What a server and a client write when their game stops and goes on: the
// server tells its players over the stream; a client stands its unit on the
// server and then asks for the status it missed.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/ServerAnswers.h"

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

// A box over one machine's frame (a warning waiting for the player's OK)
// stops its game for as long as the player takes; what the box keeps up
// meanwhile keeps the joined player in the game, whichever machine shows it,
// and the client has what the server sent during its box once it goes on.
TEST_F(SessionPauseTest, ABoxOverEitherMachinesFrameDropsNobody)
{
    ASSERT_TRUE(client.isValid()) << client.getErrorText();
    const int guest = client.getOwnUserId();
    server.onPlayerJoined(guest);
    clock.setStep(0.0);
    server.getIncoming().clear();
    const auto stillPlaying = [this, guest] {
        const TNetPlayer* player = server.getPlayer(guest);
        return player && player->state == TNetPlayer::PLAYING;
    };

    // The client's box: a minute on the server's clock while the server
    // plays on and sends.
    for (int second = 0; second < 60; ++second) {
        server.selectChannel(CNetSession::kStreamChannel);
        server.beginMessage(CNetSession::kScriptMessage);
        server.writeInt(-1);
        server.writeString("x = " + std::to_string(second));
        server.flush();
        clock.advance(1.0);
        client.keepLinkWhileBlocked();
        for (int poll = 0; poll < kDatagramPolls && server.getIncoming().empty(); ++poll) {
            server.pollNetwork(false);
            if (server.getIncoming().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const TBytes& heard = server.getIncoming();
        ASSERT_EQ(heard.size(), 9u) << "second " << second << ": the keep-alive, a block of its own";
        EXPECT_EQ(TBytes(heard.begin() + 4, heard.end()), TBytes{0x4C} + wireWord(uint32_t(guest)));
        server.getIncoming().clear();
        server.checkTimeouts();
        ASSERT_TRUE(stillPlaying()) << "second " << second;
    }
    // Its frames go on: every script the server sent came, in order.
    std::string received;
    for (int poll = 0; poll < kDatagramPolls && received.find("x = 59") == std::string::npos; ++poll) {
        client.pollNetwork(false);
        const TBytes& incoming = client.getIncoming();
        received.append(incoming.begin(), incoming.end());
        client.getIncoming().clear();
    }
    EXPECT_LT(received.find("x = 0"), received.find("x = 59"));
    EXPECT_EQ(received.find(char(CNetClient::kConnectionLostMessage)), std::string::npos);

    // The server's box: a minute in which it hears nobody.
    for (int second = 0; second < 60; ++second) {
        clock.advance(1.0);
        server.keepLinkWhileBlocked();
    }
    server.checkTimeouts();
    EXPECT_TRUE(stillPlaying());
}

// A box may come up while a joining client's level loads, between a
// request to its server and the answer, which the box then keeps: the
// answer is read whole once the load goes on, with nothing lost or doubled.
TEST_F(SessionPauseTest, AnAnswerThatCameDuringABoxIsReadAfterIt)
{
    ASSERT_TRUE(client.isValid()) << client.getErrorText();
    const int guest = client.getOwnUserId();
    const int32_t answers[] = {99, 1234567};
    for (const int32_t value : answers)
        CServerAnswers::sendInt(server, guest, value);
    // Loopback hands the bytes over as they are sent: the box keeps both.
    client.keepLinkWhileBlocked();
    ASSERT_NE(client.getServerStream(), nullptr);
    for (const int32_t value : answers) {
        int32_t read = 0;
        ASSERT_TRUE(CServerAnswers::readInt(*client.getServerStream(), read));
        EXPECT_EQ(read, value);
    }
}

} // namespace
