// The item manager: regeneration after a take, deletion, the status the
// server sends and the Lua text that restores items.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/MessageBytes.h"
#include "common/WarningRecorder.h"
#include "game/items/ItemStatus.h"
#include "game/items/ItemsFixture.h"
#include "game/states/MessageReader.h"

namespace {

// Starts each test with three definitions already read and an empty Lua pick function in place, so
// that a take can be handed over at once. Tests that need other timers read a further document on
// top of these.
class ItemManagerTest : public ItemsTest {
protected:
    void SetUp() override
    {
        ItemsTest::SetUp();
        // The three definitions behave differently once taken: a rack hides for 30 seconds and
        // returns with a sword, loot is deleted, and the Flag stays where it is.
        ASSERT_TRUE(read("<items>"
                         "<item_def name=\"rack\" prop_name=\"sword\" type=\"3\" time_to_reborn=\"30\"/>"
                         "<item_def name=\"loot\" prop_name=\"bow\" type=\"1\"/>"
                         "<item_def name=\"Flag\" is_domination_point=\"1\" type=\"0\"/>"
                         "</items>"));
        // The function may be empty, but it has to exist: without it a take is never handed over.
        // The tests look at the queued text of the call, not at an effect of it.
        ASSERT_TRUE(scripter().runString("function on_pick_item(unit, item) end", "test"));
    }

    // The messages of one kind the session has written, each from its kind byte on.
    std::vector<TItemStatus> sentStatuses()
    {
        std::vector<TItemStatus> statuses;
        const std::vector<uint8_t>& bytes = sent();
        // One reader walks over all the bytes, so reading a kind byte leaves it at the start of
        // that message's fields.
        CMessageReader reader(bytes);
        uint8_t kind = 0;
        while (reader.readByte(kind)) {
            // The first message of another kind ends the list, and any status written after it is
            // left unread.
            if (kind != TItemStatus::kMessageKind)
                break;
            TItemStatus status;
            // A status that is cut short ends the list too and is not added half read.
            if (!status.read(reader))
                break;
            statuses.push_back(status);
        }
        return statuses;
    }

    // The number 4 is the unit's id; it turns up again in the queued Lua call and in the bytes of
    // the status message.
    CItemTaker unit{4};
};

} // namespace

TEST_F(ItemManagerTest, ASamePropItemIsAbsentForItsRebornTimeAndComesBackWithTheDefinitionsProp)
{
    // The item starts with a spear although its definition names a sword, so a change of prop
    // shows that regeneration went by the definition.
    CItemInstance* rack = items.addItem(TPoint(0, 0, 0), "rack", "spear");
    // Timers count whole seconds of game time: the take ends on one.
    advance(1.0f);
    // What adding the item wrote is flushed first, so that the first status read back below is
    // that of the take.
    game->getSession()->flush();

    items.pickItem(rack, &unit);
    // This is the step the queued Lua statement would otherwise carry out. It ends the take, and
    // regeneration follows from it.
    items.itemPicked(rack);
    EXPECT_FALSE(rack->isEnabled());
    // The new prop is given when the item disappears, not when it comes back; it is already a
    // sword while the timer still stands at 30.
    EXPECT_EQ(rack->get_prop_name(), "sword");
    EXPECT_EQ(rack->getRemainingTime(), 30);
    advance(29.75f);
    EXPECT_FALSE(rack->isEnabled());
    // The remaining time is rounded up to whole seconds: 30 - 29.75 leaves 0.25, which reads as 1.
    // An absent item therefore does not show 0 before it is back.
    EXPECT_EQ(rack->getRemainingTime(), 1);
    advance(0.25f);
    EXPECT_TRUE(rack->isEnabled());
    EXPECT_EQ(rack->get_prop_name(), "sword");

    // The clients hear of both transitions.
    const std::vector<TItemStatus> statuses = sentStatuses();
    // front() and back() need an element to refer to, so a list that is too short ends the test
    // here. Only the two ends are compared, which leaves room for other statuses between them.
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses.front().present, 0);
    EXPECT_EQ(statuses.front().propName, "sword");
    EXPECT_EQ(statuses.front().remainingTime, 30);
    EXPECT_EQ(statuses.front().code, TItemStatus::TAKE_STOPPED);
    EXPECT_EQ(statuses.back().present, 1);
    EXPECT_EQ(statuses.back().code, TItemStatus::CHANGED);
}

