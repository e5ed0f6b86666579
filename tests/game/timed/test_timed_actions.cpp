/*
 * Runs timed actions on variables, squadrons and units through a sequencer, in hand-picked time
 * steps, and checks what they changed and which Lua text they write. An action is handed over with
 * a duration and a delay; its effect comes at the start, along the way or at the end, and the
 * sequencer then deletes it. The squadron, unit and variable objects belong to the tests, so an
 * action that outlives its target has to notice that. Some tests call an action directly, without
 * a sequencer, to reach its null and save cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include "common/WarningRecorder.h"
#include "engine/support/VariableDictionary.h"
#include "game/army/ArmyManager.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedSetInValhalla.h"
#include "game/timed/TimedSquadronClearEnemy.h"
#include "game/timed/TimedSquadronModifier.h"
#include "game/timed/TimedVariable.h"
#include "game/timed/test_game_fixtures.h"

namespace {

std::string luaOf(const CTimedAction& action)
{
    std::ostringstream out;
    EXPECT_TRUE(action.writeLua(out));
    return out.str();
}

// Also checks that the result and the text agree: an action that refuses to be saved must not
// leave half a statement in the stream.
bool isSaved(const CTimedAction& action)
{
    std::ostringstream out;
    const bool written = action.writeLua(out);
    EXPECT_EQ(written, !out.str().empty());
    return written;
}

// Game variables of each type, reached by name.
class TimedVariableTest : public ::testing::Test {
protected:
    // The accessors hold pointers to the members below, so what the sequencer writes by name can
    // be read straight from those members.
    TimedVariableTest()
    {
        variables.addFloat("r_black_bands", std::make_unique<CValueAccessor<float>>(&bands));
        variables.addInt("l_count", std::make_unique<CValueAccessor<int>>(&count));
        variables.addBool("r_flag", std::make_unique<CValueAccessor<bool>>(&flag));
        variables.addString("s_text", std::make_unique<CValueAccessor<std::string>>(&text));
    }
    CTimedAction* attach(const std::string& name, float from, float to, float duration)
    {
        return sequencer.addAction(new CTimedVariable(name, from, to, &variables), duration, 0.0f);
    }

    // The start values lie outside what the tests drive the numbers to, so a 0 read after the
    // first update was really written. The variables come before the dictionary and the sequencer,
    // and so outlive the accessors that point to them.
    float bands = -1.0f;
    int count = -1;
    bool flag = false;
    std::string text = "unchanged";
    CVariableDictionary variables;
    CSequencer sequencer;
};

TEST_F(TimedVariableTest, DrivesTheVariableAlongTheDurationAndEndsOnTheTarget)
{
    attach("r_black_bands", 0.0f, 8.0f, 4.0f);
    // A step of no time still starts the action and writes the first value, replacing the -1.
    sequencer.update(0.0f);
    EXPECT_FLOAT_EQ(bands, 0.0f);
    sequencer.update(2.0f);
    EXPECT_FLOAT_EQ(bands, 4.0f);
    sequencer.update(1.5f);
    EXPECT_FLOAT_EQ(bands, 7.0f);
    // The total is now 4.5 of 4 seconds. Plain interpolation would give 9, so the result of 8
    // shows that the end writes the target itself.
    sequencer.update(1.0f);
    EXPECT_FLOAT_EQ(bands, 8.0f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

TEST_F(TimedVariableTest, ZeroDurationGoesStraightToTheTarget)
{
    // The name differs in case from the registered one and still finds it. A duration of 0 must
    // not be divided by: the variable goes to 0.25 and the start value of 3 is not what remains.
    attach("R_Black_Bands", 3.0f, 0.25f, 0.0f);
    sequencer.update(0.5f);
    EXPECT_FLOAT_EQ(bands, 0.25f);
}

TEST_F(TimedVariableTest, IntAndBoolVariablesTakeTheValueAsANumber)
{
    attach("l_count", 0.0f, 10.0f, 4.0f);
    attach("r_flag", 0.0f, 1.0f, 4.0f);
    sequencer.update(0.0f);
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(flag);
    // 1.1 of 4 seconds is 0.275 of the way. The int gets 2.75 cut to 2, and the bool turns true
    // because 0.275 is not 0, long before the target is reached.
    sequencer.update(1.1f);
    EXPECT_EQ(count, 2); // 2.75 truncated
    EXPECT_TRUE(flag);
    sequencer.update(5.0f);
    EXPECT_EQ(count, 10);

    // Ends no int holds are held to int's range; NaN reads as 0.
    const struct {
        float to;
        int count;
    } ends[] = {{1e30f, std::numeric_limits<int>::max()},
                {-1e30f, std::numeric_limits<int>::min()},
                {std::nanf(""), 0}};
    for (const auto& end : ends) {
        // A value that none of the ends gives, so that the 0 expected for NaN cannot be left over
        // from an earlier round.
        count = 7;
        attach("l_count", 0.0f, end.to, 0.0f);
        sequencer.update(0.1f);
        EXPECT_EQ(count, end.count) << end.to;
    }
}

TEST_F(TimedVariableTest, UnknownOrNonNumericVariableIsLeftAloneAfterTheDictionaryReport)
{
    CWarningRecorder warnings;
    attach("r_missing", 0.0f, 1.0f, 1.0f);
    // The report is there before any update, so it comes from making or adding the action and not
    // from its first write.
    EXPECT_TRUE(warnings.any("r_missing"));
    attach("s_text", 0.0f, 1.0f, 1.0f);
    // Both actions still run their second and end normally; a variable that cannot be driven does
    // not keep its action in the sequencer.
    sequencer.update(0.5f);
    sequencer.update(1.0f);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(sequencer.getActionCount(), 0u);

    // Without a dictionary, update and end are called directly, and both have to cope with the
    // null pointer.
    CTimedVariable withoutDictionary("r_black_bands", 0.0f, 1.0f, nullptr);
    withoutDictionary.update(0.1f);
    withoutDictionary.onEnd();
    EXPECT_FLOAT_EQ(bands, -1.0f);
}

TEST_F(TimedVariableTest, SavedTextNamesTheVariableAndBothEnds)
{
    EXPECT_EQ(luaOf(CTimedVariable("r_black_bands", 0.0f, 0.15f, &variables)),
              "new_timed_variable( \"r_black_bands\", 0, 0.15 )");
    // A name is data: quoted so that it reads back as written and runs nothing.
    EXPECT_EQ(luaOf(CTimedVariable("r_\") os_exit(\"\\\n", 0.0f, 1.0f, &variables)),
              "new_timed_variable( \"r_\\\") os_exit(\\\"\\\\\\n\", 0, 1 )");
}

// Squadron modifiers: the change at the start and its undoing at the end.
TEST(TimedSquadronModifier, AppliesTheWholeAmountAtTheStartAndUndoesItAtTheEndUnlessPermanent)
{
    // The lists hold the whole log of changes and not just the newest, so a change applied twice
    // or undone twice would show.
    struct TCase {
        int kind;
        float value;
        bool permanent;
        std::vector<std::string> afterStart;
        std::vector<std::string> afterEnd;
        bool endsWhenStarting;
    };
    // Life takes whole numbers, cut toward zero: 2.7 adds 2, and the undoing takes back that same
    // 2, leaving no remainder. Kinds 0 to 4 are covered, apart from 3; 5 and -1 change nothing,
    // yet the action still lasts as long as any other. An amount of exactly 1000000 is accepted,
    // while one beyond it is applied as 0 at the start and again at the end.
    const TCase cases[] = {
        {0, 2.7f, false, {"life 2"}, {"life 2", "life -2"}, false},
        {0, -2.7f, false, {"life -2"}, {"life -2", "life 2"}, false},
        {1, -100.0f, false, {"ratio 1 -100"}, {"ratio 1 -100", "ratio 1 100"}, false},
        {4, 3.0f, false, {"ratio 4 3"}, {"ratio 4 3", "ratio 4 -3"}, false},
        {2, 5.0f, true, {"ratio 2 5"}, {"ratio 2 5"}, true},
        {0, 0.9f, true, {"life 0"}, {"life 0"}, true},
        {5, 5.0f, false, {}, {}, false},
        {-1, 5.0f, true, {}, {}, true},
        // An amount no life or ratio could take is refused as nothing.
        {1, 1e30f, false, {"ratio 1 0"}, {"ratio 1 0", "ratio 1 0"}, false},
        {0, -std::numeric_limits<float>::infinity(), false, {"life 0"}, {"life 0", "life 0"}, false},
        {0, std::nanf(""), true, {"life 0"}, {"life 0"}, true},
        {1, 1000000.0f, false, {"ratio 1 1000000"}, {"ratio 1 1000000", "ratio 1 -1000000"}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " value " + std::to_string(c.value));
        CTestSquadron squadron("angeles");
        CSequencer sequencer;
        sequencer.addAction(new CTimedSquadronModifier(c.kind, &squadron, c.value, c.permanent), 3.0f, 1.0f);
        // This uses up the delay of 1 exactly and so starts the action. A permanent one has
        // nothing to undo and ends in the same step, without waiting for its 3 seconds.
        sequencer.update(1.0f);
        EXPECT_EQ(squadron.changes, c.afterStart);
        EXPECT_EQ(sequencer.getActionCount(), c.endsWhenStarting ? 0u : 1u);
        sequencer.update(5.0f);
        EXPECT_EQ(squadron.changes, c.afterEnd);
        EXPECT_EQ(sequencer.getActionCount(), 0u);
    }
    CWarningRecorder warnings;
    // The warning comes from the constructor, since this temporary is never given to a sequencer.
    // It does not depend on there being a squadron.
    CTimedSquadronModifier(1, nullptr, 2e6f, false);
    EXPECT_TRUE(warnings.any("CTimedSquadronModifier: amount 2e+06 is beyond 1e+06 either way; it changes nothing"));
}

TEST(TimedSquadronModifier, SavedTextFindsTheSquadronByName)
{
    CTestSquadron squadron("Demonios 2");
    // The amount is saved as given, -2.5, and not as a rounded number; the squadron is saved by
    // name because a pointer would mean nothing after loading.
    EXPECT_EQ(luaOf(CTimedSquadronModifier(1, &squadron, -2.5f, false)),
              "new_timed_squadron_modifier( 1, get_squadron( \"Demonios 2\" ), -2.5, false)");
    EXPECT_EQ(luaOf(CTimedSquadronModifier(0, &squadron, 10.0f, true)),
              "new_timed_squadron_modifier( 0, get_squadron( \"Demonios 2\" ), 10, true)");
    CTestSquadron quoted("say \"hi\"\n");
    EXPECT_EQ(luaOf(CTimedSquadronModifier(0, &quoted, 1.0f, true)),
              "new_timed_squadron_modifier( 0, get_squadron( \"say \\\"hi\\\"\\n\" ), 1, true)");
}

TEST(TimedSquadronModifier, WithoutSquadronChangesNothingAndIsNotSaved)
{
    CSequencer sequencer;
    CTimedSquadronModifier* modifier = static_cast<CTimedSquadronModifier*>(
        sequencer.addAction(new CTimedSquadronModifier(0, nullptr, 3.0f, false), 1.0f, 0.0f));
    EXPECT_FALSE(isSaved(*modifier));
    // One step covers both start and end, so applying the change and undoing it each run with a
    // null squadron.
    sequencer.update(2.0f);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
}

// Clearing an enemy squadron.
TEST(TimedSquadronClearEnemy, ClearsOnlyAStillCurrentEnemyWhenNoUnitFights)
{
    struct TCase {
        const char* what;
        bool enemyChanged;
        bool unitFighting;
        bool cleared;
    };
    const TCase cases[] = {
        {"still the enemy, nobody fighting", false, false, true},
        {"another enemy chosen meanwhile", true, false, false},
        {"a unit still fighting", false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        CTestSquadron squadron("angeles");
        CTestSquadron enemy("muertos");
        CTestSquadron other("demonios");
        // The action remembers the enemy it was made for and compares it at the end. In the second
        // case the squadron has `other` by then, and that choice must survive.
        squadron.enemy = c.enemyChanged ? &other : &enemy;
        squadron.unitFighting = c.unitFighting;
        CSequencer sequencer;
        sequencer.addAction(new CTimedSquadronClearEnemy(&squadron, &enemy), 10.0f, 2.0f);
        sequencer.update(1.0f);
        // One second into a delay of 2 the enemy must still be set in each case; without this
        // check, clearing it too early would go unnoticed.
        EXPECT_NE(squadron.enemy, nullptr);
        sequencer.update(1.0f); // starts and ends at once, whatever its duration
        EXPECT_EQ(sequencer.getActionCount(), 0u);
        EXPECT_EQ(squadron.enemy == nullptr, c.cleared);
    }
}

TEST(TimedSquadronClearEnemy, SavedTextFindsBothSquadronsAndANullOneIsNotSaved)
{
    CTestSquadron squadron("angeles");
    CTestSquadron enemy("muertos");
    EXPECT_EQ(luaOf(CTimedSquadronClearEnemy(&squadron, &enemy)),
              "new_timed_squadron_clear_enemy( get_squadron(\"angeles\"), get_squadron(\"muertos\"))");
    CTimedSquadronClearEnemy noEnemy(&squadron, nullptr);
    EXPECT_FALSE(isSaved(noEnemy));
    // Called directly for either missing squadron, so the end has to test both pointers before it
    // uses one.
    noEnemy.onEnd();
    CTimedSquadronClearEnemy noSquadron(nullptr, &enemy);
    noSquadron.onEnd();
}

// A squadron deleted (the editor removes squadrons) while an action waits
// for it: the action's end changes nothing and the action is not saved.
TEST(TimedSquadronActions, ASquadronDeletedMeanwhileIsNeitherChangedNorSaved)
{
    struct TCase {
        const char* what;
        float delay;
        bool deleteActing;
        // A function and not a finished action, because the squadrons are created anew for each
        // case and the action has to be built on them.
        std::function<CTimedAction*(CSquadron* acting, CSquadron* other)> make;
    };
    const TCase cases[] = {
        {"a started modifier's squadron", 0.0f, true,
         [](CSquadron* acting, CSquadron*) { return new CTimedSquadronModifier(0, acting, 3.0f, false); }},
        {"the squadron that would drop its enemy", 1.0f, true,
         [](CSquadron* acting, CSquadron* other) { return new CTimedSquadronClearEnemy(acting, other); }},
        {"the enemy it would drop", 1.0f, false,
         [](CSquadron* acting, CSquadron* other) { return new CTimedSquadronClearEnemy(acting, other); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto acting = std::make_unique<CTestSquadron>("angeles");
        auto other = std::make_unique<CTestSquadron>("muertos");
        acting->enemy = other.get();
        CSequencer sequencer;
        CTimedAction* action = sequencer.addAction(c.make(acting.get(), other.get()), 1.0f, c.delay);
        // Half a second starts the modifier, which has no delay, and leaves the other two waiting.
        // The modifier has thus already changed its squadron when that is deleted, and its undoing
        // is what must be skipped.
        sequencer.update(0.5f);
        (c.deleteActing ? acting : other).reset();
        EXPECT_FALSE(isSaved(*action));
        sequencer.update(5.0f);
        EXPECT_EQ(sequencer.getActionCount(), 0u);
    }
}

// Valhalla.
class TimedSetInValhallaTest : public ::testing::Test {
protected:
    // The current army manager is a global pointer that the action looks up when it ends. The
    // destructor resets it, so it does not point at a member of a finished test.
    TimedSetInValhallaTest() { CArmyManager::setCurrent(&armies); }
    ~TimedSetInValhallaTest() override { CArmyManager::setCurrent(nullptr); }

    CArmyManager armies;
    CSequencer sequencer;
};

TEST_F(TimedSetInValhallaTest, MovesTheUnitWhenItsTimeIsUpOnlyIfItHasDied)
{
    CTestUnit dead(3);
    dead.dead = true;
    CTestUnit alive(4);
    sequencer.addAction(new CTimedSetInValhalla(&dead), 2.0f, 0.0f);
    sequencer.addAction(new CTimedSetInValhalla(&alive), 2.0f, 0.0f);
    // Time equal to the duration does not end the action yet, so nobody has moved after exactly 2
    // seconds. The next step goes past it and moves the dead unit; the living one's action ends
    // without effect.
    sequencer.update(2.0f);
    EXPECT_TRUE(armies.getValhalla().empty());
    sequencer.update(0.5f);
    EXPECT_EQ(armies.getValhalla(), (std::vector<CUnitInstance*>{&dead}));
}

TEST_F(TimedSetInValhallaTest, LeavesWithItsUnitAndOnlyWithIt)
{
    CTestUnit unit(7);
    unit.dead = true;
    sequencer.addAction(new CTimedSetInValhalla(&unit), 2.0f, 0.0f);
    // First the right reason with another unit's id, then the right id with another reason: both
    // have to match before the action is removed.
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 8);
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_KILLED, 7);
    EXPECT_EQ(sequencer.getActionCount(), 1u);
    sequencer.removeActionsMatching(CTimedAction::REMOVE_UNIT_LEFT_GAME, 7);
    EXPECT_EQ(sequencer.getActionCount(), 0u);
    // Removal ends the action: a dead unit still goes to Valhalla.
    EXPECT_TRUE(armies.isInValhalla(&unit));
}

TEST_F(TimedSetInValhallaTest, RunsOnlyOnTheServerAndIsSavedWithTheUnitId)
{
    CTestUnit unit(12);
    CTimedSetInValhalla action(&unit);
    // This answer is what makes a client drop the action when a script attaches it.
    EXPECT_FALSE(action.runsOnClient());
    EXPECT_EQ(luaOf(action), "new_timed_set_in_valhalla( get_unit_by_id( 12 )  )");
}

} // namespace
