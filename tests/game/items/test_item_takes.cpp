// Taking items: the take cycle, the pick hooks and the hand-over.
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <lua.h>
}

#include "common/WarningRecorder.h"
#include "game/items/ItemsFixture.h"

namespace {

// Hook arguments as light userdata: the hooks' scripts only count calls.
void pushPointer(lua_State* L, void* object)
{
    // Light userdata carries the bare address, so Lua neither owns the object nor frees it.
    lua_pushlightuserdata(L, object);
}

// Places one item that takes two seconds between two units in reach of it. Each test then starts
// takes, moves time on and reads the statements queued for Lua, which are compared as text.
class ItemTakesTest : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        // The pick hooks receive a unit and an item as arguments, so both types need a way onto
        // the Lua stack before a hook can be called.
        scripter().setObjectPusher<CUnitInstance>(&pushPointer);
        scripter().setObjectPusher<CItemInstance>(&pushPointer);
        ASSERT_TRUE(read("<items><item_def name=\"slow\" prop_name=\"sword\" time_to_take=\"2\" type=\"0\"/>"
                         "<item_def name=\"quick\" prop_name=\"bow\" type=\"0\"/></items>"));
        ASSERT_TRUE(scripter().runString("function on_pick_item(unit, item) end", "test"));
        slow = items.addItem(TPoint(0, 0, 0), "slow", "sword");
        ASSERT_NE(slow, nullptr);
        // Both units stand half a unit from the item at the origin, near enough to take it, so a
        // refusal below has another cause than distance.
        first.set_position(TPoint(0.5f, 0, 0));
        second.set_position(TPoint(-0.5f, 0, 0));
    }

    CItemInstance* slow = nullptr;
    CItemTaker first{1};
    CItemTaker second{2};
};

} // namespace

TEST_F(ItemTakesTest, AnItemWithoutTimeToTakeIsHandedOverInTheSameCall)
{
    CItemInstance* quick = items.addItem(TPoint(10, 0, 0), "quick", "bow");
    // The queue is emptied so that the comparison sees nothing but what the take adds.
    scripter().clearQueue();
    quick->start_to_pick(&first);
    // The quick item has index 1 because the fixture's slow one is 0. The second statement checks
    // for nil first, as the item may be gone by the time it runs.
    EXPECT_EQ(queued(), (std::vector<std::string>{"on_pick_item(get_unit_by_id(1),get_item_by_id(1))",
                                                  "if get_item_by_id(1) ~= nil then get_item_by_id(1):picked(); end"}));
    EXPECT_FALSE(quick->isEnabled()) << "hidden until its picked statement runs";
    EXPECT_FALSE(quick->getTakeProgress()) << "no time to take: no progress to show";
}

