#pragma once
#include <vector>

#include "Tarnwick/FVFBuffer.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/math/Matrix.h"

class CMeshInstance;
struct TRenderContext;
namespace platform {
class Direct3DIndexBuffer9;
}

// The instances of one opaque core drawn with few calls. Their vertices,
// placed by each instance's world matrix and carrying its colour, fill one
// vertex buffer for every level of detail; each submesh of each level has one
// triangle list running over the instances in order. A frame draws every run
// of neighbouring shown instances that share level, lightmap and facing with
// one call per submesh. An instance whose matrix or colour changed is placed
// again before the frame draws.
class CMeshBatch {
public:
    CMeshBatch(StaticMesh& core, std::vector<CMeshInstance*> instances);
    ~CMeshBatch();
    CMeshBatch(const CMeshBatch&) = delete;
    CMeshBatch& operator=(const CMeshBatch&) = delete;

    // Cores drawn the plain way: opaque, no alpha test, no effect shader.
    static bool canBatch(const StaticMesh& core);

    void render(TRenderContext& context);
    // Device loss: the buffers are made again at the next draw.
    void release();

    const std::vector<CMeshInstance*>& getInstances() const { return instances; }

private:
    // One level: the core itself (index 0) or one of its levels of detail.
    struct TLevel {
        StaticMesh* mesh = nullptr;
        int firstVertex = 0;
        // Per submesh: first index of its list and triangles per instance.
        std::vector<int> firstIndex;
        std::vector<int> triangles;
    };
    struct TRun {
        int first = -1;
        int count = 0;
        int level = 0;
        int lightmap = 0;
        bool clockwise = false;
    };

    void buildLists(std::vector<uint32_t>& list);
    void place(size_t index);
    bool refresh(TRenderContext& context);
    static bool shows(const TRenderContext& context, CMeshInstance& instance);
    int levelOf(const TRenderContext& context, const CMeshInstance& instance) const;
    void draw(TRenderContext& context, const TRun& run);

    StaticMesh& core;
    std::vector<CMeshInstance*> instances;
    std::vector<TMatrix> placedMatrices;
    std::vector<D3DCOLOR> placedColours;
    std::vector<TLevel> levels;
    int verticesPerInstance = 0;
    FVFBuffer<TMeshVertex> vertices;
    std::vector<uint32_t> indexList;
    platform::Direct3DIndexBuffer9* indexBuffer = nullptr;
};
