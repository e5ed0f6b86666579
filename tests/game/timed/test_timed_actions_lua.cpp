/*
 * Runs Lua scripts against a game without a window and checks the timed actions they create, from
 * the factory call and attach through to their end, their saving or their collection by Lua. An
 * action belongs to Lua until it is attached and to the sequencer afterwards, and many tests probe
 * that handover. The main tool is the sequencer's status text, which lists the waiting and running
 * actions as Lua code: saving, clearing and running that code again must give the same text. Timed
 * statements go into the scripter's queue first and run when the queue is worked off.
 */
#include <gtest/gtest.h>

#include <luabind/luabind.hpp>
#include "scripting/ScriptHolder.h"
#include <lua.hpp>

#include <functional>
#include <sstream>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "engine/support/XMLParser.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/script/ObjectWatchRegistry.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/timed/test_game_fixtures.h"
#include "media/SoundManager.h"
#include "net/NetSession.h"
#include "scripting/LuaBindings.h"

namespace {

// A state without timed actions (a screen that covers the game, say).
class CPlainState : public CGameState {
public:
    void update(TRenderContext&) override {}
    void render(TRenderContext&) override {}
    int getKind() const override { return 5; }
    const char* getName() const override { return "plain_test"; }
};

// The lookup that the unit bindings provide in the game; here over the test's
// own units.
class TimedActionsLuaTest : public ::testing::Test {
protected:
    // The bindings go in before any script runs, so the factories are known by name. The squadrons
    // and the unit are members of the fixture, which lets get_squadron( 'angeles' ) and
    // get_unit_by_id( 5 ) return the very objects that the tests inspect.
    void SetUp() override
    {
        CGame::createInstance();
        game = CGame::instance();
        game->init(nullptr);
        register_lua_bindings(scripter().getState());
        game->getStateStack().push(new CSequencerTestState("sequencer_test"));
        game->getStateStack().update(context);

        armies().addSquadron("angeles", &angels);
        armies().addSquadron("muertos", &dead);
        armies().setUnit(unit.get_net_id(), &unit);
    }
    // Runs before the members are destroyed, so the game and its remaining actions are gone before
    // the squadrons and the unit they point to.
    void TearDown() override { CGame::destroyInstance(); }

    CScripter& scripter() { return *game->getScripter(); }
    // Asks the game anew on each call, because the answer depends on which state is on top.
    CSequencer& sequencer() { return *game->getSequencer(); }
    CArmyManager& armies() { return *CArmyManager::current(); }
    // A failed assertion leaves this helper but not the test that called it, so the test goes on
    // after a script error.
    void run(const std::string& code) { ASSERT_TRUE(scripter().runString(code, "test")) << code; }
    std::string status()
    {
        std::ostringstream out;
        sequencer().writeStatus(out);
        return out.str();
    }
    // Saves the sequencer, empties it as loading a game does, and runs the
    // saved code again.
    void saveAndRestore()
    {
        // The status is a bare element, and the header in front makes it a document the parser can
        // read.
        std::istringstream document(std::string(getXMLHeader()) + status());
        CLuaCodeReader reader;
        ASSERT_TRUE(reader.parse(document, "status"));
        // Actions are first removed for the level's reason and then the rest is cleared, so
        // nothing survives that could make the restored status look right by itself.
        sequencer().removeActionsMatching(CTimedAction::REMOVE_LEVEL_LOGIC, -1);
        sequencer().clear();
        run(reader.code);
    }

