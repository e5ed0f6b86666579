#pragma once
#include <sstream>
#include <string>

#include "game/Game.h"
#include "game/states/GameState.h"

// The running game as the tests of whole levels read it: the name of the top
// state and the game-status document, written and read back as text.
inline std::string topStateName()
{
    CGameState* top = CGame::instance()->getStateStack().top();
    return top ? top->getName() : "";
}

inline std::string writeStatusText(bool compress = false)
{
    std::ostringstream out;
    CGame::instance()->writeGameStatus(out, compress);
    return out.str();
}

inline bool readStatusText(const std::string& bytes)
{
    std::istringstream in(bytes);
    return CGame::instance()->loadGameStatus(in);
}
