#pragma once
#include "engine/support/ScriptObject.h"
#include "game/timed/TimedAction.h"

class CSquadron;

// Changes a squadron for a while: its life (kind 0) or one of its units'
// ratios (kinds 1 to 4, CSquadron::EModifiedValue) by a whole amount when the
// action starts, undone when it ends unless the change is permanent. A
// permanent modifier ends in the update in which it starts.
class CTimedSquadronModifier : public CTimedAction {
public:
    using TModifierType = int;

    // The squadron is not owned; once it is deleted the action changes
    // nothing and is not saved. A kind outside 0..4 changes nothing.
    CTimedSquadronModifier(TModifierType kind, CSquadron* squadron, float value, bool permanent);

    void onStart() override;
    void onEnd() override;
    bool update(float dt) override;
    // new_timed_squadron_modifier( kind, get_squadron( "name" ), value, permanent)
    bool writeLua(std::ostream& out) const override;

private:
    // The squadron's operation for the kind, with the amount made whole.
    void apply(float amount) const;
    bool changesSomething() const;

    TModifierType kind;
    TLiveRef<CSquadron> squadron;
    float value;
    bool permanent;
};
