#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/MessageBytes.h"
#include "common/WarningRecorder.h"
#include "engine/app/GameApplication.h"
#include "engine/support/FileEntries.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/states/LevelLoadingState.h"
#include "game/states/PlayingState.h"
#include "game/GameStatusText.h"
#include "harness/AppHarness.h"
#include "net/ClientLevelSync.h"
#include "net/DataFileSync.h"
#include "net/GameStatusTransfer.h"
#include "net/NetManager.h"
#include "net/NetSession.h"
#include "net/NetSyncSupport.h"
#include "support/test_file_support.h"
#include "ui/Screen.h"

namespace {

const char kClientLoadingDemoLevel[] = "data/Levels/demo/";
const char kMissingFile[] = "data/Levels/demo/netsync_gone.xml";
constexpr int kClientId = 2;
constexpr int kKeepAliveKind = 0x4C;

// How the test's server behaves towards the joining client.
struct TServerConduct {
    bool answersLinkChecks = true;
    bool listsMissingFile = false; // else the lists compare equal
    bool sendsStatus = true;
    // Code of the game screen's status the server's document carries; null:
    // the status as this process writes it.
    const char* screenStatus = nullptr;
    // The level folder's files differ from the join list and cannot be had.
    bool joinListFails = false;
};

// What the server end saw, and the server end itself. The test keeps them:
// a load that fails deletes the client along with its level.
struct TServerSide {
    std::vector<int> kinds;
    CServerEnd server{kClientId};
};

// The joining client: what it flushes on its stream is handled by the
// server end in this same process, on the same data.
class CLinkedClient : public CNetSession {
public:
    CLinkedClient(const TServerConduct& conduct, TServerSide& side)
        : kinds(side.kinds), server(side.server), conduct(conduct)
    {
        setOwnUserId(kClientId);
        serverInfo.setName(kClientLoadingDemoLevel);
        serverInfo.setRules("skirmish");
    }
    bool isClient() const override { return true; }
    INetAnswerStream* getServerStream() override { return &server.link; }
    // As a client's keep-alive reaches its server.
    void keepLinkWhileBlocked() override { kinds.push_back(kKeepAliveKind); }
    // As a client whose level folder differs from its join list.
    bool checkDataFiles() override
    {
        if (!conduct.joinListFails)
            return true;
        errorText = "ID_NET_CANNOT_UPDATE_LOCAL_DATA_FROM_SERVER";
        return false;
    }

    void flush() override
    {
        const std::vector<uint8_t> stream = getOutput(kStreamChannel);
        CNetSession::flush();
        for (size_t at = 0; at < stream.size();)
            at = handle(stream, at);
    }

    std::vector<int>& kinds;
    CServerEnd& server;

private:
    size_t handle(const std::vector<uint8_t>& stream, size_t at)
    {
        const uint8_t kind = stream[at++];
        kinds.push_back(kind);
        switch (kind) {
        case CClientLevelSync::kLinkCheckMessage:
            if (conduct.answersLinkChecks)
                CServerAnswers::sendInt(server, kClientId, CClientLevelSync::kServerReady);
            return at + 4;
        case CDataFileServer::kFileListMessage:
            answerFileList(stream, at);
            return at + 16 + size_t(intAt(stream, at + 8));
        case CDataFileServer::kFileRequestMessage: {
            TFileRequest request;
            std::string name;
            at = readFileRequest(stream, at, request, name);
            CDataFileServer(CGame::instance()->getFiles(), kClientLoadingDemoLevel).answer(server, request, name);
            return at;
        }
        case CGameStatusTransfer::kPlayerJoinsMessage:
            if (conduct.sendsStatus) {
                sendStatus();
                sendPlayerList();
            }
            return at + 4;
        default:
            ADD_FAILURE() << "unexpected message kind " << int(kind);
            return stream.size();
        }
    }

    void answerFileList(const std::vector<uint8_t>& stream, size_t at)
    {
        const int32_t total = intAt(stream, at + 4), chunk = intAt(stream, at + 8);
        blob.insert(blob.end(), stream.begin() + long(at) + 16, stream.begin() + long(at) + 16 + chunk);
        if (int32_t(blob.size()) < total)
            return;
        EXPECT_GE(blob.uncompress(), 0);
        VFileEntries serverFiles;
        serverFiles.getEntries() = CGame::instance()->getFiles().getEntries();
        if (conduct.listsMissingFile) {
            TFileEntry missing;
            missing.filename = kMissingFile;
            missing.size = -1;
            missing.crc = 1;
            serverFiles.getEntries().push_back(missing);
        }
        CServerAnswers::sendBlob(server, kClientId, CDataFileServer::listDifferences(serverFiles, blob));
        blob.clear();
    }

