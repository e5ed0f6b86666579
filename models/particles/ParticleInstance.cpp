#include "models/particles/ParticleInstance.h"

#include "models/particles/ParticleManager.h"
#include "models/particles/ParticleSystemDefinition.h"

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
    directionSet = true;
}
