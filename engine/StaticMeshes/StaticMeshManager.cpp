#include "engine/StaticMeshes/StaticMeshManager.h"

#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"

bool StaticMeshManager::load(const std::string& file)
{
    if (!fileExists(file))
        return false;
    logWarning("StaticMeshes: '%s' skipped: this build does not read static meshes", file.c_str());
    return false;
}

void StaticMeshManager::unloadMeshes(int) {}

void StaticMeshManager::adoptTerrainLight(const CTerrain&) {}

bool StaticMeshManager::hasMesh(const std::string&) const
{
    return false;
}

void StaticMeshManager::renderGroup(TRenderContext&, int) {}
