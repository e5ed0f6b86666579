// The playing state's debug overlay read as the lines it hands to the screen
// log: which lines each page shows, the page keys, and what is fed or reset
// whether or not the overlay shows.

#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Profiler/Profiler.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Frustum.h"
#include "engine/render/BillboardBatch.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/orders/UnitOrders.h"
#include "game/script/Sequencer.h"
#include "game/states/PlayingState.h"
#include "game/timed/TimedLua.h"
#include "harness/SequencerTestState.h"
#include "models/particles/ParticleManager.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"
#include "platform/Keyboard.h"
#include "platform/WinTypes.h"

namespace {

// A virtual-key code. The digits in the tests are passed as their characters, which have the same
// values as their virtual-key codes.
constexpr int kLeftShift = 0xA0;

// A unit with fixed answers, so that the lines can be compared as text: a life of 42.5 shows as
// "Life: 42.50", and the frozen time and visual state as "FrozenTime: 0.2500 State: 3".
class CLifeUnit : public CUnitInstance {
public:
    // The tests put the unit into the army under this same id, so the lookup by id and the unit's
    // own id agree.
    explicit CLifeUnit(int id) { setNetId(id); }
    bool has_died() const override { return false; }
    void setDied(bool) override {}
    void installDirector(int) override {}
    float getLife() const override { return 42.5f; }
    float getFrozenTime() const override { return 0.25f; }
    int getVisualState() const override { return 3; }
};

// Counts one frustum test, found visible.
void countVisibleObject()
{
    // The counters are shared by all frustums, so a local one will do: its test still shows in
    // getVisibilityCounters() after it is gone.
    CFrustum frustum;
    frustum.isSphereVisible(TPoint(), 1.0f);
}

// Draws the overlay of a state that is never pushed on the game's stack, and gathers the lines in
// a vector. The key states, the page and the visibility counters outlive a test, so they are set
// back by hand around each one.
class DebugOverlayTest : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        // A key still held from an earlier test would pick a page at the first draw.
        platform::clearKeyStates();
        // The counters are the process's: what tests before this one drew
        // (or an overlay left off) still counts.
        resetVisibilityCounters();
        CPlayingState::setDebugPage(0);
        // Takes the place of the screen: each line lands in the vector that draw() empties and
        // returns.
        state.setScreenLog([this](const std::string& line) { lines.push_back(line); });
        // Looks straight along +z, which gives the figures page its zero yaw and pitch. A unit at
        // (1, 2, 7) is then 7 - 3 = 4 away.
        camera.lookAt(TPoint(1, 2, 3), TPoint(1, 2, 10));
        context.camera = &camera;
        context.gameTime = 12.5f;
        // Without the frame rate's line, the page's own first line is at index 0.
        context.r_display_fps = false;
        context.r_display_stats = true;
    }
    void TearDown() override
    {
        platform::clearKeyStates();
        CPlayingState::setDebugPage(0);
        GameFixture::TearDown();
    }
    // Draws once and answers that draw's lines alone. A draw also has effects: it reads the page
    // keys and resets figures, so two calls in a row may differ.
    std::vector<std::string> draw()
    {
        lines.clear();
        state.drawDebugOverlay(context);
        return lines;
    }
    // Adds to the keys already down and releases none; clear the key states first when a case must
    // hold just its own keys.
    void holdKeys(std::initializer_list<int> keys)
    {
        for (int key : keys)
            platform::setKeyDown(key, true);
    }

    CPlayingState state{"data/Levels/none/", ""};
    CCamera camera;
    TRenderContext context;
    std::vector<std::string> lines;
};

} // namespace

// Shift with 2 would pick page 1 if the keys were read, and a drawn state page would set the
// counted test back to 0. Both must stay as they were.
TEST_F(DebugOverlayTest, WithTheOverlayOffOnlyTheFrameRateShowsAndNothingIsReset)
{
    context.r_display_stats = false;
    context.r_display_fps = true;
    holdKeys({kLeftShift, '2'});
    countVisibleObject();
    EXPECT_EQ(draw(), std::vector<std::string>{"fps 0.000000"});
    EXPECT_EQ(CPlayingState::getDebugPage(), 0) << "the page keys are not read";
    EXPECT_EQ(getVisibilityCounters().tests, 1);
    // The profiler's series must be there although the overlay that would show them is off.
    for (const char* series :
         {"Elapsed", "FPS", "Net Recv Bytes", "Net Recv Calls", "Net Send Bytes", "Net Send Calls", "UnitDirector"}) {
        const float* data = nullptr;
        int count = 0;
        float largest = 0.0f;
        EXPECT_TRUE(CProfiler::instance()->getHistory(series, &data, &count, &largest)) << series;
    }
    context.r_display_fps = false;
    EXPECT_TRUE(draw().empty());
}

