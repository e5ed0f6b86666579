#pragma once
#include "engine/support/ScriptObject.h"
#include "game/timed/TimedAction.h"

class CUnitInstance;

// Moves a unit that has died out of the world when its time is up (the
// army manager's Valhalla). Only the server runs it: clients learn of the move
// from the server.
class CTimedSetInValhalla : public CTimedAction {
public:
    // The unit is not owned; its removal from the game removes the action,
    // and its destruction leaves the action nothing to do.
    explicit CTimedSetInValhalla(CUnitInstance* unit);

    bool update(float dt) override;
    void onEnd() override;
    // Code 0 with the unit's id.
    bool matches(int code, int value) override;
    bool runsOnClient() const override { return false; }
    // new_timed_set_in_valhalla( get_unit_by_id( id )  )
    bool writeLua(std::ostream& out) const override;

private:
    CUnitInstance* unit() const { return watched.get(); }

    TLiveRef<CUnitInstance> watched;
};
