// The start-server state: a server the network manager cannot make pops the
// state and leaves the game's session and the screen below as they were, with
// the reason as the manager's last error, also when the record names a level
// outside the data folder. The records it is made from.
#include <string>

#include <gtest/gtest.h>

#include "engine/app/RenderContext.h"
#include "game/GameFixture.h"
#include "game/states/StartServerState.h"
#include "harness/SequencerTestState.h"
#include "net/LocalServer.h"
#include "net/NetManager.h"
#include "net/NetSession.h"
#include "net/NetTestSupport.h"

// A plain menu state is put on the game's stack, and each failing case pushes a start-server state
// over it, updates that state and then the stack, and expects the menu on top again with the same
// session pointer. The record cases push nothing and read back what the constructor stored.
class StartServerTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        below = new CSequencerTestState("menu", 0);
        game->getStateStack().push(below);
    }

    // Owned by the state stack once pushed; kept here only to compare with the top.
    CGameState* below = nullptr;
    TRenderContext context;
};

TEST_F(StartServerTest, AServerThatCannotStartPopsTheStateAndKeepsTheSession)
{
    // Stays in scope for the whole test, so the port is held in every case; the last two still
    // expect the folder's error, not the port's.
    const CLoopbackTcpPort taken(true);
    ASSERT_NE(taken.port, 0);
    game->getNetManager()->setPort(taken.port);
    const struct {
        const char* what;
        std::string folder;
        int players;
        std::string lastError;
    } cases[] = {
        {"the port is taken", "data/Levels/demo/", 4, "ID_NET_PORT_IN_USE"},
        {"a level outside the data folder", "../outside/", 1, "ID_NET_CANNOT_START_SERVER"},
        {"an absolute level folder", "/tmp/", 4, "ID_NET_CANNOT_START_SERVER"},
    };
    for (const auto& c : cases) {
        // The last two cases expect the same id, so a leftover from one would let the next pass
        // without any error set.
        game->getNetManager()->setLastError("");
        CNetSession* session = game->getSession();
        game->getStateStack().push(new CStartServerState(c.folder, c.players, "skirmish"));
        game->getStateStack().top()->update(context);
        // A state popped in the direct update lives until this call, which deletes it before
        // updating the new top.
        game->getStateStack().update(context);
        EXPECT_EQ(game->getStateStack().top(), below) << c.what;
        EXPECT_EQ(game->getSession(), session) << c.what;
        EXPECT_FALSE(game->getNetManager()->hasPendingSession()) << c.what;
        EXPECT_EQ(game->getNetManager()->getLastError(), c.lastError) << c.what;
    }
}

TEST_F(StartServerTest, TheRecordKeepsTheFieldsLengthsAndLowerCaseRules)
{
    // 12 + 200 + 1 = 213 characters; the stored 127 are the prefix and 115 letters, without the
    // closing slash.
    const std::string longFolder = "data/Levels/" + std::string(200, 'f') + "/";
    const struct {
        std::string folder;
        int players;
        std::string rules;
        std::string storedFolder;
        std::string storedRules;
    } cases[] = {
        {"data/Levels/demo/", 4, "SkirMish", "data/Levels/demo/", "skirmish"},
        {longFolder, 2, std::string(40, 'R'), longFolder.substr(0, 127), std::string(31, 'r')},
    };
    for (const auto& c : cases) {
        const CStartServerState state(c.folder, c.players, c.rules);
        EXPECT_EQ(state.getLevelFolder(), c.storedFolder);
        EXPECT_EQ(state.getServerInfo().getName(), c.storedFolder);
        EXPECT_EQ(state.getRulesName(), c.storedRules);
        // Where file names are case-sensitive, "SkirMish" would name another script.
        EXPECT_EQ(CLocalServer(state.getServerInfo()).rulesFilePath(), "data/rules/" + c.storedRules + ".lua")
            << "the rules script of the lower-case name";
        EXPECT_EQ(state.getServerInfo().maxPlayers, c.players);
        EXPECT_EQ(state.getKind(), 3);
        EXPECT_STREQ(state.getName(), "start_server");
    }
}