// A digit n from 2 to 9 picks page n - 1, as 9 picks page 8. The page carries over from one case
// to the next, so the order of the table matters: Shift alone expects the 4 left by the case
// before it.
TEST_F(DebugOverlayTest, ShiftWithDigitsPicksThePageTheHighestWinning)
{
    const struct {
        std::initializer_list<int> keys;
        int page;
    } cases[] = {
        {{'2'}, 0},                 // a digit without Shift
        {{kLeftShift, '2'}, 1},
        {{kLeftShift, '2', '5'}, 4}, // the highest held wins
        {{kLeftShift}, 4},           // Shift alone keeps the page
        {{kLeftShift, '9'}, 8},
        {{kLeftShift, '8'}, 7},
        {{kLeftShift, '7'}, 6},
        {{kLeftShift, '0'}, 6},      // no page of its own
    };
    for (const auto& c : cases) {
        platform::clearKeyStates();
        holdKeys(c.keys);
        draw();
        EXPECT_EQ(CPlayingState::getDebugPage(), c.page);
    }
    platform::clearKeyStates();
    // The last case left page 6. A second state, drawn with no key held, must open on that page,
    // since the page belongs to the class and not to the state.
    CPlayingState nextLevel("data/Levels/other/", "");
    nextLevel.setScreenLog([this](const std::string& line) { lines.push_back(line); });
    lines.clear();
    nextLevel.drawDebugOverlay(context);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Sequencer Space: Backbuffer") << "the page outlives the state";
}

TEST_F(DebugOverlayTest, TheStatePageShowsTheGameAndResetsTheVisibilityCounters)
{
    game->inCinematic = true;
    // Two tests, both found visible, make the "2 / 2" of the Visibility line.
    countVisibleObject();
    countVisibleObject();
    CLifeUnit unit(4);
    game->getArmyManager()->setUnit(4, &unit);
    CNetSession& session = *game->getSession();
    // The FrozenTime line is found through this chain: own user 0, that player's unit id 4, then
    // the army's unit 4. A break at the last link drops the line, as the second draw shows.
    session.setOwnUserId(0);
    TNetPlayer player;
    player.userId = 0;
    player.unitId = 4;
    session.addPlayer(player);
    // One message of 5 bytes counts in the totals at once, but reaches the "last/s" line after
    // updateTrafficFigures().
    session.countSent(1, 5);

    const std::vector<std::string> shown = draw();
    // The camera writes its own part of the expected line, so a change of its format does not
    // break this test.
    std::ostringstream status;
    camera.writeStatus(status);
    const std::vector<std::string> expected = {
        "InCinematic: true",
        "Pointing: 0",
        "CmdBtn1: 0",
        "CmdBtn2: 0",
        "Visibility: 2 / 2 objects visible  PVS: true",
        "AlignCamera: false",
        "CameraControllers: " + status.str(),
        "Time: 12.5000",
        "IOManager x: 0.00 y: 0.00 x2: 0.00 y: 0.00 a: 0 (0) t 0 (0)",
        "Net Total  - Recv: 0 (0 bytes) Sent: 1 (5 bytes) Errors: 0",
        "Net last/s - Recv: 0 (0 bytes) Sent: 0 (0 bytes) Errors: 0",
        "FrozenTime: 0.2500 State: 3",
        "Game rules: " + session.getServerInfo().getRules(),
    };
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(getVisibilityCounters().tests, 0);
    EXPECT_EQ(getVisibilityCounters().visible, 0);

    session.updateTrafficFigures();
    // The player's record still names unit 4, but the army no longer has it. This also takes the
    // pointer out before the local unit is destroyed.
    game->getArmyManager()->setUnit(4, nullptr);
    const std::vector<std::string> later = draw();
    EXPECT_EQ(later.size(), expected.size() - 1) << "no unit: no FrozenTime line";
    // The missing FrozenTime line stood at index 11, so the traffic line keeps its index 10.
    EXPECT_EQ(later[10], "Net last/s - Recv: 0 (0 bytes) Sent: 1 (5 bytes) Errors: 0");
}