TEST_F(ItemTakesTest, ATakeStopsWhenTheUnitDiesOrLeavesAndASecondUnitChangesNothing)
{
    const struct {
        const char* name;
        void (*interrupt)(CItemTaker& unit);
    } cases[] = {
        {"the unit dies", [](CItemTaker& unit) { unit.dead = true; }},
        {"the unit walks off", [](CItemTaker& unit) { unit.set_position(TPoint(3, 0, 0)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same unit and item, so the death or the walk of the case before has
        // to be undone first.
        first.dead = false;
        first.set_position(TPoint(0.5f, 0, 0));
        slow->start_to_pick(&first);
        slow->start_to_pick(&second);
        EXPECT_EQ(slow->getPicker(), &first) << "the first unit keeps the take";
        // One second of the two needed gives 50 percent; had the second unit restarted the take or
        // joined in, the figure would be a different one.
        advance(1.0f);
        int percent = -1;
        EXPECT_TRUE(slow->getTakeProgress(&percent));
        EXPECT_EQ(percent, 50);

        c.interrupt(first);
        // The interruption is noticed by the next update, not at the moment the unit dies or
        // moves.
        advance(0.25f);
        EXPECT_EQ(slow->getPicker(), nullptr);
        EXPECT_FALSE(slow->getTakeProgress(&percent)) << "is_being_captured reads -1 again";
        EXPECT_TRUE(slow->isEnabled());
    }
}

TEST_F(ItemTakesTest, ACompletedTakeQueuesTheOnPickCallAndThePickedStatement)
{
    slow->start_to_pick(&first);
    scripter().clearQueue();
    // The take needs 2 seconds, so nothing may be queued at 1.75; the next quarter second
    // completes it.
    advance(1.75f);
    EXPECT_TRUE(queued().empty());
    advance(0.25f);
    EXPECT_EQ(queued(), (std::vector<std::string>{"on_pick_item(get_unit_by_id(1),get_item_by_id(0))",
                                                  "if get_item_by_id(0) ~= nil then get_item_by_id(0):picked(); end"}));
    EXPECT_TRUE(slow->isPickPending());
    // No queued statement has run, so the take is still pending. Further updates must leave the
    // queue at its two entries.
    advance(1.0f);
    EXPECT_EQ(queued().size(), 2u) << "a take handed over is not handed over again while its statement waits";
    ASSERT_FALSE(slow->isEnabled());
    // The first unit is released before the second one tries, so an empty picker afterwards means
    // that the second was refused.
    slow->stop_to_pick();
    slow->start_to_pick(&second);
    EXPECT_EQ(slow->getPicker(), nullptr) << "an absent item cannot be taken";
    // The pending state survives the stop above and ends only here, when the picked statement is
    // carried out.
    items.itemPicked(slow);
    EXPECT_EQ(slow->getPicker(), nullptr);
    EXPECT_FALSE(slow->isPickPending());
}

TEST_F(ItemTakesTest, TheCanStartToPickHookDecidesAndAMissingOneLetsThePickStart)
{
    slow->start_to_pick(&first);
    EXPECT_EQ(slow->getPicker(), &first) << "no hook: the take starts";
    slow->stop_to_pick();

    // The hook counts its calls as well as refusing, which shows that one start asks exactly once.
    ASSERT_TRUE(scripter().runString("asked = 0\n"
                                     "function can_start_to_pick_item(unit, item) asked = asked + 1; return false end",
                                     "test"));
    slow->start_to_pick(&first);
    EXPECT_EQ(slow->getPicker(), nullptr);
    EXPECT_EQ(scripter().evaluate("return asked", "test"), "1");

    CWarningRecorder warnings;
    // This hook returns nothing, which Lua hands back as nil. A missing hook permits the take, but
    // one that exists and gives no boolean refuses it and is reported.
    ASSERT_TRUE(scripter().runString("function can_start_to_pick_item(unit, item) end", "test"));
    slow->start_to_pick(&first);
    EXPECT_EQ(slow->getPicker(), nullptr) << "an answer that is no boolean refuses";
    EXPECT_TRUE(warnings.any("Lua bind error calling function can_start_to_pick_item(): "));
}

TEST_F(ItemTakesTest, AMissingOnPickFunctionKeepsTheTakeAndIsReportedOncePerDefinition)
{
    // Setting the name to nil removes the function that the fixture defined.
    ASSERT_TRUE(scripter().runString("on_pick_item = nil", "test"));
    CWarningRecorder warnings;
    slow->start_to_pick(&first);
    // The take is complete after 2 seconds, so the hand-over is tried again through the last one.
    // The repeated failures still yield a single warning.
    advance(3.0f);
    EXPECT_EQ(slow->getPicker(), &first) << "handed over each frame without effect";
    EXPECT_TRUE(slow->isEnabled());
    EXPECT_TRUE(queued().empty());
    ASSERT_EQ(warnings.all().size(), 1u);
    EXPECT_NE(warnings.all()[0].find("items of 'slow' cannot be taken: the Lua function 'on_pick_item' does not exist"),
              std::string::npos);
}

TEST_F(ItemTakesTest, APickedStatementWhoseItemMovedOrWentActsOnNothing)
{
    // With the slow item at 0, these three get the indices 1, 2 and 3, and the statement queued
    // for the taken one names 2.
    CItemInstance* before = items.addItem(TPoint(5, 0, 0), "quick", "bow");
    CItemInstance* taken = items.addItem(TPoint(10, 0, 0), "quick", "bow");
    CItemInstance* after = items.addItem(TPoint(15, 0, 0), "quick", "bow");
    scripter().clearQueue();
    taken->start_to_pick(&first);
    ASSERT_TRUE(taken->isPickPending());
    CWarningRecorder warnings;
    // The on-pick function deletes an item before the taken one: the
    // statement queued for index 2 now finds the item after it.
    items.deleteItem(items.getItemId(before));
    // The deletion moves everything after it down by one: the taken item is now 1, and index 2
    // belongs to its neighbour.
    ASSERT_EQ(items.getItem(2), after);
    EXPECT_EQ(queued().back(), "if get_item_by_id(1) ~= nil then get_item_by_id(1):picked(); end")
        << "the moved item gets a statement of its new index";
    // This plays the outdated statement, which would end a take the neighbour never had. The
    // manager remembers the stale index and refuses.
    items.itemPicked(items.getItem(2));
    EXPECT_TRUE(after->isEnabled());
    EXPECT_EQ(after->getStatusChange(), CItemInstance::CHANGED) << "untouched";
    EXPECT_TRUE(warnings.any("belongs to an item that has gone or moved; ignored"));

    // The statement queued anew for index 1 does reach the taken item and ends its pending take.
    items.itemPicked(items.getItem(1));
    EXPECT_FALSE(taken->isPickPending());
    EXPECT_EQ(taken->getStatusChange(), CItemInstance::TAKE_STOPPED) << "its take ended by its own statement";

    // A deleted item's statement finds nothing of its own either.
    CItemInstance* last = items.addItem(TPoint(20, 0, 0), "quick", "bow");
    last->start_to_pick(&second);
    items.deleteItem(items.getItemId(last));
    // The new item is appended right after the last one was deleted, so it gets the very index
    // that the waiting statement names.
    CItemInstance* next = items.addItem(TPoint(25, 0, 0), "quick", "bow");
    items.itemPicked(next);
    EXPECT_TRUE(next->isEnabled());
    EXPECT_EQ(next->getStatusChange(), CItemInstance::CHANGED);

    // A script's own call later still takes effect.
    items.itemPicked(after);
    // The refusal was spent on the outdated statement, so a second call for the same item is
    // accepted.
    EXPECT_EQ(after->getStatusChange(), CItemInstance::TAKE_STOPPED);

    // Once the queued statements have run, no stale index is left to refuse one.
    next->start_to_pick(&second);
    items.deleteItem(items.getItemId(next));
    // An empty queue means that no outdated statement can still arrive, so the manager has no
    // reason left to refuse the index.
    scripter().clearQueue();
    // An update in which no time passes is enough for the manager to notice the empty queue and
    // forget the stale index.
    items.update(0.0f);
    CItemInstance* fresh = items.addItem(TPoint(30, 0, 0), "quick", "bow");
    items.itemPicked(fresh);
    EXPECT_EQ(fresh->getStatusChange(), CItemInstance::TAKE_STOPPED);
}
