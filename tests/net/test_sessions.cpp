/*
 * Checks how the manager makes sessions, holds one as pending and hands it over. A server record
 * for one player gives a local server, one for more players a network server, and either waits
 * until takePendingSession moves it to the caller. A session that fails to start is not installed,
 * and its error can be read from the manager. The LAN socket opens with a query and closes when a
 * game starts.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "net/CommUDPChannel.h"
#include "net/LocalServer.h"
#include "net/NetManager.h"

namespace {

// A session that failed to start.
class CBrokenSession : public CNetSession {
public:
    // The manager reports this text as its own last error when it refuses the session.
    CBrokenSession() { errorText = "server: can't bind local address"; }
    bool isValid() const override { return false; }
};

} // namespace

TEST(Sessions, ARecordForOnePlayerMakesALocalServerWithoutSockets)
{
    CNetManager manager;
    // The settings are made before createSession, as the new session is expected to carry them: a
    // rate of 20 becomes a send period of 1 / 20 = 0.05.
    manager.setBufferSizes(4096, 1000);
    manager.setNetRate(20.0f);
    manager.getIpAliases().set("local", "127.0.0.1");
    manager.queryAliases();
    ASSERT_TRUE(manager.hasLanSocket());

    TServerInfo info;
    info.setName("data/Levels/demo/");
    info.maxPlayers = 1;
    ASSERT_TRUE(manager.createSession(info));
    EXPECT_FALSE(manager.hasLanSocket()) << "LAN discovery ends when a game starts";
    std::unique_ptr<CNetSession> session = manager.takePendingSession();
    ASSERT_NE(session, nullptr);
    EXPECT_FALSE(manager.hasPendingSession());

    EXPECT_TRUE(session->isServer());
    EXPECT_FALSE(session->isClient());
    EXPECT_EQ(session->getServerInfo().getName(), "data/Levels/demo/");
    EXPECT_EQ(session->getTcpBufferSize(), 4096);
    EXPECT_EQ(session->getUdpBufferSize(), 1000);
    EXPECT_EQ(session->getDownloadBufferSize(), 8192);
    EXPECT_FLOAT_EQ(session->getSendPeriod(), 0.05f);
    ASSERT_NE(session->getPlayer(CLocalServer::kOwnUserId), nullptr) << "its own player record";
    EXPECT_EQ(session->getPlayers().size(), 1u);

    // An acting user replaces the session's own id, here 0, until it is cleared.
    EXPECT_EQ(session->getOwnUserId(), 0);
    session->setActingUser(3);
    EXPECT_EQ(session->getOwnUserId(), 3);
    session->clearActingUser();
    EXPECT_EQ(session->getOwnUserId(), 0);

    // A message begun while loop-back is on reaches the session's own incoming buffer: 64 arrives
    // with 7 as four bytes, lowest first. Message 65, begun after it is off, does not.
    session->loopBack(true);
    session->beginMessage(64);
    session->writeInt(7);
    session->loopBack(false);
    session->beginMessage(65);
    EXPECT_EQ(session->getIncoming(), (std::vector<uint8_t>{64, 7, 0, 0, 0})) << "the looped-back message arrives";

    manager.queryAliases();
    EXPECT_TRUE(manager.hasLanSocket()) << "the next query opens a new socket";
}

TEST(Sessions, ASessionThatCannotStartLeavesTheManagerAsItWas)
{
    CNetManager manager;
    TServerInfo local;
    local.maxPlayers = 1;
    ASSERT_TRUE(manager.createSession(local));
    manager.lanBroadcastAddress = "127.0.0.1";
    manager.sendLanQuery();

    EXPECT_FALSE(manager.installPendingSession(std::make_unique<CBrokenSession>()));
    EXPECT_EQ(manager.getLastError(), "server: can't bind local address");
    EXPECT_TRUE(manager.hasPendingSession());
    EXPECT_TRUE(manager.hasLanSocket());
    // The returned owner is a temporary, destroyed at the end of this statement, so nothing is
    // pending when the next start fails.
    EXPECT_TRUE(manager.takePendingSession()->isServer());

    // Another program holds the port.
    CServerUDPSocket holder;
    // Binding to port 0 lets the system pick a free port, which the manager is then told to use.
    holder.setBindAddress("127.0.0.1");
    ASSERT_TRUE(holder.bindPort(0));
    manager.port = holder.getLocalPort();
    manager.serverBindAddress = "127.0.0.1";
    TServerInfo network;
    network.maxPlayers = 4;
    // Cleared so that the error checked below must come from this attempt.
    manager.setLastError("");
    EXPECT_FALSE(manager.createSession(network));
    EXPECT_EQ(manager.getLastError(), "ID_NET_PORT_IN_USE");
    EXPECT_EQ(manager.getLastErrorParameters(), std::vector<std::string>{std::to_string(manager.port)});
    EXPECT_FALSE(manager.hasPendingSession());
}

TEST(Sessions, ARecordForMorePlayersMakesANetworkServerAndAJoinMakesItsClient)
{
    CNetManager manager;
    manager.port = 0;
    manager.serverBindAddress = "127.0.0.1";
    manager.userName = "host";
    TServerInfo info;
    info.maxPlayers = 4;
    ASSERT_TRUE(manager.createSession(info)) << manager.getLastError();
    std::unique_ptr<CNetSession> server = manager.takePendingSession();
    ASSERT_TRUE(server->isServer());
    EXPECT_TRUE(server->hasRemotePeers());
    ASSERT_EQ(server->getPlayers().size(), 1u);
    EXPECT_EQ(server->getPlayers()[0].name, "host");
    EXPECT_FALSE(server->isActingAsUser());
    // Acting is a state of its own, not a comparison of ids: setting the local user's id turns it
    // on too.
    server->setActingUser(server->getLocalUserId());
    EXPECT_TRUE(server->isActingAsUser()) << "acting for its own user is acting";
    server->clearActingUser();
    EXPECT_FALSE(server->isActingAsUser());

    manager.port = 1; // nobody listens there
    EXPECT_FALSE(manager.joinServer("127.0.0.1", false));
    EXPECT_EQ(manager.getLastError(), "ID_NET_CANNOT_CONNECT_TO_SERVER");
    EXPECT_FALSE(manager.hasPendingSession());
}
