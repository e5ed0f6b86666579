#include "game/states/RestoreResourcesState.h"

#include "engine/Engine/Splash.h"
#include "game/Game.h"

void CRestoreResourcesState::update(TRenderContext&)
{
    if (CGame::instance()->isClient())
        processNetworkMessages(0);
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
