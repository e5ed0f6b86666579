#include "game/Game.h"

CGame* CGame::game = nullptr;

void CGame::createInstance()
{
    if (!game)
        game = new CGame();
}

void CGame::destroyInstance()
{
    delete game;
    game = nullptr;
}

void CGame::init(HWND)
{
    // The scripter, the sound manager and the game variables join here as
    // their subsystems arrive.
}
