/*
 * Runs LAN discovery between real UDP sockets: a manager sends a short query, a server's channel
 * answers with its record, and the manager's polling turns the answer into a list entry. The port
 * has to be set before a query goes out, because it decides which server hears it. The server must
 * then answer before the manager is polled for the result. Times are passed in by hand, so entries
 * age without real waiting.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "NetTestSupport.h"
#include "net/LanQuery.h"
#include "net/NetManager.h"

// Every exchange here stays on the loopback interface, with ports the system
// hands out, so that tests running side by side never meet.
namespace {

// A server's LAN socket on 127.0.0.1 answering with its own record.
struct TLoopbackServer {
    // Port 0 lets the system pick a free port; tests read the real one from getLocalPort
    // afterwards.
    explicit TLoopbackServer(const std::string& level) : channel(0, "127.0.0.1")
    {
        info.setName(level);
        info.setRules("skirmish");
    }
    // Waits for the query, then answers it.
    int answer()
    {
        // Returning 0 when nothing arrives makes the caller's check fail instead of leaving the
        // test hanging.
        if (!waitForDatagram(channel))
            return 0;
        return answerLanQueries(channel, info);
    }

    CCommUDPChannel channel;
    TServerInfo info;
};

// Polls until the list holds `count` servers.
bool pollUntil(CNetManager& manager, size_t count, double now)
{
    // The same `now` goes into each poll, so entries do not age while the loop waits for a
    // datagram.
    for (int i = 0; i < kDatagramPolls; ++i) {
        manager.pollLanReplies(now);
        if (manager.getLanServers().size() == count)
            return true;
        std::this_thread::sleep_for(kDatagramPollPeriod);
    }
    return false;
}

} // namespace

TEST(LanQuery, QueryDatagram)
{
    uint8_t query[kLanQuerySize];
    writeLanQuery(query);
    // Two four-byte words with the low byte first: 8, then 177.
    const uint8_t expected[8] = {8, 0, 0, 0, 177, 0, 0, 0};
    EXPECT_EQ(std::memcmp(query, expected, 8), 0);
    EXPECT_TRUE(isLanQuery(query, 8));
    // The length has to match as well as the bytes, and below a change of the second word to 178
    // is enough to refuse the datagram.
    EXPECT_FALSE(isLanQuery(query, 9));
    query[4] = 178;
    EXPECT_FALSE(isLanQuery(query, 8));
}

TEST(LanQuery, AnAliasedServerIsListedWithItsRecordAndAddress)
{
    TLoopbackServer server("data/Levels/demo/");
    ASSERT_TRUE(server.channel.isValid());
    CNetManager manager;
    manager.setPort(server.channel.getLocalPort());
    manager.getIpAliases().set("local", "127.0.0.1");
    // The manager opens its socket with the first query, not when it is made.
    EXPECT_FALSE(manager.hasLanSocket());
    manager.queryAliases();
    EXPECT_TRUE(manager.hasLanSocket());
    ASSERT_EQ(server.answer(), 1);

    ASSERT_TRUE(pollUntil(manager, 1, 100.0));
    const TLanServerInfo& found = manager.getLanServers()[0];
    EXPECT_EQ(found.info.getName(), "data/Levels/demo/");
    EXPECT_EQ(found.info.getRules(), "skirmish");
    EXPECT_EQ(addressToString(found.sender), "127.0.0.1");
    EXPECT_EQ(found.sender.port, server.channel.getLocalPort());
    EXPECT_EQ(found.lastHeard, 100.0f);

    // The entry was heard at 100.0, so at 104.9 it is 4.9 seconds old and stays; at 105.1 it is
    // 5.1 seconds old and goes.
    manager.pollLanReplies(104.9);
    EXPECT_EQ(manager.getLanServers().size(), 1u) << "still heard within five seconds";
    manager.pollLanReplies(105.1);
    EXPECT_TRUE(manager.getLanServers().empty()) << "silent for more than five seconds";
}

// Two answers from one host, here from two ports, leave one entry: the newer.
TEST(LanQuery, AnswersFromOneHostReplaceEachOther)
{
    TLoopbackServer first("data/Levels/first/");
    TLoopbackServer second("data/Levels/second/");
    CNetManager manager;
    manager.getIpAliases().set("local", "127.0.0.1");
    manager.setPort(first.channel.getLocalPort());
    manager.queryAliases();
    ASSERT_EQ(first.answer(), 1);
    ASSERT_TRUE(pollUntil(manager, 1, 10.0));

    manager.setPort(second.channel.getLocalPort());
    manager.queryAliases();
    ASSERT_EQ(second.answer(), 1);
    // The list holds one entry before and after the replacement, so waiting for a count would
    // prove nothing; the loop watches the name instead.
    for (int i = 0; i < kDatagramPolls && manager.getLanServers()[0].info.getName() != "data/Levels/second/"; ++i) {
        std::this_thread::sleep_for(kDatagramPollPeriod);
        manager.pollLanReplies(20.0);
    }
    ASSERT_EQ(manager.getLanServers().size(), 1u);
    EXPECT_EQ(manager.getLanServers()[0].info.getName(), "data/Levels/second/");
    EXPECT_EQ(manager.getLanServers()[0].lastHeard, 20.0f);
}

TEST(LanQuery, DatagramsThatAreNotRecordsAreDropped)
{
    CCommUDPChannel server(0, "127.0.0.1");
    CNetManager manager;
    manager.getIpAliases().set("local", "127.0.0.1");
    manager.setPort(server.getLocalPort());
    manager.queryAliases();
    ASSERT_TRUE(waitForDatagram(server));
    uint8_t query[64];
    ASSERT_EQ(server.read(query, sizeof query), int(kLanQuerySize));
    // The reply address is known once the query has been read, so the read above has to come
    // first.
    server.setDestination(server.getSenderAddress());

    // The spare byte lets one buffer serve for a datagram one byte too short and one a byte too
    // long.
    uint8_t record[TServerInfo::kSize + 1] = {};
    server.send(record, TServerInfo::kSize - 1);
    server.send(record, TServerInfo::kSize + 1);
    server.send(query, kLanQuerySize);
    TServerInfo info;
    info.setName("data/Levels/demo/");
    info.write(record);
    server.send(record, TServerInfo::kSize);

    ASSERT_TRUE(pollUntil(manager, 1, 1.0));
    EXPECT_EQ(manager.getLanServers()[0].info.getName(), "data/Levels/demo/");
}

TEST(LanQuery, ServerAnswersOnlyQueries)
{
    TLoopbackServer server("data/Levels/demo/");
    CCommUDPChannel client(0, "127.0.0.1");
    client.setDestination(stringToAddress("127.0.0.1", server.channel.getLocalPort()));
    uint8_t query[kLanQuerySize];
    writeLanQuery(query);
    // The second word is 178 where a query has 177, and the length is 12 instead of 8.
    const uint8_t junk[12] = {12, 0, 0, 0, 178};
    client.send(junk, sizeof junk);
    client.send(query, sizeof query);
    // The junk may be read alone before the query arrives: answer until the
    // query has come, and count the answers.
    int answers = 0;
    for (int i = 0; i < kDatagramPolls && answers == 0; ++i) {
        ASSERT_TRUE(waitForDatagram(server.channel));
        answers += answerLanQueries(server.channel, server.info);
    }
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(server.channel.canRead()) << "both datagrams were read";

    ASSERT_TRUE(waitForDatagram(client));
    // The buffer has room for more than a record, so a longer answer would show in the count read.
    uint8_t answer[512];
    EXPECT_EQ(client.read(answer, sizeof answer), int(TServerInfo::kSize));
    EXPECT_FALSE(client.canRead());
}

TEST(LanQuery, TheBroadcastQueryGoesToTheSetAddressAndFindsTheServer)
{
    TLoopbackServer server("data/Levels/demo/");
    CNetManager manager;
    manager.lanBroadcastAddress = "127.0.0.1";
    manager.setPort(server.channel.getLocalPort());

    manager.pollLanReplies(0.0);
    EXPECT_FALSE(manager.hasLanSocket()) << "polling alone opens nothing";
    EXPECT_TRUE(manager.sendLanQuery());
    EXPECT_TRUE(manager.hasLanSocket());
    EXPECT_EQ(server.answer(), 1) << "the query reached the address set";
    ASSERT_TRUE(pollUntil(manager, 1, 0.0));
    EXPECT_EQ(manager.getLanServers()[0].info.getName(), "data/Levels/demo/");
}
