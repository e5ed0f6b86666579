/*
 * Loads one kind of screen resources and then pops the top of the game's state stack; without an
 * engine or a screen manager the pop still happens.
 */
#include "ui/UILoadingState.h"

#include "game/Game.h"
#include "media/SoundManager.h"
#include "ui/ScreenManager.h"

void CUILoadingState::update(TRenderContext&)
{
    CEngine* engine = CEngine::instance();
    if (ScreenManager* screens = engine ? engine->getScreens() : nullptr)
        screens->loadScreenResources(resourceKind);
    CGame::instance()->getStateStack().pop();
}

void CUILoadingState::leave(bool)
{
    CGame* game = CGame::instance();
    if (CSoundManager* sounds = game->getSoundManager())
        sounds->resetSounds();
    game->playSound("ui_titles", -1);
}