    CGame* game = nullptr;
    TRenderContext context;
    CTestSquadron angels{"angeles"};
    CTestSquadron dead{"muertos"};
    CTestUnit unit{5};
};

TEST_F(TimedActionsLuaTest, AttachWithOneArgumentAndWithNoDelayAgreeAndTheDelayPostponesTheStart)
{
    run("new_timed_variable( 'r_a', 0, 1 ):attach( 5 )\n"
        "new_timed_variable( 'r_b', 0, 1 ):attach( 5, 0 )\n"
        "new_timed_variable( 'r_c', 0, 1 ):attach( 2, 3 )\n");
    // A missing delay is saved as an explicit 0, so the first two lines differ in nothing but the
    // name. Each statement stands in a block of its own, which keeps a local variable in one from
    // reaching the next.
    EXPECT_EQ(status(), "<sequencer_status>\n<lua_code>\n"
                        "if true then\nnew_timed_variable( \"r_a\", 0, 1 ):attach( 5, 0 );\nend\n"
                        "if true then\nnew_timed_variable( \"r_b\", 0, 1 ):attach( 5, 0 );\nend\n"
                        "if true then\nnew_timed_variable( \"r_c\", 0, 1 ):attach( 2, 3 );\nend\n"
                        "</lua_code>\n</sequencer_status>\n");
}

TEST_F(TimedActionsLuaTest, EveryKindIsSavedAndRestoredWithTheTimeItHasLeft)
{
    // The printed text carries a line break, a carriage return, quotes and the characters < & >,
    // so it has to survive both Lua quoting and the XML around it.
    run("new_timed_variable( 'r_black_bands', 0, 0.15 ):attach( 4, 1 )\n"
        "new_timed_sound_volume( 0.25 ):attach( 3 )\n"
        "new_timed_lua( 'print(\"a\")\\nprint(\\'b\\') -- 1 < 2 & 3 > 2\\r' ):attach( 0, 6 )\n"
        "new_timed_lua( 'f()', get_unit_by_id( 5 ) ):attach( 0, 7 )\n"
        "new_timed_squadron_modifier( 1, get_squadron( 'angeles' ), -2.5, false ):attach( 8 )\n"
        "new_timed_squadron_clear_enemy( get_squadron( 'angeles' ), get_squadron( 'muertos' ) ):attach( 9, 1 )\n"
        "new_timed_set_in_valhalla( get_unit_by_id( 5 ) ):attach( 10 )\n"
        "new_timed_change_director( get_unit_by_id( 5 ), 10 ):attach( 11 )\n");
    // Half a second leaves some actions running and others waiting: the variable has 0.5 of its
    // delay of 1 left. Both kinds of remaining time therefore have to come through the save.
    sequencer().update(0.5f);
    const std::string before = status();
    EXPECT_EQ(sequencer().getActionCount(), 8u);

    saveAndRestore();
    EXPECT_EQ(status(), before);
    EXPECT_EQ(sequencer().getActionCount(), 8u);
}

TEST_F(TimedActionsLuaTest, TimedLuaQueuesItsStatementOnceWhenItsDelayIsOverAndItRunsTheNextFrame)
{
    run("calls = 0\nfunction f() calls = calls + 1 end\n"
        "new_timed_lua( 'f()' ):attach( 0, 2.0 )\n");
    sequencer().update(1.5f);
    EXPECT_TRUE(scripter().getQueue().empty());
    sequencer().update(0.5f);
    ASSERT_EQ(scripter().getQueue().size(), 1u);
    EXPECT_EQ(scripter().getQueue().front().code, "f()");
    // More time must not queue the statement again. The queue is not worked off by the sequencer,
    // so the one entry stays until runQueuedScripts() below.
    sequencer().update(1.0f);
    EXPECT_EQ(scripter().getQueue().size(), 1u);
    scripter().runQueuedScripts();
    EXPECT_EQ(scripter().evaluate("return calls", "test"), "1");
}

TEST_F(TimedActionsLuaTest, TimedLuaBoundToAUnitThatLeavesTheGameNeverRuns)
{
    // Two actions on the same unit, so the removal has to take all that match and not stop at the
    // first.
    run("new_timed_lua( 'f()', get_unit_by_id( 5 ) ):attach( 0, 2.0 )\n"
        "new_timed_lua( 'g()', get_unit_by_id( 5 ) ):attach( 0, 2.0 )\n");
    sequencer().removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 5);
    game->getObjectWatchRegistry()->notifyDestroyed(&unit);
    sequencer().update(3.0f);
    EXPECT_TRUE(scripter().getQueue().empty());
}

TEST_F(TimedActionsLuaTest, InsertCallbackRunsItsCallAfterTheDelayWithoutAttach)
{
    run("insert_callback( 'f()', 1.5 )");
    EXPECT_EQ(sequencer().getActionCount(), 1u);
    // After 1.0 nothing may be queued; the next 0.5 reaches the delay of 1.5 exactly, and that is
    // enough to start it.
    sequencer().update(1.0f);
    EXPECT_TRUE(scripter().getQueue().empty());
    sequencer().update(0.5f);
    ASSERT_EQ(scripter().getQueue().size(), 1u);
    EXPECT_EQ(scripter().getQueue().front().code, "f()");
}

TEST_F(TimedActionsLuaTest, AnActionNeverAttachedIsCollectedByLua)
{
    run("local forgotten = new_timed_lua( 'f()', get_unit_by_id( 5 ) )");
    // The one registration is the action watching its unit. It serves as the sign of life here,
    // since the sequencer knows nothing of an action that was not attached.
    EXPECT_EQ(game->getObjectWatchRegistry()->getRegistrationCount(), 1u);
    // The local is out of reach once its chunk has ended. Lua may run a finalizer in one cycle and
    // free the memory in a later one, hence two full collections.
    run("collectgarbage() collectgarbage()");
    EXPECT_EQ(game->getObjectWatchRegistry()->getRegistrationCount(), 0u);
}

