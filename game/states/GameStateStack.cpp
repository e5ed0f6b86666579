/*
 * Keeps the game states in a deque whose back is the active one, and moves deletions and level
 * changes to fixed points of update. States taken off wait in deletionList, so the code of a state
 * that removed itself can finish on a live object. Each update empties that list, runs the top
 * state while holding the level gate, then lets a waiting change through.
 */
#include "game/states/GameStateStack.h"

#include <algorithm>

namespace {

// A missing state counts as a different kind, so the first push and the last pop both report a
// change.
bool kindsDiffer(const CGameState* a, const CGameState* b)
{
    return !a || !b || a->getKind() != b->getKind();
}

} // namespace

CGameStateStack::~CGameStateStack()
{
    while (!states.empty()) {
        CGameState* state = states.back();
        states.pop_back();
        delete state;
    }
    // Runs after the stack is emptied, so it also covers states that the destructors above handed
    // to deleteLater.
    for (CGameState* state : deletionList)
        delete state;
}

void CGameStateStack::push(CGameState* state)
{
    CGameState* previous = top();
    const bool kindChanged = kindsDiffer(previous, state);
    if (previous)
        previous->leave(kindChanged);
    states.push_back(state);
    state->enter(kindChanged);
}

void CGameStateStack::pop()
{
    if (states.empty())
        return;
    CGameState* left = states.back();
    states.pop_back();
    deletionList.push_back(left);
    CGameState* next = top();
    const bool kindChanged = kindsDiffer(left, next);
    left->leave(kindChanged);
    if (next)
        next->enter(kindChanged);
}

void CGameStateStack::popTo(const CGameState* kept)
{
    // The search also protects the loop below, which would run past the bottom of the stack if
    // `kept` were not there.
    if (states.empty() || top() == kept || std::find(states.begin(), states.end(), kept) == states.end())
        return;
    CGameState* left = states.back();
    while (states.back() != kept) {
        deletionList.push_back(states.back());
        states.pop_back();
    }
    CGameState* next = states.back();
    // The kinds of the old top and `kept` are compared; the states between them play no part.
    const bool kindChanged = kindsDiffer(left, next);
    left->leave(kindChanged);
    next->enter(kindChanged);
}

void CGameStateStack::replace(CGameState* state, bool forceKindChanged)
{
    if (states.empty()) {
        push(state);
        return;
    }
    CGameState* left = states.back();
    const bool kindChanged = forceKindChanged || kindsDiffer(left, state);
    left->leave(kindChanged);
    states.pop_back();
    deletionList.push_back(left);
    states.push_back(state);
    state->enter(kindChanged);
}

void CGameStateStack::deleteLater(CGameState* state)
{
    deletionList.push_back(state);
}

void CGameStateStack::update(TRenderContext& context)
{
    // A state's destructor may take further states off (deleteLater):
    // take the list first.
    std::vector<CGameState*> deleting;
    // A state handed over during these deletions lands in the emptied member list and waits for
    // the next update.
    deleting.swap(deletionList);
    for (CGameState* state : deleting)
        delete state;
    if (CGameState* state = top()) {
        // The hold ends with this block, before reachSafePoint; were it still alive there, the
        // waiting change would not be carried out.
        const CLevelChangeGate::CHold hold(&levelChanges);
        state->update(context);
    }
    levelChanges.reachSafePoint();
}

void CGameStateStack::render(TRenderContext& context)
{
    if (CGameState* state = top())
        state->render(context);
}
