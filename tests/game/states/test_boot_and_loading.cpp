#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/Engine/Engine.h"
#include "engine/Engine/Splash.h"
#include "engine/app/GameApplication.h"
#include "engine/math/Random.h"
#include "game/FrameRenderer.h"
#include "game/GameFixture.h"
#include "game/GameStatusText.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/BootState.h"
#include "game/states/LoadingState.h"
#include "game/states/RestoreResourcesState.h"
#include "harness/AppHarness.h"
#include "platform/Clock.h"
#include "platform/Direct3DDevice9.h"
#include "ui/ScreenManager.h"

namespace {

class CountingRenderer : public CFrameRenderer {
public:
    void renderFrame() override { ++frames; }
    int frames = 0;
};

// A loading state as the level-loading states use it.
class TestLoadingState : public CLoadingState {
public:
    void update(TRenderContext&) override {}
    int getKind() const override { return 3; }
};

// The game's clock, in nanoseconds, moved by hand.
int64_t clockNow = 0;
int64_t readClock()
{
    return clockNow;
}

class LoadingStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clockNow = 1000000000;
        platform::setCounterOverride(readClock);
        CEngine::create();
        setFrameRenderer(&renderer);
    }
    void TearDown() override
    {
        setFrameRenderer(nullptr);
        CEngine::destroy();
        platform::setCounterOverride(nullptr);
    }
    static void waitMilliseconds(int milliseconds) { clockNow += int64_t(milliseconds) * 1000000; }

    CountingRenderer renderer;
};

TEST_F(LoadingStateTest, StepsAndCountsMakeOneLineAndRedrawEachTime)
{
    TestLoadingState loading;
    CEngine* engine = CEngine::instance();
    engine->reportProgressStep("Loading Army...");
    waitMilliseconds(40);
    engine->reportProgressStep("Loading Trees...");
    EXPECT_EQ(loading.getLines(), std::vector<std::string>{"Loading Trees..."});
    const struct {
        int done, total;
        const char* line;
    } counts[] = {
        {3, 4, "Loading Trees... 75%"},
        {5, 4, "Loading Trees... 100%"},
        {9, 20, "Loading Trees... 45%"},
        {1, 0, "Loading Trees...."},
    };
    for (const auto& count : counts) {
        waitMilliseconds(40);
        engine->reportProgress(count.done, count.total);
        EXPECT_EQ(loading.getLines(), std::vector<std::string>{count.line});
    }
    EXPECT_EQ(renderer.frames, 6);
    engine->reportProgressStep("100% of %d %s");
    EXPECT_EQ(loading.getLines(), std::vector<std::string>{"100% of %d %s"});
    EXPECT_TRUE(loading.isTimeStopped());
    EXPECT_TRUE(loading.stopAfterEachMessage());
    EXPECT_STREQ(loading.getName(), "loading");
}

// A level reports hundreds of changes: a frame is drawn for a change only
// when the last was drawn a thirtieth of a second before, and the change
// left undrawn is drawn when asked for before the state leaves.
TEST_F(LoadingStateTest, RedrawsAtMostThirtyTimesASecondAndTheLastChangeOnRequest)
{
    TestLoadingState loading;
    CEngine* engine = CEngine::instance();
    const struct {
        int afterMilliseconds;
        bool pendingShown;
        int frames;
    } reports[] = {
        {0, false, 1},   // the first change at once
        {10, false, 1},  // too soon
        {23, false, 1},  // still within the thirtieth
        {1, false, 2},   // 34 ms after the last frame
        {5, false, 2},   // too soon again
        {0, true, 3},    // the undrawn change on request
        {0, true, 3},    // nothing left to draw
        {500, false, 4}, // a slow step draws at once
    };
    for (const auto& report : reports) {
        waitMilliseconds(report.afterMilliseconds);
        if (report.pendingShown) {
            loading.showPendingProgress();
        } else {
            engine->reportProgress(1, 2);
        }
        EXPECT_EQ(renderer.frames, report.frames) << report.afterMilliseconds << " ms on";
    }
    engine->reportProgressStep("Launching game...");
    loading.showPendingProgress();
    EXPECT_EQ(renderer.frames, 5) << "the last step is drawn before the state leaves";
}

TEST_F(LoadingStateTest, CountBeforeAnyStepStartsTheLine)
{
    TestLoadingState loading;
    loading.showProgress(1, 2);
    EXPECT_EQ(loading.getLines(), std::vector<std::string>{" 50%"});
}

TEST_F(LoadingStateTest, DeletingAnOlderLoadingStateKeepsTheCurrentObserver)
{
    auto older = std::make_unique<TestLoadingState>();
    TestLoadingState current;
    older.reset();
    CEngine::instance()->reportProgressStep("Restoring Forest...");
    EXPECT_EQ(current.getLines(), std::vector<std::string>{"Restoring Forest..."});
}

