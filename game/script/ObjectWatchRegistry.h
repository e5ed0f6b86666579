#pragma once
#include <cstddef>
#include <map>
#include <vector>

class CObjectWatchRegistry;

// An object that keeps a plain pointer to a game object it follows (a timed
// callback on a unit, a tracker, a 3D sound on an emitter). It registers for
// that object in the game's registry and is told before the object goes away,
// so it can drop its pointer; it must not delete the dying object.
class CObjectWatcher {
public:
    CObjectWatcher() = default;
    CObjectWatcher(const CObjectWatcher&) = delete;
    CObjectWatcher& operator=(const CObjectWatcher&) = delete;
    // A watcher that registered is removed from the registry, so it is never
    // called once destroyed.
    virtual ~CObjectWatcher();

    virtual void onWatchedDestroyed(const void* object) = 0;

    // Registers for the object in the game's registry (nothing while the
    // game has none).
    void watch(const void* object);
    int getWatchCount() const { return watchCount; }

private:
    static CObjectWatchRegistry* gameRegistry();

    int watchCount = 0;
};

// Which watcher follows which object. Code that destroys a watched object (a
// unit leaving, a projectile ending) calls notifyDestroyed first. Addresses
// are keys only, never dereferenced.
class CObjectWatchRegistry {
public:
    CObjectWatchRegistry() = default;
    CObjectWatchRegistry(const CObjectWatchRegistry&) = delete;
    CObjectWatchRegistry& operator=(const CObjectWatchRegistry&) = delete;
    virtual ~CObjectWatchRegistry() = default;

    void add(const void* object, CObjectWatcher* watcher);
    void removeWatcher(CObjectWatcher* watcher);
    // The watcher is going away: its entries go, and the notifications in
    // progress skip it.
    void forgetWatcher(CObjectWatcher* watcher);
    // Calls every watcher of the object in the order they registered (one
    // call per registration), then forgets the object, including what the
    // watchers registered for it meanwhile. Watchers may register and
    // unregister during their call without changing the calls in progress;
    // one destroyed meanwhile is skipped.
    void notifyDestroyed(const void* object);

    size_t getRegistrationCount() const { return registrations.size(); }

private:
    // Entries of one object stay in the order they were added.
    std::multimap<const void*, CObjectWatcher*> registrations;
    // The watcher lists of the notifications running now.
    std::vector<std::vector<CObjectWatcher*>*> notifications;
};
