#pragma once
#include <string>

class CTerrain;
struct TRenderContext;

// The level's static meshes (staticMeshes.xml). Mesh files are not read yet: a
// level's static meshes file is reported and skipped, so the manager knows no
// mesh and draws nothing.
class StaticMeshManager {
public:
    void setRenderContext(TRenderContext* context) { renderContext = context; }
    // False when the file is missing or cannot be read.
    bool load(const std::string& file);
    // Level unload runs 1 (the level's meshes), then 0 (the shared cores).
    void unloadMeshes(int kind);
    void adoptTerrainLight(const CTerrain& terrain);
    bool hasMesh(const std::string& name) const;
    void renderGroup(TRenderContext& context, int group);
    void release() {}
    void restore(TRenderContext&) {}

private:
    TRenderContext* renderContext = nullptr;
};