TEST_F(ItemManagerTest, AnItemLeftUntakenIsRefreshedAfterItsRefreshTime)
{
    // The well has both timers: 10 seconds while it is present and 5 while it is absent. They take
    // turns, and getRemainingTime() reads whichever one is running.
    ASSERT_TRUE(read("<items><item_def name=\"well\" prop_name=\"shield\" type=\"3\" time_to_refresh=\"10\""
                     " time_to_reborn=\"5\"/></items>"));
    CItemInstance* well = items.addItem(TPoint(0, 0, 0), "well", "spear");
    EXPECT_EQ(well->getRemainingTime(), 10) << "present: the refresh time counts";
    advance(9.75f);
    EXPECT_TRUE(well->isEnabled());
    EXPECT_EQ(well->get_prop_name(), "spear");
    // The last quarter second brings the total to 10. In that one update the spear becomes a
    // shield, the item hides and the 5 second timer starts.
    advance(0.25f);
    EXPECT_FALSE(well->isEnabled()) << "regenerated and hidden for its reborn time";
    EXPECT_EQ(well->get_prop_name(), "shield");
    EXPECT_EQ(well->getRemainingTime(), 5);
    advance(5.0f);
    EXPECT_TRUE(well->isEnabled());
    EXPECT_EQ(well->getRemainingTime(), 10) << "and the refresh timer runs again";
}

// A saved timer reads the same after loading and runs out when it would
// have: a present item's refresh timer as well as an absent item's reborn one.
TEST_F(ItemManagerTest, ARestoredTimerKeepsWhatWasLeftOfIt)
{
    ASSERT_TRUE(read("<items><item_def name=\"well\" prop_name=\"shield\" type=\"3\" time_to_refresh=\"10\""
                     " time_to_reborn=\"5\"/></items>"));
    // Here left is the time handed to setItem, and leftOfTheNextTimer is the definition's full
    // time for the opposite state. A present well with 7 left hides after 7 seconds and then shows
    // 5; an absent one with 3 left returns after 3 and then shows 10.
    struct TCase {
        bool present;
        int left;
        int leftOfTheNextTimer;
    };
    const TCase cases[] = {{true, 7, 5}, {false, 3, 10}};
    for (const TCase& test : cases) {
        CItemInstance* well = items.addItem(TPoint(0, 0, 0), "well", "spear");
        // The item is already in the list, so the empty point does not move it; what counts here
        // is its presence and the time left.
        items.setItem(items.getItemId(well), TPoint(), "well", "spear", test.present, test.left, 0.0f, nullptr);
        EXPECT_EQ(well->isEnabled(), test.present);
        EXPECT_EQ(well->getRemainingTime(), test.left) << "present " << test.present;
        // This stops a quarter second before the end. With 7 left, 6.75 seconds pass and the
        // remaining 0.25 still reads as 1, with the state unchanged.
        advance(float(test.left) - 0.25f);
        EXPECT_EQ(well->isEnabled(), test.present) << "present " << test.present;
        EXPECT_EQ(well->getRemainingTime(), 1) << "present " << test.present;
        advance(0.25f);
        EXPECT_EQ(well->isEnabled(), !test.present) << "present " << test.present;
        EXPECT_EQ(well->getRemainingTime(), test.leftOfTheNextTimer) << "present " << test.present;
    }
}

TEST_F(ItemManagerTest, ARegenerationWithoutAPropToGiveKeepsTheItemsProp)
{
    // The two definitions have different types, 2 and 3, yet neither finds a prop to give, and
    // both end with the same warning and the old prop.
    ASSERT_TRUE(read("<items><item_def name=\"odd\" prop_name=\"no_such_prop\" type=\"2\"/>"
                     "<item_def name=\"lost\" prop_name=\"no_such_prop\" type=\"3\"/></items>"));
    for (const char* core : {"odd", "lost"}) {
        SCOPED_TRACE(core);
        CItemInstance* item = items.addItem(TPoint(0, 0, 0), core, "bow");
        // The recorder is made anew for each item, so a warning about the first cannot satisfy the
        // check of the second.
        CWarningRecorder warnings;
        items.itemPicked(item);
        EXPECT_EQ(item->get_prop_name(), "bow");
        EXPECT_TRUE(warnings.any("no prop to regenerate with; it keeps 'bow'"));
    }
}

TEST_F(ItemManagerTest, ADisappearingItemIsDeletedAndEveryMachineIsTold)
{
    // The rack takes index 0, so the loot sits at 1 and the count afterwards shows that just one
    // of the two went.
    items.addItem(TPoint(0, 0, 0), "rack", "");
    CItemInstance* loot = items.addItem(TPoint(1, 0, 0), "loot", "bow");
    game->getSession()->flush();
    items.itemPicked(loot);
    EXPECT_EQ(items.getItemCount(), 1);
    // The deletion travels as a line of Lua naming index 1, the place the loot had before it left
    // the list.
    EXPECT_EQ(sent(), CBytes().u8(0x50).i32(-1).str("del_item( 1 );\n").bytes);
}

