// The demo served for two players, its host playing in the real program with
// the keys as the window delivers them and a second player joined over
// loopback: the chat line typed on the game screen reaches the other player
// and shows in the screen's message queue, a line from the other player shows
// there in his side's colour, and the host's pause and resume reach him. A
// client paused by its own options keeps saying it is there.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "game/Game.h"
#include "game/GameStatusText.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/PlayingState.h"
#include "harness/AppHarness.h"
#include "net/GameStatusTransfer.h"
#include "net/NetClient.h"
#include "net/NetServer.h"
#include "net/NetTestSupport.h"
#include "ui/Screen.h"
#include "ui/TextArea.h"
#include "ui/Textbox.h"

namespace {

constexpr int kDemoNetworkPlayMaxLoadFrames = 600;
constexpr int kMaxMessageFrames = 120;
// The joined player says he is there this often, in frames of the harness.
constexpr int kKeepAliveFrames = 30;
constexpr uint8_t kChatMessage = 0xA0;

// Null once the level is left, and once the game itself is gone.
CPlayingState* demoNetworkPlayPlaying()
{
    CGame* game = CGame::instance();
    return game ? dynamic_cast<CPlayingState*>(game->getStateStack().top()) : nullptr;
}

TBytes chatMessage(int sender, int audience, const std::string& text)
{
    return TBytes{kChatMessage} + wireWord(uint32_t(sender)) + wireWord(uint32_t(audience)) +
           wireWord(uint32_t(text.size())) + TBytes(text.begin(), text.end());
}

bool holds(const TBytes& body, const TBytes& message)
{
    return std::search(body.begin(), body.end(), message.begin(), message.end()) != body.end();
}

class DemoNetworkPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        harness.runFrames(1);
        // The base logic the start-up script reads, with the game screen's
        // functions.
        CGame::instance()->runScript("reload_core_lib() net_start_server( \"data/Levels/demo/\", 2, \"skirmish\" )");
        for (int frame = 0; frame < kDemoNetworkPlayMaxLoadFrames && !(demoNetworkPlayPlaying() && demoNetworkPlayPlaying()->getGameScreen()); ++frame)
            harness.runFrames(1);
        ASSERT_NE(demoNetworkPlayPlaying(), nullptr);
        ASSERT_EQ(demoNetworkPlayPlaying()->getGameScreen()->getScreenName(), "game_hud");
        server = dynamic_cast<CNetServer*>(CGame::instance()->getSession());
        ASSERT_NE(server, nullptr);
        client = std::make_unique<CNetClient>("127.0.0.1", server->getPort(), false, "guest",
                                              [this] { harness.runFrames(1); });
        ASSERT_TRUE(client->isValid()) << client->getErrorText();
        std::string status;
        ASSERT_TRUE(CGameStatusTransfer::request(*client, *client->getServerStream(), status));
    }

    template <class T>
    T& hud(const std::string& name)
    {
        T* control = dynamic_cast<T*>(demoNetworkPlayPlaying()->getGameScreen()->get_control(name));
        if (!control)
            throw std::runtime_error("no control " + name + " of that kind on the game screen");
        return *control;
    }

    // The queue's rows in reading order, without the rows' trailing space.
    std::string queued()
    {
        std::string text;
        for (const UI::CControl* row : hud<UI::CMessageQueue>("historic_messages").getChildren())
            text += row->get_value();
        return text.empty() || text.back() != ' ' ? text : text.substr(0, text.size() - 1);
    }

    // One frame of the host; the joined player keeps saying he is there.
    void runFrame()
    {
        harness.runFrames(1);
        if (++frames % kKeepAliveFrames == 0) {
            client->secondTick();
            client->flush();
        }
    }

    void press(SDL_Scancode key)
    {
        harness.pushKey(key, true);
        runFrame();
        harness.pushKey(key, false);
        runFrame();
        runFrame();
    }

    // The window takes one character a frame.
    void type(const std::string& text)
    {
        for (char letter : text) {
            harness.pushText(std::string(1, letter));
            runFrame();
        }
    }

    // Whether a block that reaches the joined player holds the message,
    // while the host plays on.
    bool reachesClient(const TBytes& message)
    {
        for (int frame = 0; frame < kMaxMessageFrames; ++frame) {
            client->pollNetwork(false);
            TBytes& incoming = client->getIncoming();
            size_t at = 0;
            bool found = false;
            CNetSession::TReceivedBlock block;
            while (client->takeReceivedBlock(block)) {
                found = found || holds(TBytes(incoming.begin() + long(at), incoming.begin() + long(at) + block.length),
                                       message);
                at += size_t(block.length);
            }
            incoming.erase(incoming.begin(), incoming.begin() + long(at));
            if (found)
                return true;
            runFrame();
        }
        return false;
    }

    CAppHarness harness;
    CNetServer* server = nullptr;
    std::unique_ptr<CNetClient> client;
    int frames = 0;
};

