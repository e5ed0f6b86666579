// A client readies its level's files before the level loads: the files of
// the server's join list that its level folder lacks or holds with other
// content are fetched from the server; the others are left alone. Server
// and client run in one process over loopback, each in its own game folder.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HandMadeJoinServer.h"
#include "NetSyncSupport.h"
#include "NetTestSupport.h"
#include "common/WarningRecorder.h"
#include "engine/support/FileEntries.h"
#include "net/DataFileSync.h"
#include "net/NetClient.h"
#include "net/NetServer.h"

namespace {

const char kDataCheckLevel[] = "data/Levels/duel/";

class ClientDataCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = std::filesystem::absolute(root.path).string();
        root.write(serverFile("level.xml"), std::string(20000, 'n'));
        root.write(serverFile("logic.lua"), "-- logic");
        root.write(serverFile("snapshot.jpg"), "JPEG");
        root.write(serverFile("notes.txt"), "not handed out");
        root.write(clientFile("level.xml"), "<level old='yes'/>");
        root.write(clientFile("logic.lua"), "-- logic");
        TServerInfo info;
        info.setName(kDataCheckLevel);
        info.setRules("skirmish");
        info.maxPlayers = 2;
        CWorkingFolder there(folder("server"));
        server = std::make_unique<CNetServer>(0, info, "host", "127.0.0.1");
        client = std::make_unique<CNetClient>("127.0.0.1", server->getPort(), false, "guest", [this] { serve(); });
    }

    static std::string serverFile(const std::string& name) { return "server/" + std::string(kDataCheckLevel) + name; }
    static std::string clientFile(const std::string& name) { return "client/" + std::string(kDataCheckLevel) + name; }
    // Absolute: the two machines' folders are entered from each other.
    std::string folder(const std::string& machine) const { return base + machine; }
    std::string contents(const std::string& file) const { return readWholeFile(base + file); }
    bool exists(const std::string& file) const { return std::filesystem::exists(base + file); }

    // The server's turn, in its own folder: it takes in what arrived and
    // answers the file requests (message 97) as its dispatcher does, for the
    // player of the connection they came on.
    void serve()
    {
        if (!server)
            return;
        CWorkingFolder there(folder("server"));
        server->pollNetwork(false);
        std::vector<uint8_t>& incoming = server->getIncoming();
        size_t at = 0;
        CNetSession::TReceivedBlock block;
        while (server->takeReceivedBlock(block)) {
            const size_t end = at + size_t(block.length);
            for (size_t message = at + 4; message < end && incoming[message] == CDataFileServer::kFileRequestMessage;) {
                TFileRequest request;
                std::string name;
                message = readFileRequest(incoming, message + 1, request, name);
                request.userId = block.senderUserId;
                requested.push_back(name);
                CDataFileServer(VFileEntries(), kDataCheckLevel).answer(*server, request, name);
            }
            at = end;
        }
        incoming.clear();
    }

    CSteppedClock clock{0.001};
    CScratchFolder root{"netdemo_client_data"};
    std::string base;
    std::unique_ptr<CNetServer> server;
    std::unique_ptr<CNetClient> client;
    std::vector<std::string> requested;
};

TEST_F(ClientDataCheckTest, TheLevelFilesThatDifferAreFetchedAndTheOthersLeftAlone)
{
    ASSERT_TRUE(client->isValid()) << client->getErrorText();
    CWarningRecorder warnings;
    {
        CWorkingFolder here(folder("client"));
        EXPECT_TRUE(client->checkDataFiles());
    }
    for (const std::string& text : warnings.warnings())
        ADD_FAILURE() << text;
    EXPECT_TRUE(contents(clientFile("level.xml")) == contents(serverFile("level.xml"))) << "changed: fetched";
    EXPECT_EQ(contents(clientFile("snapshot.jpg")), "JPEG") << "missing: fetched";
    EXPECT_FALSE(exists(clientFile("notes.txt"))) << "not a file the level hands out";
    for (const std::string& name : requested)
        EXPECT_NE(name, std::string(kDataCheckLevel) + "logic.lua") << "the same file is not asked for";

    // Everything in place: nothing more is asked for.
    requested.clear();
    CWorkingFolder here(folder("client"));
    EXPECT_TRUE(client->checkDataFiles());
    EXPECT_TRUE(requested.empty());
}

// With updates from servers off, a level folder that differs from the join
// list fails the check with the text id that says so, and nothing is asked
// for or written.
TEST_F(ClientDataCheckTest, WithUpdatesOffADifferenceFailsAndNothingIsFetched)
{
    ASSERT_TRUE(client->isValid()) << client->getErrorText();
    CNetworkLogRecorder log;
    CWorkingFolder here(folder("client"));
    client->allowUpdates(false);
    EXPECT_FALSE(client->checkDataFiles());
    EXPECT_EQ(client->getErrorText(), "ID_NET_CANNOT_UPDATE_LOCAL_DATA_FROM_SERVER");
    EXPECT_EQ(log.count("updating them from servers is off"), 1) << log.all();
    EXPECT_TRUE(requested.empty());
    EXPECT_EQ(contents(clientFile("level.xml")), "<level old='yes'/>");
    EXPECT_FALSE(exists(clientFile("snapshot.jpg")));
}

