#pragma once
#include "engine/support/ScriptObject.h"
#include "game/timed/TimedAction.h"

class CUnitInstance;

// Drives a change of a unit's look over the action's time: fading the model
// in or out, sinking or raising it, freezing, petrifying and carbonizing and
// their way back, and the selection ring of the current squadron. Removal code
// 0 with the unit's id ends it, and so does the unit's destruction.
//
// Types: 0 fade in, 1 fade out, 2 sink by value x height, 3 rise by it,
// 6 into a frozen or petrified state, 7 back out of it, 8 frozen time from
// value up to 1, 9 selection ring `value` while it lasts. Any other type
// (10 among them) ends the action at its first update without a change.
class CTimedMeshTransition : public CTimedAction {
public:
    CTimedMeshTransition(CUnitInstance* unit, int type, float value);

    void onStart() override;
    void onEnd() override;
    bool update(float dt) override;
    bool matches(int code, int value) override;
    // new_timed_mesh_transition( get_unit_by_id( id ), type, value )
    bool writeLua(std::ostream& out) const override;

    int getType() const { return type; }

private:
    static constexpr int kDone = 10;

    // Ends the action at once, leaving the unit as it is.
    bool giveUp();
    bool updateFreezing();
    bool updateThawing(float dt);

    // Null once the unit is destroyed.
    CUnitInstance* unit() const { return watched.get(); }

    int type;
    TLiveRef<CUnitInstance> watched;
    float value;
};
