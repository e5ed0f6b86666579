/*
 * Covers the level while it stands still, for a lost device or a server's pause, and on a client
 * keeps the session's messages flowing. Each update looks for Escape first, then reads messages,
 * whose handlers may set lostConnection, and only then hands a loss to the state below. Both
 * drawing passes ask pausedState() whether there is a battle to show; without one, the loading
 * picture is drawn instead.
 */
#include "game/states/RestoreResourcesState.h"

#include <algorithm>
#include <deque>

#include "engine/Engine/FontManager.h"
#include "engine/Engine/Splash.h"
#include "engine/cameras/OrthoCamera.h"
#include "game/Game.h"
#include "game/states/PlayingState.h"
#include "platform/WinTypes.h"
#include "ui/ScreenManager.h"
#include "ui/UIRenderer.h"

namespace {

// The pause's lines: the game's bold font at its own size, on a band that
// darkens the battle behind them.
const char kPauseFont[] = "bold";
const TColor kPauseTextColour(1.0f, 0.88f, 0.5f, 1.0f);
constexpr D3DCOLOR kPauseBandColour = 0xA0000000u;
// Above and below the lines, in lines.
constexpr float kPauseBandMargin = 0.5f;

} // namespace

void CRestoreResourcesState::update(TRenderContext&)
{
    if (!CGame::instance()->isClient())
        return;
    // The state has popped itself by then, so nothing more may be done on its behalf this frame.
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
    // The key is only looked for, not taken out, so the playing state still finds it in the queue.
    if (std::find(keys.begin(), keys.end(), VK_ESCAPE) == keys.end())
        return false;
    CGameStateStack& stack = CGame::instance()->getStateStack();
    // Checked before the pop: if something else lies beneath, the cover stays.
    auto* playing = dynamic_cast<CPlayingState*>(stack.beneathTop());
    if (!playing)
        return false;
    stack.pop();
    playing->awaitServerResume();
    return true;
}

CGameState* CRestoreResourcesState::pausedState() const
{
    if (cause != SERVER_PAUSED)
        return nullptr;
    CGameStateStack& stack = CGame::instance()->getStateStack();
    // Once another state covers this one, the state beneath the top is no longer the paused
    // battle, so none is returned.
    return stack.top() == this ? stack.beneathTop() : nullptr;
}

void CRestoreResourcesState::render(TRenderContext& context)
{
    if (CGameState* paused = pausedState()) {
        paused->render(context);
        return;
    }
    if (CSplash* splash = CEngine::instance()->getSplash())
        splash->release();
    CLoadingState::render(context);
}

void CRestoreResourcesState::postRender(TRenderContext& context)
{
    CGameState* paused = pausedState();
    if (!paused)
        return;
    paused->postRender(context);
    drawPauseLines(context);
}

void CRestoreResourcesState::drawPauseLines(TRenderContext& context) const
{
    CFontManager* fonts = CEngine::instance()->getFonts();
    if (getLines().empty() || !fonts || !fonts->selectFont(kPauseFont))
        return;
    fonts->setScale(1.0f);
    fonts->setColor(kPauseTextColour);
    const float lineHeight = fonts->getLineHeight();
    // One line of height 0.05 gives a band of 0.05 * (1 + 2 * 0.5) = 0.1 that starts at 0.45,
    // centred on 0.5. The text then starts at 0.475.
    const float bandHeight = lineHeight * (float(getLines().size()) + 2.0f * kPauseBandMargin);
    const float bandTop = 0.5f - bandHeight / 2.0f;
    COrthoCamera screen;
    screen.begin(context);
    UI::CUIRenderer renderer(context);
    renderer.begin();
    renderer.drawQuad(UI::TUIRect{0.0f, bandTop, 1.0f, bandHeight}, nullptr, kPauseBandColour);
    float top = bandTop + lineHeight * kPauseBandMargin;
    for (const std::string& line : getLines()) {
        // The quad is placed by top but the text by 1 - top, so the two vertical directions must
        // not be mixed.
        renderer.drawText(*fonts, 0.5f - fonts->getTextWidth(line) / 2.0f, 1.0f - top, line);
        top += lineHeight;
    }
    renderer.end();
    screen.end(context);
}

void CRestoreResourcesState::onServerResumed()
{
    CGame::instance()->getStateStack().pop();
}
