// A server made by hand plays the attacker against a real client session on
// loopback: whatever it leaves unfinished, the client's frame never waits for
// it on the game clock, and a stream that stays unfinished past the time
// limit reads as the lost connection.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "HandMadeJoinServer.h"
#include "common/WarningRecorder.h"
#include "NetSyncSupport.h"
#include "NetTestSupport.h"
#include "engine/support/Bytes.h"
#include "engine/support/FileEntries.h"
#include "engine/support/Timer.h"
#include "net/ClientLevelSync.h"
#include "net/ConnectionBuffers.h"
#include "net/NetClient.h"

namespace {

class HostileServerTest : public ::testing::Test {
protected:
    // A new server made by hand, and a client that joined it; the test holds
    // the server's end of the connection.
    void join()
    {
        client.reset();
        stream.reset();
        TServerInfo info;
        info.setName("data/Levels/no_such_level/");
        info.maxPlayers = 2;
        info.playerCount = 1;
        server = std::make_unique<CHandMadeJoinServer>(
            info, wireWord(7), [this](std::unique_ptr<CClientSocket>& connection) {
                const TBytes answer = CHandMadeJoinServer::joinAnswer(
                    2, CHandMadeJoinServer::fileListText({"data/Levels/no_such_level/level.xml"}));
                connection->write(answer.data(), answer.size());
                stream = std::move(connection);
            });
        CHandMadeJoinServer* serving = server.get();
        client = std::make_unique<CNetClient>("127.0.0.1", server->getPort(), false, "guest",
                                              [serving] { serving->serve(); });
        ASSERT_TRUE(client->isValid()) << client->getErrorText();
        ASSERT_TRUE(stream);
    }

    void send(const TBytes& bytes) { ASSERT_EQ(stream->write(bytes.data(), bytes.size()), int(bytes.size())); }

