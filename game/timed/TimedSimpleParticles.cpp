/*
 * Keeps a system name and a placement, and launches one burst from them in onEnd.
 */
#include "game/timed/TimedSimpleParticles.h"

#include "engine/Engine/Engine.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/SimpleParticleManager.h"

namespace {

CSimpleParticleManager* engineSimpleParticles()
{
    CEngine* engine = CEngine::instance();
    CParticleManager* particles = engine ? engine->getParticles() : nullptr;
    // The engine and its particle manager may each be null; the null result then makes onEnd
    // launch nothing.
    return particles ? &particles->getSimpleParticles() : nullptr;
}

} // namespace

CTimedSimpleParticles::CTimedSimpleParticles(const std::string& systemName, const CSpatialElem& element)
    : CTimedSimpleParticles(systemName, element, engineSimpleParticles())
{
}

// Only the placement of the element is copied, whatever kind it is.
CTimedSimpleParticles::CTimedSimpleParticles(const std::string& systemName, const CSpatialElem& element,
                                             CSimpleParticleManager* particles)
    : CTimedAction(SPACE_WORLD), systemName(systemName), placement(element), particles(particles)
{
}

void CTimedSimpleParticles::onEnd()
{
    // The pointer was taken when the action was made and is not looked up again, so the manager
    // has to outlive the action.
    if (particles)
        particles->launchParticles(systemName, placement, 1.0f);
}

bool CTimedSimpleParticles::matches(int code, int)
{
    // The id is ignored: this code matches whatever system the action names.
    return code == REMOVE_PARTICLES_RELOADED;
}
