// The multiplayer menu's server list: the network manager probed once a
// second by broadcast or at the IP aliases' addresses, and the servers it
// knows written two lines each into a list box of the screen.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/Game.h"
#include "net/LanQuery.h"
#include "net/NetManager.h"
#include "net/NetTestSupport.h"
#include "ui/Listbox.h"
#include "ui/ServerList.h"
#include "UIFixture.h"

namespace {

// Row texts come back in the box's own child order, so one comparison with a vector checks count,
// order and wording together.
std::vector<std::string> serverListRowTexts(const UI::CListbox& list)
{
    std::vector<std::string> texts;
    for (const UI::CControl* row : list.getChildren())
        texts.push_back(row->get_value());
    return texts;
}

// Builds a found server without any socket. The port 7777 goes into the sender's address but does
// not show up in the expected lines, which carry the IP alone.
TLanServerInfo server(const std::string& title, const char* address, int players, int maximum)
{
    TLanServerInfo found;
    found.info.setName(title);
    found.info.playerCount = players;
    found.info.maxPlayers = maximum;
    found.sender = stringToAddress(address, 7777);
    return found;
}

// The listbox's name and list_servers_control must be the same word, since that name links the two
// controls. scanAliases is pasted in as the attribute's text: "0" for broadcast, "1" for the
// aliases' addresses.
std::string screenFile(const char* scanAliases)
{
    return std::string("<ui><screen name=\"s\"><listbox name=\"servers\"/>"
                       "<network name=\"lan\" list_servers_control=\"servers\" scan_ip_aliases=\"") +
           scanAliases + "\"/></screen></ui>";
}

// A server's LAN socket on a loopback address, with its record.
struct TLoopbackServer {
    // With the default port 0 the system picks a free one, so a test reads getLocalPort() and
    // hands it to the manager before the first probe.
    TLoopbackServer(const std::string& level, const std::string& address, int port = 0) : channel(port, address)
    {
        info.setName(level);
        info.maxPlayers = 4;
        info.playerCount = 1;
    }

    CCommUDPChannel channel;
    TServerInfo info;
};

} // namespace

// A server's level is named by its title when this machine's catalogue holds
// its folder (as the host's screen names it), else by the folder's own name.
TEST(ServerListLines, TwoLinesPerServerInTheManagersOrder)
{
    // The expected titles come from the levels on disk, so a catalogue without ford_of_ashes ends
    // the test here instead of failing later with a misleading folder name.
    CNetManager catalogue;
    catalogue.scanLevels();
    ASSERT_NE(catalogue.findLevelByFolder("data/Levels/ford_of_ashes/"), nullptr);
    std::string longTitle(400, 'x');
    const struct {
        const char* what;
        std::vector<TLanServerInfo> servers;
        std::vector<std::string> lines;
    } cases[] = {
        {"none", {}, {}},
        {"a full server: the format's blank before (FULL)",
         {server("data/Levels/demo/", "127.0.0.7", 4, 4)},
         {"IP: 127.0.0.7 - Tarn Valley", "4/4  (FULL)"}},
        {"places left: one trailing blank",
         {server("data/Levels/ford_of_ashes/", "127.0.0.7", 2, 4)},
         {"IP: 127.0.0.7 - Ford of Ashes", "2/4 "}},
        {"a level this machine lacks: its folder's name",
         {server("data/Levels/far_marsh/", "127.0.0.7", 1, 2), server("data\\Levels\\fen", "127.0.0.8", 1, 2)},
         {"IP: 127.0.0.7 - far_marsh", "1/2 ", "IP: 127.0.0.8 - fen", "1/2 "}},
        {"two servers, the address line first for each",
         {server("first", "127.0.1.2", 1, 2), server("second", "127.0.0.1", 0, 8)},
         {"IP: 127.0.1.2 - first", "1/2 ", "IP: 127.0.0.1 - second", "0/8 "}},
        {"a peer's control characters are not shown",
         {server("bad\ttitle\x1b[2J\x7f", "127.0.0.5", 0, 2)},
         {"IP: 127.0.0.5 - bad?title?[2J?", "0/2 "}},
    };
    // In the last case the tab, the escape byte and \x7f each turn into one '?', while the
    // printable "[2J" between them stays: "bad?title?[2J?".
    for (const auto& c : cases)
        EXPECT_EQ(UI::CServerList::describeServers(c.servers, &catalogue), c.lines) << c.what;

    // The record keeps 127 characters of a title, and the counts print whole.
    TLanServerInfo longest = server(longTitle, "127.255.255.255", 1000000000, 1000000000);
    // No catalogue is passed here, so the name is printed as the record holds it: 400 characters
    // went in and 127 come out.
    const std::vector<std::string> lines = UI::CServerList::describeServers({longest}, nullptr);
    EXPECT_EQ(lines[0], "IP: 127.255.255.255 - " + std::string(127, 'x'));
    EXPECT_EQ(lines[1], "1000000000/1000000000  (FULL)");
}

