/*
 * Runs timed actions on a sequencer with simulated time and checks what reaches the sound manager,
 * a unit's director list or the script queue. The game singleton is rebuilt for each test, because
 * actions look up its managers and its watch registry. addAction takes the action, its duration
 * and then its delay, so a ramp of 2 seconds delayed by 1 is halfway when 2 seconds have passed.
 * Tests that destroy a unit must notify the registry before freeing it, since that call is what
 * detaches the waiting actions.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "game/Game.h"
#include "game/script/ObjectWatchRegistry.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/timed/TimedChangeDirector.h"
#include "game/timed/TimedLua.h"
#include "game/timed/TimedSoundVolume.h"
#include "game/timed/test_game_fixtures.h"
#include "media/SoundManager.h"

namespace {

// Timed actions that reach the game's managers: a game object without engine
// or device, and a sequencer of their own.
class TimedGameActionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGame::createInstance();
        CGame::instance()->init(nullptr);
    }
    void TearDown() override { CGame::destroyInstance(); }

    // The placeholder stands for a false result from writeLua, so a refusal to save cannot be
    // confused with saved text, even if something was already written to the stream.
    std::string saved(const CTimedAction& action)
    {
        std::ostringstream out;
        return action.writeLua(out) ? out.str() : "(not saved)";
    }

    // As a fixture member it is destroyed after TearDown, when the game instance is already gone;
    // an action still queued at that point outlives the managers it used.
    CSequencer sequencer;
};

// The ramp is linear: at 2.0 seconds it is half done, 0.75 + (0.25 - 0.75) x 0.5 = 0.5. When the
// delay ends at 1.0 it writes its own start value over the 0.5 set meanwhile.
TEST_F(TimedGameActionTest, SoundVolumeMovesFromTheVolumeAtCreationToTheTarget)
{
    CSoundManager& sounds = *CGame::instance()->getSoundManager();
    sounds.setVolume(0.75f);
    sequencer.addAction(new CTimedSoundVolume(0.25f), 2.0f, 1.0f);
    sounds.setVolume(0.5f); // changed meanwhile: the ramp still starts from 0.75
    sequencer.update(1.0f);
    EXPECT_FLOAT_EQ(sounds.getVolume(), 0.75f);
    sequencer.update(1.0f);
    EXPECT_FLOAT_EQ(sounds.getVolume(), 0.5f);
    sequencer.update(1.5f);
    EXPECT_FLOAT_EQ(sounds.getVolume(), 0.25f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(TimedGameActionTest, SoundVolumeIsSavedAsANumber)
{
    EXPECT_EQ(saved(CTimedSoundVolume(0.25f)), "new_timed_sound_volume(0.25)");
    EXPECT_EQ(saved(CTimedSoundVolume(1.0f)), "new_timed_sound_volume(1)");
}

TEST_F(TimedGameActionTest, ChangeDirectorInstallsTheDirectorThroughTheSessionWhenItsTimeIsUp)
{
    CTestUnit unit(4);
    // Due at 1 + 1 = 2 seconds: the first update stops at 1.5, inside the action's time, and the
    // second passes the end at 2.5.
    sequencer.addAction(new CTimedChangeDirector(&unit, 10), 1.0f, 1.0f);
    sequencer.update(1.5f);
    EXPECT_TRUE(unit.directors.empty());
    sequencer.update(1.0f);
    EXPECT_EQ(unit.directors, std::vector<int>{10});
    EXPECT_EQ(saved(CTimedChangeDirector(&unit, 3)), "new_timed_change_director(get_unit_by_id(4), 3)");
}

// A matching removal ends the action early: the director is installed while
// the unit is still there (only its destruction cancels the installation).
TEST_F(TimedGameActionTest, ChangeDirectorEndsEarlyWhenItsUnitLeavesOrIsKilled)
{
    struct TCase {
        int code;
        int value;
        bool removed;
    };
    // Both the code and the unit's id must match: the right code with id 5, or id 4 with the
    // arrows code, leaves the action queued.
    const TCase cases[] = {
        {CTimedAction::REMOVE_UNIT_LEFT_GAME, 4, true},  {CTimedAction::REMOVE_UNIT_KILLED, 4, true},
        {CTimedAction::REMOVE_UNIT_LEFT_GAME, 5, false}, {CTimedAction::REMOVE_ATTACHED_ARROWS, 4, false},
        {CTimedAction::REMOVE_LEVEL_LOGIC, -1, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " value " + std::to_string(c.value));
        CTestUnit unit(4);
        CSequencer local;
        local.addAction(new CTimedChangeDirector(&unit, 10), 1.0f, 0.0f);
        local.removeActionsMatching(c.code, c.value);
        EXPECT_EQ(local.getActionCount(), c.removed ? 0u : 1u);
        EXPECT_EQ(unit.directors.size(), c.removed ? 1u : 0u);
        // An action kept so far installs its director here, while a removed one did so during the
        // removal. Expecting exactly one 10 in both cases also proves that nothing is installed
        // twice.
        local.update(2.0f);
        EXPECT_EQ(unit.directors, std::vector<int>{10});
    }
}

TEST_F(TimedGameActionTest, ChangeDirectorWhoseUnitIsDestroyedDoesNothingAndIsNotSaved)
{
    auto unit = std::make_unique<CTestUnit>(4);
    // The returned pointer stays usable after the unit is gone, because the action remains in the
    // sequencer until the update below ends it.
    auto* action =
        static_cast<CTimedChangeDirector*>(sequencer.addAction(new CTimedChangeDirector(unit.get(), 10), 1.0f, 0.0f));
    CObjectWatchRegistry& registry = *CGame::instance()->getObjectWatchRegistry();
    EXPECT_EQ(registry.getRegistrationCount(), 1u);
    // The notification has to come while the pointer is still valid; afterwards the action has no
    // unit to name, hence the refused save.
    registry.notifyDestroyed(unit.get());
    unit.reset();
    EXPECT_EQ(saved(*action), "(not saved)");
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 4); // must not touch the unit
    sequencer.update(2.0f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(TimedGameActionTest, WatchingActionLeavesTheRegistryWhenDeleted)
{
    CTestUnit unit(4);
    CObjectWatchRegistry& registry = *CGame::instance()->getObjectWatchRegistry();
    sequencer.addAction(new CTimedChangeDirector(&unit, 10), 1.0f, 0.0f);
    // Due at 5 + 1 = 6 seconds, so the update to 2.0 ends only the first action and leaves one
    // registration.
    sequencer.addAction(new CTimedChangeDirector(&unit, 11), 1.0f, 5.0f);
    EXPECT_EQ(registry.getRegistrationCount(), 2u);
    sequencer.update(2.0f);
    EXPECT_EQ(registry.getRegistrationCount(), 1u);
    // Clearing deletes the waiting action without running its end, unlike a matching removal:
    // director 11 never appears in the unit's list.
    sequencer.clear();
    EXPECT_EQ(registry.getRegistrationCount(), 0u);
    // A later destruction of the unit reaches no deleted action.
    registry.notifyDestroyed(&unit);
    EXPECT_EQ(unit.directors, std::vector<int>{10});
}

// Timed Lua callbacks.
TEST_F(TimedGameActionTest, TimedLuaIsSavedAsOneStringLiteralWhateverItsStatementHolds)
{
    EXPECT_EQ(saved(CTimedLua("f()")), "new_timed_lua(\"f()\")");
    // Quotes, backslashes, newlines and carriage returns are escaped, while the tab passes through
    // raw. The two backslashes in the statement become four in the literal.
    EXPECT_EQ(saved(CTimedLua("say(\"hi\")\nif a < b then\r\tg('\\\\') end")),
              "new_timed_lua(\"say(\\\"hi\\\")\\nif a < b then\\r\tg('\\\\\\\\') end\")");
    CTestUnit unit(9);
    EXPECT_EQ(saved(CTimedLua("f()", &unit)), "new_timed_lua(\"f()\", get_unit_by_id(9))");
    // A placed object that scripts cannot name: the statement is kept alone.
    CSpatialElem point;
    EXPECT_EQ(saved(CTimedLua("f()", &point)), "new_timed_lua(\"f()\")");
}

// The duration of 5 has no effect: at 1.9 + 0.1 = 2.0 seconds the delay is over, and the action
// queues its code and leaves in the same update. The test looks only at the queue.
TEST_F(TimedGameActionTest, TimedLuaEndsWhenItStartsAndQueuesItsStatementOnce)
{
    CScripter& scripter = *CGame::instance()->getScripter();
    sequencer.addAction(new CTimedLua("f()"), 5.0f, 2.0f);
    sequencer.update(1.9f);
    EXPECT_TRUE(scripter.getQueue().empty());
    sequencer.update(0.1f);
    ASSERT_EQ(scripter.getQueue().size(), 1u);
    EXPECT_EQ(scripter.getQueue().front().code, "f()");
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(TimedGameActionTest, TimedLuaOnAnObjectThatLeavesOrIsDestroyedRunsNothing)
{
    CScripter& scripter = *CGame::instance()->getScripter();
    CTestUnit leaving(3);
    auto destroyed = std::make_unique<CTestUnit>(4);
    CTestUnit staying(5);
    sequencer.addAction(new CTimedLua("left()", &leaving), 0.0f, 1.0f);
    // Kept to check later that this action, still queued, refuses to be saved once its unit is
    // destroyed.
    CTimedAction* orphan = sequencer.addAction(new CTimedLua("destroyed()", destroyed.get()), 0.0f, 1.0f);
    sequencer.addAction(new CTimedLua("stayed()", &staying), 0.0f, 1.0f);

    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 3);
    // Being killed does not match a Lua action, so the callback on unit 5 survives; a director
    // change would have ended on this code.
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_KILLED, 5);
    CGame::instance()->getObjectWatchRegistry()->notifyDestroyed(destroyed.get());
    destroyed.reset();
    EXPECT_EQ(saved(*orphan), "(not saved)");
    // The pointer to the destroyed unit is never followed again.
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 4);
    EXPECT_EQ(sequencer.getActionCount(), 2u);

    // Both remaining actions come due, but the orphan ends without queuing anything. The removed
    // action queued nothing either, so "stayed()" is the sole entry.
    sequencer.update(1.0f);
    ASSERT_EQ(scripter.getQueue().size(), 1u);
    EXPECT_EQ(scripter.getQueue().front().code, "stayed()");
}

} // namespace
