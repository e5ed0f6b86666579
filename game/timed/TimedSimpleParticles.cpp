#include "game/timed/TimedSimpleParticles.h"

#include "engine/Engine/Engine.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/SimpleParticleManager.h"

namespace {

CParticleManager* engineParticles()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getParticles() : nullptr;
}

} // namespace

CTimedSimpleParticles::CTimedSimpleParticles(const std::string& systemName, const CSpatialElem& element)
    : CTimedSimpleParticles(systemName, element, engineParticles())
{
}

// Only the placement of the element is copied, whatever kind it is.
CTimedSimpleParticles::CTimedSimpleParticles(const std::string& systemName, const CSpatialElem& element,
                                             CParticleManager* particles)
    : CTimedAction(SPACE_WORLD), systemName(systemName), placement(element), particles(particles)
{
}

void CTimedSimpleParticles::onEnd()
{
    CSimpleParticleManager* simple = particles ? particles->getSimpleParticles() : nullptr;
    if (simple)
        simple->launchParticles(systemName, placement, 1.0f);
}

bool CTimedSimpleParticles::matches(int code, int)
{
    return code == REMOVE_PARTICLES_RELOADED;
}