    // Polls until something arrived or a bound number of tries passed.
    TBytes pollUntilSomething()
    {
        for (int i = 0; i < kDatagramPolls && client->getIncoming().empty(); ++i) {
            client->pollNetwork(false);
            if (client->getIncoming().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return client->getIncoming();
    }

    CSteppedClock clock{0.001};
    CNetworkLogRecorder log;
    std::unique_ptr<CHandMadeJoinServer> server;
    std::unique_ptr<CClientSocket> stream;
    std::unique_ptr<CNetClient> client;
};

} // namespace

// The frame polls while the server's block is unfinished: the polls come
// back without its bytes (and without reporting the connection lost); a
// block finished later, even a dozen seconds later, is taken whole, one never finished reads as the lost
// connection once the time limit passed on the game clock.
TEST_F(HostileServerTest, TheClientNeverWaitsForTheServersMissingBytes)
{
    const TBytes chat = TBytes{0xA0} + wireWord(1) + wireWord(uint32_t(-1)) + wireWord(2) + TBytes{'o', 'k'};
    const TBytes promised = wireWord(8000) + TBytes(10, 0x4C);
    struct TCase {
        const char* name;
        TBytes begun;
        TBytes rest; // empty: the server never sends it
    };
    const std::vector<TCase> cases = {
        {"a block word promising 8000 bytes, then 10", promised, TBytes(8000 - promised.size(), 0x4C)},
        {"half a block word", {uint8_t(4 + chat.size()), 0}, TBytes{0, 0} + chat},
        {"a block word and nothing after", wireWord(8000), {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        join();
        send(c.begun);
        const double before = getTimeSeconds();
        for (int i = 0; i < 20; ++i)
            client->pollNetwork(false);
        EXPECT_LT(getTimeSeconds() - before, 0.5) << "the polls waited on the game clock";
        EXPECT_TRUE(client->getIncoming().empty()) << log.all();
        if (!c.rest.empty()) {
            // The server's machine stalls before it sends the rest.
            clock.advance(kStalledSeconds);
            client->pollNetwork(false);
            send(c.rest);
            const TBytes arrived = pollUntilSomething();
            EXPECT_EQ(arrived.size(), c.begun.size() + c.rest.size());
            CNetSession::TReceivedBlock block;
            ASSERT_TRUE(client->takeReceivedBlock(block));
            EXPECT_EQ(block.senderUserId, CNetSession::kServerSender);
            EXPECT_EQ(size_t(block.length), arrived.size());
        } else {
            clock.advance(CNetSession::getPeerTimeLimit() + 0.5);
            const TBytes arrived = pollUntilSomething();
            EXPECT_EQ(arrived, TBytes{CNetClient::kConnectionLostMessage}) << log.all();
        }
    }
}

// A server that takes none of what the client sends: no send waits for it,
// and the connection reads as lost once the client would keep more than its
// buffers hold.
TEST_F(HostileServerTest, TheClientNeverWaitsForAServerThatTakesNothing)
{
    join();
    const std::vector<uint8_t> chunk(4000, 'x');
    double longestSend = 0.0;
    // More than the system's buffers on both ends and the client's own hold.
    const size_t sends = 2 * CConnectionBuffers::kMaxQueuedBytes / chunk.size();
    client->selectChannel(CNetSession::kStreamChannel);
    for (size_t i = 0; i < sends && longestSend < 0.5; ++i) {
        const double before = getTimeSeconds();
        client->beginMessage(0xA0);
        client->write(chunk.data(), chunk.size());
        client->flush();
        longestSend = std::max(longestSend, getTimeSeconds() - before);
    }
    EXPECT_LT(longestSend, 0.5) << "a send waited on the game clock";
    clock.advance(CNetSession::getPeerTimeLimit() + 0.5);
    const TBytes arrived = pollUntilSomething();
    EXPECT_EQ(arrived, TBytes{CNetClient::kConnectionLostMessage}) << log.all();
}

// The same server with the game clock standing still: the connection reads
// as lost once the client would keep more than its bound, long before the
// time limit could end it.
TEST_F(HostileServerTest, TheClientKeepsNoMoreThanItsBoundForAServerThatTakesNothing)
{
    join();
    clock.setStep(0.0);
    const std::vector<uint8_t> chunk(4000, 'x');
    // Bounded at four times the bound, more than the system's buffers and the bound hold.
    const size_t sends = 4 * CConnectionBuffers::kMaxQueuedBytes / chunk.size();
    client->selectChannel(CNetSession::kStreamChannel);
    for (size_t i = 0; i < sends && log.count("bytes untaken") == 0; ++i) {
        client->beginMessage(0xA0);
        client->write(chunk.data(), chunk.size());
        client->flush();
    }
    const std::string overflow = "more than " + std::to_string(CConnectionBuffers::kMaxQueuedBytes) + " bytes untaken";
    EXPECT_EQ(log.count(overflow), 1) << log.all();
    const TBytes arrived = pollUntilSomething();
    EXPECT_EQ(arrived, TBytes{CNetClient::kConnectionLostMessage}) << log.all();
}

// Every block the server sends that cannot be read is one line of the
// network log naming the server, never a warning; past a block whose length
// word was sound the next block is read as ever, past one that was not the
// connection reads as lost.
TEST_F(HostileServerTest, TheServersUnreadableBlocksAreNetworkLinesNamingIt)
{
    const TBytes chat = TBytes{0xA0} + wireWord(1) + wireWord(uint32_t(-1)) + wireWord(2) + TBytes{'o', 'k'};
    const TBytes chatBlock = wireWord(uint32_t(4 + chat.size())) + chat;
    for (const TUnreadableBlock& c : unreadableBlocks()) {
        SCOPED_TRACE(c.name);
        join();
        CWarningRecorder warnings;
        log.clear();
        send(c.wire + chatBlock);
        const TBytes arrived = pollUntilSomething();
        if (c.streamGoesOn) {
            EXPECT_EQ(arrived.size(), chatBlock.size()) << log.all();
            CNetSession::TReceivedBlock block;
            ASSERT_TRUE(client->takeReceivedBlock(block));
            EXPECT_EQ(block.senderUserId, CNetSession::kServerSender);
            EXPECT_EQ(log.count("Connection to the server lost"), 0) << log.all();
        } else {
            EXPECT_EQ(arrived, TBytes{CNetClient::kConnectionLostMessage}) << log.all();
        }
        EXPECT_EQ(log.count("CNetSession: block from the server refused: "), 1) << log.all();
        EXPECT_EQ(log.count(c.reason), 1) << log.all();
        EXPECT_EQ(warnings.warnings(), std::vector<std::string>());
    }
}

// The server answers the client's used-files list with a list of its own
// making: the client fetches only the files its list named that a server may
// write. No other name (code the game runs outside the level, the settings,
// the key profiles, a staging folder's files, a file the client never asked
// about) is written or asked for, and each reason is one network line naming
// the server, the first such name and their count; the level file that
// differs still comes. The refused names come first, so a request for one
// would take the level file's bytes.
TEST_F(HostileServerTest, TheClientFetchesOnlyTheDataFilesItAskedAbout)
{
    join();
    const std::string level = "data/Levels/no_such_level/";
    const std::string wanted = level + "level.xml";
    struct TRefused {
        std::string name;
        bool asked; // in the list the client sent
    };
    const std::vector<TRefused> refused = {
        {"data/init.lua", true},
        {"data/rules/skirmish.lua", true},
        {"data/base/core_lib.lua", true},
        {"data/animated/animated_meshes.xml", true},
        {"data/config.xml", true},
        {"data/input.xml", true},
        {level + ".saving.Ab12Cd/.journal", true},
        {level + ".saving.Ab12Cd/level.xml", true},
        {level + "logic.lua", false},
        {"data/textures/grass.tga", false},
    };
    CScratchFolder game("hostile_data");
    std::vector<std::string> asked = {wanted}, answered;
    for (const TRefused& r : refused) {
        answered.push_back(r.name);
        if (r.asked)
            asked.push_back(r.name);
        if (r.name.find(".saving.") == std::string::npos)
            game.write(r.name, "mine");
    }
    answered.push_back(wanted);
    game.write(wanted, "old!");
    VFileEntries used;
    const std::vector<uint8_t> usedText = CHandMadeJoinServer::fileListText(asked);
    ASSERT_EQ(used.readFromText(usedText.data(), int(usedText.size())), 0);
    TBytes answers, chunk;
    ASSERT_TRUE(CServerAnswers::blobAnswer(CHandMadeJoinServer::fileListText(answered), answers));
    ASSERT_TRUE(CServerAnswers::blobAnswer({'n', 'e', 'w', '!'}, chunk));
    send(answers + chunk);

    CClientLevelSync::EDataCheck result;
    {
        CWorkingFolder here(game.path);
        ASSERT_TRUE(here.isEntered());
        result = CClientLevelSync(*client, *client->getServerStream()).checkDataFiles(used, true);
    }
    EXPECT_EQ(result, CClientLevelSync::DATA_NOT_UPDATED);
    EXPECT_EQ(readWholeFile(game.path + wanted), "new!");
    TBytes sent;
    // Everything was flushed before the client read its answers.
    for (int got = 1; got > 0;) {
        uint8_t bytes[4096];
        got = stream->readAvailable(bytes, sizeof bytes);
        sent.insert(sent.end(), bytes, bytes + std::max(got, 0));
    }
    const std::string sentText(sent.begin(), sent.end());
    EXPECT_NE(sentText.find(wanted), std::string::npos) << "the level file asked for";
    const std::string server = "CDownloadPolicy: the server 127.0.0.1 named '";
    for (const std::string& line :
         {server + "data/init.lua', which is code the game runs outside the level's own: not written; such names "
                   "refused in all: ",
          server + "data/config.xml', which holds the settings or the key profiles: not written",
          server + level + ".saving.Ab12Cd/.journal', which lies in a staging folder or is hidden: not written; "
                           "such names refused in all: 2",
          server + level + "logic.lua', which is no file this machine's level used: not written; such names "
                           "refused in all: 2"})
        EXPECT_EQ(log.count(line), 1) << line << "\n" << log.all();
    EXPECT_EQ(log.count(server), 4) << log.all();
    for (const TRefused& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(sentText.find(r.name), std::string::npos) << "asked of the server";
        if (r.name.find(".saving.") == std::string::npos) {
            EXPECT_EQ(readWholeFile(game.path + r.name), "mine");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(game.path + level + ".saving.Ab12Cd"));
}

// With updates from servers off, whatever the server answers to the
// used-files list, no name of it is read: an answer that lists files, even
// hundreds that lead out of the game folder, is one network line and no
// warning; an empty one lets the client go on. With updates on, the reader's
// warnings for such names are one, with their count.
TEST_F(HostileServerTest, WithUpdatesOffNoNameOfTheServersAnswerIsRead)
{
    std::vector<std::string> outside;
    for (int i = 0; i < 300; ++i)
        outside.push_back("../outside/f" + std::to_string(i) + ".lua");
    struct TCase {
        const char* what;
        bool updateAllowed;
        std::vector<std::string> answered;
        CClientLevelSync::EDataCheck result;
        int warnings;
        const char* logged; // null: no network line
    };
    const std::vector<TCase> cases = {
        {"updates off, names out of the game folder", false, outside, CClientLevelSync::DATA_NOT_UPDATED, 0,
         "lists data files that differ, and updating data from servers is off"},
        {"updates off, nothing differs", false, {}, CClientLevelSync::DATA_EQUAL, 0, nullptr},
        {"updates on, names out of the game folder", true, outside, CClientLevelSync::DATA_NOT_UPDATED, 1, nullptr},
    };
    VFileEntries used;
    used.addFile("data/Levels/no_such_level/level.xml");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        join();
        TBytes answer;
        ASSERT_TRUE(CServerAnswers::blobAnswer(CHandMadeJoinServer::fileListText(c.answered), answer));
        send(answer);
        CWarningRecorder warnings;
        log.clear();
        EXPECT_EQ(CClientLevelSync(*client, *client->getServerStream()).checkDataFiles(used, c.updateAllowed),
                  c.result);
        ASSERT_EQ(int(warnings.texts().size()), c.warnings) << ::testing::PrintToString(warnings.texts());
        if (c.warnings > 0) {
            EXPECT_NE(warnings.texts()[0].find("such entries skipped in all: 300"), std::string::npos)
                << warnings.texts()[0];
        }
        EXPECT_EQ(log.count("CClientLevelSync:"), c.logged ? 1 : 0) << log.all();
        if (c.logged) {
            EXPECT_EQ(log.count(std::string("the server 127.0.0.1 ") + c.logged), 1) << log.all();
        }
    }
}
