#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/RenderContext.h"
#include "game/GameFixture.h"
#include "game/script/EventDispatcher.h"
#include "game/states/GameStateStack.h"
#include "net/NetSession.h"

namespace {

// Writes "<name> enter(1)", "<name> update", "<name> deleted" ... to a shared log.
class LoggingState : public CGameState {
public:
    LoggingState(std::string name, int kind, std::vector<std::string>& log)
        : name(std::move(name)), kind(kind), log(log)
    {
    }
    ~LoggingState() override { log.push_back(name + " deleted"); }
    void update(TRenderContext&) override
    {
        log.push_back(name + " update");
        if (onUpdate)
            onUpdate();
    }
    void render(TRenderContext&) override { log.push_back(name + " render"); }
    void enter(bool kindChanged) override { log.push_back(name + " enter(" + std::to_string(kindChanged) + ")"); }
    void leave(bool kindChanged) override { log.push_back(name + " leave(" + std::to_string(kindChanged) + ")"); }
    int getKind() const override { return kind; }
    const char* getName() const override { return name.c_str(); }

    std::string name;
    int kind;
    std::vector<std::string>& log;
    std::function<void()> onUpdate;
};

class StateStackTest : public ::testing::Test {
protected:
    LoggingState* state(const std::string& name, int kind) { return new LoggingState(name, kind, log); }
    std::vector<std::string> takeLog()
    {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }

