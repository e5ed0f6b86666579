#pragma once
#include "engine/support/ScriptObject.h"
#include "game/timed/TimedAction.h"

class CSquadron;

// Makes a squadron drop the squadron it attacks after a while, unless it has
// chosen another one meanwhile or one of its units is still fighting.
class CTimedSquadronClearEnemy : public CTimedAction {
public:
    // Neither squadron is owned; once either is deleted the action changes
    // nothing and is not saved.
    CTimedSquadronClearEnemy(CSquadron* squadron, CSquadron* enemy);

    bool update(float dt) override;
    void onEnd() override;
    // new_timed_squadron_clear_enemy( get_squadron("a"), get_squadron("b"))
    bool writeLua(std::ostream& out) const override;

private:
    TLiveRef<CSquadron> squadron;
    TLiveRef<CSquadron> enemy;
};
