/*
 * Keeps the text shown while a long operation blocks the program, and draws frames from inside
 * that operation. A new step and a count both change the lines and then go through redraw, which
 * either draws at once or marks the change as pending. Drawing runs the frame renderer, which
 * needs render to be callable in the middle of the blocked work.
 */
#include "game/states/LoadingState.h"

#include <algorithm>

#include "engine/Engine/Splash.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Timer.h"
#include "game/FrameRenderer.h"
#include "game/states/BootState.h"

namespace {

constexpr int kLineX = 3;
constexpr D3DCOLOR kOpaqueWhite = 0xFFFFFFFFu;

} // namespace

CLoadingState::CLoadingState() : CGameState(SHARED_SEQUENCER) {}

CLoadingState::~CLoadingState() = default;

void CLoadingState::beginStep(const std::string& text)
{
    stepStart = getTimeSeconds();
    lines.assign(1, text);
    redraw();
    stepText = text;
}

// Before any step there is no line to rewrite: the count starts one.
void CLoadingState::showProgress(unsigned done, unsigned total)
{
    std::string line = stepText;
    if (total > 0) {
        // The percentage is held within 0 to 100 and truncated: 2 of 3 gives 66.67 and shows as
        // 66%, and a count past the total stays at 100%.
        const double percent = std::min(100.0, std::max(0.0, double(done) / double(total) * 100.0));
        line += " " + std::to_string(int(percent)) + "%";
    } else {
        line += ".";
    }
    if (lines.empty())
        lines.push_back(line);
    else
        lines.back() = line;
    redraw();
}

void CLoadingState::render(TRenderContext& context)
{
    clearDepth();
    if (CSplash* splash = CEngine::instance()->getSplash())
        splash->render(context);
    int y = 0;
    for (const std::string& line : lines)
        y += drawText(kLineX, y, kOpaqueWhite, "%s", line.c_str());
}

void CLoadingState::redraw()
{
    // At 30 redraws a second, a change less than about 33 ms after the last drawing is only
    // marked. The first one is drawn whatever the clock says.
    if (drawnOnce && getTimeSeconds() - lastRedraw < 1.0 / kRedrawsPerSecond)
        redrawPending = true;
    else
        drawNow();
}

void CLoadingState::showPendingProgress()
{
    if (redrawPending)
        drawNow();
}

void CLoadingState::drawNow()
{
    drawnOnce = true;
    redrawPending = false;
    // Taken before the frame is drawn, so the drawing time counts towards the interval.
    lastRedraw = getTimeSeconds();
    if (CFrameRenderer* renderer = getFrameRenderer())
        renderer->renderFrame();
}

const std::vector<std::string>& CLoadingState::getRulesNames()
{
    // The leading colons pick the free function; without them this would call itself.
    return ::getRulesNames();
}
