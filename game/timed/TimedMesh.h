#pragma once
#include <memory>
#include <string>

#include "engine/math/Point.h"
#include "game/timed/TimedAction.h"

class CMeshInstance;
class StaticMeshManager;

// A static mesh placed in the world for a while, in the terrain's light under
// it, that fades out over the action's duration (debris, a vanishing prop, a
// mark left by a spell). The action owns the mesh instance.
class CTimedMesh : public CTimedAction {
public:
    // Made from the engine's static meshes.
    CTimedMesh(const std::string& meshName, const TPoint& position, float rotationY, float rotationX, float rotationZ,
               float size);
    // The same from another manager; a mesh it does not know (reported by the
    // manager) leaves the action with nothing to show.
    CTimedMesh(StaticMeshManager* meshes, const std::string& meshName, const TPoint& position, float rotationY,
               float rotationX, float rotationZ, float size);
    ~CTimedMesh() override;

    bool update(float dt) override;
    void render(TRenderContext& context) override;
    // new_timed_mesh( "name", TPoint(x,y,z), rotation y, rotation x, rotation z, size )
    bool writeLua(std::ostream& out) const override;

    // Null when the mesh was not found.
    CMeshInstance* getMeshInstance() const { return mesh.get(); }

private:
    std::unique_ptr<CMeshInstance> mesh;
};
