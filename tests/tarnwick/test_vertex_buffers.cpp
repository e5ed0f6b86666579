/*
 * Tests vertex and index buffers that keep a copy in system memory and upload it to the device. A
 * test fills the system copy, calls restore to create the device copy, binds the indices where
 * needed, draws, and reads single pixels back. The fixture supplies the device, a context that
 * counts uploaded bytes, and the list of warnings that broken preconditions add to. Buffers left
 * bound are unbound at the end of a test, because the device holds a reference to them.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Tarnwick/FVFBuffer.h"
#include "Tarnwick/IndexBuffer.h"
#include "platform/Direct3DBuffer9.h"
#include "render/test_shader_device.h"

namespace {

constexpr D3DCOLOR kClearColour = 0xFF000080;

// A pre-transformed corner with a colour.
struct TCornerVertex {
    // The fields below must stay in the order this format implies: position with rhw first, then
    // the colour. One vertex is 20 bytes.
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    float x, y, z, rhw;
    D3DCOLOR colour;
};

// Lets the tests look at the device copy.
class CTestVertexBuffer : public FVFBuffer<TCornerVertex> {
public:
    platform::Direct3DVertexBuffer9* deviceBuffer() const { return vertex_buffer; }
};

class VertexBuffersTest : public ShaderDeviceFixture {
protected:
    void SetUp() override
    {
        ShaderDeviceFixture::SetUp();
        useVertexColours();
        clear(kClearColour);
    }

    // The four corners of the rectangle, as a strip: top left, top right,
    // bottom left, bottom right.
    static void fillRectangle(TCornerVertex* corners, float left, float top, float right, float bottom, D3DCOLOR colour)
    {
        const float xs[4] = {left, right, left, right};
        const float ys[4] = {top, top, bottom, bottom};
        for (int corner = 0; corner < 4; ++corner)
            corners[corner] = {xs[corner], ys[corner], 0.5f, 1.0f, colour};
    }
};

TEST_F(VertexBuffersTest, CreateGivesZeroedVerticesOfTheCount)
{
    CTestVertexBuffer buffer;
    TCornerVertex* vertices = buffer.create(3);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(buffer.getVertexCount(), 3);
    EXPECT_EQ(buffer.getVertexs(), vertices);
    const std::vector<uint8_t> zeros(3 * sizeof(TCornerVertex), 0);
    EXPECT_EQ(std::memcmp(vertices, zeros.data(), zeros.size()), 0);
    // Asking for zero vertices returns null, reports once, and also drops the three vertices held
    // before, so the old pointer must not be used again.
    EXPECT_EQ(buffer.create(0), nullptr);
    EXPECT_EQ(buffer.getVertexs(), nullptr);
    EXPECT_EQ(warnings, std::vector<std::string>{"FVFBuffer: assertion 'owned_vertexs' failed"});
}

TEST_F(VertexBuffersTest, RestoreUploadsTheSystemCopyOnce)
{
    CTestVertexBuffer buffer;
    fillRectangle(buffer.create(4), 0, 0, 10, 10, 0xFFFF0000);
    ASSERT_TRUE(buffer.restore(context));
    // Four vertices of 20 bytes make 80. The count must still be 80 after the second call, because
    // a buffer that already has a device copy is left as it is.
    EXPECT_EQ(context.vertexBufferBytes, int(4 * sizeof(TCornerVertex)));
    ASSERT_TRUE(buffer.restore(context));
    EXPECT_EQ(context.vertexBufferBytes, int(4 * sizeof(TCornerVertex))) << "the second restore uploads nothing";

    platform::Direct3DVertexBuffer9* deviceCopy = buffer.deviceBuffer();
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(deviceCopy->GetDesc(desc), S_OK);
    EXPECT_EQ(desc.FVF, TCornerVertex::FVF);
    EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
    // Masked, so any further usage bits the device reports do not matter.
    EXPECT_EQ(desc.Usage & D3DUSAGE_WRITEONLY, D3DUSAGE_WRITEONLY);
    void* bytes = nullptr;
    ASSERT_EQ(deviceCopy->Lock(0, 0, &bytes, D3DLOCK_READONLY), S_OK);
    EXPECT_EQ(std::memcmp(bytes, buffer.getVertexs(), 4 * sizeof(TCornerVertex)), 0);
    deviceCopy->Unlock();
}

TEST_F(VertexBuffersTest, ShaderModeBuffersCarryNoFormat)
{
    CTestVertexBuffer buffer;
    // Set before restore, since the format is given to the device copy when it is created.
    buffer.setShaderMode(true);
    fillRectangle(buffer.create(4), 0, 0, 10, 10, 0xFFFF0000);
    ASSERT_TRUE(buffer.restore(context));
    D3DVERTEXBUFFER_DESC desc;
    buffer.deviceBuffer()->GetDesc(desc);
    EXPECT_EQ(desc.FVF, 0u);
}

TEST_F(VertexBuffersTest, DrawsStripsListsAndFromSystemMemory)
{
    CTestVertexBuffer buffer;
    TCornerVertex* corners = buffer.create(8);
    fillRectangle(corners, 0, 0, 16, 16, 0xFFFF0000);
    fillRectangle(corners + 4, 32, 16, 48, 32, 0xFF00FF00);
    IndexBuffer indices;
    const uint16_t strip[] = {0, 1, 2, 3, 4, 5, 6, 7};
    std::memcpy(indices.resize(8), strip, sizeof(strip));
    ASSERT_TRUE(buffer.restore(context));
    ASSERT_TRUE(indices.restore(context));
    // Eight indices of two bytes each.
    EXPECT_EQ(context.indexBufferBytes, 16);
    // The indexed draws below take their indices from the device, so this has to come first. The
    // vertex buffer needs no such call here.
    indices.setIndices(device);

    EXPECT_EQ(buffer.drawIndexedStrip(device, 0, 2), S_OK);
    EXPECT_TRUE(near(pixelAt(8, 8), 0xFFFF0000));
    EXPECT_TRUE(near(pixelAt(40, 24), kClearColour));
    // Starting at 4 selects corners 4 to 7, the second rectangle. Two triangles of a strip use
    // four corners.
    EXPECT_EQ(buffer.drawIndexedStrip(device, 4, 2), S_OK);
    EXPECT_TRUE(near(pixelAt(40, 24), 0xFF00FF00));

    clear(kClearColour);
    // Here the face count comes first and the first vertex second: two faces from vertex 4. The
    // vertices are read from the system copy.
    EXPECT_EQ(buffer.drawStripUP(device, 2, 4), S_OK);
    EXPECT_TRUE(near(pixelAt(40, 24), 0xFF00FF00));
    EXPECT_TRUE(near(pixelAt(8, 8), kClearColour));

    clear(kClearColour);
    // One triangle with corners (0,0), (16,0) and (0,16). Pixel (4,4) lies inside it, while
    // (12,12) is beyond the slanted edge, where x + y is 16.
    EXPECT_EQ(buffer.drawList(device, 1), S_OK) << "the first three corners";
    EXPECT_TRUE(near(pixelAt(4, 4), 0xFFFF0000));
    EXPECT_TRUE(near(pixelAt(12, 12), kClearColour));
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(VertexBuffersTest, IndexedListsReadTheIndices)
{
    CTestVertexBuffer buffer;
    fillRectangle(buffer.create(4), 8, 8, 24, 24, 0xFF0000FF);
    IndexBuffer indices;
    // The two triangles share the edge from top right to bottom left. Starting the second one at 2
    // gives both the same winding, so culling treats them alike.
    const uint16_t quad[] = {0, 1, 2, 2, 1, 3};
    std::memcpy(indices.resize(6), quad, sizeof(quad));
    ASSERT_TRUE(buffer.restore(context) && indices.restore(context));
    indices.setIndices(device);
    EXPECT_EQ(buffer.drawIndexedList(device, 0, 2), S_OK);
    EXPECT_TRUE(near(pixelAt(10, 22), 0xFF0000FF));
    EXPECT_TRUE(near(pixelAt(22, 10), 0xFF0000FF));
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
}

TEST_F(VertexBuffersTest, BrokenPromisesAreReportedAndRefused)
{
    CTestVertexBuffer buffer;
    EXPECT_FALSE(buffer.restore(context));
    fillRectangle(buffer.create(4), 0, 0, 10, 10, 0xFFFF0000);
    DWORD fvfBefore = 0;
    device->GetFVF(fvfBefore);
    // Zero faces is a valid request for this call and returns before touching the device, whereas
    // drawIndexedStrip below refuses zero.
    EXPECT_EQ(buffer.drawStripUP(device, 0, 0), S_OK) << "nothing to draw";
    DWORD fvfAfter = 0;
    device->GetFVF(fvfAfter);
    EXPECT_EQ(fvfAfter, fvfBefore) << "and no state set";
    // A strip of three faces needs 0 + 3 + 2 = 5 vertices, and the buffer has four.
    EXPECT_EQ(buffer.drawStripUP(device, 3, 0), D3DERR_INVALIDCALL) << "five corners from four";
    EXPECT_EQ(buffer.drawList(device, 1), D3DERR_INVALIDCALL) << "no device copy yet";
    ASSERT_TRUE(buffer.restore(context));
    EXPECT_EQ(buffer.drawIndexedStrip(device, 0, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer.drawIndexedList(device, 0, -1), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer.drawStripUP(device, -1, 0), D3DERR_INVALIDCALL);
    // One warning for each refused call, in call order. The draw with zero faces adds none, and
    // neither does the successful restore.
    EXPECT_EQ(warnings, (std::vector<std::string>{"FVFBuffer: assertion 'vertexs != NULL' failed",
                                                  "FVFBuffer: assertion 'firstVertex + anfaces + 2 <= vertexCount' failed",
                                                  "FVFBuffer: assertion 'vertex_buffer != NULL' failed",
                                                  "FVFBuffer: assertion 'anfaces > 0' failed",
                                                  "FVFBuffer: assertion 'facesCount > 0' failed",
                                                  "FVFBuffer: assertion 'anfaces >= 0' failed"}));
    EXPECT_TRUE(near(pixelAt(4, 4), kClearColour));
}

TEST_F(VertexBuffersTest, ReleasingABufferSomeoneStillHoldsIsReported)
{
    CTestVertexBuffer buffer;
    fillRectangle(buffer.create(4), 0, 0, 10, 10, 0xFFFF0000);
    ASSERT_TRUE(buffer.restore(context));
    // Binding makes the device hold its own reference, so the count is not zero when the buffer
    // lets go. The buffer still forgets its device copy, as the next check shows.
    buffer.setStreamSource(device, 0);
    buffer.release();
    EXPECT_FALSE(buffer.hasDeviceBuffer());
    EXPECT_EQ(warnings, std::vector<std::string>{"FVFBuffer: assertion 'count == 0' failed"});
    device->SetStreamSource(0, nullptr, 0, 0);
    warnings.clear();
    buffer.release();
    EXPECT_TRUE(warnings.empty()) << "releasing without a device copy does nothing";
}

TEST_F(VertexBuffersTest, BuffersComeBackAfterADeviceReset)
{
    CTestVertexBuffer buffer;
    fillRectangle(buffer.create(4), 0, 0, 16, 16, 0xFFFF0000);
    IndexBuffer indices;
    const uint16_t strip[] = {0, 1, 2, 3};
    std::memcpy(indices.resize(4), strip, sizeof(strip));
    ASSERT_TRUE(buffer.restore(context) && indices.restore(context));
    // Direct3D 9 refuses a reset while buffers in the default pool exist, so both must go first.
    // Neither has been bound, so no other reference remains and no warning is added.
    buffer.release();
    indices.release();
    EXPECT_TRUE(warnings.empty());
    EXPECT_FALSE(buffer.hasDeviceBuffer() || indices.hasDeviceBuffer());

    device->simulateDeviceLoss();
    ASSERT_EQ(device->Reset(params), S_OK);
    // Cleared so that the 80 and 8 bytes checked below can only come from the new upload, which is
    // made from the system copies without filling them again.
    context.vertexBufferBytes = context.indexBufferBytes = 0;
    // A reset puts the device state back to its defaults, so the colour setup from SetUp has to be
    // repeated before drawing.
    useVertexColours();
    ASSERT_TRUE(buffer.restore(context) && indices.restore(context));
    EXPECT_EQ(context.vertexBufferBytes, int(4 * sizeof(TCornerVertex)));
    EXPECT_EQ(context.indexBufferBytes, 8);
    indices.setIndices(device);
    clear(kClearColour);
    EXPECT_EQ(buffer.drawIndexedStrip(device, 0, 2), S_OK);
    EXPECT_TRUE(near(pixelAt(8, 8), 0xFFFF0000));
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetIndices(nullptr);
}

TEST_F(VertexBuffersTest, IndexBuffersKeepTheirIndicesForTheDevice)
{
    IndexBuffer indices;
    EXPECT_EQ(indices.getCount(), 0);
    EXPECT_FALSE(indices.restore(context)) << "no indices, no device copy";
    uint16_t* values = indices.resize(5);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(indices.getCount(), 5);
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(values[index], 0);
    // Without a device copy this only reports. The failed restore above was silent, as the list
    // holds just this one warning.
    indices.setIndices(device);
    EXPECT_EQ(warnings, std::vector<std::string>{"IndexBuffer: assertion 'index_buffer != NULL' failed"});
    ASSERT_TRUE(indices.restore(context));
    ASSERT_TRUE(indices.restore(context));
    // Five indices of two bytes, uploaded once although restore ran twice.
    EXPECT_EQ(context.indexBufferBytes, 10);
    indices.release();
    // The second release finds no device copy and adds no warning.
    indices.release();
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(indices.resize(0), nullptr);
}

} // namespace