TEST(RulesScripts, OnlyLuaFilesInSortedOrder)
{
    CGame::createInstance();
    DataScratchFolder folder("test_rules");
    folder.write("b.lua", "");
    folder.write("a.lua", "");
    folder.write("notes.txt", "");
    folder.write("sub/c.lua", "");
    scanRulesScripts(folder.path);
    EXPECT_EQ(CLoadingState::getRulesNames(), (std::vector<std::string>{"a", "b"}));
    scanRulesScripts("data/no_such_rules/");
    EXPECT_TRUE(CLoadingState::getRulesNames().empty());
    CGame::destroyInstance();
}

TEST(ScreenFiles, ScreensIncludesAndRefusals)
{
    CWarningRecorder warnings;
    DataScratchFolder folder("test_screens");
    folder.write("main.xml", "<ui><screen name=\"title\" cursor=\"none\"/><include_ui filename=\"" + folder.path +
                                 "more.xml\"/><include_ui filename=\"/etc/passwd\"/></ui>");
    folder.write("more.xml", "<ui><screen name=\"options\"/></ui>");
    folder.write("loop.xml", "<ui><include_ui filename=\"" + folder.path + "loop.xml\"/></ui>");
    ScreenManager screens;
    screens.loadScreens(folder.path + "main.xml");
    EXPECT_TRUE(screens.hasScreen("title"));
    EXPECT_EQ(screens.getScreens().at("title")->cursor, "none");
    EXPECT_EQ(screens.getScreens().at("options")->cursor, "ui_mouse1");
    EXPECT_TRUE(warnings.any("refusing '/etc/passwd'"));

    warnings.clear();
    screens.loadScreens(folder.path + "more.xml");
    EXPECT_TRUE(warnings.any("Screen 'options' is already loaded"));
    screens.loadScreens(folder.path + "loop.xml");
    EXPECT_TRUE(warnings.any("already being read"));
}

using ScreenLuaTest = GameFixture;

TEST_F(ScreenLuaTest, GlobalLuaRunsThroughTheGame)
{
    DataScratchFolder folder("test_screen_lua");
    folder.write("lua.xml", "<ui><global_lua>screen_value = 4 + 3</global_lua></ui>");
    ScreenManager screens;
    screens.loadScreens(folder.path + "lua.xml");
    EXPECT_EQ(game->getScripter()->evaluate("return screen_value", "test"), "7");
}

// The real program: the boot state is the first state and reads the user
// interface each frame while nothing covers it.
TEST(BootState, BootReadsTheUserInterfaceAndListsTheRules)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    ASSERT_EQ(harness.runFrames(2), 2);
    CGameState* top = CGame::instance()->getStateStack().top();
    ASSERT_NE(top, nullptr);
    EXPECT_STREQ(top->getName(), "boot");
    EXPECT_EQ(top->getKind(), 0);
    EXPECT_EQ(CEngine::instance()->getUsedFiles(), static_cast<CUsedFileRegistry*>(CGame::instance()))
        << "the game is the engine's used-file registry";
    ASSERT_NE(top->getSequencer(), nullptr);
    EXPECT_EQ(CGame::instance()->getSequencer(), top->getSequencer());
    // A loading state built over it runs the same sequencer; it owns none.
    {
        TestLoadingState loading;
        EXPECT_EQ(loading.getSequencer(), top->getSequencer());
    }
    EXPECT_EQ(CGame::instance()->getSequencer()->getActionCount(), 0u);
    EXPECT_EQ(CGame::instance()->getScripter()->evaluate("return tostring(startup_done)", "test"), "true")
        << "data/init.lua ran";
    EXPECT_EQ(CGame::instance()->getScripter()->evaluate("return type(g_set)", "test"), "function")
        << "the bindings are registered before the first state";
    EXPECT_FALSE(CLoadingState::getRulesNames().empty());
    for (const std::string& name : CLoadingState::getRulesNames())
        EXPECT_EQ(name, toLower(name));
}

} // namespace

namespace {

// A failing script is reported with its traceback and the frames go on.
TEST(BootState, ScriptErrorIsReportedAndTheGameKeepsRunning)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    CWarningRecorder warnings;
    CScripter& scripter = *CGame::instance()->getScripter();
    ASSERT_TRUE(scripter.queueScript("function fails() local broken = nil; return broken.field end fails();"));
    EXPECT_EQ(harness.runFrames(3), 3);
    EXPECT_TRUE(harness.isRunning());
    EXPECT_TRUE(warnings.any("LUA Syntax Error: <<"));
    EXPECT_TRUE(warnings.any("local \tbroken\t= nil"));
    EXPECT_STREQ(CGame::instance()->getStateStack().top()->getName(), "boot");
}

} // namespace

