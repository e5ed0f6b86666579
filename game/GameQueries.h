#pragma once
#include "game/Game.h"
#include "game/level/MissionManager.h"

// Short ways to the running game for the code of a level's objects. Every one
// answers sensibly outside a game (tools, tests that build objects alone).

inline CGame* game()
{
    return CGame::instance();
}

inline bool isNetworkClient()
{
    return game() && game()->isClient();
}

// The mission's clock, which pauses with the game.
inline float gameTime()
{
    const CMissionManager* missions = game() ? game()->getMissionManager() : nullptr;
    return missions ? missions->getGameTime() : 0.0f;
}

// The running game's managers, or null outside a game.
inline CArmyManager* armies()
{
    return game() ? game()->getArmyManager() : nullptr;
}

inline CNetSession* session()
{
    return game() ? game()->getSession() : nullptr;
}

inline CItemManager* items()
{
    return game() ? game()->getItemManager() : nullptr;
}

inline CNamedEffects* namedEffects()
{
    return game() ? game()->getNamedEffects() : nullptr;
}

inline CSoundManager* gameSounds()
{
    return game() ? game()->getSoundManager() : nullptr;
}
