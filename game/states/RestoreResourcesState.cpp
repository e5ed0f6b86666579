#include "game/states/RestoreResourcesState.h"

#include "game/Game.h"

void CRestoreResourcesState::update(TRenderContext&)
{
    if (CGame::instance()->isClient())
        processNetworkMessages(0);
}

void CRestoreResourcesState::onServerResumed()
{
    CGame::instance()->getStateStack().pop();
}