TEST_F(TimedActionsLuaTest, AClientDropsWhatOnlyTheServerRuns)
{
    game->setSession(new CClientSession());
    run("new_timed_set_in_valhalla( get_unit_by_id( 5 ) ):attach( 10 )\n"
        "new_timed_variable( 'r_a', 0, 1 ):attach( 5 )\n");
    // The variable is what remains: the Valhalla action says that it does not run on a client and
    // is dropped on attaching, without a script error.
    EXPECT_EQ(sequencer().getActionCount(), 1u);
}

TEST_F(TimedActionsLuaTest, AttachingTwiceOrWithoutASequencerIsReportedAndHarmless)
{
    CWarningRecorder warnings;
    // The second attach is a script error, but the first has already handed the action over, so it
    // stays in the sequencer once.
    EXPECT_FALSE(scripter().runString("local a = new_timed_variable( 'r_a', 0, 1 )\na:attach( 5 )\na:attach( 5 )",
                                      "test"));
    EXPECT_TRUE(warnings.any("object already has an owner"));
    EXPECT_EQ(sequencer().getActionCount(), 1u);

    // Taken before the push, because afterwards the top state runs no sequencer and sequencer()
    // would have nothing to return.
    CSequencer& below = sequencer();
    game->getStateStack().push(new CPlainState());
    warnings.clear();
    // Here the calls give warnings and no script error, as run() would fail otherwise. The action
    // is bound to a unit so that its deletion can be seen in the watch registry.
    run("new_timed_lua( 'f()', get_unit_by_id( 5 ) ):attach( 5 )\ninsert_callback( 'g()', 1 )");
    EXPECT_TRUE(warnings.any("attach: no game state runs a sequencer"));
    EXPECT_TRUE(warnings.any("insert_callback: no game state runs a sequencer"));
    EXPECT_EQ(below.getActionCount(), 1u);
    // The dropped action was deleted: it watches nothing any more.
    EXPECT_EQ(game->getObjectWatchRegistry()->getRegistrationCount(), 0u);
}

// The sequencer deletes an action that ended or that a level reset cleared
// away; a script that kept the action finds it gone.
TEST_F(TimedActionsLuaTest, AnActionTheSequencerDeletedCannotBeAttachedAgain)
{
    const struct {
        const char* how;
        std::function<void(CSequencer&)> end;
    } cases[] = {
        {"its time ran out", [](CSequencer& sequencer) { sequencer.update(2.0f); }},
        {"a level reset", [](CSequencer& sequencer) { sequencer.clear(); }},
        {"its unit leaving", [](CSequencer& sequencer) {
             sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 5);
         }},
    };
    for (const auto& c : cases) {
        // A global, so that the handle is still there for the second script. It outlives the
        // action, which belongs to the sequencer after attach.
        run("a = new_timed_lua( 'ran = true', get_unit_by_id( 5 ) ) a:attach( 1 )");
        c.end(sequencer());
        EXPECT_EQ(sequencer().getActionCount(), 0u) << c.how;
        CWarningRecorder warnings;
        // The handle has to know that its object is gone; calling through the old pointer would
        // touch freed memory. The script fails instead and nothing is added.
        EXPECT_FALSE(scripter().runString("a:attach( 1 )", "test")) << c.how;
        EXPECT_TRUE(warnings.any("object no longer exists")) << c.how;
        EXPECT_EQ(sequencer().getActionCount(), 0u) << c.how;
        sequencer().update(1.0f);
    }
}

// An element a script made is Lua's: once it is collected, a statement bound
// to it is neither saved nor run, as for a unit that left the game.
TEST_F(TimedActionsLuaTest, AStatementOnAnElementLuaCollectedNeverRuns)
{
    // The element is local to this chunk and the action does not keep it alive, so the next
    // collection takes it while the action is still attached.
    run("local e = CSpatialElem() new_timed_lua( 'ran = true', e ):attach( 1 )");
    run("collectgarbage() collectgarbage()");
    EXPECT_EQ(status().find("ran = true"), std::string::npos) << status();
    // The action itself stays until its time is up and ends in the usual way, but without putting
    // its statement into the queue.
    sequencer().update(2.0f);
    EXPECT_EQ(sequencer().getActionCount(), 0u);
    EXPECT_TRUE(scripter().getQueue().empty());
}

TEST_F(TimedActionsLuaTest, BlackBandsMoveTheirVariableOnTheCurrentSequencerFromNow)
{
    // Moves the sequencer's clock on first. A start counted from the clock's zero would show up as
    // a wrong delay in the saved text, where 0 is expected.
    sequencer().update(3.0f);
    run("set_black_bands( 0, 1, 2 )");
    EXPECT_EQ(status(), "<sequencer_status>\n<lua_code>\n"
                        "if true then\nnew_timed_variable( \"r_black_bands\", 0, 1 ):attach( 2, 0 );\nend\n"
                        "</lua_code>\n</sequencer_status>\n");
}

} // namespace