// The command button held, then an attack button pressed with it during a
// scan: each group's active button shows on its own line.
TEST_F(DebugOverlayTest, TheStatePageShowsTheActiveCommandAndAttackButtons)
{
    // Each call draws the whole overlay and keeps the two button lines in the order shown.
    const auto buttonLines = [this] {
        std::vector<std::string> shown;
        for (const std::string& line : draw())
            if (line.rfind("CmdBtn", 0) == 0)
                shown.push_back(line);
        return shown;
    };
    game->getUnitOrders()->startScan(CUnitScan::NOBODY);
    TInputActions actions;
    EXPECT_EQ(buttonLines(), (std::vector<std::string>{"CmdBtn1: 0", "CmdBtn2: 0"}));
    actions.buttons[SLOT_COMMAND1].down = 1;
    state.updateCommands(actions, 0.0f);
    // Turns the press into a held button for the next update, where the attack button is then the
    // one newly pressed.
    actions.storePrevious();
    EXPECT_EQ(buttonLines(), (std::vector<std::string>{"CmdBtn1: 1", "CmdBtn2: 0"}));
    actions.buttons[SLOT_ATTACK1].down = 1;
    state.updateCommands(actions, 0.0f);
    EXPECT_EQ(buttonLines(), (std::vector<std::string>{"CmdBtn1: 1", "CmdBtn2: 1"}));
    game->getUnitOrders()->endScan();
}

// After the game's rules, one line for each of the slots 0 to 9 that holds
// a squadron, in slot order; an emptied slot and slots past 9 are not listed.
TEST_F(DebugOverlayTest, TheStatePageEndsWithTheSquadronsInTheSlots)
{
    // The percent sign shows that a name is printed as it is and not read as a format. The
    // squadrons are locals, so the orders are cleared before the test ends.
    CSquadron guard("guard"), bows("100% bows"), riders("riders"), spare("spare");
    CUnitOrders& orders = *game->getUnitOrders();
    orders.setSquadronInSlot(9, &riders);
    // Filled as 9, 0, 3 to tell slot order from the order of filling.
    orders.setSquadronInSlot(0, &guard);
    orders.setSquadronInSlot(4, &spare);
    orders.setSquadronInSlot(4, nullptr);
    orders.setSquadronInSlot(3, &bows);
    orders.setSquadronInSlot(10, &spare);
    const std::vector<std::string> shown = draw();
    // Guards the end() - 4 below. Comparing the last four lines also proves that nothing follows
    // the squadrons.
    ASSERT_GE(shown.size(), 4u);
    const std::vector<std::string> expected = {
        "Game rules: " + game->getSession()->getServerInfo().getRules(),
        "Squadron(0): guard",
        "Squadron(3): 100% bows",
        "Squadron(9): riders",
    };
    EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end()), expected);
    orders.clear();
}

