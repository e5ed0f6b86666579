/*
 * Keeps a multimap from event name to receiver and delivers an event by walking a private list of
 * the receivers found under its name. Receivers reach the dispatcher through the game each time
 * and hold no pointer to it. Running deliveries are listed in the dispatcher, so that a receiver's
 * destructor can blank itself out of them as well as out of the map.
 */
#include "game/script/EventDispatcher.h"

#include <algorithm>

#include "game/Game.h"

CEventReceiver::~CEventReceiver()
{
    if (CEventDispatcher* dispatcher = gameDispatcher())
        dispatcher->forgetReceiver(this);
}

CEventDispatcher* CEventReceiver::gameDispatcher()
{
    CGame* game = CGame::instance();
    return game ? game->getEventDispatcher() : nullptr;
}

void CEventReceiver::subscribe(const CEvent& event)
{
    if (CEventDispatcher* dispatcher = gameDispatcher())
        dispatcher->subscribe(event, this);
}

void CEventReceiver::unsubscribe(const CEvent& event)
{
    if (CEventDispatcher* dispatcher = gameDispatcher())
        dispatcher->unsubscribe(this, event.getName());
}

void CEventReceiver::unsubscribeAll()
{
    // Takes out the map entries only: a delivery already running still calls this receiver, unlike
    // after its destruction.
    if (CEventDispatcher* dispatcher = gameDispatcher())
        dispatcher->removeReceiver(this);
}

void CEventDispatcher::subscribe(const CEvent& event, CEventReceiver* receiver)
{
    registrations.emplace(event.getName(), receiver);
}

void CEventDispatcher::unsubscribe(CEventReceiver* receiver, const std::string& eventName)
{
    auto range = registrations.equal_range(eventName);
    // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
    for (auto it = range.first; it != range.second;)
        it = it->second == receiver ? registrations.erase(it) : std::next(it);
}

void CEventDispatcher::removeReceiver(CEventReceiver* receiver)
{
    for (auto it = registrations.begin(); it != registrations.end();)
        it = it->second == receiver ? registrations.erase(it) : std::next(it);
}

void CEventDispatcher::forgetReceiver(CEventReceiver* receiver)
{
    removeReceiver(receiver);
    // Entries are set to null, not erased, because dispatch may be iterating over these very
    // vectors.
    for (std::vector<CEventReceiver*>* delivery : deliveries)
        std::replace(delivery->begin(), delivery->end(), receiver, static_cast<CEventReceiver*>(nullptr));
}

void CEventDispatcher::dispatch(const CEvent& event)
{
    auto range = registrations.equal_range(event.getName());
    if (range.first == range.second)
        return;
    // Each receiver once, in a fixed order (by address).
    std::vector<CEventReceiver*> receivers;
    for (auto it = range.first; it != range.second; ++it)
        receivers.push_back(it->second);
    std::sort(receivers.begin(), receivers.end());
    // unique drops only neighbouring duplicates, hence the sort before it: A, B, A becomes A, A, B
    // and then A, B.
    receivers.erase(std::unique(receivers.begin(), receivers.end()), receivers.end());

    // Loading aborts travel as exceptions: the delivery must be unlisted
    // whatever way it ends.
    struct TDeliveryGuard {
        std::vector<std::vector<CEventReceiver*>*>& list;
        ~TDeliveryGuard() { list.pop_back(); }
    };
    // Listed before the guard exists, so the guard pops only what was pushed. Nested dispatches
    // end in reverse order, which makes the last entry this delivery's own.
    deliveries.push_back(&receivers);
    TDeliveryGuard guard{deliveries};
    for (CEventReceiver* receiver : receivers) {
        if (receiver)
            receiver->receive(event);
    }
}