// Enter opens the line and the keys type into it while the player's unit
// stands; Enter sends it (to the player's side after "/side "), Escape drops
// it, and Escape with no line open shows the options as before.
TEST_F(DemoNetworkPlay, ALineTypedOnTheGameScreenShowsInItsQueueAndReachesTheOtherPlayer)
{
    CGame& game = *CGame::instance();
    auto& line = hud<UI::CTextbox>("chat_line");
    const int host = server->getOwnUserId();
    EXPECT_FALSE(line.isVisible());
    const struct {
        const char* typed;
        bool sent;
        int audience;
        const char* text;
    } cases[] = {
        {"hold the ford", true, -1, "hold the ford"},
        {"/side archers left", true, -2, "archers left"},
        {"never mind", false, 0, ""},
    };
    for (const auto& c : cases) {
        press(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(line.isVisible()) << c.typed;
        EXPECT_TRUE(line.isEditing()) << c.typed;
        EXPECT_FALSE(game.getCanControlPlayer()) << "the keys type: the unit stands";
        EXPECT_FALSE(game.canCommandTroops) << "the squad keys type too";
        type(c.typed);
        EXPECT_EQ(line.getEditText(), c.typed);
        press(c.sent ? SDL_SCANCODE_RETURN : SDL_SCANCODE_ESCAPE);
        EXPECT_FALSE(line.isVisible()) << c.typed;
        EXPECT_TRUE(game.getCanControlPlayer()) << c.typed;
        EXPECT_TRUE(game.canCommandTroops) << c.typed;
        EXPECT_EQ(demoNetworkPlayPlaying()->getOptionsScreen(), nullptr) << c.typed << ": the key served the line";
        if (!c.sent)
            continue;
        EXPECT_EQ(queued(), c.text) << "the host's own line shows on his screen";
        EXPECT_TRUE(reachesClient(chatMessage(host, c.audience, c.text))) << c.typed;
    }
    EXPECT_EQ(queued(), "archers left") << "the dropped line left the queue alone";
    press(SDL_SCANCODE_ESCAPE);
    EXPECT_NE(demoNetworkPlayPlaying()->getOptionsScreen(), nullptr) << "Escape without a line shows the options";
}

TEST_F(DemoNetworkPlay, TheOtherPlayersLineShowsInTheQueueInHisSidesColour)
{
    const int guest = client->getOwnUserId();
    const CUnitInstance* raider = CGame::instance()->getArmyManager()->getUnit(server->getPlayer(guest)->unitId);
    ASSERT_NE(raider, nullptr);
    client->selectChannel(CNetSession::kStreamChannel);
    client->beginMessage(kChatMessage);
    client->writeInt(guest);
    client->writeInt(-1);
    client->writeString("for the raiders");
    client->flush();
    for (int frame = 0; frame < kMaxMessageFrames && queued() != "for the raiders"; ++frame)
        runFrame();
    EXPECT_EQ(queued(), "for the raiders");
    // The side's colour halfway to white, to be read over the forest.
    const unsigned side = unsigned(CArmyManager::current()->getSideColor(raider->getSquadronSide()));
    unsigned lighter = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        lighter |= ((((side >> shift) & 0xFFu) + 0xFFu) / 2u) << shift;
    char colour[16];
    std::snprintf(colour, sizeof colour, "%x", lighter);
    ASSERT_FALSE(demoNetworkPlayPlaying()->getChatLines().empty());
    EXPECT_EQ(demoNetworkPlayPlaying()->getChatLines().back(), "#" + std::string(colour) + "#for the raiders");
    EXPECT_TRUE(reachesClient(chatMessage(guest, -1, "for the raiders"))) << "the host passes it on";
}

// With the garrison's captain the host's and a raider the other player's, a
// line for the sender's side shows only on that side's screens; the host
// passes every line on, each machine keeps what is meant for it.
TEST_F(DemoNetworkPlay, ASideLineShowsOnlyOnThatSidesScreens)
{
    CGame& game = *CGame::instance();
    game.runScript("give_player_the_captain()");
    const CUnitInstance* captain = game.getPlayerUnit();
    ASSERT_NE(captain, nullptr);
    const int guest = client->getOwnUserId();
    const int host = server->getOwnUserId();
    const CUnitInstance* raider = game.getArmyManager()->getUnit(server->getPlayer(guest)->unitId);
    ASSERT_NE(raider, nullptr);
    ASSERT_NE(raider->getSquadronSide(), captain->getSquadronSide());
    const struct {
        bool fromGuest;
        int audience;
        const char* text;
        bool shown;
    } cases[] = {
        {true, -2, "raiders circle left", false},
        {true, -1, "we come for the bridge", true},
        {false, -2, "hold the ford", true},
        {false, -1, "stand fast", true},
    };
    for (const auto& c : cases) {
        const size_t before = demoNetworkPlayPlaying()->getChatLines().size();
        if (c.fromGuest) {
            client->selectChannel(CNetSession::kStreamChannel);
            client->beginMessage(kChatMessage);
            client->writeInt(guest);
            client->writeInt(c.audience);
            client->writeString(c.text);
            client->flush();
        } else {
            game.runScript(std::string(c.audience == -2 ? "send_chat_message_to_my_side" : "send_chat_message_to_all") +
                           "( '" + c.text + "' )");
        }
        // Once the line comes back from the host, the host has read it.
        ASSERT_TRUE(reachesClient(chatMessage(c.fromGuest ? guest : host, c.audience, c.text))) << c.text;
        const bool shown = demoNetworkPlayPlaying()->getChatLines().size() > before &&
                           demoNetworkPlayPlaying()->getChatLines().back().find(c.text) != std::string::npos;
        EXPECT_EQ(shown, c.shown) << c.text;
    }
}

TEST_F(DemoNetworkPlay, TheHostsPauseAndResumeReachTheOtherPlayer)
{
    press(SDL_SCANCODE_ESCAPE);
    ASSERT_NE(demoNetworkPlayPlaying()->getOptionsScreen(), nullptr);
    EXPECT_TRUE(reachesClient({0x90, 0, 0, 0, 0}));
    CGame::instance()->runScript("show_game_options( 'game_settings' )");
    ASSERT_NE(demoNetworkPlayPlaying()->getOptionsScreen(), nullptr);
    EXPECT_FALSE(reachesClient({0x90, 0, 0, 0, 0})) << "another page of the options: the pause goes on unsaid";
    CGame::instance()->runScript("hide_game_options()");
    EXPECT_EQ(demoNetworkPlayPlaying()->getOptionsScreen(), nullptr);
    EXPECT_TRUE(reachesClient({0x91, 1, 0, 0, 0}));
}

// A host who leaves his level says so to the other players before his link
// closes, so that they can tell his leaving from a lost connection.
TEST_F(DemoNetworkPlay, AHostWhoLeavesTellsTheOtherPlayerFirst)
{
    const int host = server->getOwnUserId();
    CGame::instance()->runScript("exit_level()");
    EXPECT_TRUE(reachesClient(TBytes{0x42} + wireWord(uint32_t(host))));
}

// The session of a joined machine that counts what its game asks of it.
class CCountingClient : public CNetSession {
public:
    bool isClient() const override { return true; }
    void secondTick() override { ++ticks; }
    void gamePaused() override
    {
        ++pauses;
        pausedOn = getChannel();
    }
    void gameResumed() override
    {
        ++resumes;
        resumedOn = getChannel();
    }
    int ticks = 0;
    int pauses = 0;
    int resumes = 0;
    // The buffer selected as each was written.
    int pausedOn = -1;
    int resumedOn = -1;
};

// The options stop the client's game time, and so its seconds; its server
// still hears from it once a second of the clock until the game goes on.
// The pause and the resume (which asks for the status) go on the stream,
// the one thing a server takes such a request from.
TEST(DemoPausedClient, KeepsSayingItIsThereWhileItsOptionsPauseTheGame)
{
    CAppHarness harness;
    ASSERT_TRUE(startDemoPlaying(harness)) << "top state " << topStateName();
    CGame& game = *CGame::instance();
    auto* client = new CCountingClient();
    game.setSession(client);
    game.runScript("show_game_options( 'game_options' )");
    ASSERT_NE(demoNetworkPlayPlaying()->getOptionsScreen(), nullptr);
    EXPECT_EQ(client->pauses, 1);
    EXPECT_EQ(client->pausedOn, CNetSession::kStreamChannel);
    const int before = client->ticks;
    harness.runFrames(150);
    EXPECT_GE(client->ticks - before, 2) << "two and a half seconds of the clock";
    game.runScript("hide_game_options()");
    EXPECT_EQ(client->resumes, 1);
    EXPECT_EQ(client->resumedOn, CNetSession::kStreamChannel);
}

// Messages from the server, fed to a joined machine's session as read.
void feed(CNetSession& session, const TBytes& bytes)
{
    TBytes& incoming = session.getIncoming();
    incoming.insert(incoming.end(), bytes.begin(), bytes.end());
}

const TBytes kServerPaused{0x90, 0, 0, 0, 0};
const TBytes kServerResumed{0x91, 1, 0, 0, 0};

class DemoPausedByTheServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startDemoPlaying(harness)) << "top state " << topStateName();
        client = new CCountingClient();
        CGame::instance()->setSession(client);
    }

    float gameTime() const { return CEngine::instance()->getRenderContext()->gameTime; }

    void press(SDL_Scancode key)
    {
        harness.pushKey(key, true);
        harness.runFrames(1);
        harness.pushKey(key, false);
        harness.runFrames(2);
    }

    CAppHarness harness;
    CCountingClient* client = nullptr;
};

