/*
 * Tells watchers when an object they registered for is destroyed. Watchers reach the registry
 * through the running game, and a dying one takes its registrations along. Each notification walks
 * a copied list, so callbacks may change the registrations or destroy watchers.
 */
#include "game/script/ObjectWatchRegistry.h"

#include <algorithm>

#include "game/Game.h"

CObjectWatcher::~CObjectWatcher()
{
    if (watchCount == 0)
        return;
    --watchCount;
    if (CObjectWatchRegistry* registry = gameRegistry())
        registry->forgetWatcher(this);
}

CObjectWatchRegistry* CObjectWatcher::gameRegistry()
{
    CGame* game = CGame::instance();
    return game ? game->getObjectWatchRegistry() : nullptr;
}

void CObjectWatcher::watch(const void* object)
{
    CObjectWatchRegistry* registry = gameRegistry();
    if (!registry)
        return;
    registry->add(object, this);
    ++watchCount;
}

void CObjectWatchRegistry::add(const void* object, CObjectWatcher* watcher)
{
    registrations.emplace(object, watcher);
}

void CObjectWatchRegistry::removeWatcher(CObjectWatcher* watcher)
{
    for (auto it = registrations.begin(); it != registrations.end();)
        it = it->second == watcher ? registrations.erase(it) : std::next(it);
}

void CObjectWatchRegistry::forgetWatcher(CObjectWatcher* watcher)
{
    removeWatcher(watcher);
    // Entries are nulled, not erased, as notifyDestroyed may be looping over the same vector: if
    // A's callback destroys B in A, B, C, the list becomes A, null, C and C is still told.
    for (std::vector<CObjectWatcher*>* notification : notifications)
        std::replace(notification->begin(), notification->end(), watcher, static_cast<CObjectWatcher*>(nullptr));
}

void CObjectWatchRegistry::notifyDestroyed(const void* object)
{
    auto range = registrations.equal_range(object);
    if (range.first == range.second)
        return;
    std::vector<CObjectWatcher*> watchers;
    for (auto it = range.first; it != range.second; ++it)
        watchers.push_back(it->second);

    // Takes the list's pointer off even when a callback throws, before the local vector dies.
    struct TNotificationGuard {
        std::vector<std::vector<CObjectWatcher*>*>& list;
        ~TNotificationGuard() { list.pop_back(); }
    };
    notifications.push_back(&watchers);
    {
        TNotificationGuard guard{notifications};
        for (CObjectWatcher* watcher : watchers) {
            if (watcher)
                watcher->onWatchedDestroyed(object);
        }
    }
    // Erasing by key also drops watches on this address added during the callbacks.
    registrations.erase(object);
}
