#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Tarnwick/FVFBuffer.h"
#include "Tarnwick/IndexBuffer.h"
#include "engine/Engine/ManagedResource.h"

struct TRenderContext;

// One instance's data for the vertex shader: two constant registers that the
// owner fills (the forest puts a billboard's place, size and picture there).
struct TInstanceRecord {
    float values[8] = {};
};
static_assert(sizeof(TInstanceRecord) == 32, "a record is copied as two registers");

// Draws many copies of one small mesh with few draw calls. The mesh is
// replicated max_instances times into one vertex and one index buffer, each
// copy's vertices carrying the first constant register of their instance (the
// sixth float of a 24-byte vertex). Each frame the owner appends one record
// per copy to draw; render uploads the records as vertex-shader constants,
// max_instances at a time, and draws one group per call; the vertex shader
// places each copy from its registers.
//
// Order: setFirstConstantIndex (optional), setMaxInstances, replicateBuffers,
// device buffers made by the owner; then every frame records and render.
class MeshCollector : public CManagedResource {
public:
    // The float of a replicated vertex that holds its constant offset.
    static constexpr int kOffsetFloat = 5;
    static constexpr int kVertexBytes = 24;

    MeshCollector() = default;
    ~MeshCollector() override = default;

    // Only before setMaxInstances.
    void setFirstConstantIndex(int firstRegister);
    // max_instances = the requested count, at most what the constants left
    // after the first register hold; `constants` is the device's count.
    void setMaxInstances(int requested, int batches, int constants);
    void setMaxInstances(int requested, int batches);
    int getMaxInstances() const { return max_instances; }
    int getIndicesPerInstance() const { return indicesPerInstance; }

    // Fills the system copies of both buffers with max_instances copies of
    // the mesh; the owner makes the device buffers afterwards.
    template <class TVertex>
    bool replicateBuffers(const TVertex* meshVertices, int vertexCount, FVFBuffer<TVertex>& vertexBuffer,
                          const uint16_t* meshIndices, int indexCount, IndexBuffer& indexBuffer)
    {
        static_assert(sizeof(TVertex) == kVertexBytes, "replicated vertices are 24 bytes");
        if (!checkOrder(max_instances != -1, "max_instances != -1 && \"Antes de replicar los buffers debes inicializar las instancias!\""))
            return false;
        indicesPerInstance = indexCount;
        TVertex* vertices = vertexBuffer.create(vertexCount * max_instances);
        uint16_t* indices = indexBuffer.resize(indexCount * max_instances);
        for (int copy = 0; copy < max_instances; ++copy) {
            const float offset = float(copy * registersPerInstance);
            for (int v = 0; v < vertexCount; ++v) {
                TVertex& target = vertices[copy * vertexCount + v];
                target = meshVertices[v];
                std::memcpy(reinterpret_cast<char*>(&target) + kOffsetFloat * sizeof(float), &offset, sizeof(float));
            }
            for (int i = 0; i < indexCount; ++i)
                indices[copy * indexCount + i] = uint16_t(meshIndices[i] + copy * vertexCount);
        }
        return true;
    }

    // Draws every pending record, batch by batch, and empties the lists;
    // answers the records drawn.
    int render(TRenderContext& context);

    virtual void clear() = 0;
    virtual int getRegistersPerInstance() const { return registersPerInstance; }
    virtual void beginBatch(TRenderContext&, int /*batch*/) {}
    virtual void drawInstances(TRenderContext& context, int count, int batch) = 0;
    virtual void endBatch(TRenderContext&, int /*batch*/) {}
    virtual std::vector<TInstanceRecord>& getInstanceList(int batch) = 0;

protected:
    bool checkOrder(bool condition, const char* expression) const;

    int max_instances = -1;
    int firstConstant = 0;
    int indicesPerInstance = 0;
    int registersPerInstance = 2;
    int batchCount = 1;
};

// The collector with one pending list for every batch.
class MeshCollectorList : public MeshCollector {
public:
    void clear() override { instances.clear(); }
    std::vector<TInstanceRecord>& getInstanceList(int) override { return instances; }

protected:
    std::vector<TInstanceRecord> instances;
};
