// The statistics overlay's pages of controls in the demo: Shift and 8 shows
// the debug panes over the game, Shift and 9 the profiler's graphs, which
// gain one point a frame; other pages and the overlay switched off take the
// screen away. Frames are written under screenshots/ for a look.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Profiler/Profiler.h"
#include "engine/app/GameApplication.h"
#include "game/states/PlayingState.h"
#include "harness/Screenshot.h"
#include "scripting/DemoLevelSuite.h"
#include "ui/Container.h"
#include "ui/Control.h"
#include "ui/DebugPane.h"
#include "ui/Graph.h"
#include "ui/Screen.h"

namespace {

// The harness is used from static helpers, so it belongs to no single test object: a page, a frame
// step or a script variable changed in one test would still be there in the next. SetUp therefore
// sets the overlay's variable afresh, and TearDown puts back the rest.
class StatisticsPages : public DemoLevelSuite {
protected:
    void SetUp() override { run("g_set( 'r_display_stats', true )"); }
    void TearDown() override
    {
        // Tests leave page 7 or 8 and a frame length of their own behind. The debug page is static
        // too, so it outlives the test object. The one frame at the end lets the game act on page
        // 0 before the next test begins.
        CPlayingState::setDebugPage(0);
        harness->setFrameStep(1.0 / 60.0);
        harness->runFrames(1);
    }

