/*
 * Adds a swaying offset to a camera each time the action is rendered. The angles come from the
 * game clock and not from the action's elapsed time, so the sway does not depend on when the
 * action started.
 */
#include "game/timed/TimedCameraBalance.h"

#include <cmath>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/FloatText.h"

namespace {

// Null when the engine, its render context or the camera is missing; the sway then follows
// whichever camera renders.
CCamera* engineCamera()
{
    CEngine* engine = CEngine::instance();
    TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    return context ? context->camera : nullptr;
}

} // namespace

CTimedCameraBalance::CTimedCameraBalance(float amplitude, float frequency1, float frequency2, bool onCurrentCamera)
    : CTimedCameraBalance(amplitude, frequency1, frequency2, onCurrentCamera ? engineCamera() : nullptr)
{
}

CTimedCameraBalance::CTimedCameraBalance(float amplitude, float frequency1, float frequency2, CCamera* camera)
    : CTimedAction(SPACE_PRERENDER), camera(camera), amplitude(amplitude), frequency1(frequency1),
      frequency2(frequency2)
{
}

void CTimedCameraBalance::render(TRenderContext& context)
{
    CCamera* target = camera ? camera : context.camera;
    if (!target)
        return;
    const float a1 = frequency1 * context.gameTime, a2 = frequency2 * context.gameTime;
    // Each component stays within the amplitude. With amplitude 0.5, a1 = 0 and a2 a quarter turn,
    // the offset is (0.5, 0.5, 0).
    target->addShakeOffset(TPoint(std::sin(a2) * amplitude * std::cos(a1), amplitude * std::sin(a2),
                                  std::cos(a2) * std::sin(a1) * amplitude));
}

bool CTimedCameraBalance::writeLua(std::ostream& out) const
{
    if (!camera)
        return false;
    // The camera itself cannot be written; "true" makes the rebuilt action take the engine's
    // camera at that time.
    out << "new_timed_camera_balance( " << floatToText(amplitude) << ", " << floatToText(frequency1) << ", "
        << floatToText(frequency2) << ", true )";
    return true;
}
