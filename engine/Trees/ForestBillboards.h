#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Tarnwick/FVFBuffer.h"
#include "Tarnwick/IndexBuffer.h"
#include "engine/Trees/TreeInstance.h"
#include "engine/render/MeshCollector.h"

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
// `max_instances` trees per draw call. A managed resource: the engine
// releases and restores its buffers around a device reset.
class ForestBillboards : public MeshCollectorList {
public:
    static constexpr int kFirstConstant = 8;
    static constexpr int kMaxInstances = 128;

    void init(TRenderContext& context);
    void setTiles(float columns, float rows);
    static TBillboardAtlasLayout computeLayout(int images);
    // The transparent border of an image (A8R8G8B8 rows) as a fraction of its
    // width.
    static float measureImageMargin(const uint8_t* pixels, int width, int height);

    void append(const TForestBillboardRecord& record);
    size_t getPendingCount() const { return instances.size(); }
    float getTileU() const { return tileU; }
    float getTileV() const { return tileV; }

    void releaseDeviceObjects() override;
    void restoreDeviceObjects(TRenderContext& context) override;
    void beginBatch(TRenderContext& context, int batch) override;
    void drawInstances(TRenderContext& context, int count, int batch) override;
    void endBatch(TRenderContext& context, int batch) override;

private:
    float tileU = 1.0f;
    float tileV = 1.0f;
    FVFBuffer<TBillboardVertex> vertices;
    IndexBuffer indices;
};
