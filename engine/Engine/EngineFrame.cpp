#include "engine/Engine/Engine.h"

#include "engine/Profiler/Profiler.h"
#include "engine/Sky/Glare.h"
#include "engine/Sky/Sky.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Pvs.h"
#include "engine/Terrain/Terrain.h"
#include "engine/Terrain/TerrainGrass.h"
#include "engine/Trees/Forest.h"
#include "engine/app/RenderContext.h"
#include "engine/render/PostEffects.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/RenderTarget.h"
#include "models/particles/ParticleManager.h"
#include "platform/Direct3DDevice9.h"

namespace {

constexpr D3DCOLOR kWhite = 0xFFFFFFFF;

void switchEffect(std::set<CPostEffect*>& effects, CPostEffect* effect, bool on)
{
    if (!effect)
        return;
    if (on)
        effects.insert(effect);
    else
        effects.erase(effect);
}

} // namespace

void CEngine::setDefaultRenderStates()
{
    platform::Direct3DDevice9* device = renderContext ? renderContext->device : nullptr;
    if (!device)
        return;
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    for (DWORD stage = 0; stage < 3; ++stage) {
        setLinearFilter(stage);
        setMipFilterPoint(stage);
    }
    setSolidFill();
}

void CEngine::beginFrame()
{
    if (!renderContext || !backBufferTarget)
        return;
    // The blur's image of earlier frames is stale once it was off.
    if (renderContext->r_blur && motionBlur && !activeEffects.count(motionBlur))
        motionBlur->restart();
    switchEffect(activeEffects, motionBlur, renderContext->r_blur);
    switchEffect(activeEffects, blackAndWhite, renderContext->r_black_and_white);
    // Without a scene target (the device refused it) the frame goes straight
    // to the back buffer and the effects wait.
    // Distortion particles bend the finished scene, which they read from its target.
    const bool offscreen = !activeEffects.empty() || renderContext->r_post_process_backbuffer ||
                           scenePictureReaders > 0 || (particles && particles->wantsSceneTexture());
    if (!offscreen || !sceneTargetA || !sceneTargetA->getTexture()) {
        currentTarget = backBufferTarget;
        currentTarget->beginScene();
        return;
    }
    currentTarget = sceneTargetA;
    D3DVIEWPORT9 viewport;
    viewport.X = 0;
    viewport.Y = 0;
    viewport.Width = DWORD(renderContext->backBufferWidth);
    viewport.Height = DWORD(renderContext->backBufferHeight);
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    renderContext->device->SetViewport(viewport);
    currentTarget->beginScene();
}

void CEngine::applyPostEffects()
{
    // Drawn into the back buffer, the frame has no effect to run (or, without
    // scene targets, nothing the effects could read).
    if (!currentTarget || currentTarget == backBufferTarget)
        return;
    currentTarget->endScene();
    CRenderTexture* targets[2] = {sceneTargetA, sceneTargetB};
    int i = currentTarget == sceneTargetA ? 0 : 1;
    size_t left = activeEffects.size();
    for (CPostEffect* effect : activeEffects) {
        CRenderTarget* destination = left == 1 ? static_cast<CRenderTarget*>(backBufferTarget) : targets[1 - i];
        effect->apply(*renderContext, *targets[i], *destination);
        i = 1 - i;
        --left;
    }
}

void CEngine::presentSceneTarget()
{
    if (!currentTarget || currentTarget == backBufferTarget)
        return;
    currentTarget->endScene();
    currentTarget = activeEffects.empty() ? static_cast<CRenderTarget*>(backBufferTarget) : sceneTargetB;
    presentSource = sceneTargetA;
    currentTarget->beginScene();
    setColorWriteMask(true, true, true, true);
    drawTargetOverScreen(*renderContext, *presentSource, kWhite);
    setColorWriteRGB();
}

void CEngine::bindSceneTexture(int stage)
{
    if (presentSource)
        presentSource->setTexture(stage);
}

void CEngine::beginDeviceScene()
{
    // Drawing into the back buffer keeps its scene open for the overlays.
    if (currentTarget != backBufferTarget && renderContext && renderContext->device)
        renderContext->device->BeginScene();
}

void CEngine::endDeviceScene()
{
    if (renderContext && renderContext->device)
        renderContext->device->EndScene();
    advanceSceneCounter();
}

void CEngine::present()
{
    if (renderContext && renderContext->device)
        renderContext->device->Present();
}

void CEngine::renderSky()
{
    if (renderContext->r_sky)
        sky->render(*renderContext);
}

void CEngine::renderTerrain()
{
    CProfiler& profiler = *CProfiler::instance();
    profiler.beginMark("TerrainGrass");
    if (renderContext->r_grass)
        grass->render(*renderContext, *terrain);
    profiler.endMark("TerrainGrass");
    profiler.beginMark("Terrain");
    if (renderContext->r_ground) {
        if (renderContext->r_pvs)
            pvs->render(*renderContext);
        else
            terrain->render(*renderContext);
    }
    profiler.endMark("Terrain");
    // The grass and the ground are most of a frame's pixels: ending the scene
    // here hands them to the software rasteriser's threads, which fill them
    // while the rest of the frame is still being sent. Outside a scene (a
    // drawing of the terrain alone) there is nothing to hand over.
    if (renderContext->device && SUCCEEDED(renderContext->device->EndScene()))
        renderContext->device->BeginScene();
}

void CEngine::renderStaticMeshes()
{
    if (renderContext->r_static_meshes) {
        CProfiler::instance()->beginMark("StaticMeshes");
        staticMeshes->renderGroup(*renderContext, 0);
        CProfiler::instance()->endMark("StaticMeshes");
    }
    renderTrees();
}

void CEngine::renderTrees()
{
    CProfiler::instance()->beginMark("Trees");
    if (renderContext->r_forest)
        forest->render(*renderContext);
    CProfiler::instance()->endMark("Trees");
}

void CEngine::updateGlare()
{
    if (renderContext->r_glare)
        glare->update(*renderContext, *atmosphere);
}

void CEngine::renderGlare()
{
    if (renderContext->r_glare)
        glare->render(*renderContext);
}

void CEngine::setBlur(bool on)
{
    if (on && motionBlur)
        motionBlur->restart();
    renderContext->r_blur = on;
}

bool CEngine::getBlur() const
{
    return renderContext->r_blur;
}
