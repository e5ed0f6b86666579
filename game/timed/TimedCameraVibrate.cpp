/*
 * Shakes a camera vertically with a damped sine wave. A constructor either fixes the camera for
 * the whole action or leaves the pointer null, in which case render uses the camera of the context
 * it is given. The offset is computed afresh from the elapsed time at each render, so no shake
 * state passes from one frame to the next.
 */
#include "game/timed/TimedCameraVibrate.h"

#include <cmath>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/FloatText.h"

namespace {

CCamera* activeCamera()
{
    CEngine* engine = CEngine::instance();
    TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    return context ? context->camera : nullptr;
}

} // namespace

CTimedCameraVibrate::CTimedCameraVibrate(float amplitude, float frequency, bool onCurrentCamera)
    : CTimedCameraVibrate(amplitude, frequency, onCurrentCamera ? activeCamera() : nullptr)
{
    // The delegated constructor set the flag from the pointer, which is null when there is no
    // engine or context. The caller's choice is put back so that writeLua saves what was asked
    // for.
    this->onCurrentCamera = onCurrentCamera;
}

CTimedCameraVibrate::CTimedCameraVibrate(float amplitude, float frequency, CCamera* camera)
    : CTimedAction(SPACE_PRERENDER), camera(camera), amplitude(amplitude), frequency(frequency),
      onCurrentCamera(camera != nullptr)
{
}

void CTimedCameraVibrate::render(TRenderContext& context)
{
    CCamera* target = camera ? camera : context.camera;
    if (!target)
        return;
    const float duration = getDuration(), elapsed = getElapsed();
    // Without a duration t stays 0 and the shake does not decay. Otherwise, halfway through, t =
    // 0.5 leaves e^-2.5, about 8% of the amplitude.
    const float t = duration > 0.0f ? elapsed / duration : 0.0f;
    target->addShakeOffset(TPoint(0.0f, std::exp(-5.0f * t) * std::sin(elapsed * frequency) * amplitude, 0.0f));
}

bool CTimedCameraVibrate::writeLua(std::ostream& out) const
{
    out << "new_timed_camera_vibrate( " << floatToText(amplitude) << ", " << floatToText(frequency) << ", "
        << (onCurrentCamera ? "true" : "false") << " )";
    return true;
}