    std::vector<std::string> log;
    TRenderContext context;
};

using Log = std::vector<std::string>;

TEST_F(StateStackTest, PushPopAndReplaceTellKindChanges)
{
    CGameStateStack stack;
    stack.push(state("boot", 0));
    EXPECT_EQ(takeLog(), (Log{"boot enter(1)"}));
    stack.push(state("playing", 3));
    EXPECT_EQ(takeLog(), (Log{"boot leave(1)", "playing enter(1)"}));
    stack.push(state("wait", 3));
    EXPECT_EQ(takeLog(), (Log{"playing leave(0)", "wait enter(0)"}));
    stack.replace(state("loaded", 3), true);
    EXPECT_EQ(takeLog(), (Log{"wait leave(1)", "loaded enter(1)"}));
    stack.pop();
    EXPECT_EQ(takeLog(), (Log{"loaded leave(0)", "playing enter(0)"}));
    stack.pop();
    stack.pop();
    EXPECT_EQ(takeLog(), (Log{"playing leave(1)", "boot enter(1)", "boot leave(1)"}));
    EXPECT_TRUE(stack.empty());
    stack.pop();
    EXPECT_TRUE(takeLog().empty()) << "popping an empty stack does nothing";
    stack.update(context);
    EXPECT_EQ(takeLog(), (Log{"wait deleted", "loaded deleted", "playing deleted", "boot deleted"}));
}

// Back to a state far below: the states between left when they were
// covered, so only the top one is told it leaves, and the kept one that it
// is entered.
TEST_F(StateStackTest, PoppingToAStateTakesOffEveryStateAboveItAtOnce)
{
    CGameStateStack stack;
    stack.push(state("boot", 0));
    LoggingState* title = state("title", 1);
    stack.push(title);
    stack.push(state("levels", 1));
    stack.push(state("playing", 3));
    takeLog();
    EXPECT_EQ(stack.at(1), title);
    EXPECT_EQ(stack.at(4), nullptr);
    stack.popTo(title);
    EXPECT_EQ(takeLog(), (Log{"playing leave(1)", "title enter(1)"}));
    EXPECT_EQ(stack.top(), title);
    EXPECT_EQ(stack.size(), 2u);
    stack.popTo(title);
    LoggingState elsewhere("elsewhere", 1, log);
    stack.popTo(&elsewhere);
    EXPECT_TRUE(takeLog().empty()) << "the top itself, or a state not on the stack: nothing";
    stack.update(context);
    EXPECT_EQ(takeLog(), (Log{"playing deleted", "levels deleted", "title update"}));
}

TEST_F(StateStackTest, StateThatPopsItselfLivesUntilTheNextUpdate)
{
    CGameStateStack stack;
    stack.push(state("boot", 0));
    LoggingState* top = state("screen", 5);
    stack.push(top);
    top->onUpdate = [&] { stack.pop(); };
    takeLog();
    stack.update(context);
    EXPECT_EQ(takeLog(), (Log{"screen update", "screen leave(1)", "boot enter(1)"}));
    // The application still asks the state it began the frame with.
    EXPECT_FALSE(top->isTimeStopped());
    EXPECT_EQ(stack.getPendingDeletions(), 1u);
    stack.update(context);
    EXPECT_EQ(takeLog(), (Log{"screen deleted", "boot update"}));
    stack.render(context);
    EXPECT_EQ(takeLog(), (Log{"boot render"}));
}

TEST_F(StateStackTest, DeleteLaterAndTheDestructorDeleteEveryState)
{
    {
        CGameStateStack stack;
        stack.push(state("boot", 0));
        stack.push(state("playing", 3));
        stack.deleteLater(state("owned screen", 5));
        stack.push(state("top", 3));
        stack.pop();
        takeLog();
    }
    EXPECT_EQ(takeLog(), (Log{"playing deleted", "boot deleted", "owned screen deleted", "top deleted"}));
}

// The base once-per-second step raises "TIME_<whole seconds>" and, in a
// local game, sends the game time to the clients.
// A level change asked for while the top state updates (from a hook, from
// any script the update runs) waits for the end of the update; only the last
// one asked for is carried out. Asked for between updates, it is carried out
// at once.
TEST_F(StateStackTest, LevelChangesAskedForDuringTheUpdateWaitForItsEnd)
{
    CGameStateStack stack;
    LoggingState* playing = state("playing", 3);
    stack.push(playing);
    CLevelChangeGate& changes = stack.getLevelChanges();
    const auto change = [this](const std::string& name) { return [this, name] { log.push_back(name); }; };
    changes.request(change("reset between frames"));
    EXPECT_EQ(takeLog(), (Log{"playing enter(1)", "reset between frames"}));

    playing->onUpdate = [&] {
        changes.request(change("reset"));
        {
            // A hook the update calls holds the gate as well.
            const CLevelChangeGate::CHold hook(&changes);
            changes.request(change("load"));
        }
        log.push_back("update goes on");
    };
    stack.update(context);
    EXPECT_EQ(takeLog(), (Log{"playing update", "update goes on", "load"}));
    EXPECT_FALSE(changes.hasPendingChange());

    // One asked for between frames replaces a change still waiting.
    playing->onUpdate = nullptr;
    {
        const CLevelChangeGate::CHold hook(&changes);
        changes.request(change("restart from a hook"));
    }
    changes.request(change("load from the console"));
    stack.update(context);
    EXPECT_EQ(takeLog(), (Log{"load from the console", "playing update"}));

    // A change carried out at the safe point may ask for the next at once.
    playing->onUpdate = [&] { changes.request([&] { changes.request(change("level after the load")); }); };
    stack.update(context);
    EXPECT_EQ(takeLog(), (Log{"playing update", "level after the load"}));
}

class SecondsTest : public GameFixture {};

class TimeReceiver : public CEventReceiver {
public:
    void receive(const CEvent& event) override { received.push_back(event.getName()); }
    std::string getName() const override { return "time"; }
    std::vector<std::string> received;
};

TEST_F(SecondsTest, SecondElapsedRaisesTheTimerEventOfThatSecondAndSendsTheTime)
{
    std::vector<std::string> log;
    LoggingState playing("playing", 3, log);
    TimeReceiver receiver;
    receiver.subscribe(CEventTimer(4, 0.0f));
    playing.onSecondElapsed(4.7f);
    EXPECT_EQ(receiver.received, std::vector<std::string>{"TIME_4"});

    const std::vector<uint8_t>& sent = game->getSession()->getOutput(CNetSession::kStreamChannel);
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0], 0x44);
    float time;
    const uint32_t bits = uint32_t(sent[1]) | uint32_t(sent[2]) << 8 | uint32_t(sent[3]) << 16 | uint32_t(sent[4]) << 24;
    std::memcpy(&time, &bits, sizeof time);
    EXPECT_FLOAT_EQ(time, 4.7f);
}

// A client counts its traffic but leaves the game time to its server.
class StateStackClientSession : public CNetSession {
public:
    bool isClient() const override { return true; }
};

TEST_F(SecondsTest, ClientSendsNoGameTime)
{
    std::vector<std::string> log;
    LoggingState playing("playing", 3, log);
    auto* client = new StateStackClientSession();
    game->setSession(client);
    TimeReceiver receiver;
    receiver.subscribe(CEventTimer(0, 0.0f));
    playing.onSecondElapsed(0.2f);
    EXPECT_EQ(receiver.received, std::vector<std::string>{"TIME_0"});
    EXPECT_TRUE(client->getOutput(CNetSession::kStreamChannel).empty());
}

} // namespace
