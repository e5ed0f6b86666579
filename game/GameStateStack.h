#pragma once
#include <memory>
#include <vector>

#include "game/GameState.h"

// The game states, the top one active. A popped state is kept until the next
// update, so a state may pop itself from inside its own update.
class CGameStateStack {
public:
    ~CGameStateStack();
    // Takes ownership of the state.
    void push(CGameState* state);
    void pop();
    // Deletes the states popped earlier, then updates the top state.
    void update(TRenderContext& context);
    void render(TRenderContext& context);
    CGameState* top() const { return states.empty() ? nullptr : states.back().get(); }
    size_t size() const { return states.size(); }

private:
    std::vector<std::unique_ptr<CGameState>> states;
    std::vector<std::unique_ptr<CGameState>> popped;
};
