#include "game/states/RestoreResourcesState.h"

#include <algorithm>
#include <deque>

#include "engine/Engine/Splash.h"
#include "game/Game.h"
#include "game/states/PlayingState.h"
#include "platform/WinTypes.h"
#include "ui/ScreenManager.h"

void CRestoreResourcesState::update(TRenderContext&)
{
    if (!CGame::instance()->isClient())
        return;
    if (stepAsideOnEscape())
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

bool CRestoreResourcesState::stepAsideOnEscape()
{
    CEngine* engine = CEngine::instance();
    ScreenManager* screens = engine ? engine->getScreens() : nullptr;
    if (cause != SERVER_PAUSED || !screens)
        return false;
    const std::deque<int>& keys = screens->pendingChars;
    if (std::find(keys.begin(), keys.end(), VK_ESCAPE) == keys.end())
        return false;
    CGameStateStack& stack = CGame::instance()->getStateStack();
    auto* playing = dynamic_cast<CPlayingState*>(stack.beneathTop());
    if (!playing)
        return false;
    stack.pop();
    playing->awaitServerResume();
    return true;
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