namespace {

// Over the boot state, a loading state draws the splash with its lines while
// game time stands still.
TEST(LoadingStateInTheProgram, DrawsWhileTimeStandsStill)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    ASSERT_EQ(harness.runFrames(1), 1);
    auto* loading = new TestLoadingState();
    CGame::instance()->getStateStack().push(loading);
    const float gameTime = harness.app().getRenderContext().gameTime;
    CEngine::instance()->reportProgressStep("Loading Army...");
    CEngine::instance()->reportProgress(9, 20);
    EXPECT_EQ(loading->getLines(), std::vector<std::string>{"Loading Army... 45%"});
    EXPECT_EQ(harness.runFrames(3), 3);
    EXPECT_FLOAT_EQ(harness.app().getRenderContext().gameTime, gameTime);
    // White text over the cleared splash at the top left.
    bool anyInk = false;
    for (unsigned x = 3; x < 60 && !anyInk; ++x)
        for (unsigned y = 0; y < 14 && !anyInk; ++y)
            anyInk = (harness.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    EXPECT_TRUE(anyInk);
}

// Stands in for the level-loading state as the engine's progress observer:
// passes every report on to it and draws a frame at each, as the loading
// screen was drawn before its frames were limited.
class FrameAtEveryReport : public CEngine::CProgressObserver {
public:
    explicit FrameAtEveryReport(CLoadingState& loading) : loading(loading) {}
    void step(const std::string& text) override
    {
        loading.step(text);
        getFrameRenderer()->renderFrame();
    }
    void progress(int done, int total) override
    {
        loading.progress(done, total);
        getFrameRenderer()->renderFrame();
    }

private:
    CLoadingState& loading;
};

constexpr unsigned kDemoSeed = 7;

// The demo level started as the tests start it, the loading screen drawn
// as the game draws it or at every report; answers the game status written
// a few frames into play and counts the frames the load presented.
std::string demoStatusAfterLoading(bool frameAtEveryReport, unsigned& loadingFrames)
{
    CAppHarness harness;
    seedRandom(kDemoSeed);
    if (!harness.start(true))
        return "no start";
    for (int frame = 0; frame < 10 && topStateName() != "loading_level"; ++frame)
        harness.runFrames(1);
    auto* loading = dynamic_cast<CLoadingState*>(CGame::instance()->getStateStack().top());
    if (!loading || !loading->getLines().empty())
        return "no loading state before its load";
    std::unique_ptr<FrameAtEveryReport> everyReport;
    if (frameAtEveryReport)
        everyReport = std::make_unique<FrameAtEveryReport>(*loading);
    const unsigned before = harness.app().getDevice()->presentCount();
    for (int frame = 0; frame < 10 && topStateName() != "playing"; ++frame)
        harness.runFrames(1);
    loadingFrames = harness.app().getDevice()->presentCount() - before;
    everyReport.reset();
    harness.runFrames(3);
    std::ostringstream status;
    CGame::instance()->writeGameStatus(status, false);
    return status.str();
}

// The load draws a few frames while its clock stands still (the first
// report's and the last), not one at each of its hundreds of reports; the
// level it leaves is the one loaded with a frame at every report.
TEST(LoadingStateInTheProgram, TheDemoLoadedWithFewFramesIsTheOneLoadedWithAFrameAtEveryReport)
{
    unsigned fewFrames = 0, everyReportFrames = 0;
    const std::string status = demoStatusAfterLoading(false, fewFrames);
    const std::string reference = demoStatusAfterLoading(true, everyReportFrames);
    ASSERT_NE(status.find("<game_status "), std::string::npos) << status;
    EXPECT_EQ(status, reference);
    EXPECT_GT(everyReportFrames, 100u);
    EXPECT_LT(fewFrames, 10u);
}

// The restore state covers the game as a loading state: the steps reported
// while it is on top (a paused server, the device's restore) are its lines,
// drawn over a cleared screen, and game time stands still.
TEST(LoadingStateInTheProgram, TheRestoreStateShowsWhatIsReportedOverAClearedScreen)
{
    CAppHarness harness;
    ASSERT_TRUE(harness.start());
    ASSERT_EQ(harness.runFrames(1), 1);
    CSplash& splash = *CEngine::instance()->getSplash();
    splash.load("data/Levels/demo/splash.tga");
    ASSERT_NE(splash.getTexture(), nullptr);
    CGameStateStack& stack = CGame::instance()->getStateStack();
    stack.push(new CRestoreResourcesState(stack.top()->getKind()));
    auto* restore = dynamic_cast<CLoadingState*>(stack.top());
    ASSERT_NE(restore, nullptr);
    CEngine::instance()->reportProgressStep("The server has paused the game");
    EXPECT_EQ(restore->getLines(), std::vector<std::string>{"The server has paused the game"});
    const float gameTime = harness.app().getRenderContext().gameTime;
    EXPECT_EQ(harness.runFrames(2), 2);
    EXPECT_FLOAT_EQ(harness.app().getRenderContext().gameTime, gameTime);
    EXPECT_EQ(splash.getTexture(), nullptr) << "the level's picture let go";
    bool anyInk = false;
    for (unsigned x = 3; x < 60 && !anyInk; ++x)
        for (unsigned y = 0; y < 14 && !anyInk; ++y)
            anyInk = (harness.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
    EXPECT_TRUE(anyInk);
    EXPECT_EQ(harness.pixel(320, 300) & 0xFFFFFFu, 0u) << "black where the picture was";
}

} // namespace
