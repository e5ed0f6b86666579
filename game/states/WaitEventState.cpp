/*
 * Draws a pulsing prompt and polls the input once per update. While nothing is pressed, an update
 * only keeps the network session of the playing state beneath alive; the first press stops the
 * voices, queues two scripts in order and pops the state. The constructor measures the text once,
 * so render works from the stored position.
 */
#include "game/states/WaitEventState.h"

#include <cmath>

#include "engine/Engine/Engine.h"
#include "engine/Engine/FontManager.h"
#include "engine/Engine/Splash.h"
#include "engine/IOManager/IOManager.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/OrthoCamera.h"
#include "engine/render/RenderHelpers.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "media/SoundManager.h"

WaitEventState::WaitEventState() : CGameState(OWN_SEQUENCER)
{
    CEngine* engine = CEngine::instance();
    text = engine->getText("ID_LABEL_PRESS_ANY_KEY");
    // The font manager keeps this scale and font after the state is gone.
    if (CFontManager* fonts = engine->getFonts()) {
        fonts->setScale(0.8f);
        fonts->selectFont("default");
        // Half the text's width is taken off, so the middle of the text lands on 0.75: a width of
        // 0.3 gives x = 0.6. The scale and font must be set before measuring.
        x = 0.75f - fonts->getTextWidth(text) * 0.5f;
    }
}

void WaitEventState::update(TRenderContext&)
{
    CGame* game = CGame::instance();
    bool pressed = game->getLevelChapter() == -1;
    if (IOManager* input = CEngine::instance()->getInput()) {
        input->update();
        std::string key, joystick, mouse;
        // The input is asked first, so it is polled even when the chapter has already decided.
        // Which key it was does not matter here.
        pressed = input->getPressedInput(key, joystick, mouse) || pressed;
    }
    if (!pressed) {
        keepSession();
        return;
    }
    if (CSoundManager* sounds = game->getSoundManager())
        sounds->stopVoices(false);
    CScripter* scripter = game->getScripter();
    scripter->queueScript("initialize_level_ui");
    scripter->queueScript("on_level_start");
    game->getStateStack().pop();
}

// However long the player waits, his peers must not take him for gone.
void WaitEventState::keepSession()
{
    CGameStateStack& stack = CGame::instance()->getStateStack();
    auto* level = dynamic_cast<CPlayingState*>(stack.beneathTop());
    if (!level)
        return;
    // The top of the stack is checked after this call, so that the pop can only remove this state
    // and not another one above it.
    level->keepSessionWhileCovered();
    // The level below ends itself, with the reason, at its next update.
    if (level->hasLostConnection() && stack.top() == this)
        stack.pop();
}

void WaitEventState::render(TRenderContext& context)
{
    clearDepth();
    CEngine* engine = CEngine::instance();
    if (CSplash* splash = engine->getSplash())
        splash->render(context);
    CFontManager* fonts = engine->getFonts();
    if (!fonts)
        return;
    COrthoCamera screen;
    screen.begin(context);
    enableAdditiveBlend();
    // The sine swings the alpha between 0.5 and 1, so the text never fades out fully; one pulse
    // takes about 628 units of frame time.
    phase += context.frameTime;
    fonts->setColor(TColor(1.0f, 1.0f, 1.0f, 0.75f + 0.25f * std::sin(0.01f * phase)));
    fonts->drawText(x, y, text);
    disableAlphaBlend();
    screen.end(context);
}
