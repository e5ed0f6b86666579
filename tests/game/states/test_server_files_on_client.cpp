// The real program, with the game's own warning handler and message boxes
// on, joining a server made by hand on loopback whose answers about files
// are hostile: a join list or an answer to the used-files list of hundreds
// of names that lead out of the game folder, a level folder that is a
// staging folder. What the server answers is a few lines of the network
// log, never a box, and the player is told by the text of his language.
// The test "test_game_windowed_host" runs these cases again in a real
// window under Xvfb.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WitnessedDemo.h"
#include "game/GameStatusText.h"
#include "game/script/Scripter.h"
#include "net/ClientLevelSync.h"
#include "net/HandMadeJoinServer.h"
#include "net/NetClient.h"
#include "net/NetManager.h"
#include "net/NetTestSupport.h"
#include "net/ServerAnswers.h"

namespace {

const char kFilesLevel[] = "data/Levels/demo/";
constexpr int kFilesMaxFrames = 20;
constexpr size_t kNamesOutOfTheGame = 300;

// Names that each lead out of the game folder.
std::vector<std::string> namesOutOfTheGame()
{
    std::vector<std::string> names;
    for (size_t i = 0; i < kNamesOutOfTheGame; ++i)
        names.push_back("../stolen/f" + std::to_string(i) + ".lua");
    return names;
}

class ServerFileAnswersOnClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CWitnessedDemo::start(harness));
        ASSERT_EQ(topStateName(), "boot");
        ASSERT_TRUE(CGame::instance()->getScripter()->execute("reload_core_lib()", "test"));
        CWitnessedDemo::witnessBoxes();
    }
    void TearDown() override { CWitnessedDemo::stopWitnessing(); }

    // Joins a server made by hand for the level, which lists those files at
    // the join; the test holds the server's end of the connection.
    std::unique_ptr<CNetClient> join(const std::string& levelFolder, const std::vector<uint8_t>& joinList)
    {
        TServerInfo info;
        info.setName(levelFolder.c_str());
        info.setRules("skirmish");
        info.maxPlayers = 2;
        info.playerCount = 1;
        const TBytes answer = CHandMadeJoinServer::joinAnswer(2, joinList);
        stream.reset();
        server = std::make_unique<CHandMadeJoinServer>(info, wireWord(7),
                                                       [this, answer](std::unique_ptr<CClientSocket>& connection) {
                                                           connection->write(answer.data(), answer.size());
                                                           stream = std::move(connection);
                                                       });
        joining = true;
        auto client = std::make_unique<CNetClient>("127.0.0.1", server->getPort(), false, "guest", [this] { wait(); });
        joining = false;
        return client;
    }

    // The game's clock goes on while the client joins, a frame at a time.
    // Later the server's answers are written before they are asked for: a
    // client that waits for one finds the server gone instead of waiting on
    // a clock that stands.
    void wait()
    {
        if (joining) {
            server->serve();
            harness.runFrames(1);
            return;
        }
        ADD_FAILURE() << "the client waited for its server";
        stream.reset();
    }

    CAppHarness harness;
    std::unique_ptr<CHandMadeJoinServer> server;
    std::unique_ptr<CClientSocket> stream;
    bool joining = false;
};

} // namespace

// The server is ready and answers the client's used-files list with
// hundreds of names out of the game folder. With updates from servers on,
// the list's reader counts them in one line; with updates off no name is
// read. Either way the load stops with the text id that tells the player,
// the stop itself is a line of the network log, and no box is asked for.
TEST_F(ServerFileAnswersOnClient, AnAnswerOfNamesOutOfTheGameIsNetworkLinesAndNeverABox)
{
    const struct {
        bool updatesAllowed;
        const char* logged;
        const char* notLogged;
    } cases[] = {
        {true, "leaves the game folder, entry skipped, VFileEntries, line 2; such entries skipped in all: 300",
         "updating data from servers is off"},
        {false, "lists data files that differ, and updating data from servers is off", "leaves the game folder"},
    };
    CGame* game = CGame::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.updatesAllowed ? "updates on" : "updates off");
        game->updateDataFromServers = c.updatesAllowed;
        game->getNetManager()->setLastError("");
        std::unique_ptr<CNetClient> client = join(kFilesLevel, CHandMadeJoinServer::fileListText({}));
        ASSERT_TRUE(client->isValid()) << client->getErrorText();
        ASSERT_TRUE(stream);
        game->setSession(client.release());
        TBytes answers = wireWord(CClientLevelSync::kServerReady), list;
        ASSERT_TRUE(CServerAnswers::blobAnswer(CHandMadeJoinServer::fileListText(namesOutOfTheGame()), list));
        answers = answers + list;
        ASSERT_EQ(stream->write(answers.data(), answers.size()), int(answers.size()));

        game->getStateStack().push(CPlayingState::create(kFilesLevel, ""));
        // After the level's own log handlers.
        CNetworkLogRecorder log;
        harness.runFrames(1);
        for (int frame = 0; frame < kFilesMaxFrames && topStateName() != "boot"; ++frame)
            harness.runFrames(1);
        ASSERT_EQ(topStateName(), "boot") << "the load stopped";
        EXPECT_EQ(game->getNetManager()->getLastError(), "ID_NET_CANNOT_UPDATE_LOCAL_DATA_FROM_SERVER");
        EXPECT_EQ(log.count(c.logged), 1) << log.all();
        EXPECT_EQ(log.count(c.notLogged), 0) << log.all();
        EXPECT_EQ(log.count(std::string("Level ") + kFilesLevel + ": Error while synchronizing"), 1) << log.all();
        EXPECT_LE(log.lines.size(), 3u) << log.all();
        CWitnessedDemo::expectNoBoxAsked();
        CWitnessedDemo::boxesAsked().clear();
    }
}

// A join list of hundreds of names out of the game folder, or a level
// folder that is a staging folder: the join is refused with a line or two
// of the network log and no box, no folder is made, and the player reads
// that the server's files could not be taken.
TEST_F(ServerFileAnswersOnClient, ARefusedJoinListTellsThePlayerTheServersFilesCouldNotBeTaken)
{
    const struct {
        const char* what;
        std::string levelFolder;
        std::vector<uint8_t> joinList;
        const char* logged;
    } cases[] = {
        {"names out of the game folder", kFilesLevel, CHandMadeJoinServer::fileListText(namesOutOfTheGame()),
         "such entries skipped in all: 300"},
        {"a staging folder", std::string(kFilesLevel) + ".saving.Ab12Cd/",
         CHandMadeJoinServer::fileListText({std::string(kFilesLevel) + ".saving.Ab12Cd/level.xml"}),
         "is a staging folder or hidden: join refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CNetworkLogRecorder log;
        std::unique_ptr<CNetClient> client = join(c.levelFolder, c.joinList);
        EXPECT_FALSE(client->isValid());
        EXPECT_EQ(log.count(c.logged), 1) << log.all();
        EXPECT_LE(log.lines.size(), 3u) << log.all();
        EXPECT_EQ(CEngine::instance()->getText(client->getErrorText()), "The server's files could not be taken");
        EXPECT_FALSE(std::filesystem::exists(std::string(kFilesLevel) + ".saving.Ab12Cd"));
        CWitnessedDemo::expectNoBoxAsked();
    }
}
