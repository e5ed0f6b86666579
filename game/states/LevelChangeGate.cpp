#include "game/states/LevelChangeGate.h"

#include <utility>

CLevelChangeGate::CHold::CHold(CLevelChangeGate* gate) : gate(gate)
{
    if (gate)
        ++gate->holds;
}

CLevelChangeGate::CHold::~CHold()
{
    if (gate)
        --gate->holds;
}

void CLevelChangeGate::request(std::function<void()> change)
{
    if (isHeld()) {
        // The level the earlier change would have brought is left at once
        // by this one: only the last matters.
        pending = std::move(change);
        return;
    }
    // A change still waiting was asked for before this one.
    pending = nullptr;
    change();
}

void CLevelChangeGate::reachSafePoint()
{
    if (isHeld() || !pending)
        return;
    // Taken first: the change may ask for another, which then runs at once.
    const std::function<void()> change = std::move(pending);
    pending = nullptr;
    change();
}
