/*
 * Checks that the watch registry tells watchers about the destruction of an object and then
 * forgets the registrations for it. Watchers register through watch, and notifyDestroyed calls
 * them in that order; their ids and the object's address go into one shared log that the tests
 * compare. The harder cases change the registry from inside a notification: registering again,
 * removing another watcher, or destroying it.
 */
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/GameFixture.h"
#include "game/script/ObjectWatchRegistry.h"

namespace {

// Appends (its id, the object) to a shared log when notified.
class LoggingWatcher : public CObjectWatcher {
public:
    LoggingWatcher(int id, std::vector<std::pair<int, const void*>>& log) : id(id), log(log) {}
    void onWatchedDestroyed(const void* object) override
    {
        log.emplace_back(id, object);
        if (onNotified)
            onNotified(object);
    }

    int id;
    // Refers to the log of the test, which must outlive the watcher.
    std::vector<std::pair<int, const void*>>& log;
    std::function<void(const void*)> onNotified;
};

class ObjectWatchTest : public GameFixture {
protected:
    CObjectWatchRegistry& registry() { return *game->getObjectWatchRegistry(); }

    // Plain integers are enough, because the registry is given nothing but their addresses.
    int unitA = 0, unitB = 0;
    std::vector<std::pair<int, const void*>> log;
};

TEST_F(ObjectWatchTest, WatchersAreCalledInRegistrationOrderOnceThenForgotten)
{
    LoggingWatcher first(1, log), second(2, log);
    // Registered in the opposite order of the ids, so the expected log can tell registration order
    // from id order.
    second.watch(&unitA);
    first.watch(&unitA);
    registry().notifyDestroyed(&unitB);
    EXPECT_TRUE(log.empty());

    registry().notifyDestroyed(&unitA);
    const std::vector<std::pair<int, const void*>> expected{{2, &unitA}, {1, &unitA}};
    EXPECT_EQ(log, expected);
    // The first notification used up the registrations, so the log stays at two entries.
    registry().notifyDestroyed(&unitA);
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(first.getWatchCount(), 1) << "a notification leaves the count alone";
}

TEST_F(ObjectWatchTest, RegistrationsMadeDuringNotification)
{
    LoggingWatcher watcher(1, log);
    watcher.watch(&unitA);
    // Re-watching the dying object is undone; watching another one stays.
    watcher.onNotified = [&](const void*) {
        watcher.watch(&unitA);
        watcher.watch(&unitB);
    };
    registry().notifyDestroyed(&unitA);
    watcher.onNotified = nullptr;
    // Gives no entry, because the registration made for unitA during its own notification was
    // dropped. The one for unitB was kept and shows up next.
    registry().notifyDestroyed(&unitA);
    registry().notifyDestroyed(&unitB);
    const std::vector<std::pair<int, const void*>> expected{{1, &unitA}, {1, &unitB}};
    EXPECT_EQ(log, expected);
}

TEST_F(ObjectWatchTest, WatcherOfTwoObjectsKeepsTheOtherAndTwiceRegisteredIsCalledTwice)
{
    LoggingWatcher watcher(1, log);
    watcher.watch(&unitA);
    watcher.watch(&unitA);
    watcher.watch(&unitB);
    registry().notifyDestroyed(&unitA);
    EXPECT_EQ(log.size(), 2u);
    // Both registrations for unitA are gone after their two calls; the one left is for unitB.
    EXPECT_EQ(registry().getRegistrationCount(), 1u);
    registry().notifyDestroyed(&unitB);
    EXPECT_EQ(log.back(), (std::pair<int, const void*>{1, &unitB}));
}

TEST_F(ObjectWatchTest, DestroyedWatcherIsNeverCalled)
{
    {
        LoggingWatcher gone(1, log);
        gone.watch(&unitA);
    }
    EXPECT_EQ(registry().getRegistrationCount(), 0u);
    registry().notifyDestroyed(&unitA);
    EXPECT_TRUE(log.empty());

    // Destroyed by an earlier watcher of the same notification.
    auto first = std::make_unique<LoggingWatcher>(1, log);
    auto second = std::make_unique<LoggingWatcher>(2, log);
    first->watch(&unitB);
    second->watch(&unitB);
    // Destroying a watcher cancels its pending call, since there is no object left to call. Merely
    // removing it from the registry does not, as the next test shows.
    first->onNotified = [&](const void*) { second.reset(); };
    registry().notifyDestroyed(&unitB);
    EXPECT_EQ(log, (std::vector<std::pair<int, const void*>>{{1, &unitB}}));
}

TEST_F(ObjectWatchTest, UnregisteringDuringNotificationDoesNotSkipTheCallsInProgress)
{
    LoggingWatcher first(1, log), second(2, log);
    first.watch(&unitA);
    second.watch(&unitA);
    // The second watcher is still alive, so the notification in progress calls it although its
    // registration has just been removed.
    first.onNotified = [&](const void*) { registry().removeWatcher(&second); };
    registry().notifyDestroyed(&unitA);
    EXPECT_EQ(log.size(), 2u);
}

} // namespace