class UIServerList : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        CEngine::instance()->getConfig()->locale = "uk";
        CEngine::instance()->loadMessages("data/ui");
        // Sends the broadcast to loopback, where the test's own socket can receive it and the
        // local network is left alone.
        manager().lanBroadcastAddress = "127.0.0.1";
    }

    CNetManager& manager() { return *game->getNetManager(); }
    // A cast to a reference throws when the control is of another type, so a wrong screen fails at
    // once instead of yielding a null pointer.
    UI::CListbox& list() { return dynamic_cast<UI::CListbox&>(control("servers")); }
    UI::CServerList& serverList() { return dynamic_cast<UI::CServerList&>(control("lan")); }

    // The game clock moves on in steps of a frame until the manager lists
    // that many servers; the socket is polled on every step, never waited on.
    bool runUntilListed(size_t count)
    {
        // The sleep lets real time pass for the datagram while advance() is given zero seconds, so
        // waiting does not bring the next probe nearer. The loop is bounded, and a server that
        // never appears gives false.
        for (int i = 0; i < kDatagramPolls && manager().getLanServers().size() != count; ++i) {
            advance(0.0f);
            std::this_thread::sleep_for(kDatagramPollPeriod);
        }
        return manager().getLanServers().size() == count;
    }

    // Answers the queries that came (at most the bound's number of polls).
    static int answer(TLoopbackServer& server)
    {
        // Gives 0 when no query arrives in time, so a test comparing with 1 fails instead of
        // hanging.
        return waitForDatagram(server.channel) ? answerLanQueries(server.channel, server.info) : 0;
    }
};

TEST_F(UIServerList, AServerAnsweringOnLoopbackAppearsInTheList)
{
    TLoopbackServer host("data/Levels/demo/", "127.0.0.1");
    ASSERT_TRUE(host.channel.isValid());
    manager().setPort(host.channel.getLocalPort());
    showScreen(screenFile("0"), "s");
    EXPECT_FALSE(serverList().isEnabled());
    EXPECT_EQ(serverList().getListControlName(), "servers");
    EXPECT_FALSE(serverList().scansAliases());

    advance(0.5f);
    EXPECT_FALSE(manager().hasLanSocket()) << "no probe before a second has passed";
    EXPECT_TRUE(list().getChildren().empty());
    // The two halves add up to the one second that sets off the first probe. The list is written
    // at that moment, before any answer can be in, hence the line saying none were found.
    advance(0.5f);
    EXPECT_TRUE(manager().hasLanSocket());
    EXPECT_EQ(serverListRowTexts(list()), std::vector<std::string>{"No servers found on the local network"});

    ASSERT_EQ(answer(host), 1) << "the broadcast reached the loopback address set";
    ASSERT_TRUE(runUntilListed(1));
    // One row is still the old message; the server now known would take two rows.
    EXPECT_EQ(serverListRowTexts(list()).size(), 1u) << "the list is written only when a probe goes out";
    advance(1.0f);
    EXPECT_EQ(serverListRowTexts(list()), (std::vector<std::string>{"IP: 127.0.0.1 - Tarn Valley", "1/4 "}))
        << "the level's title, as the host's screen shows it";
}

// The aliases' addresses are probed, the broadcast address is not.
TEST_F(UIServerList, WithAliasesOnlyTheAliasedAddressesAreProbed)
{
    TLoopbackServer aliased("data/Levels/aliased/", "127.0.0.1");
    ASSERT_TRUE(aliased.channel.isValid());
    // Both sockets share one port and differ in address alone, so the address a probe is sent to
    // decides which of them receives it.
    TLoopbackServer broadcast("data/Levels/broadcast/", "127.0.0.2", aliased.channel.getLocalPort());
    if (!broadcast.channel.isValid())
        GTEST_SKIP() << "the port is taken on 127.0.0.2";
    manager().setPort(aliased.channel.getLocalPort());
    // Points the broadcast at the second socket, where a stray one would be noticed.
    manager().lanBroadcastAddress = "127.0.0.2";
    manager().getIpAliases().set("here", "127.0.0.1");
    showScreen(screenFile("1"), "s");
    EXPECT_TRUE(serverList().scansAliases());

    advance(1.0f);
    ASSERT_EQ(answer(aliased), 1);
    // Checked after answer() has waited for the alias's query, so the probe has already gone out
    // by then.
    EXPECT_FALSE(broadcast.channel.canRead()) << "nothing was broadcast";
    ASSERT_TRUE(runUntilListed(1));
    advance(1.0f);
    EXPECT_EQ(serverListRowTexts(list()), (std::vector<std::string>{"IP: 127.0.0.1 - aliased", "1/4 "}));
    EXPECT_FALSE(broadcast.channel.canRead());
}

TEST_F(UIServerList, AnEmptyNameStopsTheProbingAndAMissingListShowsNothing)
{
    TLoopbackServer host("data/Levels/demo/", "127.0.0.1");
    manager().setPort(host.channel.getLocalPort());
    showScreen(screenFile("0"), "s");

    // Two seconds would be enough for two probes, so a socket still unopened shows that the empty
    // name halted them.
    serverList().send_msg("");
    advance(2.0f);
    EXPECT_FALSE(manager().hasLanSocket()) << "stopped";
    EXPECT_TRUE(list().getChildren().empty());

    serverList().send_msg("not_on_this_screen");
    advance(1.0f);
    EXPECT_TRUE(manager().hasLanSocket()) << "the probing goes on without the list";
    EXPECT_EQ(answer(host), 1);
    EXPECT_TRUE(list().getChildren().empty());

    serverList().send_msg("servers");
    advance(1.0f);
    // Whether the answer has been read by this probe is left open: server lines and the "none
    // found" line both count as filled.
    EXPECT_FALSE(list().getChildren().empty());
}
