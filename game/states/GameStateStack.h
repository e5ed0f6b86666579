#pragma once
#include <deque>
#include <vector>

#include "game/states/GameState.h"
#include "game/states/LevelChangeGate.h"

struct TRenderContext;

// The game states, the top one active; the stack owns them.
//
// Who changes it: the application pushes "boot" at start-up, and pushes
// "restore_resources" when the device is lost and pops it once restored.
// Everything else is the states' own doing, from their update or message
// handlers: playing pushes its level loading on entering and the loading pops
// itself (pushing wait-for-key for a campaign level); a loaded saved game or
// the Lua function net_start_server pushes start-server, which replaces
// itself with playing. A state never deletes another: what leaves the stack
// is deleted by the stack, as below.
//
// Order of notifications: push tells the old top leave before the new state
// is added, then the new state enter; pop and replace change the stack first,
// then tell the old top leave and the new top enter. The flag of each call is
// true when the two states differ in kind (or when there is no other state;
// replace may force it).
//
// A state taken off by pop or replace is not deleted at once but at the start
// of the next update, so a state may pop itself in the middle of its own
// update or message handling, and the application may still ask the state it
// began the frame with whether time stopped.
class CGameStateStack {
public:
    CGameStateStack() = default;
    CGameStateStack(const CGameStateStack&) = delete;
    CGameStateStack& operator=(const CGameStateStack&) = delete;
    // Deletes the stacked states, top first, without notifications, and the
    // states still waiting for deletion.
    virtual ~CGameStateStack();

    // Takes ownership of the state.
    void push(CGameState* state);
    // Nothing on an empty stack.
    void pop();
    // Takes every state above `kept` off at once: only the top one is told
    // it leaves (the others left when they were covered) and `kept` that it
    // is entered again. Nothing when `kept` is the top or not on the stack.
    void popTo(const CGameState* kept);
    // Takes ownership of the state; on an empty stack it is a push.
    void replace(CGameState* state, bool forceKindChanged);
    // A state that is not on the stack (a screen a state owns but never
    // pushed) is deleted with the next update, like a popped one.
    void deleteLater(CGameState* state);

    // Deletes the states taken off since the last update, updates the top
    // state, then carries out the level change it asked for.
    void update(TRenderContext& context);
    void render(TRenderContext& context);

    CGameState* top() const { return states.empty() ? nullptr : states.back(); }
    // The state at that depth from the bottom (0: the first pushed), or null.
    CGameState* at(size_t depth) const { return depth < states.size() ? states[depth] : nullptr; }
    // The state the top one covers, or null.
    CGameState* beneathTop() const { return states.size() < 2 ? nullptr : states[states.size() - 2]; }
    size_t size() const { return states.size(); }
    bool empty() const { return states.empty(); }
    size_t getPendingDeletions() const { return deletionList.size(); }
    CLevelChangeGate& getLevelChanges() { return levelChanges; }

private:
    std::deque<CGameState*> states;
    std::vector<CGameState*> deletionList;
    CLevelChangeGate levelChanges;
};