    static CPlayingState& playing()
    {
        // Precondition: the playing state is on top of the state stack, since the cast gives null
        // for any other state.
        return *dynamic_cast<CPlayingState*>(CGame::instance()->getStateStack().top());
    }
    static std::string shownScreen()
    {
        const UI::CScreen* screen = playing().getStatisticsScreen();
        // The screen pointer is null while no page has a screen. Handling that here lets a test
        // compare names without a check of its own.
        return screen ? screen->getScreenName() : "";
    }
    // Shift held with the digit for a frame, as a player picks a page.
    static void pickPage(SDL_Scancode digit)
    {
        // Shift goes down before the digit and both stay down for one frame, so that frame sees
        // the combination. The second frame takes in the releases, so the next call starts with
        // the keys up. The page number is the digit less one: 8 picks page 7 and 9 picks page 8.
        harness->pushKey(SDL_SCANCODE_LSHIFT, true);
        harness->pushKey(digit, true);
        harness->runFrames(1);
        harness->pushKey(digit, false);
        harness->pushKey(SDL_SCANCODE_LSHIFT, false);
        harness->runFrames(1);
    }
    template <typename T>
    static T& control(const std::string& name)
    {
        // The cast gives null for a control of another type as well as for an unknown name, and
        // the message names the control looked for. EXPECT is used because gtest's ASSERT macros
        // do not compile in a function that returns a value.
        T* found = dynamic_cast<T*>(playing().getStatisticsScreen()->get_control(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    // The frame drawn again as it is with the overlay off: no lines, no page.
    static TFrame withoutOverlay(const std::string& name)
    {
        // The frame is rendered without runFrames(), so the picture can be compared with one taken
        // just before: what differs is the overlay and not a later moment of the game.
        CGame::instance()->getScripter()->execute("g_set( 'r_display_stats', false )", "test");
        harness->app().renderFrame();
        const TFrame frame = captureScreenshot(*harness, name);
        // Switched on again before returning, as SetUp left it, so the test can go on.
        CGame::instance()->getScripter()->execute("g_set( 'r_display_stats', true )", "test");
        return frame;
    }
};

// Pixels of the control's rectangle (screen fractions) that `test` counts.
template <typename Test>
int countIn(const TFrame& frame, const UI::TUIRect& rect, Test test)
{
    int counted = 0;
    // The right and bottom edges are exclusive. In a frame 800 wide, x = 0.25 and width = 0.5 give
    // left = 200 and right = 600, so columns 200 to 599 are counted.
    const int left = int(rect.x * float(frame.width)), right = int((rect.x + rect.width) * float(frame.width));
    const int top = int(rect.y * float(frame.height)), bottom = int((rect.y + rect.height) * float(frame.height));
    // The bounds are cut to the frame, so a rectangle reaching past an edge never indexes outside
    // the pixels, and one wholly outside counts 0. Pixels lie row by row: index = y * width + x.
    for (int y = std::max(top, 0); y < std::min(bottom, int(frame.height)); ++y)
        for (int x = std::max(left, 0); x < std::min(right, int(frame.width)); ++x)
            counted += test(size_t(y) * frame.width + size_t(x)) ? 1 : 0;
    return counted;
}

TEST_F(StatisticsPages, ShiftAndEightShowTheDebugPanesOverTheGame)
{
    pickPage(SDL_SCANCODE_8);
    EXPECT_EQ(CPlayingState::getDebugPage(), 7);
    ASSERT_EQ(shownScreen(), "statistics_panes");
    harness->runFrames(1);
    const auto& squadrons = control<UI::CDebugPane>("pane_squadrons");
    std::vector<std::string> rows;
    // A pane's rows are child controls, so their text can be read without looking at pixels.
    for (const UI::CControl* row : squadrons.getChildren())
        rows.push_back(row->get_value());
    // rfind() from position 0 can match only at the very start, which makes it a prefix test. What
    // follows the squadron's name is left open.
    EXPECT_NE(std::find_if(rows.begin(), rows.end(),
                           [](const std::string& row) { return row.rfind("Tarnwick - tarnwick_guard ", 0) == 0; }),
              rows.end())
        << "the pane lists the demo's squadrons";
    const auto& vehicle = control<UI::CDebugPane>("pane_vehicle");
    ASSERT_FALSE(vehicle.getChildren().empty());
    EXPECT_EQ(vehicle.getChildren().front()->get_value().rfind("<player not in vehicle>", 0), 0u);

    const TFrame shown = captureScreenshot(*harness, "statistics_panes");
    const TFrame plain = withoutOverlay("statistics_panes_off");
    // The pane may hold the right text and still not be drawn, so the pixels are compared too. A
    // lower bound is enough; an exact count would depend on the font and the window's size.
    EXPECT_GT(countIn(shown, squadrons.getRect(), [&](size_t i) { return shown.pixels[i] != plain.pixels[i]; }), 300)
        << "the squadrons' text drawn over the game";
}

TEST_F(StatisticsPages, TheGraphsGainAPointEveryFrameOfTheGameClock)
{
    pickPage(SDL_SCANCODE_9);
    EXPECT_EQ(CPlayingState::getDebugPage(), 8);
    ASSERT_EQ(shownScreen(), "statistics_graphs");
    const UI::CScreen* screen = playing().getStatisticsScreen();
    // Frames of different lengths: each leaves its length on the game
    // clock in the series.
    std::vector<float> lengths;
    // Neighbouring steps differ, so the samples' order can be recognised; with equal steps a
    // shuffled series would match as well.
    for (double step : {1.0 / 60, 1.0 / 30, 1.0 / 20, 1.0 / 40, 1.0 / 30, 1.0 / 60}) {
        harness->setFrameStep(step);
        // The length is taken from the game clock itself, so the series is compared with what the
        // clock really gained.
        const float before = harness->app().getRenderContext().gameTime;
        harness->runFrames(1);
        lengths.push_back(harness->app().getRenderContext().gameTime - before);
    }
    EXPECT_EQ(playing().getStatisticsScreen(), screen) << "the page keeps its screen from frame to frame";
    const float* samples = nullptr;
    int count = 0;
    float largest = 0.0f;
    ASSERT_TRUE(CProfiler::instance()->getHistory("Elapsed", &samples, &count, &largest));
    // The samples are laid out twice in a row so that a run crossing the end of the array is found
    // too. With samples e f a b c d, the run a to f starts at index 2 of the doubled list. The
    // tolerance of 0.001 stays well below the smallest gap between two different steps, 1/30 -
    // 1/40 = 0.0083.
    std::vector<float> ring(samples, samples + count);
    ring.insert(ring.end(), samples, samples + count);
    const auto found = std::search(ring.begin(), ring.end(), lengths.begin(), lengths.end(),
                                   [](float a, float b) { return std::abs(a - b) < 1e-3f; });
    EXPECT_NE(found, ring.end()) << "one sample a frame, in the frames' order";

    const auto& elapsed = control<UI::CGraph>("graph_elapsed");
    EXPECT_EQ(elapsed.getGraphName(), "Elapsed");
    EXPECT_EQ(elapsed.get_value().rfind("Elapsed ", 0), 0u) << "the label reads the series and its scale";
    const TFrame shown = captureScreenshot(*harness, "statistics_graphs");
    const TFrame plain = withoutOverlay("statistics_graphs_off");
    // The grey frame of the plot stands on the control's corner, above it.
    const UI::TUIRect& at = elapsed.getRect();
    // Its edges lie on pixel borders, so a pixel either side counts.
    const float px = 1.0f / float(shown.width), py = 1.0f / float(shown.height);
    // y grows downwards, so the plot's top is the control's y less the graph's height: y = 0.5 and
    // a height of 0.2 put the plot between 0.3 and 0.5, before the extra pixel on each side.
    const UI::TUIRect plot{at.x - px, at.y - elapsed.getGraphHeight() - py, elapsed.getGraphWidth() + 2 * px,
                           elapsed.getGraphHeight() + 2 * py};
    const auto grey = [](const TFrame& frame) {
        // The mask leaves out the top byte and compares the lower 24 bits. The inner lambda holds
        // the frame by reference, so the frame must outlive it.
        return [&frame](size_t i) { return (frame.pixels[i] & 0xFFFFFFu) == (UI::CGraph::kFrameColour & 0xFFFFFFu); };
    };
    EXPECT_GT(countIn(shown, plot, grey(shown)), 120);
    // The game's own picture may hold a few pixels of exactly this grey, so the bound is not zero;
    // it stays far below the 120 asked for with the graph shown.
    EXPECT_LT(countIn(plain, plot, grey(plain)), 20);
}

TEST_F(StatisticsPages, OtherPagesAndTheOverlayOffTakeThePageAway)
{
    const struct {
        const char* change;
        SDL_Scancode digit;
    } cases[] = {
        {"the state page", SDL_SCANCODE_1},
        {"a sequencer space", SDL_SCANCODE_3},
        {"the overlay off", SDL_SCANCODE_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        pickPage(SDL_SCANCODE_8);
        ASSERT_EQ(shownScreen(), "statistics_panes");
        // SDL_SCANCODE_UNKNOWN marks the case that presses no key and clears the script variable
        // instead.
        if (c.digit == SDL_SCANCODE_UNKNOWN) {
            run("g_set( 'r_display_stats', false )");
            harness->runFrames(1);
        } else {
            pickPage(c.digit);
        }
        EXPECT_EQ(playing().getStatisticsScreen(), nullptr);
        // The next case opens page 8 again and needs the overlay on for that, whichever case ran
        // before.
        run("g_set( 'r_display_stats', true )");
    }
}

} // namespace
