#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Tarnwick/FVFBuffer.h"
#include "Tarnwick/IndexBuffer.h"
#include "engine/Trees/TreeInstance.h"

struct TRenderContext;

// A corner of the replicated billboard quad: corner x, y (z = 1), the tile's
// texture coordinates and the register of its instance's record.
struct TBillboardVertex {
    static constexpr DWORD FVF = 0xC0202;
    float x, y, z;
    float u, v;
    float constantOffset;
};
static_assert(sizeof(TBillboardVertex) == 24, "billboard vertices are 24 bytes");

// The layout of the billboard atlas: images in rows of `columns` tiles.
struct TBillboardAtlasLayout {
    int columns = 0;
    int rows = 0;
    int side = 0;
};

// Collects the billboard records of the trees drawn far away and draws them
// all with one replicated quad through the "BillboardsTrees" shader, up to
// `maxInstances` trees per draw call.
class ForestBillboards {
public:
    static constexpr int kFirstConstant = 8;
    static constexpr int kRegistersPerInstance = 2;
    static constexpr int kMaxInstances = 128;

    void init(TRenderContext& context);
    void setTiles(float columns, float rows);
    // min(128, (registers - 8) / 2).
    static int maxInstancesFor(int vertexConstants);
    static TBillboardAtlasLayout computeLayout(int images);
    // The transparent border of an image (A8R8G8B8 rows) as a fraction of its
    // width.
    static float measureImageMargin(const uint8_t* pixels, int width, int height);

    void append(const TForestBillboardRecord& record) { pending.push_back(record); }
    size_t getPendingCount() const { return pending.size(); }
    // Draws and clears the pending records; their number.
    int drawPending(TRenderContext& context);
    int getMaxInstances() const { return maxInstances; }
    float getTileU() const { return tileU; }
    float getTileV() const { return tileV; }
    void releaseDeviceObjects();
    void restoreDeviceObjects(TRenderContext& context);

private:
    void beginBatch(TRenderContext& context);
    void endBatch();

    float tileU = 1.0f;
    float tileV = 1.0f;
    int maxInstances = 0;
    std::vector<TForestBillboardRecord> pending;
    FVFBuffer<TBillboardVertex> vertices;
    IndexBuffer indices;
};
