// The real program, with the game's own warning handler and message boxes
// on, playing a shipped level as a client of a server made by hand on
// loopback, which sends blocks the client cannot read, or whose game status
// holds values the level's scripts cannot use: the client's frame goes on,
// no box is asked for, and what fails is a line of the network log. The test
// "test_game_windowed_host" runs these cases again in a real window under
// Xvfb.
#include <algorithm>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WitnessedDemo.h"
#include "common/MessageBytes.h"
#include "game/GameStatusText.h"
#include "game/script/Scripter.h"
#include "net/HandMadeJoinServer.h"
#include "net/NetClient.h"
#include "net/NetTestSupport.h"

namespace {

constexpr int kServerErrorsMaxFrames = 120;

// The program hosts the level, then goes on as a client of the server made
// by hand, whose end of the connection the test writes.
class CClientOfHandMadeServer {
public:
    void join(CAppHarness& harness, const std::string& level)
    {
        ASSERT_NO_FATAL_FAILURE(CWitnessedDemo::host(harness, level));
        TServerInfo info;
        info.setName(level.c_str());
        info.maxPlayers = 2;
        info.playerCount = 1;
        // It lists no data files, so the join asks for none.
        const TBytes answer = CHandMadeJoinServer::joinAnswer(2, CHandMadeJoinServer::fileListText({}));
        const auto finish = [this, answer](std::unique_ptr<CClientSocket>& connection) {
            connection->write(answer.data(), answer.size());
            stream = std::move(connection);
        };
        server = std::make_unique<CHandMadeJoinServer>(info, wireWord(7), finish);
        // The game's clock goes on while the client waits, a frame at a time.
        CHandMadeJoinServer* serving = server.get();
        auto client = std::make_unique<CNetClient>("127.0.0.1", server->getPort(), false, "guest",
                                                   [&harness, serving] {
                                                       serving->serve();
                                                       harness.runFrames(1);
                                                   });
        ASSERT_TRUE(client->isValid()) << client->getErrorText();
        ASSERT_TRUE(stream);
        CGame::instance()->setSession(client.release());
        CWitnessedDemo::witnessBoxes();
    }

    void send(const TBytes& bytes) { ASSERT_EQ(stream->write(bytes.data(), bytes.size()), int(bytes.size())); }

private:
    std::unique_ptr<CHandMadeJoinServer> server;
    std::unique_ptr<CClientSocket> stream;
};

class ServerErrorsOnClient : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(client.join(harness, "data/Levels/demo/")); }
    void TearDown() override { CWitnessedDemo::stopWitnessing(); }

    void send(const TBytes& bytes) { client.send(bytes); }

    CAppHarness harness;
    CClientOfHandMadeServer client;
};

} // namespace

// Past a block whose length word was sound the connection goes on; past one
// that was not, it reads as lost. Neither is a box.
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
    CWitnessedDemo::expectNoBoxAsked();
}

namespace {

// A shipped level with the fields of `game` its script reads, each there
// from the level's start.
struct TShippedLevel {
    const char* name;
    std::vector<std::string> fields;
};

void PrintTo(const TShippedLevel& level, std::ostream* out)
{
    *out << level.name;
}

// The skirmish rules' fields there from the level's start, and those they
// add as the battle goes (the men's life, its end).
const char* const kRulesFields[] = {"skirmish", "skirmish.seconds", "skirmish.quiet_since"};
const char* const kRulesAddedFields[] = {"skirmish.life", "skirmish.decided_at", "skirmish.winner",
                                         "skirmish.player_side"};
// Of another type than the field's, or a number that counts nothing.
const char* const kWrongValues[] = {"'x'", "{}", "nil", "0/0", "1/0"};

// A second of the client's clock in four frames.
constexpr double kStatusFrameStep = 0.25;
constexpr float kSecondsPerStatus = 2.0f;
// The target of a run-Lua message for every player.
constexpr int kStatusesEveryPlayer = -1;

class ServerStatusesOnClient : public ::testing::TestWithParam<TShippedLevel> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(client.join(harness, std::string("data/Levels/") + GetParam().name + "/"));
        harness.setFrameStep(kStatusFrameStep);
        ASSERT_TRUE(scripter().execute("net_level_game = deep_copy( game )", "test"));
    }
    void TearDown() override { CWitnessedDemo::stopWitnessing(); }

    static CScripter& scripter() { return *CGame::instance()->getScripter(); }
    static std::string evaluate(const std::string& expression)
    {
        return scripter().evaluate("return " + expression, "test");
    }

    // The client's own status as its server would send it, with the game
    // table the level had when the client joined, changed by the statement.
    void loadStatus(const std::string& change)
    {
        ASSERT_TRUE(scripter().execute("net_shape = deep_copy( net_level_game ) " + change, "test"));
        const std::string copy = scripter().getGlobalAsAssignment("net_shape");
        ASSERT_TRUE(scripter().execute("net_shape = nil", "test"));
        std::istringstream in(withGameTable(writeStatusText(false), "game" + copy.substr(copy.find('='))));
        CGame::instance()->loadServerGameStatus(in);
    }

    // The client plays on for the seconds of its clock, the level's hooks
    // each second, and presents every frame.
    void playSeconds(float seconds)
    {
        const TRenderContext& context = harness.app().getRenderContext();
        const float until = context.gameTime + seconds;
        for (int frame = 0; frame < kServerErrorsMaxFrames && context.gameTime < until; ++frame)
            ASSERT_EQ(harness.runFrames(1), 1) << "the client's frame stopped";
        ASSERT_GE(context.gameTime, until) << "the client's clock stands";
        ASSERT_NE(CWitnessedDemo::playing(), nullptr) << "the level goes on";
    }

    // The server's run-Lua message for every player, as one block.
    static TBytes scriptBlock(const std::string& code)
    {
        const TBytes message = CBytes().u8(CNetSession::kScriptMessage).i32(kStatusesEveryPlayer).str(code).bytes;
        return wireWord(uint32_t(4 + message.size())) + message;
    }

    CAppHarness harness;
    CClientOfHandMadeServer client;
};

} // namespace

