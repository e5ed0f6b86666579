/*
 * Checks how the game runs Lua text: directly, through a session's role, from script messages,
 * when a player joins, and through variables read and written by name. RoleSession lets a test act
 * as a client or a server without a network. Results are read back mostly by evaluating Lua
 * expressions, so they are compared as text. The last test starts the whole application, since it
 * needs the engine's variables beside the Lua globals.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/support/VariableDictionary.h"
#include "game/GameFixture.h"
#include "game/script/Scripter.h"
#include "harness/AppHarness.h"
#include "net/NetSession.h"

namespace {

// A session that plays a network client or a server for the game's logic.
class RoleSession : public CNetSession {
public:
    RoleSession(bool client, bool server, int ownId) : client(client), server(server) { setOwnUserId(ownId); }
    bool isClient() const override { return client; }
    bool isServer() const override { return server; }
    // While a user is acting, his id stands in for the own one, and -1 means nobody is acting. On
    // a server with own id 0, setActingUser(5) makes this return 5 until clearActingUser() brings
    // back 0.
    int getOwnUserId() const override { return actingUser != -1 ? actingUser : ownUserId; }
    void setActingUser(int userId) override
    {
        // Every call is recorded, on a client too, because the acting user is cleared again before
        // a test can look at him. Only a server takes the id over.
        actingHistory.push_back(userId);
        if (server)
            actingUser = userId;
    }
    void clearActingUser() override { actingUser = -1; }

    bool client;
    bool server;
    int actingUser = -1;
    std::vector<int> actingHistory;
};

// Empty update and render steps make the state concrete; the tests call just the message handlers
// it inherits from CGameState.
class GameScriptingPlainState : public CGameState {
public:
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 3; }
    const char* getName() const override { return "playing"; }
};

class GameScriptingTest : public GameFixture {
protected:
    std::string lua(const std::string& expression)
    {
        // The expression is evaluated as a chunk that returns it. Globals that may be unset are
        // wrapped in tostring() by the callers, so they come back as the text nil.
        return game->getScripter()->evaluate("return " + expression, "test");
    }
};

TEST_F(GameScriptingTest, RunOnServerRunsLocallyUnlessThisMachineIsAClient)
{
    game->runOnServer("ran_here = 1");
    EXPECT_EQ(lua("ran_here"), "1");

    auto* client = new RoleSession(true, false, 3);
    game->setSession(client);
    game->runOnServer("ran_on_client = 1");
    EXPECT_EQ(lua("tostring(ran_on_client)"), "nil");
    // On a client the text goes into the stream channel's output instead of running. The first
    // byte tells the kind of message and the script's 17 characters stand at the end; the bytes
    // between are not checked.
    const std::vector<uint8_t>& sent = client->getOutput(CNetSession::kStreamChannel);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], CNetSession::kScriptMessage);
    EXPECT_EQ(std::string(sent.end() - 17, sent.end()), "ran_on_client = 1");
}

TEST_F(GameScriptingTest, FormattedScriptsAreCutAt1023Characters)
{
    // With its 2000 letters the whole statement has 7 + 2000 + 1 = 2008 characters. Cutting it at
    // 1023 loses the closing quote, so Lua finds an unfinished string and the variable stays
    // unset.
    const std::string name(2000, 'x');
    CWarningRecorder warnings;
    game->runScriptf("cut = '%s'", name.c_str());
    EXPECT_EQ(lua("tostring(cut)"), "nil") << "the cut text does not compile";
    EXPECT_TRUE(warnings.any("LUA Syntax Error: <<"));
    // A short text formatted after the failure still runs.
    game->runScriptf("made = %d + %d", 2, 3);
    EXPECT_EQ(lua("made"), "5");
}

TEST_F(GameScriptingTest, ScriptMessagesRunForTheirPlayer)
{
    GameScriptingPlainState state;
    game->runScript("ran_for = ''");
    // Local game: the text runs; a negative id is meant for everybody.
    state.onScript(-1, "ran_for = ran_for .. 'all;'", ECodeOrigin::GAME);
    // With the local session a message for player 4 runs as well. Each text appends to ran_for, so
    // the result shows the order too.
    state.onScript(4, "ran_for = ran_for .. 'four;'", ECodeOrigin::GAME);
    EXPECT_EQ(lua("ran_for"), "all;four;");

    auto* server = new RoleSession(false, true, 0);
    game->setSession(server);
    // The text runs as player 5: what it queues carries his id.
    game->runScript("function later() end");
    state.onScript(5, "queue_later = true", ECodeOrigin::GAME);
    // The history must hold exactly one entry: the player was made the acting user once, before
    // his text ran.
    EXPECT_EQ(server->actingHistory, std::vector<int>{5});
    EXPECT_EQ(server->actingUser, -1) << "cleared after the text ran";

    game->setSession(new RoleSession(true, false, 7));
    game->runScript("ran_for = ''");
    // This client is player 7, so the message for player 6 must be left alone. Had it run, the
    // result would read sixseven.
    state.onScript(6, "ran_for = 'six'", ECodeOrigin::GAME);
    state.onScript(7, "ran_for = ran_for .. 'seven'", ECodeOrigin::GAME);
    EXPECT_EQ(lua("ran_for"), "seven");
}

TEST_F(GameScriptingTest, JoiningPlayerGetsTheStatusAndTheJoinHooks)
{
    GameScriptingPlainState state;
    CNetSession& session = *game->getSession();
    session.setOwnUserId(0);
    TNetPlayer player;
    player.userId = 2;
    session.addPlayer(player);
    // These Lua functions stand in for the game's own and log their calls in sent, so one string
    // shows which hooks ran and in what order.
    game->runScript("sent = '' "
                    "function net_send_game_status(id) sent = sent .. 'status ' .. id .. ';' end "
                    "function on_player_joins_game() sent = sent .. 'joins;' end "
                    "function initialize_level_ui() end function on_level_start() end");
    state.onPlayerJoins(2, true);
    EXPECT_EQ(lua("sent"), "status 2;joins;");
    EXPECT_TRUE(session.getPlayer(2)->playing);
    const std::deque<TQueuedScript>& queue = game->getScripter()->getQueue();
    // The two level scripts are queued and not run at once. The size is asserted first because the
    // entries are then read by index.
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue[0].code, "initialize_level_ui()");
    EXPECT_EQ(queue[1].code, "on_level_start()");

    // This machine's own player gets no status.
    game->getScripter()->clearQueue();
    game->runScript("sent = ''");
    state.onPlayerJoins(0, false);
    EXPECT_EQ(lua("sent"), "joins;");
    EXPECT_TRUE(game->getScripter()->getQueue().empty());
}

// Variables by name: the engine's dictionary first, Lua globals otherwise.
class GameVariableTextTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness.start()); }
    CAppHarness harness;
};

TEST_F(GameVariableTextTest, EngineVariablesFirstThenLua)
{
    CGame* game = CGame::instance();
    const struct {
        const char* hint;
        const char* text;
    } hints[] = {{"ab", "ab"}, {"", ""}, {"x", "x"}};
    for (const auto& hint : hints) {
        game->setHintMessage(hint.hint);
        // The hint comes back as plain text, without quotes around it.
        EXPECT_EQ(game->getVariableAsText("l_hint_message"), hint.text);
    }
    EXPECT_EQ(game->getVariableAsText("l_drop_items_percentage"), "0");
    // The text is converted and reaches the game's own member, which shows that the engine's
    // variable was set and not a Lua global of the same name.
    game->setVariableFromText("l_drop_items_percentage", "25");
    EXPECT_EQ(game->dropItemsPercentage, 25);

    EXPECT_FALSE(game->variableExists("l_max_chapter"));
    // One script creates a plain global and a table, for the lookups by simple name and by dotted
    // path below.
    game->runScript("l_max_chapter = 3 settings = { gamma = 0.75 }");
    EXPECT_TRUE(game->variableExists("l_max_chapter"));
    EXPECT_TRUE(game->variableExists("l_god_mode"));
    // Number signs around a name are ignored in the lookup.
    EXPECT_EQ(game->getVariableAsText("#l_max_chapter#"), "3");
    EXPECT_EQ(game->getVariableAsText("settings.gamma"), "0.75");
    game->setVariableFromText("settings.gamma", "1.5");
    // Neither side knows this name yet, so setting it creates the variable, and the text comes
    // back unchanged.
    game->setVariableFromText("player_title", "Reeve");
    EXPECT_EQ(game->getVariableAsText("player_title"), "Reeve");
}

} // namespace
