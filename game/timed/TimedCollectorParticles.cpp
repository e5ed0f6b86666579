/*
 * Keeps a set of particle instances moving and drawing after their effect has finished, and asks
 * to end in the first update where no instance reports anything left.
 */
#include "game/timed/TimedCollectorParticles.h"

#include <ostream>

#include "models/particles/ParticleInstance.h"

CTimedCollectorParticles::CTimedCollectorParticles(std::vector<std::unique_ptr<CParticleInstance>> instances)
    : CTimedAction(SPACE_POSTFX), instances(std::move(instances))
{
}

// Defined here because unique_ptr needs the complete CParticleInstance to delete it; the header
// only declares the class.
CTimedCollectorParticles::~CTimedCollectorParticles() = default;

bool CTimedCollectorParticles::update(float dt)
{
    bool anyLeft = false;
    // The loop does not stop at the first live instance, since each one must be advanced by dt. An
    // empty list ends the action at once.
    for (const auto& instance : instances)
        if (instance && instance->update(dt))
            anyLeft = true;
    return !anyLeft;
}

void CTimedCollectorParticles::render(TRenderContext& context)
{
    for (const auto& instance : instances)
        if (instance)
            instance->render(context);
}

bool CTimedCollectorParticles::matches(int code, int)
{
    return code == REMOVE_PARTICLES_RELOADED;
}

bool CTimedCollectorParticles::writeLua(std::ostream& out) const
{
    out << "--CTimedCollectorParticles";
    return true;
}