// Texts that close a Lua literal, escape out of it or break its line are
// saved so that they read back the same and run nothing.
TEST_F(TimedActionsLuaTest, TextsWithQuotesBackslashesAndLineBreaksAreSavedAsTheyAre)
{
    // These are pasted between single quotes in Lua source, so they are unescaped twice: four
    // backslashes here are two in the script and one in the stored text. The last text guards
    // against the saved text being used as a format string.
    const char* const texts[] = {
        "\" ); hacked = true; x = ( \"",
        "back\\\\slash \\\" ); hacked = true; --",
        "two\\nlines\\r\\n and ]] hacked = true --[[",
        "100% sure %s %d",
    };
    for (const char* text : texts) {
        // Each text goes in as a message and as a variable name, so both ways of saving a string
        // are tried with it.
        run(std::string("new_timed_3d_message( '") + text + "', TPoint( 1, 2, 3 ), TColor( 1, 0, 0, 1 ) ):attach( 3 )\n"
            "new_timed_variable( '" + text + "', 0, 1 ):attach( 2 )\n");
        const std::string before = status();
        saveAndRestore();
        EXPECT_EQ(status(), before) << text;
        EXPECT_EQ(sequencer().getActionCount(), 2u) << text;
        // The variable stays nil if no text broke out of its quotes, either when first run or when
        // restored.
        run("assert( hacked == nil )");
        sequencer().clear();
    }
}

// Colours are packed by truncation: the saved text must read back to the
// same bytes however often a game is saved and loaded.
TEST_F(TimedActionsLuaTest, ATimed3DMessageKeepsItsColourThroughSaves)
{
    // If 1 is stored as 255, then 0.7 gives 178.5 and is cut to 178. A saved number slightly below
    // 178/255 would be read as 177, and each further save could lose one more, which is why the
    // test goes round twice.
    run("new_timed_3d_message( 'ford', TPoint( 0, 5, 0 ), TColor( 0.7, 0.3, 0.9, 1 ) ):attach( 3.0 )");
    const std::string first = status();
    saveAndRestore();
    saveAndRestore();
    EXPECT_EQ(status(), first);
}

TEST_F(TimedActionsLuaTest, ATimed3DMessageLastsExactlyItsDuration)
{
    run("new_timed_3d_message( 'hold the bridge', TPoint( 0, 5, 0 ), TColor( 1, 1, 1, 1 ) ):attach( 3.0 )");
    ASSERT_EQ(sequencer().getActionCount(CTimedAction::SPACE_POSTFX), 1u) << "drawn after the world";
    // Eleven steps make 2.75 of the 3 seconds, so the message must still be there; the next half
    // second takes it to 3.25 and ends it.
    for (int step = 0; step < 11; ++step)
        sequencer().update(0.25f);
    EXPECT_EQ(sequencer().getActionCount(), 1u) << "its update never ends it early";
    sequencer().update(0.5f);
    EXPECT_EQ(sequencer().getActionCount(), 0u);
}

// A unit effect hides its unit from enemies only as the distortion and only
// while it runs; an endless one outlives its duration. A control fade of no
// control runs its time and ends harmlessly.
TEST_F(TimedActionsLuaTest, UnitEffectsAndControlFadesRunTheirTime)
{
    struct TCase {
        const char* code;
        bool hiddenWhileRunning;
        size_t actionsAfterTheEnd;
    } cases[] = {
        {"new_timed_unit_effect( get_unit_by_id( 5 ), 0, 0, 0, false ):attach( 2 )", true, 0u},
        {"new_timed_unit_effect( get_unit_by_id( 5 ), 1, 2, 3, false ):attach( 2 )", false, 0u},
        {"new_timed_unit_effect( get_unit_by_id( 5 ), 0, 0, 2, true ):attach( 2 )", false, 1u},
        {"new_timed_control_fade( nil, 'fade_in' ):attach( 2 )", false, 0u},
        {"new_timed_control_fade( nil, 'fade_out' ):attach( 2 )", false, 0u},
    };
    for (const TCase& c : cases) {
        // The unit and the sequencer are shared by the rows. Without clearing, the endless effect
        // of the third row would still be counted in the fourth.
        sequencer().clear();
        unit.set_visible_to_enemies(true);
        run(c.code);
        sequencer().update(0.5f);
        EXPECT_EQ(unit.isVisibleToEnemies(), !c.hiddenWhileRunning) << c.code;
        // Together with the first step this makes 2.5 seconds, past the duration of 2. By then the
        // unit must be visible again in each row, also where it was hidden while the effect ran.
        for (int step = 0; step < 4; ++step)
            sequencer().update(0.5f);
        EXPECT_TRUE(unit.isVisibleToEnemies()) << c.code;
        EXPECT_EQ(sequencer().getActionCount(), c.actionsAfterTheEnd) << c.code;
    }
}
