// The instance collector: its size from the constants, its call order, the
// replicated buffers and the split of the pending records into draws.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "engine/render/MeshCollector.h"

namespace {

struct TCardVertex {
    static constexpr DWORD FVF = 0x106;
    // The offset is filled in by replicateBuffers, separately for each copy of the vertex.
    float x = 0, y = 0, z = 0, u = 0, v = 0, offset = 0;
};

// Records what the collector asks of its owner.
class CRecordingCollector : public MeshCollectorList {
public:
    void releaseDeviceObjects() override {}
    void restoreDeviceObjects(TRenderContext&) override {}
    void beginBatch(TRenderContext&, int batch) override { calls += "begin" + std::to_string(batch) + " "; }
    void drawInstances(TRenderContext&, int count, int) override { calls += std::to_string(count) + " "; }
    void endBatch(TRenderContext&, int batch) override { calls += "end" + std::to_string(batch) + " "; }
    void add(int count)
    {
        for (int i = 0; i < count; ++i)
            instances.push_back(TInstanceRecord());
    }

    // One text in call order, such as "begin0 128 end0 ", so a single comparison checks order,
    // counts and batch numbers.
    std::string calls;
};

class MeshCollectorTest : public ::testing::Test {
protected:
    CWarningRecorder warnings;
    CRecordingCollector collector;
    TRenderContext context;
};

TEST_F(MeshCollectorTest, TheConstantsLeftAfterTheFirstRegisterLimitTheInstances)
{
    // The first index has to be set before the maximum. Of 256 constants, 8 are skipped, and at
    // two registers per instance the other 248 hold 124, fewer than the 128 asked for.
    collector.setFirstConstantIndex(8);
    collector.setMaxInstances(128, 1, 256);
    EXPECT_EQ(collector.getMaxInstances(), 124);
    // Drops earlier warnings, so the next check sees only the one for changing the index too late.
    warnings.clear();
    collector.setFirstConstantIndex(0);
    EXPECT_TRUE(warnings.any("Se ha intentado cambiar el primer indice"));
    CRecordingCollector small;
    small.setMaxInstances(50, 1, 256);
    // A request that fits is kept as it is.
    EXPECT_EQ(small.getMaxInstances(), 50);
}

TEST_F(MeshCollectorTest, PendingRecordsAreDrawnInGroupsOfTheMaximum)
{
    collector.setMaxInstances(128, 1, 256);
    collector.add(300);
    // 300 records split into 128 + 128 + 44 inside one begin and end pair. The return value is the
    // total drawn, and the list is emptied afterwards.
    EXPECT_EQ(collector.render(context), 300);
    EXPECT_EQ(collector.calls, "begin0 128 128 44 end0 ");
    EXPECT_TRUE(collector.getInstanceList(0).empty());
    collector.calls.clear();
    EXPECT_EQ(collector.render(context), 0);
    EXPECT_EQ(collector.calls, "") << "an empty list skips the batch";
}

TEST_F(MeshCollectorTest, ReplicatedCopiesCarryTheirRegisterAndOffsetIndices)
{
    CRecordingCollector unready;
    FVFBuffer<TCardVertex> vertices;
    IndexBuffer indices;
    // The offset of 9 occurs in no expected result, so a copy that kept it would show.
    const TCardVertex card[4] = {{0, 0, 0, 0, 0, 9}, {1, 0, 0, 1, 0, 9}, {0, 1, 0, 0, 1, 9}, {1, 1, 0, 1, 1, 9}};
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    // Without setMaxInstances the number of copies is unknown, so the call fails with a warning.
    EXPECT_FALSE(unready.replicateBuffers(card, 4, vertices, quad, 6, indices));
    EXPECT_TRUE(warnings.any("Antes de replicar los buffers debes inicializar las instancias!"));

    collector.setMaxInstances(3, 1, 256);
    ASSERT_TRUE(collector.replicateBuffers(card, 4, vertices, quad, 6, indices));
    // Three copies of 4 vertices and 6 indices. Vertex 11 is corner 3 of the last copy, so its
    // offset is 2 * 2 = 4.
    ASSERT_EQ(vertices.getVertexCount(), 12);
    ASSERT_EQ(indices.getCount(), 18);
    const TCardVertex* copies = vertices.getVertexs();
    EXPECT_EQ(copies[0].offset, 0.0f);
    EXPECT_EQ(copies[5].offset, 2.0f) << "the second copy starts two registers on";
    EXPECT_EQ(copies[11].offset, 4.0f);
    EXPECT_EQ(copies[11].x, 1.0f);
    // Indices move on by 4 per copy: the last one is 2 * 4 + 3 = 11.
    EXPECT_EQ(indices.getIndices()[17], 11);
    EXPECT_EQ(collector.getIndicesPerInstance(), 6);
}

} // namespace
