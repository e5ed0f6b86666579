#include "models/particles/ParticleManager.h"

#include <algorithm>

#include "engine/support/Log.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleSystemDefinition.h"

CParticleManager::~CParticleManager()
{
    clear();
}

void CParticleManager::clear()
{
    dropInstances();
    definitions.clear();
    systemLists.clear();
}

void CParticleManager::addDefinition(std::unique_ptr<CParticleSystemDefinition> definition)
{
    if (!definition)
        return;
    const std::string name = definition->getName();
    definitions[name] = std::move(definition);
}

CParticleInstance* CParticleManager::createInstance(const std::string& name, bool registerAsActive)
{
    const auto found = definitions.find(name);
    if (found == definitions.end()) {
        logWarning("Particle systems '%s' is missing", name.c_str());
        return nullptr;
    }
    CParticleInstance* instance = found->second->newInstance();
    if (instance && registerAsActive)
        registerInstance(*instance);
    return instance;
}

void CParticleManager::registerInstance(CParticleInstance& instance)
{
    if (instance.manager == this)
        return;
    if (instance.manager)
        instance.manager->unregisterInstance(instance);
    instance.manager = this;
    active.push_back(&instance);
}

void CParticleManager::unregisterInstance(CParticleInstance& instance)
{
    if (instance.manager != this)
        return;
    instance.manager = nullptr;
    active.erase(std::remove(active.begin(), active.end(), &instance), active.end());
}

void CParticleManager::render(TRenderContext& context)
{
    for (CParticleInstance* instance : active)
        instance->render(context);
}

// The owners still hold the instances: they only stop being drawn.
void CParticleManager::dropInstances()
{
    for (CParticleInstance* instance : active)
        instance->manager = nullptr;
    active.clear();
}