// A machine behind its server reads the pause and the resume in one go; one
// at a time, the pause covers the game until the resume. Either way the game
// goes on after the resume.
TEST_F(DemoPausedByTheServer, GoesOnWhenTheServerResumes)
{
    const struct {
        const char* what;
        int framesBetween;
    } cases[] = {{"read together", 0}, {"a second apart", 60}};
    for (const auto& c : cases) {
        feed(*client, c.framesBetween == 0 ? kServerPaused + kServerResumed : kServerPaused);
        harness.runFrames(2);
        if (c.framesBetween > 0) {
            EXPECT_EQ(topStateName(), "restore_resources") << c.what;
            const float pausedAt = gameTime();
            harness.runFrames(c.framesBetween);
            EXPECT_EQ(gameTime(), pausedAt) << c.what << ": the game stands while paused";
            feed(*client, kServerResumed);
        }
        harness.runFrames(3);
        EXPECT_EQ(topStateName(), "playing") << c.what;
        const float resumedAt = gameTime();
        harness.runFrames(3);
        EXPECT_GT(gameTime(), resumedAt) << c.what << ": the game runs again";
    }
}

// Over the server's pause Escape shows the in-game options, Leave among
// them, while the game stays paused; closing them brings the pause back, and
// the resume ends it. Leave leaves the level the server keeps paused.
TEST_F(DemoPausedByTheServer, EscapeShowsTheOptionsWhileThePauseLasts)
{
    feed(*client, kServerPaused);
    harness.runFrames(2);
    ASSERT_EQ(topStateName(), "restore_resources");
    const float pausedAt = gameTime();
    press(SDL_SCANCODE_ESCAPE);
    ASSERT_NE(demoNetworkPlayPlaying(), nullptr) << topStateName();
    const UI::CScreen* options = demoNetworkPlayPlaying()->getOptionsScreen();
    ASSERT_NE(options, nullptr);
    EXPECT_NE(options->get_control("leave"), nullptr);
    harness.runFrames(30);
    EXPECT_EQ(gameTime(), pausedAt) << "the pause lasts behind the options";
    CGame::instance()->runScript("hide_game_options()");
    harness.runFrames(2);
    EXPECT_EQ(topStateName(), "restore_resources") << "the options closed over the pause";
    feed(*client, kServerResumed);
    harness.runFrames(3);
    ASSERT_EQ(topStateName(), "playing");
    harness.runFrames(3);
    EXPECT_GT(gameTime(), pausedAt);

    feed(*client, kServerPaused);
    harness.runFrames(2);
    press(SDL_SCANCODE_ESCAPE);
    ASSERT_NE(demoNetworkPlayPlaying(), nullptr) << topStateName();
    CGame::instance()->runScript("exit_level()");
    harness.runFrames(3);
    EXPECT_EQ(demoNetworkPlayPlaying(), nullptr) << "left the level: " << topStateName();
}