TEST_F(DebugOverlayTest, TheFiguresPageListsPlayersUnitsAndResetsTheSummedSections)
{
    CPlayingState::setDebugPage(1);
    CLifeUnit alive(2), fallen(3);
    CArmyManager& army = *game->getArmyManager();
    army.setUnit(2, &alive);
    army.setUnit(3, &fallen);
    // The unit is put into the army first and then moved, so id 3 must leave the "in game" list
    // and show under valhalla.
    army.moveToValhalla(&fallen);
    // Sides are numbered as they are created: Tarnwick is 0 and Raiders 1, the numbers used by the
    // players below.
    army.createSide("Tarnwick", TSideDef{"", 0xFFFFFFFFu, "", 0.0f});
    army.createSide("Raiders", TSideDef{"", 0xFFFFFFFFu, "", 0.0f});
    CNetSession& session = *game->getSession();
    // Between them the players cover the three states, a side that is not set, and a unit id
    // without a unit: player 2 has id 9, which the army lacks, so his life shows as 0.00.
    const struct {
        int userId, unitId, state, side;
        const char* name;
        const char* line;
    } players[] = {
        {0, 2, 2, 1, "Aldo",
         "Player (UserID: 0) NetID: 2 (PLAYING) Life: 42.50 Side: Raiders (1) DP: -1 Name:Aldo Addr:x.x.x.x "
         "Since:0.00 Last:0.00"},
        {1, -1, 1, -1, "Wren",
         "Player (UserID: 1) NetID: -1 (SPECTATE) Life: 0.00 Side: <NOT_SET> (-1) DP: -1 Name:Wren Addr:x.x.x.x "
         "Since:0.00 Last:0.00"},
        {2, 9, 0, 0, "100%",
         "Player (UserID: 2) NetID: 9 (IN_LOBBY) Life: 0.00 Side: Tarnwick (0) DP: -1 Name:100% Addr:x.x.x.x "
         "Since:0.00 Last:0.00"},
    };
    for (const auto& p : players) {
        TNetPlayer record;
        record.userId = p.userId;
        record.unitId = p.unitId;
        record.state = p.state;
        record.side = p.side;
        record.name = p.name;
        session.addPlayer(record);
    }
    CProfiler& profiler = *CProfiler::instance();
    for (const char* section : {"SearchRiders", "CanSeeAnyEnemy", "Update"}) {
        profiler.beginMark(section);
        profiler.endMark(section);
    }
    // Read before the draw, since the check afterwards is for exactly this value.
    const float update = profiler.getMarkTime("Update");
    session.setOwnUserId(0);
    alive.set_position(TPoint(1, 2, 7));
    alive.set_yaw(0.5f);
    // Two times are needed for the difference in brackets: 4.0 - 2.5 = 1.5. The second bracket is
    // the server's time less the local time, 4.0 - 0 = 4.
    state.onServerTime(2.5f);
    state.onServerTime(4.0f);

    const std::vector<std::string> shown = draw();
    // The lines are looked for one by one, so this page's order and its other lines are left
    // unchecked.
    EXPECT_NE(std::find(shown.begin(), shown.end(), "ServerTime: 4.00 (1.500000) LocalTime: 0.00 (4.000000)"),
              shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "Player: Pos(1.00 2.00 7.00) Yaw(0.500) NID(2) Limits Level: 0 (Safe) DistanceToCamera: 4.00"),
              shown.end());
    for (const auto& p : players)
        EXPECT_NE(std::find(shown.begin(), shown.end(), p.line), shown.end()) << p.line;
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Projectiles Count: 0"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "NetIDs in game: 2 "), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "NetIDs in valhalla: 3 "), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "Camera: 1.00 2.00 3.00 (0) Yaw:0.00 Pitch:0.00"), shown.end());
    EXPECT_EQ(profiler.getMarkTime("SearchRiders"), 0.0f);
    EXPECT_EQ(profiler.getMarkTime("CanSeeAnyEnemy"), 0.0f);
    EXPECT_EQ(profiler.getMarkTime("Update"), update) << "other sections keep their totals";
    army.setUnit(2, nullptr);
    army.setUnit(3, nullptr);
    const std::vector<std::string> withoutUnit = draw();
    EXPECT_TRUE(std::none_of(withoutUnit.begin(), withoutUnit.end(),
                             [](const std::string& line) { return line.rfind("Player: Pos", 0) == 0; }))
        << "the own player has no unit";
}

// The skinned models' figures: their updates' timings, shown and reset by the
// figures page only, and their drawing's figures from the frame's block.
TEST_F(DebugOverlayTest, TheFiguresPageShowsAndResetsTheSkinnedModelTimings)
{
    double* timings = CModelInstance::getTimingBlock();
    // In the block's order: total, animation, skeleton, physique, spring. The values differ, so
    // swapped entries would show, and as powers of two they are exact and print in full with six
    // decimals.
    const double filled[] = {0.5, 0.25, 0.125, 0.0625, 0.03125};
    std::copy(std::begin(filled), std::end(filled), timings);
    context.stats[0].timings[CModelInstance::kTotalTiming] = 0.75;
    context.stats[0].counters[CModelInstance::kModelsCounter] = 12;
    context.stats[0].counters[CModelInstance::kFacesCounter] = 3400;
    context.r_hardware_skinning = false;

    // SetUp left page 0, so this draws the state page.
    draw();
    EXPECT_EQ(timings[0], 0.5) << "the state page leaves them";
    CPlayingState::setDebugPage(1);
    const std::vector<std::string> figures = draw();
    const std::string advance = "Skinned models advance: 0.500000 (animation 0.250000 skeleton 0.125000 physique "
                                "0.062500 spring 0.031250)";
    EXPECT_NE(std::find(figures.begin(), figures.end(), advance), figures.end());
    EXPECT_NE(std::find(figures.begin(), figures.end(), "Skinned models render: 0.750000 (Software) 12 units 3400 faces"),
              figures.end());
    for (int entry = 0; entry < 5; ++entry)
        EXPECT_EQ(timings[entry], 0.0) << entry;
    const float* data = nullptr;
    int count = 0;
    float largest = 0.0f;
    ASSERT_TRUE(CProfiler::instance()->getHistory("Skinned models animation", &data, &count, &largest));
    // 0.25 is exact as a float too, so comparing for equality is sound here.
    EXPECT_NE(std::find(data, data + count, 0.25f), data + count) << "fed with the animation time";
}