// A level file missing while the client loads is asked of the server, size
// and bytes; a name outside the level folder is never asked for.
TEST_F(ClientDataCheckTest, AMissingLevelFileIsFetchedOnDemandInsideTheLevelFolder)
{
    ASSERT_TRUE(client->isValid()) << client->getErrorText();
    CWarningRecorder warnings;
    CWorkingFolder here(folder("client"));
    const std::string snapshot = std::string(kDataCheckLevel) + "snapshot.jpg";
    EXPECT_EQ(client->getFileSize(snapshot), 4) << "the server's size";
    EXPECT_EQ(client->getFileSize(std::string(kDataCheckLevel) + "logic.lua"), 8) << "a file here is measured here";
    VFileEntries wanted;
    wanted.addFile(snapshot);
    EXPECT_TRUE(client->downloadMissingFiles(wanted));
    EXPECT_EQ(contents(clientFile("snapshot.jpg")), "JPEG");

    requested.clear();
    for (const char* name : {"data/init.lua", "data/config.xml", "data/Levels/duel/../../init.lua"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(client->getFileSize(name), -1);
        VFileEntries outside;
        outside.addFile(name);
        EXPECT_FALSE(client->downloadMissingFiles(outside));
    }
    EXPECT_TRUE(requested.empty()) << "nothing outside the level folder is asked for";
    EXPECT_FALSE(exists("client/data/init.lua"));
}

// With updates from servers off, a level file missing during play is not
// asked of the server, neither its size nor its bytes: the download fails
// with the text id that says so.
TEST_F(ClientDataCheckTest, WithUpdatesOffNothingIsFetchedOnDemand)
{
    ASSERT_TRUE(client->isValid()) << client->getErrorText();
    CNetworkLogRecorder log;
    CWorkingFolder here(folder("client"));
    client->allowUpdates(false);
    const std::string snapshot = std::string(kDataCheckLevel) + "snapshot.jpg";
    EXPECT_EQ(client->getFileSize(snapshot), -1) << "the local size";
    VFileEntries wanted;
    wanted.addFile(snapshot);
    EXPECT_FALSE(client->downloadMissingFiles(wanted));
    EXPECT_EQ(client->getErrorText(), "ID_NET_CANNOT_UPDATE_LOCAL_DATA_FROM_SERVER");
    EXPECT_EQ(log.count("updating data from servers is off"), 1) << log.all();
    EXPECT_TRUE(requested.empty());
    EXPECT_FALSE(exists(clientFile("snapshot.jpg")));
}

// A server that stops answering while a file comes: the check fails and the
// local file stays as it was.
TEST_F(ClientDataCheckTest, ABrokenDownloadFailsTheCheckAndChangesNothing)
{
    ASSERT_TRUE(client->isValid()) << client->getErrorText();
    server.reset();
    CWarningRecorder warnings;
    CWorkingFolder here(folder("client"));
    EXPECT_FALSE(client->checkDataFiles());
    EXPECT_EQ(contents(clientFile("level.xml")), "<level old='yes'/>");
    EXPECT_FALSE(exists(clientFile("snapshot.jpg")));
}

// A server made by hand that goes through the handshake and breaks off in
// its data-file list: the join fails with the text id that says the
// server's files could not be taken.
TEST(ClientJoinFileList, AListThatBreaksOffFailsTheJoin)
{
    CSteppedClock clock(0.001);
    TServerInfo info;
    info.setName(kDataCheckLevel);
    info.maxPlayers = 2;
    info.playerCount = 1;
    // The user id, then a list that says 100 bytes and sends 3.
    CHandMadeJoinServer server(info, wireWord(7), [](std::unique_ptr<CClientSocket>& connection) {
        const TBytes answer = wireWord(2) + wireWord(100) + TBytes{'<', 'g', 'a'};
        connection->write(answer.data(), answer.size());
        connection.reset();
    });
    CNetworkLogRecorder log;
    CNetClient client("127.0.0.1", server.getPort(), false, "guest", [&server] { server.serve(); });
    EXPECT_FALSE(client.isValid());
    EXPECT_EQ(client.getErrorText(), CNetClient::kServerFilesRefused);
    EXPECT_EQ(log.count("Invalid answer (3) from server to connection request (-1)"), 1) << log.all();
}

// A list of that many files of the level folder.
std::vector<uint8_t> dataCheckLevelFiles(size_t count)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(std::string(kDataCheckLevel) + "f" + std::to_string(i) + ".lua");
    return CHandMadeJoinServer::fileListText(names);
}

