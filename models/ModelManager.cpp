/*
 * Keeps skinned model cores under their own names and makes instances from them; a null core is
 * ignored.
 */
#include "models/ModelManager.h"

void CModelManager::addSkinnedCore(std::unique_ptr<CCoreModel> core)
{
    if (!core)
        return;
    const std::string name = core->getName();
    skinnedCores[name] = std::move(core);
}

CModelInstance* CModelManager::getNewInstance(const std::string& name) const
{
    const auto found = skinnedCores.find(name);
    return found == skinnedCores.end() ? nullptr : found->second->newInstance();
}
