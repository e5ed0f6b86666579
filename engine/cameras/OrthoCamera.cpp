/*
 * Applies the viewport to the device, then sets an identity view and an orthographic unit-square
 * projection with depth 0 to 1.
 */
#include "engine/cameras/OrthoCamera.h"

#include "engine/app/RenderContext.h"
#include "platform/Direct3DDevice9.h"

void COrthoCamera::apply(TRenderContext& context, bool)
{
    updateViewport(context);
    if (context.device)
        context.device->SetViewport(viewport);
    view.setIdentity();
    projection.setOrthoOffCenterRH(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    finishApply(context);
    updateVectors();
}
