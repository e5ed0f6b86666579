/*
 * Keeps the game states in order and tells them when they become or stop being the top, passing
 * updates and drawing to the top one alone. With no state, pop does nothing and nothing is updated
 * or drawn.
 */
#include "game/GameStateStack.h"

CGameStateStack::~CGameStateStack()
{
    // States are deleted top first, as they were pushed in reverse.
    while (!states.empty())
        states.pop_back();
}

void CGameStateStack::push(CGameState* state)
{
    CGameState* previous = top();
    if (previous)
        previous->leave(previous->getKind() != state->getKind());
    states.emplace_back(state);
    state->enter(!previous || previous->getKind() != state->getKind());
}

void CGameStateStack::pop()
{
    if (states.empty())
        return;
    // Moved out before leave is called, so top() already gives the state below; in push the old
    // state is still the top during its leave.
    popped.push_back(std::move(states.back()));
    states.pop_back();
    CGameState* left = popped.back().get();
    CGameState* next = top();
    left->leave(!next || next->getKind() != left->getKind());
    if (next)
        next->enter(next->getKind() != left->getKind());
}

void CGameStateStack::update(TRenderContext& context)
{
    popped.clear();
    if (CGameState* state = top())
        state->update(context);
}

void CGameStateStack::render(TRenderContext& context)
{
    if (CGameState* state = top())
        state->render(context);
}