// A joined machine's clock takes its server's time as it arrives; a clock a
// little ahead waits at the whole second it passed rather than step that
// second twice. Timed actions keep their place on the clock. A host's clock
// goes its own way.
TEST(DemoClientClock, TakesTheServersTimeAsItArrives)
{
    CAppHarness harness;
    ASSERT_TRUE(startDemoPlaying(harness)) << "top state " << topStateName();
    CGame& game = *CGame::instance();
    TRenderContext& context = *CEngine::instance()->getRenderContext();
    const struct {
        bool client;
        float local;
        float server;
        float expected;
    } cases[] = {
        {false, 20.5f, 47.0f, 20.5f}, // the host
        {true, 20.5f, 47.0f, 47.0f},  // joined late: catches up
        {true, 30.6f, 30.1f, 30.1f},  // a little ahead within the second
        {true, 30.1f, 29.5f, 30.0f},  // a little ahead past a whole second
        {true, 60.0f, 20.0f, 20.0f},  // far ahead
    };
    for (const auto& c : cases) {
        if (c.client)
            game.setSession(new CCountingClient());
        context.gameTime = c.local;
        const float sequencerTime = game.getSequencer()->getCurrentTime();
        demoNetworkPlayPlaying()->onServerTime(c.server);
        EXPECT_FLOAT_EQ(context.gameTime, c.expected) << c.local << " told " << c.server;
        EXPECT_FLOAT_EQ(game.getSequencer()->getCurrentTime() - sequencerTime, c.expected - c.local)
            << c.local << " told " << c.server;
        EXPECT_FLOAT_EQ(demoNetworkPlayPlaying()->getServerTimeLead(), c.server - c.local);
    }
}

} // namespace