TEST_F(ItemManagerTest, ATakenDominationPointStaysAndKeepsItsSide)
{
    CItemInstance* flag = items.addItem(TPoint(0, 0, 0), "Flag", "");
    flag->set_side(2);
    // The Flag has no time to take, so the call is queued before start_to_pick returns, with the
    // unit's id 4 and the item's index 0.
    flag->start_to_pick(&unit);
    EXPECT_EQ(queued(), std::vector<std::string>{"on_pick_item(get_unit_by_id(4),get_item_by_id(0))"})
        << "no picked statement: the hand-over is at once";
    EXPECT_TRUE(flag->isEnabled());
    // Being taken does not change the side by itself. The pick function is empty here, so the side
    // set above remains.
    EXPECT_EQ(flag->get_side(), 2);
    EXPECT_EQ(items.getDominationPoints(), CItemManager::VItems{flag});
    EXPECT_EQ(items.findDominationPoint("Flag"), flag);
    EXPECT_EQ(items.getDominationPointsOfSide(2), CItemManager::VItems{flag});
    EXPECT_TRUE(items.getDominationPointsOfSide(1).empty());
}

TEST_F(ItemManagerTest, DeletingAnItemShiftsTheIdsAfterItAndABadIndexIsRefused)
{
    std::vector<CItemInstance*> made;
    // The item in the middle is the Flag, so its deletion has to clear it from the list of
    // domination points as well as from the list of items.
    for (int i = 0; i < 5; ++i)
        made.push_back(items.addItem(TPoint(float(i), 0, 0), i == 2 ? "Flag" : "rack", ""));
    items.deleteItem(2);
    EXPECT_EQ(items.getItemId(made[3]), 2);
    EXPECT_EQ(items.getItemId(made[4]), 3);
    // The text is made from the item's present index, so the last item, added as number 4, now
    // calls itself 3.
    EXPECT_EQ(made[4]->to_net_code(), "get_item_by_id(3)");
    // The pointer may still be used at this point because a deleted item only leaves the list and
    // is destroyed at the next update. After the advance at the end of this test it must not be
    // touched.
    EXPECT_EQ(made[2]->to_net_code(), "nil") << "a deleted item names no other item";
    EXPECT_TRUE(items.getDominationPoints().empty());

    // Four items remain, so 4 is the first index past the end; the others lie below zero and far
    // beyond.
    for (int bad : {-1, 4, 99}) {
        SCOPED_TRACE(bad);
        // Each use reports; the channel starts afresh for each, as the
        // look-up and the deletion report the same text.
        CWarningRecorder warnings;
        EXPECT_EQ(items.getItem(bad), nullptr);
        EXPECT_FALSE(warnings.all().empty()) << "look-up";
        warnings.clear();
        items.deleteItem(bad);
        EXPECT_FALSE(warnings.all().empty()) << "deletion";
        warnings.clear();
        // The call passes -1 and not the looped value because setItem refuses only a negative
        // index here; 4 or 99 would append an item and spoil the count.
        EXPECT_EQ(items.setItem(-1, TPoint(), "rack", "", true, 0, 0.0f, nullptr), nullptr);
        EXPECT_FALSE(warnings.all().empty()) << "placement";
        EXPECT_EQ(items.getItemCount(), 4);
    }
    advance(0.25f);
    EXPECT_EQ(items.getItemCount(), 4) << "the deleted item is destroyed at the next update";
}

TEST_F(ItemManagerTest, ItemsStatusIsLuaThatRestoresEachItemAndItsSide)
{
    CItemInstance* flag = items.addItem(TPoint(1, 0, 2), "Flag", "");
    flag->set_side(2);
    std::ostringstream status;
    items.writeStatus(status);
    // The arguments follow the order of setItem: index, place, core name, prop name, presence,
    // remaining time, take time and picker, with -1 for no picker. The side is not among them and
    // needs the second statement.
    EXPECT_EQ(status.str(), "<items_status>\n<lua_code>\n"
                            "set_item( 0, TPoint(1,0,2), \"Flag\", \"\", true, 0, 0, -1);\n"
                            "get_item_by_id(0):set_side(2);\n"
                            "</lua_code>\n</items_status>\n");

    // Names are Lua literals inside XML text: quotes and markup stay inert.
    flag->set_prop_name("a\"b<c");
    // Two layers of escaping are at work: the quote gets a backslash for Lua, and the less-than
    // sign becomes an entity for XML.
    std::ostringstream quoted;
    items.writeStatus(quoted);
    EXPECT_NE(quoted.str().find("\"Flag\", \"a\\\"b&lt;c\", true"), std::string::npos) << quoted.str();
}