    // A server's status written over its game screen ends with that screen's
    // status.
    void sendStatus()
    {
        if (!conduct.screenStatus) {
            CGameStatusTransfer::sendTo(server, kClientId);
            return;
        }
        std::string document = writeStatusText();
        const std::string screen = std::string("<game_state><lua_code>\n") + conduct.screenStatus +
                                   "</lua_code></game_state>\n";
        document.insert(document.rfind("</game_status>"), screen);
        CServerAnswers::sendBlob(server, kClientId, std::vector<uint8_t>(document.begin(), document.end()));
    }

    // The server's list after the join: the client is user 2 and playing.
    void sendPlayerList()
    {
        CBytes record;
        record.i32(kClientId).i32(kClientId).i32(-1);
        const char name[16] = "Brenna";
        record.raw(std::vector<uint8_t>(name, name + sizeof name));
        record.f32(0).i32(2).i32(-1).u8(0).u8(1).i16(0).i32(-1).i32(0).i32(0);
        record.raw(std::vector<uint8_t>(16, 0)).u8(1).u8(0).i16(0).f32(0);
        std::vector<uint8_t>& incoming = getIncoming();
        const std::vector<uint8_t> list = CBytes().u8(0x41).i32(1).raw(record.bytes).bytes;
        incoming.insert(incoming.end(), list.begin(), list.end());
    }

    TServerConduct conduct;
    VBytes blob;
};

class ClientLoadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        CGame::instance()->getScripter()->runString("reload_core_lib()", "test");
        harness.runFrames(1);
        ASSERT_EQ(topStateName(), "boot");
    }
    void TearDown() override { std::filesystem::remove(kMissingFile); }

    // Joins the demo level as a client of a server that behaves so; the
    // loading state is answered, alive until the next stack update.
    CLevelLoadingState* join(const TServerConduct& conduct, TServerSide& side, CLinkedClient*& client)
    {
        CGame* game = CGame::instance();
        client = new CLinkedClient(conduct, side);
        game->setSession(client);
        CGameStateStack& stack = game->getStateStack();
        stack.push(CPlayingState::create(kClientLoadingDemoLevel, ""));
        auto* loading = dynamic_cast<CLevelLoadingState*>(stack.top());
        EXPECT_NE(loading, nullptr);
        if (loading)
            loading->update(harness.app().getRenderContext());
        return loading;
    }

    CAppHarness harness;
};

struct TJoinCase {
    const char* what;
    TServerConduct conduct;
    bool updatesAllowed;
    const char* stepText; // the last step shown
    const char* lastError;
    bool asksForStatus;
};

// A client plays only with the server's data and status: whatever stops
// the load leaves it at the title's state with the reason, and a client
// whose download failed does not ask to join.
TEST_F(ClientLoadingTest, AClientJoinsOnlyWithTheServersDataAndStatus)
{
    const std::vector<TJoinCase> cases = {
        {"the server does not answer", {false, false, true}, true, "Error while waiting for server", "", false},
        {"data differ, updates off", {true, true, true}, false, "Error while synchronizing",
         "ID_NET_CANNOT_UPDATE_LOCAL_DATA_FROM_SERVER", false},
        {"the server lacks a differing file", {true, true, true}, true, "Error while synchronizing",
         "ID_NET_CANNOT_UPDATE_LOCAL_DATA_FROM_SERVER", false},
        {"the join list's files cannot be had", {true, false, true, nullptr, true}, true, "Error while synchronizing",
         "ID_NET_CANNOT_UPDATE_LOCAL_DATA_FROM_SERVER", false},
        {"no game status comes", {true, false, false}, true, "Error while receiving game status from server", "",
         true},
        {"all in order", {true, false, true}, true, "Launching game...", "", true},
    };
    CGame* game = CGame::instance();
    for (const TJoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        game->getNetManager()->setLastError("");
        game->updateDataFromServers = c.updatesAllowed;
        CWarningRecorder warnings;
        TServerSide side;
        CLinkedClient* client = nullptr;
        CLevelLoadingState* loading = join(c.conduct, side, client);
        ASSERT_NE(loading, nullptr);
        const bool joined = std::string(c.stepText) == "Launching game...";
        EXPECT_EQ(loading->isAborted(), !joined);
        EXPECT_EQ(loading->getStepText(), c.stepText);
        EXPECT_EQ(game->getNetManager()->getLastError(), c.lastError);
        const bool askedForStatus = std::count(side.kinds.begin(), side.kinds.end(), 64) == 1;
        EXPECT_EQ(askedForStatus, c.asksForStatus);
        EXPECT_FALSE(std::filesystem::exists(kMissingFile));
        if (joined)
            EXPECT_NE(topStateName(), "boot");
        else
            EXPECT_EQ(topStateName(), "boot");
        EXPECT_EQ(side.server.link.size(), 0u) << "every answer read";
        CGameStateStack& stack = game->getStateStack();
        while (stack.size() > 1 && topStateName() != "boot")
            stack.pop();
        harness.runFrames(1);
    }
}

