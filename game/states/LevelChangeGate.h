#pragma once
#include <functional>

// A level change (the restart of the level, a loaded game, another level)
// frees every unit, squadron, item and projectile of the level. Asked for by
// a script that the game runs in the middle of an operation (a hook called
// while a projectile is launched or strikes, while a unit starts to pick an
// item, any script run while the frame updates), it would free the objects
// the operation goes on using. The gate makes that one rule for every caller:
// while something holds it, a change waits for the frame's safe point (the
// end of the state stack's update, when no operation is under way); the last
// change asked for is the one carried out there. While nothing holds the
// gate, a change is carried out at once, and one still waiting, asked for
// earlier, is dropped.
class CLevelChangeGate {
public:
    CLevelChangeGate() = default;
    CLevelChangeGate(const CLevelChangeGate&) = delete;
    CLevelChangeGate& operator=(const CLevelChangeGate&) = delete;

    // Keeps changes waiting for as long as it lives; holds nest. A null gate
    // (no game) holds nothing.
    class CHold {
    public:
        explicit CHold(CLevelChangeGate* gate);
        ~CHold();
        CHold(const CHold&) = delete;
        CHold& operator=(const CHold&) = delete;

    private:
        CLevelChangeGate* gate;
    };

    void request(std::function<void()> change);
    bool isHeld() const { return holds > 0; }
    bool hasPendingChange() const { return bool(pending); }
    // Carries out the change waiting, if any; called where no operation is
    // under way and nothing holds the gate.
    void reachSafePoint();

private:
    int holds = 0;
    std::function<void()> pending;
};