TEST_F(ItemManagerTest, TheStatusMessageIsWrittenFieldByFieldAndAppliedByAClient)
{
    CItemInstance* rack = items.addItem(TPoint(1, 2, 3), "rack", "spear");
    // The item's creation is flushed away, and the setters below write nothing themselves, so the
    // single message expected comes from sendStatus.
    game->getSession()->flush();
    rack->set_side(1);
    rack->setPicker(&unit);
    rack->setTakeTime(0.5f);
    rack->sendStatus();
    // Order and width are the wire format: the kind byte, index, place, core name, prop name,
    // presence, remaining time, take time, a 16 bit picker id, side and code. The remaining time
    // is 0 because a rack has no refresh time.
    const std::vector<uint8_t> expected = CBytes()
                                              .u8(112)
                                              .i32(0)
                                              .f32(1)
                                              .f32(2)
                                              .f32(3)
                                              .str("rack")
                                              .str("spear")
                                              .u8(1)
                                              .i32(0)
                                              .f32(0.5f)
                                              .i16(4)
                                              .i32(1)
                                              .i32(TItemStatus::CHANGED)
                                              .bytes;
    EXPECT_EQ(sent(), expected);

    // The same bytes on another machine: an index past the list appends.
    const std::vector<uint8_t> payload(expected.begin() + 1, expected.end());
    // The payload starts after the kind byte, since whoever picks the handler has already read
    // that byte and status.read expects the index first.
    CMessageReader reader(payload);
    TItemStatus status;
    ASSERT_TRUE(status.read(reader));
    // The code is replaced after reading so that the client applies a take in progress, with the
    // unit passed to receiveStatus as its picker.
    status.code = TItemStatus::TAKE_STARTED;
    CItemManager client;
    // The client's own definition names no prop, so the spear it ends up with can only have come
    // from the message.
    ASSERT_TRUE(read(client, "<items><item_def name=\"rack\" time_to_take=\"2\"/></items>"));
    ASSERT_TRUE(client.receiveStatus(status, &unit));
    CItemInstance* copy = client.getItem(0);
    EXPECT_EQ(copy->get_prop_name(), "spear");
    EXPECT_EQ(copy->get_side(), 1);
    EXPECT_EQ(copy->getPicker(), &unit);
    EXPECT_EQ(copy->get_position().z, 3.0f);

    // Cut short, or naming an index no list can reach: skipped.
    const std::vector<uint8_t> shortened(payload.begin(), payload.end() - 1);
    CMessageReader cut(shortened);
    TItemStatus partial;
    // The missing byte belongs to the code, the last field. Everything before it can be read, yet
    // the message as a whole is refused.
    EXPECT_FALSE(partial.read(cut));
    // The client holds one item, so index 1 would be the next free place and 7 would leave a gap.
    // Unlike setItem, which appends for it, receiveStatus refuses.
    status.id = 7;
    CWarningRecorder warnings;
    EXPECT_FALSE(client.receiveStatus(status, nullptr));
    EXPECT_TRUE(warnings.any("status of item 7 ignored"));
    EXPECT_EQ(client.getItemCount(), 1);
    client.clear();
}

TEST_F(ItemManagerTest, SetItemKeepsAnExistingItemsPlaceAndAppendsBeyondTheList)
{
    items.addItem(TPoint(1, 0, 0), "rack", "");
    // For an index in the list the place and core name are ignored, while the prop, presence and
    // remaining time are taken over.
    CItemInstance* kept = items.setItem(0, TPoint(9, 9, 9), "loot", "bow", false, 12, 0.0f, nullptr);
    EXPECT_EQ(kept, items.getItem(0));
    EXPECT_EQ(kept->get_position().x, 1.0f);
    EXPECT_EQ(kept->get_core_name(), "rack");
    EXPECT_EQ(kept->get_prop_name(), "bow");
    EXPECT_FALSE(kept->isEnabled());
    EXPECT_EQ(kept->getRemainingTime(), 12);

    // With one item in the list, index 7 leads to index 1: callers have to ask for the id and not
    // rely on the number they passed.
    CItemInstance* added = items.setItem(7, TPoint(5, 0, 0), "loot", "", true, 0, 0.0f, nullptr);
    EXPECT_EQ(items.getItemId(added), 1) << "appended whatever the index";
    EXPECT_EQ(added->get_core_name(), "loot");
}