TEST_F(DebugOverlayTest, TheFiguresPageCountsParticleSpritesCallsAndMeshes)
{
    CPlayingState::setDebugPage(1);
    // 250 sprites in 4 calls are 62.5 each, shown as 62 without the fraction. With no calls the
    // figure must be 0 and not a division by zero.
    const struct {
        int sprites, calls, meshes;
        const char* tail;
    } cases[] = {
        {250, 4, 3, " (250 sprites in 4 calls (62 s/c)) 3 Meshes"},
        {0, 0, 0, " (0 sprites in 0 calls (0 s/c)) 0 Meshes"},
    };
    for (const auto& c : cases) {
        context.stats[0].counters[CBillboardBatch::kBillboardsCounter] = c.sprites;
        context.stats[0].counters[CBillboardBatch::kDrawCallsCounter] = c.calls;
        context.stats[0].counters[CParticleManager::kParticleMeshesCounter] = c.meshes;
        const std::vector<std::string> shown = draw();
        const auto line = std::find_if(shown.begin(), shown.end(),
                                       [](const std::string& text) { return text.rfind("Particles: ", 0) == 0; });
        ASSERT_NE(line, shown.end());
        // Only the end of the line is compared; what stands between "Particles: " and the counts
        // is not checked.
        const std::string tail = c.tail;
        EXPECT_EQ(line->substr(line->size() - tail.size()), tail);
    }
}

TEST_F(DebugOverlayTest, ASequencerSpacePageListsItsActionsLineByLine)
{
    // The overlay is drawn by the fixture's state, yet it lists the sequencer of the state on top
    // of the stack.
    auto* top = new CSequencerTestState("sequencer");
    game->getStateStack().push(top);
    top->getSequencer()->addAction(new CTimedLua("print( 'a' )"), 5.0f, 0.0f);
    top->getSequencer()->addAction(new CTimedLua("print( 'b' )"), 5.0f, 0.0f);
    std::ostringstream listing;
    // Space 0 is the one headed "World", which Shift with 3 shows as page 2.
    top->getSequencer()->writeSpace(listing, 0);

    holdKeys({kLeftShift, '3'});
    const std::vector<std::string> world = draw();
    ASSERT_GT(world.size(), 2u) << "the heading, then the actions' lines";
    EXPECT_EQ(world[0], "Sequencer Space: World");
    // The overlay hands over one line at a time without its line break. With the breaks put back,
    // the lines after the heading must give the sequencer's own listing.
    std::string rebuilt;
    for (size_t i = 1; i < world.size(); ++i)
        rebuilt += world[i] + "\n";
    EXPECT_EQ(rebuilt, listing.str());

    platform::clearKeyStates();
    holdKeys({kLeftShift, '4'});
    EXPECT_EQ(draw(), std::vector<std::string>{"Sequencer Space: PostFX"}) << "an empty space: its heading only";
}

// The pages of controls show screens of the screen files; without them the
// page says which screen is missing, and shows nothing else.
TEST_F(DebugOverlayTest, APageOfControlsWithoutItsScreenNamesIt)
{
    const struct {
        int page;
        const char* line;
    } cases[] = {
        {7, "Screen 'statistics_panes' not defined"},
        {8, "Screen 'statistics_graphs' not defined"},
    };
    for (const auto& c : cases) {
        CPlayingState::setDebugPage(c.page);
        EXPECT_EQ(draw(), std::vector<std::string>{c.line});
        // A screen that could not be found must leave no screen behind, so the second page starts
        // as the first did.
        EXPECT_EQ(state.getStatisticsScreen(), nullptr);
    }
}
