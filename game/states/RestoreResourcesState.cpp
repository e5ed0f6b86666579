#include "game/states/RestoreResourcesState.h"

#include "engine/Engine/Splash.h"
#include "game/Game.h"

void CRestoreResourcesState::update(TRenderContext&)
{
    if (!CGame::instance()->isClient())
        return;
    processNetworkMessages(0);
    if (!lostConnection)
        return;
    // The session reports the loss only once: tell the state below ourselves.
    CGameStateStack& stack = CGame::instance()->getStateStack();
    stack.pop();
    if (CGameState* below = stack.top())
        below->onConnectionLost();
}

void CRestoreResourcesState::render(TRenderContext& context)
{
    if (CSplash* splash = CEngine::instance()->getSplash())
        splash->release();
    CLoadingState::render(context);
}

void CRestoreResourcesState::onServerResumed()
{
    CGame::instance()->getStateStack().pop();
}
