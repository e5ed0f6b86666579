/*
 * Drives a sequencer with hand-fed time steps and compares what happens to its timed actions, and
 * the Lua text it writes for them, with exact expectations. The probe actions log their starts,
 * updates, ends, draws and deletions into one shared journal, so a step is checked as a single
 * ordered list. A test adds actions, advances the clock, then takes the journal, which empties it
 * for the next comparison. Some cases change the sequencer from inside an action's own callback,
 * where the order of ending, skipping and deleting matters most.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "game/script/Sequencer.h"
#include "game/script/test_sequencer_support.h"

namespace {

using VJournal = CProbeAction::VJournal;

class SequencerTest : public ::testing::Test {
protected:
    CProbeAction* add(const std::string& name, float duration, float delay, int space = CTimedAction::SPACE_WORLD)
    {
        // addAction answers with the attached action as its base type, or null when it refuses
        // one. A new probe is passed here, so the cast gives it back for the test to adjust; the
        // sequencer still owns and deletes it.
        return static_cast<CProbeAction*>(
            sequencer.addAction(new CProbeAction(journal, name, space), duration, delay));
    }
    // The journal since the last call.
    VJournal take()
    {
        VJournal taken;
        taken.swap(journal);
        return taken;
    }
    std::string saved(const CTimedAction& action)
    {
        std::ostringstream out;
        sequencer.writeAction(out, action);
        return out.str();
    }

    // Must stay declared before the sequencer: members are destroyed in reverse order, and actions
    // still attached at the end of a test write their "delete" line here.
    VJournal journal;
    CSequencer sequencer;
    TRenderContext context;
};

TEST_F(SequencerTest, DelayedActionStartsOnceTheClockReachesItsStartWithTheOvershootAsElapsed)
{
    // Moving the clock to 10 first shows that the delay counts from the moment of adding: 10 + 2
    // gives a start of 12.
    sequencer.update(10.0f);
    CProbeAction* action = add("late", 0.75f, 2.0f);
    EXPECT_FLOAT_EQ(action->getStartTime(), 12.0f);

    sequencer.update(1.5f); // 11.5: not yet
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(action->isStarted());

    sequencer.update(0.75f); // 12.25
    // The elapsed time is 12.25 - 12 = 0.25, not the whole 0.75 step.
    EXPECT_EQ(take(), (VJournal{"start late", "update late 0.25"}));

    add("capped", 0.25f, 0.0f);
    sequencer.update(1.0f); // 13.25: "late" runs out, "capped" starts with elapsed capped at 0.25
    // "late" ended at 12.75 and "capped" at 12.25 + 0.25 = 12.5, so both are over at 13.25 and
    // each gets a last update with its full duration as elapsed. Deletions come after the whole
    // walk, not beside each end.
    EXPECT_EQ(take(), (VJournal{"update late 0.75", "end late", "start capped", "update capped 0.25", "end capped",
                                "delete late", "delete capped"}));
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(SequencerTest, ZeroDurationActionStartsUpdatesAndEndsInOneUpdate)
{
    // Start and end are both 0, so the clock at 0.1 is already past the end, and the elapsed time
    // is capped at the duration, 0.
    add("instant", 0.0f, 0.0f);
    sequencer.update(0.1f);
    EXPECT_EQ(take(), (VJournal{"start instant", "update instant 0", "end instant", "delete instant"}));
}

TEST_F(SequencerTest, ActionEndsInTheFirstUpdateThatLeavesItsEndStrictlyBehind)
{
    add("second", 1.0f, 0.0f);
    sequencer.update(0.5f);
    sequencer.update(0.5f); // clock 1.0 equals the end: still running
    EXPECT_EQ(take(), (VJournal{"start second", "update second 0.5", "update second 1"}));
    sequencer.update(0.5f);
    // The clock is at 1.5, but the elapsed time stays capped at 1, so the last update reports the
    // same value as the one before.
    EXPECT_EQ(take(), (VJournal{"update second 1", "end second", "delete second"}));
}

TEST_F(SequencerTest, EndlessActionStaysUntilItsUpdateFinishesOrARemovalMatches)
{
    CProbeAction* byUpdate = add("by_update", 1.0f, 0.0f);
    byUpdate->endless = true;
    CProbeAction* byRemoval = add("by_removal", 1.0f, 0.0f);
    byRemoval->endless = true;
    byRemoval->matchCode = CTimedAction::REMOVE_LEVEL_LOGIC;
    byRemoval->matchValue = -1;

    // Ten seconds against a duration of 1: the duration does not end an endless action, though it
    // still caps the elapsed time its updates report.
    for (int step = 0; step < 10; ++step)
        sequencer.update(1.0f);
    EXPECT_EQ(sequencer.getActionCount(), 2u);
    take();

    byUpdate->finishes = true;
    sequencer.update(1.0f);
    // Returning true from update ends the action at once, before the next one is updated; only the
    // deletion waits for the end of the walk.
    EXPECT_EQ(take(), (VJournal{"update by_update 1", "end by_update", "update by_removal 1", "delete by_update"}));

    // Code and value must both match, so 0 does not remove the action that waits for -1.
    sequencer.removeActionsMatching(CTimedAction::REMOVE_LEVEL_LOGIC, 0);
    EXPECT_TRUE(take().empty());
    sequencer.removeActionsMatching(CTimedAction::REMOVE_LEVEL_LOGIC, -1);
    EXPECT_EQ(take(), (VJournal{"end by_removal", "delete by_removal"}));
}

TEST_F(SequencerTest, SpacesUpdateInOrderAndActionsInTheOrderAdded)
{
    add("backbuffer", 5.0f, 0.0f, CTimedAction::SPACE_BACKBUFFER);
    add("screen", 5.0f, 0.0f, CTimedAction::SPACE_SCREEN);
    add("world_a", 5.0f, 0.0f, CTimedAction::SPACE_WORLD);
    add("prerender", 5.0f, 0.0f, CTimedAction::SPACE_PRERENDER);
    add("postfx", 5.0f, 0.0f, CTimedAction::SPACE_POSTFX);
    add("world_b", 5.0f, 0.0f, CTimedAction::SPACE_WORLD);
    // A step of zero is enough to start all six. The start lines are then thrown away, leaving
    // only updates for the comparison below.
    sequencer.update(0.0f);
    take();
    sequencer.update(1.0f);
    EXPECT_EQ(take(), (VJournal{"update world_a 1", "update world_b 1", "update postfx 1", "update screen 1",
                                "update prerender 1", "update backbuffer 1"}));
    EXPECT_EQ(sequencer.getActionCount(CTimedAction::SPACE_WORLD), 2u);
    // SPACE_COUNT is one past the last space and is answered with a count of 0.
    EXPECT_EQ(sequencer.getActionCount(CTimedAction::SPACE_COUNT), 0u);
}

TEST_F(SequencerTest, RenderDrawsOnlyTheSpaceAskedForAndOnlyActionsWhoseStartHasCome)
{
    add("now", 5.0f, 0.0f, CTimedAction::SPACE_SCREEN);
    add("later", 5.0f, 1.0f, CTimedAction::SPACE_SCREEN);
    add("elsewhere", 5.0f, 0.0f, CTimedAction::SPACE_WORLD);

    // No update has run yet, so "now" is drawn before its onStart: drawing compares the start time
    // with the clock (0 against 0) and does not ask whether the action was started.
    sequencer.render(context, CTimedAction::SPACE_SCREEN);
    // No space has the index 7, so this draws nothing.
    sequencer.render(context, 7);
    EXPECT_EQ(take(), (VJournal{"render now"}));

    sequencer.update(1.0f);
    take();
    sequencer.render(context, CTimedAction::SPACE_SCREEN);
    EXPECT_EQ(take(), (VJournal{"render now", "render later"}));
}

TEST_F(SequencerTest, ClearAndDestructionDeleteWithoutEnding)
{
    add("a", 5.0f, 0.0f);
    add("b", 5.0f, 3.0f, CTimedAction::SPACE_POSTFX);
    sequencer.update(1.0f);
    take();
    sequencer.clear();
    // "b" was still waiting for its start at 3. Neither action gets an "end" line, unlike those
    // removed by matching.
    EXPECT_EQ(take(), (VJournal{"delete a", "delete b"}));
    EXPECT_EQ(sequencer.getActionCount(), 0u);

    {
        // The inner scope destroys this sequencer with "c" still running, while the journal lives
        // on to receive the deletion.
        CSequencer local;
        local.addAction(new CProbeAction(journal, "c"), 1.0f, 0.0f);
        local.update(0.5f);
    }
    EXPECT_EQ(take(), (VJournal{"start c", "update c 0.5", "delete c"}));
}

TEST_F(SequencerTest, RemovalEndsMatchingActionsInEverySpaceAndLeavesTheOthers)
{
    for (int space = 0; space < CTimedAction::SPACE_COUNT; ++space) {
        CProbeAction* action = add(CSequencer::getSpaceName(space), 5.0f, space == 2 ? 4.0f : 0.0f, space);
        action->matchCode = CTimedAction::REMOVE_UNIT_LEFT_GAME;
        // Spaces 0, 2 and 4 get 12, spaces 1 and 3 get 13, so removing 12 takes three actions and
        // leaves two.
        action->matchValue = space % 2 == 0 ? 12 : 13;
    }
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 12);
    // No update has run, so these actions are ended without ever having been started. All the ends
    // come before the first deletion.
    EXPECT_EQ(take(), (VJournal{"end World", "end Screen", "end Backbuffer", "delete World", "delete Screen",
                                "delete Backbuffer"}));
    EXPECT_EQ(sequencer.getActionCount(), 2u);
}

// Actions that change the sequencer from inside their own operations.
TEST_F(SequencerTest, ActionThatRemovesItselfDuringItsUpdateIsEndedAndDeletedOnce)
{
    CProbeAction* self = add("self", 5.0f, 0.0f);
    self->matchCode = 0;
    self->matchValue = 1;
    self->whenUpdated = [this] {
        // The removal ends the action while its own update is still running, so its deletion must
        // wait: "delete self" comes last, after "next" has had its turn.
        sequencer.removeActionsMatching(0, 1);
        return true; // would end it a second time
    };
    add("next", 5.0f, 0.0f);
    sequencer.update(1.0f);
    EXPECT_EQ(take(), (VJournal{"start self", "update self 1", "end self", "start next", "update next 1",
                                "delete self"}));
}

TEST_F(SequencerTest, ActionThatClearsTheSequencerStopsTheWalk)
{
    CProbeAction* clearing = add("clearing", 5.0f, 0.0f);
    clearing->whenUpdated = [this] {
        sequencer.clear();
        return false;
    };
    add("after", 5.0f, 0.0f, CTimedAction::SPACE_SCREEN);
    sequencer.update(1.0f);
    // "after" is in a later space and gets no start, because the walk does not go on once the
    // sequencer is cleared.
    EXPECT_EQ(take(), (VJournal{"start clearing", "update clearing 1", "delete clearing", "delete after"}));
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(SequencerTest, ActionAddedDuringTheWalkRunsNowInItsOwnOrALaterSpaceAndNextTimeInAnEarlierOne)
{
    CProbeAction* spawner = add("spawner", 0.0f, 0.0f, CTimedAction::SPACE_POSTFX);
    spawner->whenEnded = [this] {
        add("same", 3.0f, 0.0f, CTimedAction::SPACE_POSTFX);
        add("later", 3.0f, 0.0f, CTimedAction::SPACE_SCREEN);
        add("earlier", 3.0f, 0.0f, CTimedAction::SPACE_WORLD);
    };
    sequencer.update(1.0f);
    // The new actions start at the current clock, 1.0, hence the elapsed 0. World was already
    // passed when "earlier" was added, so it has to wait.
    EXPECT_EQ(take(), (VJournal{"start spawner", "update spawner 0", "end spawner", "start same", "update same 0",
                                "start later", "update later 0", "delete spawner"}));
    sequencer.update(0.5f);
    // "earlier" kept its start of 1.0 although it first runs at 1.5, so its first update already
    // reports 0.5.
    EXPECT_EQ(take(), (VJournal{"start earlier", "update earlier 0.5", "update same 0.5", "update later 0.5"}));
}

TEST_F(SequencerTest, EndThatRemovesAnotherActionEndsItOnceAndTheWalkSkipsIt)
{
    CProbeAction* first = add("first", 0.0f, 0.0f);
    CProbeAction* second = add("second", 5.0f, 0.0f);
    second->matchCode = 5;
    second->matchValue = 9;
    first->whenEnded = [this] { sequencer.removeActionsMatching(5, 9); };
    sequencer.update(1.0f);
    // "second" is removed before the walk reaches it: it has an end but no start or update. It is
    // deleted ahead of "first", in the order of their places in the space.
    EXPECT_EQ(take(), (VJournal{"start first", "update first 0", "end first", "end second", "delete second",
                                "delete first"}));
}

TEST_F(SequencerTest, ActionAttachedASecondTimeIsRefusedAndRunsOnce)
{
    CWarningRecorder warnings;
    CProbeAction* action = add("once", 0.0f, 0.0f);
    EXPECT_EQ(sequencer.addAction(action, 5.0f, 0.0f), nullptr);
    CSequencer other;
    // The unique_ptr claims an action the first sequencer already owns, so the refusal must let go
    // of it without deleting it. The single "delete once" below depends on that.
    EXPECT_EQ(other.addAction(std::unique_ptr<CTimedAction>(action), 5.0f, 0.0f), nullptr);
    EXPECT_TRUE(warnings.any("attached already"));
    EXPECT_EQ(sequencer.getActionCount(), 1u);
    EXPECT_EQ(other.getActionCount(), 0u);
    sequencer.update(1.0f);
    other.update(1.0f);
    EXPECT_EQ(take(), (VJournal{"start once", "update once 0", "end once", "delete once"}));
}

// Saving.
TEST_F(SequencerTest, SavedTextCarriesTheTimeLeftAndTheDelayLeft)
{
    struct TCase {
        const char* what;
        float duration, delay, clockAfterAdding;
        bool endless;
        const char* attach;
    };
    // The text after attach holds the time left, then the delay left. For "started" the end is 2 +
    // 3 = 5, and at clock 3 that leaves 2 and no delay; for "not started" at 0.5 the full 3
    // remains with 2 - 0.5 = 1.5 to wait. An endless action is written with a duration of 0.
    const TCase cases[] = {
        {"not started", 3.0f, 2.0f, 0.5f, false, ":attach( 3, 1.5 );\n"},
        {"started", 3.0f, 2.0f, 3.0f, false, ":attach( 2, 0 );\n"},
        {"endless not started", 3.0f, 2.0f, 0.5f, true, ":attach( 0, 1.5 );\n"},
        {"endless past its duration", 3.0f, 0.0f, 7.0f, true, ":attach( 0, 0 );\n"},
        {"fraction", 0.1f, 0.0f, 0.0f, false, ":attach( 0.1, 0 );\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CSequencer local;
        auto* action =
            static_cast<CProbeAction*>(local.addAction(new CProbeAction(journal, "p"), c.duration, c.delay));
        action->endless = c.endless;
        // Small steps: the time left must not depend on the step size.
        for (float clock = 0.0f; clock < c.clockAfterAdding - 1e-4f; clock += 0.5f)
            local.update(0.5f);
        std::ostringstream out;
        EXPECT_TRUE(local.writeAction(out, *action));
        // The action itself writes only the probe( "p" ) part; the sequencer adds the surrounding
        // if block and the attach call.
        EXPECT_EQ(out.str(), std::string("if true then\nprobe( \"p\" )") + c.attach + "end\n");
    }
}

// An action attached now has no delay left, whatever the clock's rounding
// makes of its end minus now.
TEST_F(SequencerTest, AnActionStartingNowIsSavedWithoutADelay)
{
    CSequencer local;
    local.update(0.3f);
    CTimedAction* action = local.addAction(new CProbeAction(journal, "p"), 1.32382f, 0.0f);
    std::ostringstream out;
    EXPECT_TRUE(local.writeAction(out, *action));
    EXPECT_NE(out.str().find(":attach( 1.32382, 0 );"), std::string::npos) << out.str();
}

TEST_F(SequencerTest, StatusListsSavedActionsSpaceBySpaceAndLeavesOutTheOthers)
{
    add("screen", 4.0f, 0.0f, CTimedAction::SPACE_SCREEN);
    add("unsaved", 4.0f, 0.0f)->saved = false;
    add("world", 4.0f, 1.0f);
    CProbeAction* unsavedToo = add("unsaved_too", 1.0f, 0.0f);
    unsavedToo->saved = false;
    EXPECT_EQ(saved(*unsavedToo), "");
    add("x < y & z", 1.0f, 0.0f);

    std::ostringstream out;
    sequencer.writeStatus(out);
    // "world" comes before "screen" although it was added later, since the spaces are written in
    // index order. The status escapes < and & because the Lua code stands between tags. An action
    // that declines to be saved leaves no if block behind either.
    EXPECT_EQ(out.str(), "<sequencer_status>\n<lua_code>\n"
                         "if true then\nprobe( \"world\" ):attach( 4, 1 );\nend\n"
                         "if true then\nprobe( \"x &lt; y &amp; z\" ):attach( 1, 0 );\nend\n"
                         "if true then\nprobe( \"screen\" ):attach( 4, 0 );\nend\n"
                         "</lua_code>\n</sequencer_status>\n");

    std::ostringstream space;
    sequencer.writeSpace(space, CTimedAction::SPACE_SCREEN);
    EXPECT_EQ(space.str(), "if true then\nprobe( \"screen\" ):attach( 4, 0 );\nend\n");
}

TEST_F(SequencerTest, EmptySequencerWritesTheFourLines)
{
    std::ostringstream out;
    sequencer.writeStatus(out);
    EXPECT_EQ(out.str(), "<sequencer_status>\n<lua_code>\n</lua_code>\n</sequencer_status>\n");
}

// These indexes are also the order in which update walks the spaces, so renumbering them changes
// more than the names.
TEST(SequencerSpaces, NamesFollowTheSpaceIndexes)
{
    EXPECT_STREQ(CSequencer::getSpaceName(0), "World");
    EXPECT_STREQ(CSequencer::getSpaceName(1), "PostFX");
    EXPECT_STREQ(CSequencer::getSpaceName(2), "Screen");
    EXPECT_STREQ(CSequencer::getSpaceName(3), "PreRender");
    EXPECT_STREQ(CSequencer::getSpaceName(4), "Backbuffer");
    EXPECT_STREQ(CSequencer::getSpaceName(5), "");
}

} // namespace
