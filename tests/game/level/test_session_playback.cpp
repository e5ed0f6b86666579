#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/states/GameState.h"
#include "game/states/PlayingState.h"
#include "game/GameStatusText.h"
#include "harness/AppHarness.h"
#include "net/NetManager.h"
#include "net/NetPlayback.h"
#include "net/NetSession.h"

namespace {

// 20: int16 unit, float life, float mana, byte died.
constexpr uint8_t kUnitVitalsMessage = 0x14;

const std::regex kDirector("net_install_director\\( get_unit_by_id\\( \\d+ \\), (\\d+) \\);");

// The directors in a status of that kind; -1: of any kind.
long countDirectors(const std::string& status, int kind)
{
    long count = 0;
    for (auto match = std::sregex_iterator(status.begin(), status.end(), kDirector); match != std::sregex_iterator();
         ++match)
        count += kind == -1 || std::stoi((*match)[1]) == kind;
    return count;
}

std::string withoutDirectors(const std::string& status)
{
    return std::regex_replace(status, kDirector, "net_install_director");
}

// What the server changes, at a game time after the recording began, by
// messages that it sends and handles itself: statements as the server's own
// announcements write them, and one no announcement writes, which the server
// runs as its own code and a playback refuses.
struct TServerStep {
    float delay;
    const char* code;
    int unit;
    float life;
};

const TServerStep kSteps[] = {
    {0.5f, "create_squadron( \"netsync_squadron\", \"Tarnwick\", false );", 0, 40.0f},
    {1.25f, "create_squadron( \"netsync_second\", \"Raiders\", false );", 1, 25.5f},
    {1.5f, "local side = create_side( \"netsync_late\", \"tarnwick\" );", 0, 12.0f},
    {1.75f, "netsync_hostile = 'recorded'", 1, 20.0f},
};

void sendStep(CNetSession& session, const TServerStep& step)
{
    session.loopBack(true);
    session.sendScript(step.code, -1);
    session.beginMessage(kUnitVitalsMessage);
    session.writeShort(int16_t(step.unit));
    session.writeFloat(step.life);
    session.writeFloat(5.0f);
    const uint8_t alive = 0;
    session.write(&alive, 1);
    session.loopBack(false);
    session.flush();
}

// The demo battle recorded on the server with net_enable_trace, then played
// back over a changed world: the game clock moved past every record ends in
// the status the server ended in, and the end of the recording is told once.
TEST(SessionPlayback, ARecordedSessionPlaysBackToTheSameFinalStatus)
{
    CAppHarness harness;
    ASSERT_TRUE(startDemoPlaying(harness)) << "top state " << topStateName();
    CGame& game = *CGame::instance();
    CGameState& playing = *game.getStateStack().top();
    TRenderContext& context = harness.app().getRenderContext();
    ASSERT_TRUE(readStatusText(writeStatusText()));
    const std::string path = "data/netsync_session_" + std::to_string(getpid()) + ".trace";
    CWarningRecorder warnings;

    CNetSession& server = *game.getSession();
    // What the level's start left unsent is no part of the recording.
    server.flush();
    game.runScript("net_enable_trace( '" + path + "' )");
    ASSERT_TRUE(server.isTraceEnabled());
    const float start = context.gameTime;
    for (const TServerStep& step : kSteps) {
        context.gameTime = start + step.delay;
        sendStep(server, step);
        playing.processNetworkMessages(0);
    }
    context.gameTime = start + 5.0f;
    const std::string final = writeStatusText();
    ASSERT_NE(final.find("netsync_late"), std::string::npos) << "the server ran its own messages";
    game.runScript("net_disable_trace()");
    EXPECT_FALSE(server.isTraceEnabled());

    game.runScript("game.netsync_marker = 99 netsync_hostile = nil");
    game.runScript("function on_playback_ends() netsync_ends = (netsync_ends or 0) + 1 end");
    auto* playback = new CNetPlayback(&context.gameTime, path);
    game.setSession(playback);
    ASSERT_TRUE(playback->isValid());
    // A server that admits nobody: its own user is the recording server's,
    // and scripts act as a player on it as on any server.
    EXPECT_EQ(playback->getOwnUserId(), 1);
    EXPECT_EQ(playback->getPort(), 0) << "no sockets";
    playback->setActingUser(3);
    EXPECT_EQ(playback->getOwnUserId(), 3);
    playback->clearActingUser();
    EXPECT_EQ(playback->getOwnUserId(), 1);
    ASSERT_TRUE(playback->loadInitialStatus());
    EXPECT_EQ(context.gameTime, start) << "the recording's own clock";
    EXPECT_EQ(writeStatusText().find("netsync_late"), std::string::npos);
    // The clock moves on in steps; a record is replayed once its time is past.
    for (float delay = 0.25f; delay <= 5.0f; delay += 0.25f) {
        context.gameTime = start + delay;
        playing.processNetworkMessages(0);
        game.getScripter()->runQueuedScripts();
    }
    context.gameTime = start + 5.0f;
    EXPECT_FALSE(playback->isReplaying());
    // The played-back units follow the recording, as a client's do; all else
    // is as on the server.
    const std::string replayed = writeStatusText();
    EXPECT_EQ(countDirectors(replayed, 11), countDirectors(final, -1));
    // The timed statements the recording's status brought are not this
    // machine's to write.
    EXPECT_TRUE(withoutTimedStatements(withoutDirectors(replayed)) ==
                withoutTimedStatements(withoutDirectors(final)));
    EXPECT_EQ(game.getScripter()->getVariableAsText("netsync_ends"), "1");
    // A recording passes from player to player: its Lua is read as a
    // server's text, never run as this machine's code.
    EXPECT_EQ(game.getScripter()->getVariableAsText("netsync_hostile"), "");
    EXPECT_TRUE(warnings.all().empty()) << warnings.all().front();

    // The game played back goes on as a game this machine hosts.
    const std::string level = playback->getServerInfo().getName();
    game.runScript("remove_playback_game()");
    EXPECT_EQ(dynamic_cast<CNetPlayback*>(game.getSession()), nullptr);
    EXPECT_TRUE(game.getSession()->isServer());
    EXPECT_FALSE(game.isClient());
    EXPECT_EQ(game.getSession()->getServerInfo().getName(), level);
    std::filesystem::remove(path);
}

// playback_game inside a running level leaves that level as a player would,
// and the recording's level takes its place: one level on the stack, played
// back, its units following the recording.
TEST(SessionPlayback, PlayingBackFromARunningLevelLeavesThatLevelFirst)
{
    CAppHarness harness;
    ASSERT_TRUE(startDemoPlaying(harness)) << "top state " << topStateName();
    CGame& game = *CGame::instance();
    CGameStateStack& stack = game.getStateStack();
    const size_t depth = stack.size();
    const std::string path = "netdemo_in_level_" + std::to_string(getpid()) + ".trace";
    game.runScript("game.netdemo_mark = 'recorded'; net_enable_trace( '" + path + "' )");
    game.runScript("game.netdemo_mark = 'after'");
    harness.runFrames(10);
    game.runScript("net_disable_trace()");

    game.getNetManager()->setBufferSizes(4096, 1000);
    game.runScript("playback_game( '" + path + "' )");
    const auto playsBack = [&game] {
        return topStateName() == "playing" && dynamic_cast<CNetPlayback*>(game.getSession()) != nullptr;
    };
    for (int frame = 0; frame < 600 && !playsBack(); ++frame)
        harness.runFrames(1);
    ASSERT_TRUE(playsBack()) << "top state " << topStateName();
    EXPECT_EQ(stack.size(), depth) << "the running level left the stack";
    EXPECT_EQ(dynamic_cast<CPlayingState*>(stack.beneathTop()), nullptr);
    EXPECT_EQ(game.getSession()->getTcpBufferSize(), 4096) << "the configured sizes, as any session's";
    EXPECT_EQ(game.getSession()->getUdpBufferSize(), 1000);
    EXPECT_EQ(game.getScripter()->evaluate("return tostring( game.netdemo_mark )", "test"), "recorded")
        << "the status the recording began with";
    std::filesystem::remove(path);
}

// A host who paused (his clock stood still, so the pause and the resume
// carry one time) is played back past the pause to the recording's end.
TEST(SessionPlayback, ARecordedPauseEndsWhereTheRecordingResumed)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    harness.runFrames(1);
    CGame& game = *CGame::instance();
    // Hosted: only a server tells its players of a pause.
    game.runScript("net_start_server( \"data/Levels/demo/\", 2, \"skirmish\" )");
    for (int frame = 0; frame < 600 && topStateName() != "playing"; ++frame)
        harness.runFrames(1);
    ASSERT_EQ(topStateName(), "playing");
    ASSERT_TRUE(game.getSession()->hasRemotePeers());
    const std::string path = "netdemo_paused_" + std::to_string(getpid()) + ".trace";
    game.runScript("net_enable_trace( '" + path + "' )");
    harness.runFrames(30);
    game.runScript("show_game_options( 'game_options' )");
    harness.runFrames(60);
    game.runScript("hide_game_options()");
    harness.runFrames(150);
    game.runScript("net_disable_trace()");

