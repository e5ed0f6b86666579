#pragma once
#include "engine/support/ScriptObject.h"
#include "game/script/ObjectWatchRegistry.h"
#include "game/timed/TimedAction.h"

class CUnitInstance;

// Gives a unit another director (what drives its behaviour) when its time is
// up, through the network session so that every machine installs it. A unit
// that leaves the game or is killed first takes the action with it.
class CTimedChangeDirector : public CTimedAction, public CObjectWatcher {
public:
    // Watches the unit, which it does not own.
    CTimedChangeDirector(CUnitInstance* unit, int directorKind);

    bool update(float dt) override;
    void onEnd() override;
    // Codes 0 and 5 with the unit's id.
    bool matches(int code, int value) override;
    // new_timed_change_director(get_unit_by_id(3), 10)
    bool writeLua(std::ostream& out) const override;
    void onWatchedDestroyed(const void* object) override;

private:
    // Null once the unit is destroyed.
    CUnitInstance* unit() const { return watched.get(); }

    TLiveRef<CUnitInstance> watched;
    int directorKind;
    bool unitDestroyed = false;
};