// A hostile server's join list: the client takes only the files of the
// level folder it joins, of the kinds a level hands out, and only for a
// level folder this machine may make and fill; any other name, a level
// folder that is a staging folder or no level's (or a list larger than a
// game's) fails the join with one logged line and the text id that says
// the server's files could not be taken, and nothing is written or made.
TEST(ClientJoinFileList, OnlyTheLevelFoldersOwnFilesAreTaken)
{
    struct TCase {
        const char* what;
        const char* levelFolder;
        std::vector<uint8_t> text;
        const char* logged; // null: the join goes on
    };
    const char* refused = "no file of its level folder";
    const char* outside = "names files outside the game folder";
    const std::vector<TCase> cases = {
        {"the level's own files", kDataCheckLevel,
         CHandMadeJoinServer::fileListText({"data/Levels/duel/level.xml", "data/Levels/duel/logic.lua"}),
         nullptr},
        {"the start script", kDataCheckLevel, CHandMadeJoinServer::fileListText({"data/Levels/duel/level.xml", "data/init.lua"}), refused},
        {"the configuration", kDataCheckLevel, CHandMadeJoinServer::fileListText({"data/config.xml"}), refused},
        {"a way out of the level", kDataCheckLevel, CHandMadeJoinServer::fileListText({"data/Levels/duel/../../init.lua"}), outside},
        {"a sub-folder", kDataCheckLevel, CHandMadeJoinServer::fileListText({"data/Levels/duel/scripts/x.lua"}), refused},
        {"another kind of file", kDataCheckLevel, CHandMadeJoinServer::fileListText({"data/Levels/duel/run.sh"}), refused},
        {"a file outside the game", kDataCheckLevel, CHandMadeJoinServer::fileListText({"/tmp/x.lua"}), outside},
        {"a level folder that is the data folder", "data/", CHandMadeJoinServer::fileListText({"data/init.lua"}),
         "no level's folder: join refused"},
        {"a staging folder of the level", "data/Levels/duel/.saving.Ab12Cd/",
         CHandMadeJoinServer::fileListText({"data/Levels/duel/.saving.Ab12Cd/level.xml"}),
         "'data/Levels/duel/.saving.Ab12Cd/' is a staging folder or hidden: join refused"},
        {"the folder a Save As puts together", "data/Levels/duel.saving/",
         CHandMadeJoinServer::fileListText({"data/Levels/duel.saving/level.xml"}), "is a staging folder or hidden"},
        {"a hidden level folder, listing nothing", "data/Levels/.duel/", CHandMadeJoinServer::fileListText({}),
         "is a staging folder or hidden"},
        {"a hidden file of the level", kDataCheckLevel, CHandMadeJoinServer::fileListText({"data/Levels/duel/.x.lua"}),
         "'data/Levels/duel/.x.lua', which lies in a staging folder or is hidden: join refused"},
        {"a list larger than any game's", kDataCheckLevel, std::vector<uint8_t>(2 * 1024 * 1024, ' '),
         "blob of 2097152 bytes unpacked refused"},
        {"more entries than any game has", kDataCheckLevel, dataCheckLevelFiles(CDataFileServer::kMaxListEntries + 1),
         "too large"},
    };
    CScratchFolder root{"netdemo_join_list"};
    root.write(std::string(kDataCheckLevel) + "level.xml", "<level/>");
    CWorkingFolder here(std::filesystem::absolute(root.path).string());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSteppedClock clock(0.001);
        TServerInfo info;
        info.setName(c.levelFolder);
        info.maxPlayers = 2;
        info.playerCount = 1;
        const TBytes answer = CHandMadeJoinServer::joinAnswer(2, c.text);
        CHandMadeJoinServer server(info, wireWord(7), [&answer](std::unique_ptr<CClientSocket>& connection) {
            connection->write(answer.data(), answer.size());
        });
        CNetworkLogRecorder log;
        CNetClient client("127.0.0.1", server.getPort(), false, "guest", [&server] { server.serve(); });
        EXPECT_EQ(client.isValid(), c.logged == nullptr) << log.all();
        if (c.logged) {
            EXPECT_EQ(client.getErrorText(), CNetClient::kServerFilesRefused);
            EXPECT_EQ(log.count(c.logged), 1) << log.all();
        } else {
            EXPECT_EQ(client.getServerFiles().getEntries().size(), 2u);
        }
        EXPECT_FALSE(std::filesystem::exists("data/init.lua"));
        EXPECT_FALSE(std::filesystem::exists("data/config.xml"));
        EXPECT_FALSE(std::filesystem::exists("data/Levels/duel/.saving.Ab12Cd"));
        EXPECT_FALSE(std::filesystem::exists("data/Levels/duel.saving"));
        EXPECT_FALSE(std::filesystem::exists("data/Levels/.duel"));
        EXPECT_EQ(readWholeFile(std::string(kDataCheckLevel) + "level.xml"), "<level/>");
    }
}

} // namespace