    game.runScript("playback_game( '" + path + "' )");
    const auto playback = [&game] { return dynamic_cast<CNetPlayback*>(game.getSession()); };
    for (int frame = 0; frame < 600 && !(topStateName() == "playing" && playback()); ++frame)
        harness.runFrames(1);
    ASSERT_TRUE(playback()) << "top state " << topStateName();
    // The level's three seconds, and some to spare.
    for (int frame = 0; frame < 600 && playback() && playback()->isReplaying(); ++frame)
        harness.runFrames(1);
    ASSERT_TRUE(playback());
    EXPECT_FALSE(playback()->isReplaying()) << "top state " << topStateName();
    harness.runFrames(2);
    EXPECT_EQ(topStateName(), "playing");
    std::filesystem::remove(path);
}

// A recording decides who controls what: a played-back player may only let
// his unit go.
TEST(SessionPlayback, APlayerOfThePlaybackOnlyLetsHisUnitGo)
{
    CNetPlayback playback(nullptr, "no_such_recording.trace");
    TNetPlayer player = *playback.getPlayer(1);
    player.unitId = 4;
    playback.CNetSession::addPlayer(player);
    const struct {
        int unitId;
        int assigned;
    } cases[] = {{7, 4}, {4, 4}, {-1, -1}, {4, -1}};
    for (const auto& c : cases) {
        playback.assignUnit(1, c.unitId);
        EXPECT_EQ(playback.getPlayer(1)->unitId, c.assigned) << c.unitId;
    }
}

} // namespace