// Each field of `game` that the level's or the rules' script reads, given
// another type, no value or a number that counts nothing: a field the level
// has from its start refuses another type, the whole status with it; what
// the client takes, its hooks may fail over, each failure a line of the
// network log. No box either way, the level's seconds go on, and when the
// server ends the battle the client leaves it too.
TEST_P(ServerStatusesOnClient, NoStatusStopsTheLevelAndTheClientLeavesWithItsServer)
{
    std::vector<std::string> kept = GetParam().fields;
    kept.insert(kept.end(), std::begin(kRulesFields), std::end(kRulesFields));
    std::vector<std::string> fields = kept;
    fields.insert(fields.end(), std::begin(kRulesAddedFields), std::end(kRulesAddedFields));
    CNetworkLogRecorder log;
    for (const std::string& field : fields) {
        for (const char* value : kWrongValues) {
            const std::string change = "net_shape." + field + " = " + value;
            SCOPED_TRACE(change);
            const std::string own = evaluate("tostring( game )");
            const bool anotherType =
                evaluate("type( net_level_game." + field + " ) ~= type( " + value + " )") == "true";
            ASSERT_NO_FATAL_FAILURE(loadStatus(change));
            if (anotherType && std::find(kept.begin(), kept.end(), field) != kept.end()) {
                EXPECT_EQ(evaluate("tostring( game )"), own) << "the status is refused";
            }
            ASSERT_NO_FATAL_FAILURE(playSeconds(kSecondsPerStatus));
        }
    }
    CWitnessedDemo::expectNoBoxAsked();

    // The rules fail every second over this one, always in the same words,
    // which the log folds.
    log.clear();
    ASSERT_NO_FATAL_FAILURE(loadStatus("net_shape.skirmish.decided_at = {}"));
    ASSERT_NO_FATAL_FAILURE(playSeconds(kSecondsPerStatus));
    std::set<std::string> failures;
    for (const std::string& line : log.lines)
        if (line.find("failed over the server's game status") != std::string::npos)
            failures.insert(line.substr(0, line.find(" (repeated ")));
    EXPECT_EQ(failures.size(), 1u) << log.all();

    ASSERT_NO_FATAL_FAILURE(client.send(scriptBlock("exit_level()")));
    for (int frame = 0; frame < kServerErrorsMaxFrames && CWitnessedDemo::playing(); ++frame)
        harness.runFrames(1);
    EXPECT_EQ(CWitnessedDemo::playing(), nullptr) << "the client left the level with its server";
    CWitnessedDemo::expectNoBoxAsked();
}

INSTANTIATE_TEST_SUITE_P(
    EachShippedLevel, ServerStatusesOnClient,
    ::testing::Values(TShippedLevel{"demo",
                                    {"demo", "demo.seconds", "demo.joined", "demo.started", "demo.village_entries",
                                     "demo.scene_shown", "demo.scene_running", "demo.scene_cut", "demo.scene_ends",
                                     "demo.reserve_sent", "demo.banner_hinted", "demo.battle_music",
                                     "demo.battle_decided", "demo.relieved"}},
                      TShippedLevel{"ford_of_ashes", {"ford", "ford.seconds", "ford.started", "ford.garrison_fell"}}),
    [](const ::testing::TestParamInfo<TShippedLevel>& info) { return std::string(info.param.name); });
