/*
 * Holds a particle instance's system name and direction, and signs the instance off from its
 * manager on destruction.
 */
#include "models/ParticleInstance.h"

#include "models/ParticleManager.h"
#include "models/ParticleSystemDefinition.h"

CParticleInstance::~CParticleInstance()
{
    if (manager)
        manager->unregisterInstance(*this);
}

void CParticleInstance::setDefinition(const CParticleSystemDefinition& definition)
{
    systemName = definition.getName();
}

void CParticleInstance::set_direction(const TPoint& value)
{
    direction = value;
    // Tells a given direction from one never set.
    directionSet = true;
}
