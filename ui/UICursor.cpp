/*
 * Ties a particle system to the mouse position. The cursor owns the instance and deletes it when
 * it is replaced or the cursor goes; setPosition moves both together.
 */
#include "ui/UICursor.h"

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"

CUICursor::~CUICursor()
{
    delete particles;
}

void CUICursor::setPosition(const TPoint& point)
{
    CMouseState::setPosition(point);
    if (particles)
        particles->set_position(point);
}

void CUICursor::setParticleSystem(const std::string& name)
{
    delete particles;
    // Cleared at once, since without an engine or particle manager nothing new is assigned and the
    // pointer would still name the deleted instance.
    particles = nullptr;
    CEngine* engine = CEngine::instance();
    if (CParticleManager* manager = engine ? engine->getParticles() : nullptr)
        particles = manager->createInstance(name, false);
    // Places the new system at the pointer now, without waiting for the next move.
    if (particles)
        particles->set_position(position);
}

void CUICursor::update(float elapsed, const TRenderContext& context)
{
    if (!particles)
        return;
    particles->update(elapsed);
    CEngine* engine = CEngine::instance();
    if (IOManager* input = engine ? engine->getInput() : nullptr)
        input->readMouse(*this, context);
}

void CUICursor::render(TRenderContext& context)
{
    if (particles)
        particles->render(context);
}