// A client's load is one long frame: it says it is there at each step, from
// the level's own steps on, so that its server, which lets a silent player
// go whether he plays or loads, keeps him however long his load takes.
TEST_F(ClientLoadingTest, AClientSaysItIsThereAtEachStepOfItsLoad)
{
    TServerSide side;
    CLinkedClient* client = nullptr;
    CLevelLoadingState* loading = join({}, side, client);
    ASSERT_NE(loading, nullptr);
    EXPECT_FALSE(loading->isAborted());
    const std::vector<int>& kinds = side.kinds;
    const auto firstRequest =
        std::find_if(kinds.begin(), kinds.end(), [](int kind) { return kind != kKeepAliveKind; });
    EXPECT_GE(firstRequest - kinds.begin(), 4) << "the level's own steps come before the server is asked anything";
    EXPECT_NE(std::find(firstRequest, kinds.end(), kKeepAliveKind), kinds.end()) << "and the steps after";
    CGameStateStack& stack = CGame::instance()->getStateStack();
    while (stack.size() > 1 && topStateName() != "boot")
        stack.pop();
    harness.runFrames(1);
}

// A client's load counts other steps than the level's own (it waits on its
// server and skips what the server does): it never rewrites the level's
// index, whether it joins or stops.
TEST_F(ClientLoadingTest, AClientsLoadLeavesTheLevelsIndexAlone)
{
    const std::string index = std::string(kClientLoadingDemoLevel) + "index.xml";
    const struct {
        const char* what;
        TServerConduct conduct;
    } cases[] = {
        {"a join", {}},
        {"a join the server stops", {true, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat before {};
        ASSERT_EQ(stat(index.c_str(), &before), 0);
        const std::string text = readFileText(index);
        TServerSide side;
        CLinkedClient* client = nullptr;
        CLevelLoadingState* loading = join(c.conduct, side, client);
        ASSERT_NE(loading, nullptr);
        CGameStateStack& stack = CGame::instance()->getStateStack();
        while (stack.size() > 1 && topStateName() != "boot")
            stack.pop();
        harness.runFrames(1);
        struct stat after {};
        ASSERT_EQ(stat(index.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten";
        EXPECT_EQ(readFileText(index), text);
    }
}

// The server's status carries its game screen's, which a client reads while
// its own level still loads: the screen's code runs on the game screen once
// the level plays.
TEST_F(ClientLoadingTest, TheServersGameScreenStatusRunsOnTheClientsGameScreen)
{
    TServerConduct conduct;
    // As the game screen writes it, for a mission of the server's own.
    conduct.screenStatus = "initialize_level_ui();\n"
                           "get_ui_game():get_control(\"mission_timer\"):set_values(\"netsync_mission\")\n";
    CWarningRecorder warnings;
    TServerSide side;
    CLinkedClient* client = nullptr;
    CLevelLoadingState* loading = join(conduct, side, client);
    ASSERT_NE(loading, nullptr);
    ASSERT_FALSE(loading->isAborted()) << loading->getStepText();
    harness.runFrames(2);
    CGame* game = CGame::instance();
    EXPECT_EQ(game->getScripter()->evaluate("return get_ui_game():get_control('mission_timer'):get_value()", "test"),
              "netsync_mission");
    EXPECT_FALSE(warnings.any("LUA")) << warnings.all().front();
    auto* playing = dynamic_cast<CPlayingState*>(game->getStateStack().top());
    ASSERT_NE(playing, nullptr) << topStateName();
    ASSERT_NE(playing->getGameScreen(), nullptr);
    EXPECT_EQ(playing->getGameScreen()->getScreenName(), "game_hud");
}

// A joining player receives the server's game status whole: loaded on the
// receiver, it writes the same document again, whatever the receiver had.
TEST_F(ClientLoadingTest, TheStatusTransferGivesTheSameStatusOnTheReceiver)
{
    TServerSide side;
    CLinkedClient* client = nullptr;
    ASSERT_NE(join(TServerConduct(), side, client), nullptr);
    harness.runFrames(2);
    CGame* game = CGame::instance();
    game->runScript("game.netsync_marker = 7");
    std::istringstream normalised(writeStatusText());
    ASSERT_TRUE(game->loadGameStatus(normalised));
    const std::string sent = writeStatusText();
    ASSERT_TRUE(CGameStatusTransfer::sendTo(client->server, kClientId));

    game->runScript("game.netsync_marker = 9");
    ASSERT_NE(writeStatusText(), sent);
    client->kinds.clear();
    std::string received;
    CWarningRecorder warnings;
    ASSERT_TRUE(CGameStatusTransfer::request(*client, client->server.link, received));
    EXPECT_EQ(client->kinds, std::vector<int>({CGameStatusTransfer::kPlayerJoinsMessage}));
    EXPECT_TRUE(received == sent);
    std::istringstream in(received);
    ASSERT_TRUE(game->loadGameStatus(in));
    EXPECT_TRUE(writeStatusText() == sent);
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();
}

} // namespace
