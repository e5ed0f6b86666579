#pragma once
#include "game/GameStateStack.h"
#include "net/NetManager.h"
#include "platform/WinTypes.h"

// The game singleton, created by the application right after the engine and
// deleted by the application's close step before the engine.
class CGame {
public:
    static void createInstance();
    static void destroyInstance();
    static CGame* instance() { return game; }

    // Brings up the game's managers once the device and the engine's device
    // objects exist.
    void init(HWND window);

    CGameStateStack& getStateStack() { return stateStack; }
    CNetManager& getNetManager() { return netManager; }

protected:
    CGame() = default;
    virtual ~CGame() = default;

private:
    static CGame* game;
    CGameStateStack stateStack;
    CNetManager netManager;
};
