#pragma once
#include "game/CameraWorld.h"
#include "game/GameStateStack.h"
#include "net/NetManager.h"
#include "platform/WinTypes.h"

// The game singleton, created by the application right after the engine and
// deleted by the application's close step before the engine. It is the world
// the camera controllers see; its camera settings hold the process-wide scan
// height offsets.
class CGame : public CCameraWorld {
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
    ~CGame() override = default;

private:
    static CGame* game;
    CGameStateStack stateStack;
    CNetManager netManager;
};
