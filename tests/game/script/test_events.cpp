/*
 * Checks how script events form their names and how the dispatcher delivers them to receivers by
 * comparing those names. A receiver subscribes with an example event, and a later event reaches it
 * when both names are equal, even if they were built from different values. The dispatch tests
 * share the fixture's game and its dispatcher, and count registrations to show what subscribing,
 * unsubscribing and destroying a receiver leave behind. Several of them change the receivers from
 * inside a delivery, where the dispatcher must neither lose a call nor reach a destroyed object.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameFixture.h"
#include "game/waypoints/PolygonShape.h"
#include "game/script/Event.h"
#include "game/script/EventDispatcher.h"

namespace {

// Records the names it receives; an optional action runs inside receive.
class RecordingReceiver : public CEventReceiver {
public:
    void receive(const CEvent& event) override
    {
        // Recorded before the action runs, so the log already holds the event when the action
        // changes subscriptions or destroys another receiver.
        received.push_back(event.getName());
        if (onReceive)
            onReceive(event);
    }
    std::string getName() const override { return "recorder"; }

    std::vector<std::string> received;
    std::function<void(const CEvent&)> onReceive;
};

using EventDispatchTest = GameFixture;

TEST(EventNames, EveryKindFormsItsName)
{
    CPolygonShape door;
    door.setName("door");
    const CEventVolume collisionEnter(&door, CEventVolume::kEnter);
    const CEventVolume collisionExit(&door, CEventVolume::kLeave);
    // The names are copied into strings because most of the events are temporaries that are gone
    // before the loop runs. A timer adds its two values and drops the fraction: 0 + 4.7 gives
    // TIME_4 and 1 + 7.0 gives TIME_8. Volume and vehicle names contain the enumerator's number,
    // so renumbering kLeave or kGetOff changes the names.
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {CEventActionClick().getName(), "ACTION_CLICK"},
        {CEventTimer(0, 4.7f).getName(), "TIME_4"},
        {CEventTimer(1, 7.0f).getName(), "TIME_8"},
        {CEventMission("bridge").getName(), "MIS_bridge"},
        {CEventUnitFoundOfSquadron("red", "blue").getName(), "UNIT_FOUND_OF_SQUADRON_red_blue"},
        {CEventVolume(CEventVolume::kLeave, "gate", "red").getName(), "VOL_1_gate_red"},
        {collisionEnter.getName(), "on_collision_enter_door"},
        {collisionExit.getName(), "on_collision_exit_door"},
        {CEventKill().getName(), "KILL"},
        {CEventKill("red").getName(), "KILL_red"},
        {CEventVehicle(CEventVehicle::kGetOff).getName(), "VEHICLE_2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, c.expected);
    EXPECT_TRUE(CEventTimer(0, 1.0f).isTimeEvent());
    EXPECT_FALSE(CEventKill().isTimeEvent());
    EXPECT_TRUE(CEventActionClick().isActionClick());
    // The timer ends at 3 + 10.9 = 13.9; at 12.2 that leaves 1.7, reported as the whole number 1.
    EXPECT_EQ(CEventTimer(3, 10.9f).getRemainingTime(12.2f), 1);
}

TEST(EventNames, LongNamesAreKeptWhole)
{
    // Long enough to show a name cut off by a fixed-size buffer.
    const std::string squadron(3000, 's');
    EXPECT_EQ(CEventKill(squadron).getName(), "KILL_" + squadron);
}

TEST_F(EventDispatchTest, ReceiverSubscribedTwiceHearsOnceAndOneUnsubscribeRemovesBoth)
{
    CEventDispatcher& dispatcher = *game->getEventDispatcher();
    RecordingReceiver receiver;
    receiver.subscribe(CEventTimer(7, 0.0f));
    receiver.subscribe(CEventTimer(7, 0.0f));
    EXPECT_EQ(dispatcher.getRegistrationCount(), 2u);
    // Built from other values than the subscription, yet 0 + 7 and 7 + 0 both form TIME_7, and the
    // name is what counts. The two registrations lead to a single call.
    dispatcher.dispatch(CEventTimer(0, 7.0f));
    EXPECT_EQ(receiver.received, std::vector<std::string>{"TIME_7"});

    receiver.unsubscribe(CEventTimer(7, 0.0f));
    dispatcher.dispatch(CEventTimer(0, 7.0f));
    EXPECT_EQ(receiver.received.size(), 1u);
    EXPECT_EQ(dispatcher.getRegistrationCount(), 0u);
}

TEST_F(EventDispatchTest, NamesCompareExactly)
{
    CEventDispatcher& dispatcher = *game->getEventDispatcher();
    RecordingReceiver anyKill, redKill;
    anyKill.subscribe(CEventKill());
    redKill.subscribe(CEventKill("red"));
    // KILL is no wildcard: the receiver of KILL does not hear KILL_blue, and the receiver of
    // KILL_red hears neither event.
    dispatcher.dispatch(CEventKill("blue"));
    dispatcher.dispatch(CEventKill());
    dispatcher.dispatch(CEventMission("nobody listens"));
    EXPECT_EQ(anyKill.received, std::vector<std::string>{"KILL"});
    EXPECT_TRUE(redKill.received.empty());
}

// Missions re-subscribe every second from inside their delivery: the change
// counts from the next dispatch, and the delivery in progress is untouched.
TEST_F(EventDispatchTest, ChangesDuringDeliveryCountFromTheNextDispatch)
{
    CEventDispatcher& dispatcher = *game->getEventDispatcher();
    RecordingReceiver first, second;
    first.subscribe(CEventTimer(7, 0.0f));
    second.subscribe(CEventTimer(7, 0.0f));
    // Builds an action that moves its receiver from TIME_7 to TIME_8. It holds the receiver by
    // reference, so the receiver must outlive the action.
    auto moveOn = [](RecordingReceiver& receiver) {
        return [&receiver](const CEvent&) {
            receiver.unsubscribeAll();
            receiver.subscribe(CEventTimer(8, 0.0f));
        };
    };
    first.onReceive = moveOn(first);
    second.onReceive = moveOn(second);
    // Both receivers change the registrations while this event is being delivered. Each must still
    // get TIME_7 once, whichever is called first.
    dispatcher.dispatch(CEventTimer(0, 7.0f));
    EXPECT_EQ(first.received, std::vector<std::string>{"TIME_7"});
    EXPECT_EQ(second.received, std::vector<std::string>{"TIME_7"});

    first.onReceive = nullptr;
    second.onReceive = nullptr;
    // Nobody is subscribed to TIME_7 any more, so this adds nothing to the logs; the TIME_8 that
    // follows reaches both.
    dispatcher.dispatch(CEventTimer(0, 7.0f));
    dispatcher.dispatch(CEventTimer(0, 8.0f));
    EXPECT_EQ(first.received, (std::vector<std::string>{"TIME_7", "TIME_8"}));
    EXPECT_EQ(second.received, (std::vector<std::string>{"TIME_7", "TIME_8"}));
}

TEST_F(EventDispatchTest, ReceiverDestroyedDuringDeliveryIsNotCalled)
{
    CEventDispatcher& dispatcher = *game->getEventDispatcher();
    // Held by pointer so that either one can be destroyed in the middle of the delivery. The
    // checks below do not depend on the order of the calls.
    auto a = std::make_unique<RecordingReceiver>();
    auto b = std::make_unique<RecordingReceiver>();
    a->subscribe(CEventKill());
    b->subscribe(CEventKill());
    // Whichever is called first destroys the other.
    a->onReceive = [&b](const CEvent&) { b.reset(); };
    b->onReceive = [&a](const CEvent&) { a.reset(); };
    dispatcher.dispatch(CEventKill());
    // The negations turn the pointers into booleans, so the comparison is true when just one of
    // them is null.
    EXPECT_TRUE(!a != !b) << "exactly one receiver survives";
    EXPECT_EQ(dispatcher.getRegistrationCount(), 1u);
    RecordingReceiver* survivor = a ? a.get() : b.get();
    EXPECT_EQ(survivor->received.size(), 1u);
}

TEST_F(EventDispatchTest, DestroyedReceiverLeavesNoRegistration)
{
    CEventDispatcher& dispatcher = *game->getEventDispatcher();
    {
        RecordingReceiver receiver;
        receiver.subscribe(CEventKill());
        receiver.subscribe(CEventVehicle(CEventVehicle::kGetOn));
    }
    EXPECT_EQ(dispatcher.getRegistrationCount(), 0u);
    // A registration left behind would make this call a receiver that no longer exists.
    dispatcher.dispatch(CEventKill());
}

// Uses no fixture, so no game is set up here, and both calls have to cope without a dispatcher.
TEST(EventReceiverWithoutGame, SubscribingDoesNothing)
{
    RecordingReceiver receiver;
    receiver.subscribe(CEventKill());
    receiver.unsubscribeAll();
    EXPECT_TRUE(receiver.received.empty());
}

} // namespace
