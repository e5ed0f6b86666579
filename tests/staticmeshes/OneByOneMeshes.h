#pragma once
// A static mesh manager that reads documents as loading did before its groups
// were built once: every instance read builds every group and batch again.
// The reference the once-built groups are compared with, and timed beside.

#include <string>

#include "engine/StaticMeshes/StaticMeshManager.h"

class COneByOneMeshes : public StaticMeshManager {
public:
    CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) override
    {
        CSpatialElem* made = StaticMeshManager::createInstance(coreName, position);
        getGroup(0);
        return made;
    }
};
