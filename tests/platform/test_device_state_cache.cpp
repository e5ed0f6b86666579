// The device layer keeps what OpenGL already holds and gathers small draws
// from memory; none of that may change a picture.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "test_device_fixture.h"

#include "platform/Direct3DBuffer9.h"
#include "platform/Direct3DProgram.h"
#include "platform/Direct3DQuery9.h"
#include "platform/Direct3DTexture9.h"
#include "platform/Direct3DVertexDeclaration9.h"

namespace {

using StateCacheTest = DeviceFixture;

// Colours are packed as 0xAARRGGBB. Alpha is full because the tests compare whole 32-bit pixels,
// so a pixel with the right colour but another alpha does not match.
constexpr D3DCOLOR kDeviceStateCacheRed = 0xFFFF0000, kDeviceStateCacheGreen = 0xFF00FF00, kDeviceStateCacheBlue = 0xFF0000FF, kDeviceStateCacheBlack = 0xFF000000, kDeviceStateCacheWhite = 0xFFFFFFFF;
constexpr D3DCOLOR kDeviceStateCacheYellow = 0xFFFFFF00, kGrey = 0xFF808080;

D3DMATRIX deviceStateCacheIdentity()
{
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

// Direct3D multiplies row vectors by the matrix, so the offset sits in the fourth row. Putting it
// in the fourth column would disturb w instead of moving the vertex.
D3DMATRIX translation(float x, float y)
{
    D3DMATRIX m = deviceStateCacheIdentity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    return m;
}

// One primitive of a draw sequence, drawn either from memory (and so
// gathered with its neighbours) or from buffers (never gathered).
struct TPrimitive {
    D3DPRIMITIVETYPE type;
    // Number of primitives, not of vertices or indices: 4 lines in a list need 8 indices, while 3
    // segments of a strip need 4 vertices.
    UINT count;
    // Raw vertex bytes, so that coloured and screen vertices fit one type. The vertex count is
    // this size divided by stride.
    std::vector<uint8_t> vertices;
    UINT stride;
    // Empty means a draw without indices; both draw helpers choose their device call by this.
    std::vector<uint16_t> indices;
};

// Erases the vertex type by copying the vertices into bytes and keeping their size as the stride.
// The copy is a memcpy, so Vertex has to be a plain, trivially copyable struct.
template <typename Vertex>
TPrimitive primitive(D3DPRIMITIVETYPE type, UINT count, std::vector<Vertex> vertices, std::vector<uint16_t> indices = {})
{
    std::vector<uint8_t> bytes(vertices.size() * sizeof(Vertex));
    std::memcpy(bytes.data(), vertices.data(), bytes.size());
    return {type, count, bytes, UINT(sizeof(Vertex)), indices};
}

// Runs one list of primitives through two routes, memory and buffers, so that the buffer route can
// serve as the reference picture. The texture is made anew for each test and shared by the test
// bodies and paint().
class GatheringTest : public DeviceFixture {
protected:
    // The user-pointer calls read p only through the pointers passed here. paint() hands in
    // temporaries that die right after the draw, so a draw that is gathered for later must have
    // taken its own copy of vertices and indices by the time the call returns.
    void drawFromMemory(const TPrimitive& p)
    {
        // The indexed call wants the number of vertices the indices may reach, which only the byte
        // size and the stride can tell.
        const UINT vertexCount = UINT(p.vertices.size() / p.stride);
        if (p.indices.empty())
            EXPECT_EQ(device->DrawPrimitiveUP(p.type, p.count, p.vertices.data(), p.stride), S_OK);
        else
            EXPECT_EQ(device->DrawIndexedPrimitiveUP(p.type, 0, vertexCount, p.count, p.indices.data(), D3DFMT_INDEX16, p.vertices.data(),
                                                     p.stride),
                      S_OK);
    }

    // Makes buffers for this one draw, fills them, binds them, draws and lets them go. The vertex
    // format is not set here: the buffer is created with format 0 and the draw uses what the
    // caller chose with SetFVF.
    void drawFromBuffers(const TPrimitive& p)
    {
        platform::Direct3DVertexBuffer9* vertices = nullptr;
        ASSERT_EQ(device->CreateVertexBuffer(UINT(p.vertices.size()), 0, 0, D3DPOOL_MANAGED, &vertices), S_OK);
        void* data = nullptr;
        // Offset 0 with size 0 locks the whole buffer.
        vertices->Lock(0, 0, &data, 0);
        std::memcpy(data, p.vertices.data(), p.vertices.size());
        vertices->Unlock();
        device->SetStreamSource(0, vertices, 0, p.stride);
        if (p.indices.empty()) {
            EXPECT_EQ(device->DrawPrimitive(p.type, 0, p.count), S_OK);
        } else {
            platform::Direct3DIndexBuffer9* indices = nullptr;
            const UINT bytes = UINT(p.indices.size() * sizeof(uint16_t));
            ASSERT_EQ(device->CreateIndexBuffer(bytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indices), S_OK);
            indices->Lock(0, 0, &data, 0);
            std::memcpy(data, p.indices.data(), bytes);
            indices->Unlock();
            device->SetIndices(indices);
            // The fourth argument is the number of vertices in the range, and the last is the
            // number of primitives, not of indices.
            EXPECT_EQ(device->DrawIndexedPrimitive(p.type, 0, 0, UINT(p.vertices.size() / p.stride), 0, p.count), S_OK);
            // The indices are unbound before the reference is released, so the next draw starts
            // without an index buffer, as it would on the memory route.
            device->SetIndices(nullptr);
            indices->Release();
        }
        // As after a draw from memory.
        device->SetStreamSource(0, nullptr, 0, 0);
        vertices->Release();
    }

    // The debug drawing's sequence: lines, strips, wire boxes, a solid box
    // that leaves the alpha test on, 2D lines with stage 0 emptied, a
    // textured quad, translucent triangles, points, a clear between them.
    std::vector<uint32_t> paint(bool fromMemory, UINT64& draws)
    {
        // The counter runs on over the life of the device, and paint() is called twice on the same
        // one, so only the difference from here belongs to this pass.
        const UINT64 before = device->drawCallCount();
        auto draw = [&](const TPrimitive& p) { fromMemory ? drawFromMemory(p) : drawFromBuffers(p); };
        using CV = ColouredVertex;
        using SV = ScreenVertex;
        clear(kDeviceStateCacheBlack);
        // Every state the sequence depends on is set here or put back before the end, because the
        // second pass starts from what the first one leaves behind.
        device->SetTransform(D3DTS_WORLD, deviceStateCacheIdentity());
        device->SetFVF(kColouredFVF);
        draw(primitive<CV>(D3DPT_LINELIST, 2, {{-0.9f, 0.9f, 0.5f, kDeviceStateCacheRed}, {0.9f, 0.8f, 0.5f, kDeviceStateCacheRed}, {-0.9f, 0.7f, 0.5f, kDeviceStateCacheGreen},
                                               {0.9f, 0.6f, 0.5f, kDeviceStateCacheBlue}}));
        draw(primitive<CV>(D3DPT_LINESTRIP, 3, {{-0.9f, 0.5f, 0.5f, kDeviceStateCacheYellow}, {-0.3f, 0.2f, 0.5f, kDeviceStateCacheYellow}, {0.3f, 0.5f, 0.5f, kDeviceStateCacheWhite},
                                                {0.9f, 0.2f, 0.5f, kDeviceStateCacheGreen}}));
        // The world changes between two strips of the same format. The earlier strip must keep the
        // identity matrix even if it is still waiting; this one moves 0.05 right and 0.1 down in
        // clip space.
        device->SetTransform(D3DTS_WORLD, translation(0.05f, -0.1f));
        draw(primitive<CV>(D3DPT_LINESTRIP, 2, {{-0.9f, 0.5f, 0.5f, kDeviceStateCacheBlue}, {0.0f, 0.3f, 0.5f, kDeviceStateCacheBlue}, {0.9f, 0.5f, 0.5f, kDeviceStateCacheRed}}));
        device->SetTransform(D3DTS_WORLD, deviceStateCacheIdentity());
        // Wire box: fill mode wireframe for an indexed line list, then solid.
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        // Eight indices make four lines out of four shared vertices and close the loop with 3, 0.
        // Fill mode applies to triangles, so wireframe must not alter these lines.
        draw(primitive<CV>(D3DPT_LINELIST, 4, {{-0.8f, 0.0f, 0.5f, kDeviceStateCacheGreen}, {-0.2f, 0.0f, 0.5f, kDeviceStateCacheGreen}, {-0.2f, -0.5f, 0.5f, kDeviceStateCacheGreen},
                                               {-0.8f, -0.5f, 0.5f, kDeviceStateCacheGreen}},
                           {0, 1, 1, 2, 2, 3, 3, 0}));
        device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
        // Solid box: alpha test off for an indexed triangle list, then on.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        // Two triangles share the edge between vertices 1 and 2. The half alpha in the colour has
        // no effect on what is kept here, as the alpha test has just been turned off.
        draw(primitive<CV>(D3DPT_TRIANGLELIST, 2, {{0.1f, 0.0f, 0.5f, 0x80FF8000}, {0.7f, 0.0f, 0.5f, 0x80FF8000}, {0.1f, -0.5f, 0.5f, 0x80FF8000},
                                                   {0.7f, -0.5f, 0.5f, 0x80FF8000}},
                           {0, 1, 2, 2, 1, 3}));
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        // With "greater than 127" the first triangle's alpha of 0x40, or 64, fails, and the second
        // one's 0xC0, or 192, passes.
        device->SetRenderState(D3DRS_ALPHAREF, 127);
        // Dropped by the alpha test, then kept.
        draw(primitive<CV>(D3DPT_TRIANGLELIST, 1, {{0.2f, 0.1f, 0.5f, 0x40FFFFFF}, {0.8f, 0.1f, 0.5f, 0x40FFFFFF}, {0.2f, -0.6f, 0.5f, 0x40FFFFFF}}));
        // Nothing changes between this triangle and the one before, so the two can go together;
        // the test still has to judge each pixel by its own alpha.
        draw(primitive<CV>(D3DPT_TRIANGLELIST, 1, {{0.3f, 0.1f, 0.5f, 0xC000FFFF}, {0.8f, -0.6f, 0.5f, 0xC000FFFF}, {0.3f, -0.6f, 0.5f, 0xC000FFFF}}));
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        // 2D lines and a textured quad in screen vertices.
        device->SetFVF(kScreenFVF);
        // Screen vertices hold x, y, z, reciprocal w, colour and texture coordinates. They are
        // already in pixels, so the world matrix does not touch them.
        draw(primitive<SV>(D3DPT_LINELIST, 2, {{2, 40, 0, 1, kDeviceStateCacheWhite, 0, 0}, {62, 40, 0, 1, kDeviceStateCacheWhite, 0, 0}, {2, 44, 0, 1, kDeviceStateCacheRed, 0, 0},
                                               {62, 46, 0, 1, kDeviceStateCacheBlue, 0, 0}}));
        // The lines just drawn may still be waiting when the texture is bound; they must come out
        // in their plain colours all the same.
        device->SetTexture(0, texture);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        // The lower corners are grey, so modulation darkens the texture towards the bottom. A lost
        // diffuse colour or a lost texture would both show in the picture.
        draw(primitive<SV>(D3DPT_TRIANGLELIST, 2, {{40, 24, 0, 1, kDeviceStateCacheWhite, 0, 0}, {56, 24, 0, 1, kDeviceStateCacheWhite, 1, 0}, {40, 36, 0, 1, kGrey, 0, 1},
                                                   {40, 36, 0, 1, kGrey, 0, 1}, {56, 24, 0, 1, kDeviceStateCacheWhite, 1, 0}, {56, 36, 0, 1, kGrey, 1, 1}}));
        // The stage is emptied while it still asks to modulate with a texture. The next line must
        // then show its own yellow; cell 1 of the state test below expects the same of a red
        // rectangle.
        device->SetTexture(0, nullptr);
        draw(primitive<SV>(D3DPT_LINELIST, 1, {{40, 38, 0, 1, kDeviceStateCacheYellow, 0, 0}, {60, 38, 0, 1, kDeviceStateCacheYellow, 0, 0}}));
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        // Translucent triangles over what is there, then a clear of part of
        // the target, then points.
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        // These two triangles overlap, so their order shows. Over black, about half blue and then
        // half red gives roughly 128 red and 64 blue; the other order would give 64 red and 128
        // blue. Gathering must therefore keep the order of submission.
        draw(primitive<SV>(D3DPT_TRIANGLELIST, 1, {{0, 0, 0, 1, 0x800000FF, 0, 0}, {30, 0, 0, 1, 0x800000FF, 0, 0}, {0, 30, 0, 1, 0x800000FF, 0, 0}}));
        draw(primitive<SV>(D3DPT_TRIANGLELIST, 1, {{10, 5, 0, 1, 0x80FF0000, 0, 0}, {40, 5, 0, 1, 0x80FF0000, 0, 0}, {10, 35, 0, 1, 0x80FF0000, 0, 0}}));
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // The rectangle spans x 20 to 28 and y 2 to 6, across the translucent triangles. If they
        // were still waiting after the clear, they would paint over the grey. The yellow point at
        // 24, 4 lies inside it and must land after the clear.
        const D3DRECT cleared{20, 2, 28, 6};
        device->Clear(1, &cleared, D3DCLEAR_TARGET, kGrey, 1.0f, 0);
        // Render states are DWORDs, so the float is passed by its bit pattern.
        device->SetRenderState(D3DRS_POINTSIZE, 0x40400000); // 3.0f
        draw(primitive<SV>(D3DPT_POINTLIST, 3, {{5, 20, 0, 1, kDeviceStateCacheGreen, 0, 0}, {24, 4, 0, 1, kDeviceStateCacheYellow, 0, 0}, {50, 10, 0, 1, kDeviceStateCacheWhite, 0, 0}}));
        // Back to 1.0f before the pixels are read. Points that are still waiting must keep the
        // size of 3 they were drawn with.
        device->SetRenderState(D3DRS_POINTSIZE, 0x3F800000);
        std::vector<uint32_t> pixels;
        UINT width = 0, height = 0;
        // An EXPECT rather than an ASSERT, since ASSERT returns without a value and this function
        // returns the pixels.
        EXPECT_TRUE(device->readBackBuffer(pixels, width, height));
        // Counted after the read-back, which needs all waiting draws to have happened; counted
        // earlier, the last gathered points could be left out.
        draws = device->drawCallCount() - before;
        return pixels;
    }

    // The fixture goes first because the texture is created on its device.
    void SetUp() override
    {
        DeviceFixture::SetUp();
        // A 2 x 2 texture: green, blue / red, white.
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), S_OK);
        // The constants have the same layout as A8R8G8B8 texels, so they can be copied as they
        // are. They are copied row by row, 8 bytes for two texels, because the pitch may be larger
        // than a row.
        const uint32_t texels[4] = {kDeviceStateCacheGreen, kDeviceStateCacheBlue, kDeviceStateCacheRed, kDeviceStateCacheWhite};
        for (int row = 0; row < 2; ++row)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, texels + row * 2, 8);
        texture->UnlockRect(0);
    }

    // The texture is released before the fixture takes its device down. It is null when SetUp
    // stopped before creating it.
    void TearDown() override
    {
        if (texture)
            texture->Release();
        DeviceFixture::TearDown();
    }

    // Owned by the fixture: one reference, taken in SetUp and given up in TearDown.
    platform::Direct3DTexture9* texture = nullptr;
};

TEST_F(GatheringTest, DrawsFromMemoryPaintAsDrawsFromBuffers)
{
    UINT64 bufferDraws = 0, memoryDraws = 0;
    // The buffer route paints first and gives the reference. Each pass clears the target itself,
    // so nothing of the first picture reaches the second.
    const std::vector<uint32_t> fromBuffers = paint(false, bufferDraws);
    const std::vector<uint32_t> fromMemory = paint(true, memoryDraws);
    // The loop indexes both pictures by one counter, so unequal sizes have to end the test here.
    ASSERT_EQ(fromBuffers.size(), fromMemory.size());
    size_t differing = 0;
    // The counter goes up for each differing pixel, because the increment is evaluated whenever
    // the colours differ, but only the first five are reported. A wholly wrong picture thus gives
    // five messages and a total.
    for (size_t i = 0; i < fromBuffers.size(); ++i)
        if (fromBuffers[i] != fromMemory[i] && differing++ < 5)
            ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": " << std::hex << fromMemory[i] << " from memory, "
                          << fromBuffers[i] << " from buffers";
    EXPECT_EQ(differing, 0u);
    // The sequence is not trivially equal: it drew, and from memory fewer
    // times (draws without a change between them went together).
    EXPECT_GT(std::count(fromBuffers.begin(), fromBuffers.end(), kDeviceStateCacheBlack), 0);
    // More than a quarter of the target must have been painted, so two nearly empty pictures
    // cannot pass as equal.
    EXPECT_LT(std::count(fromBuffers.begin(), fromBuffers.end(), kDeviceStateCacheBlack), std::ptrdiff_t(fromBuffers.size()) * 3 / 4);
    // One for each draw() in the sequence; clears are not in the number. Adding or removing a draw
    // in paint() changes it.
    EXPECT_EQ(bufferDraws, 13u);
    // Only "fewer" is asked for, so the rules for what may be gathered can change without touching
    // this test.
    EXPECT_LT(memoryDraws, bufferDraws);
    EXPECT_TRUE(messages.empty());
}

// A gathered draw still waits when a texture it reads changes, a query
// counts it, or the target is read.
TEST_F(GatheringTest, GatheredDrawsHappenBeforeWhatDependsOnThem)
{
    clear(kDeviceStateCacheBlack);
    device->SetFVF(kScreenFVF);
    device->SetTexture(0, texture);
    // The stage takes the texture alone, so the white vertex colour has no part in the result.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    // The coordinates stop at 0.25, the centre of the first of two texels, so the quad shows that
    // texel's green and not its neighbours.
    const ScreenVertex quad[6] = {{0, 0, 0, 1, kDeviceStateCacheWhite, 0, 0}, {16, 0, 0, 1, kDeviceStateCacheWhite, 0.25f, 0}, {0, 16, 0, 1, kDeviceStateCacheWhite, 0, 0.25f},
                                  {0, 16, 0, 1, kDeviceStateCacheWhite, 0, 0.25f}, {16, 0, 0, 1, kDeviceStateCacheWhite, 0.25f, 0}, {16, 16, 0, 1, kDeviceStateCacheWhite, 0.25f, 0.25f}};
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(ScreenVertex)), S_OK);
    // The texture's first texel turns yellow after the draw.
    D3DLOCKED_RECT locked;
    // The quad above may still be waiting here. It has to be drawn before the new texel reaches
    // the texture, or pixel 8, 8 would turn yellow too.
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), S_OK);
    *static_cast<uint32_t*>(locked.pBits) = kDeviceStateCacheYellow;
    texture->UnlockRect(0);
    ScreenVertex moved[6];
    std::copy(std::begin(quad), std::end(quad), moved);
    // Shifted by 20, the copy covers x 20 to 36 and leaves the first quad, x 0 to 16, untouched.
    for (ScreenVertex& vertex : moved)
        vertex.x += 20;
    platform::Direct3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query), S_OK);
    ASSERT_EQ(query->Issue(D3DISSUE_BEGIN), S_OK);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, moved, sizeof(ScreenVertex)), S_OK);
    // Ending the query must first issue the draw made since its beginning; a quad still waiting at
    // this point would not be counted.
    ASSERT_EQ(query->Issue(D3DISSUE_END), S_OK);
    DWORD samples = 0;
    ASSERT_EQ(query->GetData(&samples, sizeof samples, D3DGETDATA_FLUSH), S_OK);
    // The quad is 16 by 16 pixels, one sample each. Counting the first quad as well would give
    // 512, and missing this one would give 0.
    EXPECT_EQ(samples, 256u);
    query->Release();
    // Green was the texel when the first quad was drawn; the second quad, drawn after the change,
    // shows yellow.
    EXPECT_EQ(pixelAt(8, 8), kDeviceStateCacheGreen);
    EXPECT_EQ(pixelAt(28, 8), kDeviceStateCacheYellow);
}

// States changed and put back in the orders the engine changes them: each
// cell of 8 x 8 pixels is drawn after one step and keeps its colour.
TEST_F(StateCacheTest, StatesChangedAndRestoredPaintAsSet)
{
    platform::Direct3DTexture9* green = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &green), S_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(green->LockRect(0, locked, nullptr, 0), S_OK);
    *static_cast<uint32_t*>(locked.pBits) = kDeviceStateCacheGreen;
    green->UnlockRect(0);
    platform::Direct3DVertexDeclaration9* declaration = nullptr;
    // Describes the layout of the coloured vertex format: three floats for the position, then the
    // colour at byte 12. The same vertices can thus be drawn by declaration or by format.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), S_OK);
    // Two quads in clip space over cell 0 in a vertex buffer, red then blue.
    auto cellQuad = [](int cell, D3DCOLOR colour) {
        // A cell is 0.25 wide and 16/48 high in clip space, eight cells to a row. Cell 9 is column
        // 1, row 1: left is 0.25 - 1 + 0.02 = -0.73 and top is 1 - 0.333 - 0.02 = 0.647. The small
        // inset keeps the quad off its neighbours.
        const float left = float(cell % 8) * 0.25f - 1.0f + 0.02f, top = 1.0f - float(cell / 8) * (16.0f / 48.0f) - 0.02f;
        const float right = left + 0.21f, bottom = top - 0.28f;
        return std::vector<ColouredVertex>{{left, top, 0.5f, colour},     {right, top, 0.5f, colour},    {left, bottom, 0.5f, colour},
                                           {left, bottom, 0.5f, colour}, {right, top, 0.5f, colour},    {right, bottom, 0.5f, colour}};
    };
    // Vertices 0 to 5 are the red quad and 6 to 11 the blue one, so a byte offset of six vertices
    // selects blue.
    std::vector<ColouredVertex> buffered = cellQuad(0, kDeviceStateCacheRed), second = cellQuad(0, kDeviceStateCacheBlue);
    buffered.insert(buffered.end(), second.begin(), second.end());
    platform::Direct3DVertexBuffer9* vertexBuffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(UINT(buffered.size() * sizeof(ColouredVertex)), 0, kColouredFVF, D3DPOOL_MANAGED, &vertexBuffer),
              S_OK);
    void* data = nullptr;
    vertexBuffer->Lock(0, 0, &data, 0);
    std::memcpy(data, buffered.data(), buffered.size() * sizeof(ColouredVertex));
    vertexBuffer->Unlock();

    // Leaves a border of one pixel around the cell, so each rectangle covers 6 by 6 pixels and
    // includes the centre that is checked.
    auto rect = [&](int cell, D3DCOLOR colour) {
        const float left = float(cell % 8) * 8.0f, top = float(cell / 8) * 8.0f;
        drawScreenRect(left + 1, top + 1, left + 7, top + 7, colour);
    };
    // The quad is placed by the cell number and then moved by the current world matrix, so callers
    // either pass cell 0 and move the world, or reset the world first.
    auto quad3D = [&](int cell, D3DCOLOR colour) {
        const std::vector<ColouredVertex> vertices = cellQuad(cell, colour);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices.data(), sizeof(ColouredVertex));
    };
    // Moves what is drawn at cell 0 to the cell.
    auto world = [&](int cell) { device->SetTransform(D3DTS_WORLD, translation(0.25f * float(cell % 8), -float(cell / 8) * (16.0f / 48.0f))); };
    auto modulateTexture = [&] {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    };
    auto selectArgument = [&](DWORD argument) {
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, argument);
    };
    // The buffer holds its quads at cell 0 only; the world matrix carries them to the wanted cell
    // and stays set afterwards.
    auto drawBuffer = [&](int cell, UINT offset) {
        world(cell);
        device->SetStreamSource(0, vertexBuffer, offset, sizeof(ColouredVertex));
        device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
    };
    // The steps run in this order and each inherits the states left by the ones before. Moving,
    // adding or dropping a step can change what later ones test.
    const struct {
        std::function<void()> step;
        int cell;
        D3DCOLOR expected;
    } steps[] = {
        // A texture set, emptied and set again.
        {[&] { modulateTexture(); device->SetTexture(0, green); rect(0, kDeviceStateCacheWhite); }, 0, kDeviceStateCacheGreen},
        {[&] { device->SetTexture(0, nullptr); rect(1, kDeviceStateCacheRed); }, 1, kDeviceStateCacheRed},
        {[&] { device->SetTexture(0, green); rect(2, kDeviceStateCacheWhite); }, 2, kDeviceStateCacheGreen},
        // The texture factor changed while another program draws, then used again.
        {[&] { device->SetTexture(0, nullptr); device->SetRenderState(D3DRS_TEXTUREFACTOR, kDeviceStateCacheBlue); selectArgument(D3DTA_TFACTOR); rect(3, kDeviceStateCacheWhite); }, 3, kDeviceStateCacheBlue},
        {[&] { selectArgument(D3DTA_DIFFUSE); device->SetRenderState(D3DRS_TEXTUREFACTOR, kDeviceStateCacheYellow); rect(4, kDeviceStateCacheRed); }, 4, kDeviceStateCacheRed},
        {[&] { selectArgument(D3DTA_TFACTOR); rect(5, kDeviceStateCacheWhite); }, 5, kDeviceStateCacheYellow},
        // The world moved under the pre-transformed format, then used by 3D vertices.
        {[&] { selectArgument(D3DTA_DIFFUSE); device->SetFVF(kColouredFVF); world(6); quad3D(0, kDeviceStateCacheGreen); }, 6, kDeviceStateCacheGreen},
        {[&] { device->SetFVF(kScreenFVF); world(0); rect(7, kDeviceStateCacheBlue); }, 7, kDeviceStateCacheBlue},
        {[&] { device->SetFVF(kColouredFVF); quad3D(8, kDeviceStateCacheRed); }, 8, kDeviceStateCacheRed},
        // A declaration, a format, the declaration again.
        {[&] { device->SetVertexDeclaration(declaration); quad3D(9, kDeviceStateCacheYellow); }, 9, kDeviceStateCacheYellow},
        {[&] { device->SetFVF(kScreenFVF); rect(10, kDeviceStateCacheGreen); }, 10, kDeviceStateCacheGreen},
        {[&] { device->SetVertexDeclaration(declaration); quad3D(11, kDeviceStateCacheBlue); }, 11, kDeviceStateCacheBlue},
        // One buffer at two offsets, between draws from memory.
        {[&] { device->SetFVF(kColouredFVF); drawBuffer(12, 0); }, 12, kDeviceStateCacheRed},
        {[&] { drawBuffer(13, 6 * sizeof(ColouredVertex)); }, 13, kDeviceStateCacheBlue},
        {[&] { world(0); quad3D(14, kDeviceStateCacheGreen); drawBuffer(15, 0); }, 15, kDeviceStateCacheRed},
        {[&] { world(0); device->SetFVF(kScreenFVF); rect(16, kDeviceStateCacheWhite); }, 16, kDeviceStateCacheWhite},
        // Blending on and off.
        {[&] { rect(17, kDeviceStateCacheBlue); device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE); device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
               // The second rectangle has zero alpha, so blending adds nothing and keeps all of
               // the blue. In the next step blending is off and the same colour is written as it
               // is, alpha 0 included; if blending were still on, cell 18 would stay black.
               device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA); rect(17, 0x00FF0000); }, 17, kDeviceStateCacheBlue},
        {[&] { device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE); rect(18, 0x00FF0000); }, 18, 0x00FF0000},
        // Depth writes off survive a clear of the depth buffer (which writes it).
        {[&] { device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE); device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
               const float left = 19 % 8 * 8.0f, top = 19 / 8 * 8.0f;
               drawScreenRect(left + 1, top + 1, left + 7, top + 7, kDeviceStateCacheRed, 0.2f);
               // The clear must reach the depth buffer although depth writes are off, and must
               // leave them off for the draws that follow.
               const D3DRECT all{0, 0, int(kWidth), int(kHeight)}; device->Clear(1, &all, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
               drawScreenRect(left + 1, top + 1, left + 7, top + 7, kDeviceStateCacheRed, 0.2f);
               // Green at 0.8 shows only if the red at 0.2 left no depth behind. Had the clear
               // turned depth writes back on, 0.2 would be stored and the cell would stay red.
               drawScreenRect(left + 1, top + 1, left + 7, top + 7, kDeviceStateCacheGreen, 0.8f);
               // Depth test off and writes on again, so the remaining steps are not affected by
               // depth.
               device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE); device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE); }, 19, kDeviceStateCacheGreen},
        // The scissor rectangle holds again after a clear (which scissors
        // its own rectangle).
        {[&] { device->SetScissorRect({20 % 8 * 8, 20 / 8 * 8, 20 % 8 * 8 + 4, 20 / 8 * 8 + 8});
               // Cell 20 starts at 32, 16 and the scissor covers only x 32 to 36, so the rectangle
               // from 33 to 39 is cut to its left part.
               device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE); rect(20, kDeviceStateCacheYellow);
               device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
               const D3DRECT cell{21 % 8 * 8, 21 / 8 * 8, 21 % 8 * 8 + 8, 21 / 8 * 8 + 8};
               device->Clear(1, &cell, D3DCLEAR_TARGET, kGrey, 1.0f, 0);
               // SetScissorRect is not called again. The rectangle of cell 20 must still hold,
               // which keeps all of this blue out of cell 21. If the clear's own rectangle had
               // stayed in force, the cell would be blue.
               device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE); rect(21, kDeviceStateCacheBlue);
               device->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE); }, 21, kGrey},
    };
    clear(kDeviceStateCacheBlack);
    for (const auto& s : steps) {
        s.step();
        // The centre of the cell, read right after its step, so a wrong colour is reported for the
        // step that caused it.
        const UINT x = UINT(s.cell % 8) * 8 + 4, y = UINT(s.cell / 8) * 8 + 4;
        EXPECT_EQ(pixelAt(x, y), s.expected) << "cell " << s.cell;
    }
    // The scissored rectangle kept to its half of the cell.
    EXPECT_EQ(pixelAt(20 % 8 * 8 + 2, 20 / 8 * 8 + 4), kDeviceStateCacheYellow);
    // Pixel 38, 20 lies inside the rectangle drawn in cell 20 but right of the scissor's edge at
    // 36, so it keeps the clear colour.
    EXPECT_EQ(pixelAt(20 % 8 * 8 + 6, 20 / 8 * 8 + 4), kDeviceStateCacheBlack);
    // The buffer and the texture are unbound before the test gives up its references to them.
    device->SetStreamSource(0, nullptr, 0, 0);
    device->SetTexture(0, nullptr);
    vertexBuffer->Release();
    declaration->Release();
    green->Release();
    EXPECT_TRUE(messages.empty());
}

TEST_F(StateCacheTest, ProgramCacheKeepsOneHalfPerStateKey)
{
    // The cache is used directly here and not through a draw call, so the OpenGL context has to be
    // made current by hand.
    ASSERT_TRUE(device->makeCurrent());
    // A cache of the test's own, so the counts below include nothing the device compiled for its
    // own draws.
    platform::Direct3DProgramCache cache(*device);
    platform::FixedVertexKey transformed, preTransformed;
    preTransformed.preTransformed = true;
    platform::FixedPixelKey diffuse, textured;
    diffuse.stageCount = textured.stageCount = 1;
    diffuse.stages[0] = {D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE, D3DTA_CURRENT, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE,
                         D3DTA_CURRENT, false};
    // The textured key differs from the diffuse one in two fields only, which is enough to require
    // another half.
    textured.stages[0] = diffuse.stages[0];
    textured.stages[0].textured = true;
    textured.stages[0].colorArg1 = D3DTA_TEXTURE;

    const unsigned vertexHalf = cache.fixedVertexHalf(transformed);
    const unsigned pixelHalf = cache.fixedPixelHalf(diffuse);
    ASSERT_NE(vertexHalf, 0u);
    ASSERT_NE(pixelHalf, 0u);
    // One vertex half and one pixel half; both kinds share this count.
    EXPECT_EQ(cache.fixedHalfCount(), 2u);
    // The same states: the same halves and program, nothing compiled.
    platform::FixedPixelKey sameStates = diffuse;
    // A key built afresh finds the old half, so the lookup goes by the key's values and not by the
    // object.
    EXPECT_EQ(cache.fixedVertexHalf(platform::FixedVertexKey()), vertexHalf);
    EXPECT_EQ(cache.fixedPixelHalf(sameStates), pixelHalf);
    EXPECT_EQ(cache.fixedHalfCount(), 2u);
    const platform::PixelFinishKey plain;
    platform::Direct3DProgram* program = cache.program(vertexHalf, pixelHalf, plain);
    ASSERT_NE(program, nullptr);
    // The same pointer comes back, and it is still used after more programs have been added below.
    // Entries must therefore keep their address while the cache grows.
    EXPECT_EQ(cache.program(vertexHalf, pixelHalf, plain), program);
    // The same halves with alpha test and fog: another program.
    platform::PixelFinishKey testedAndFogged;
    testedAndFogged.alphaFunction = D3DCMP_GREATER;
    // The key holds the Direct3D fog mode plus one, so linear fog, 3, is stored as 4.
    testedAndFogged.fogMode = 1 + D3DFOG_LINEAR;
    platform::Direct3DProgram* finished = cache.program(vertexHalf, pixelHalf, testedAndFogged);
    ASSERT_NE(finished, nullptr);
    // The finish key is part of what identifies a program: the halves are the same, yet the linked
    // OpenGL program must differ.
    EXPECT_NE(finished->program, program->program);
    EXPECT_EQ(cache.program(vertexHalf, pixelHalf, testedAndFogged), finished);
    // Other states: other halves and another program.
    const unsigned otherVertex = cache.fixedVertexHalf(preTransformed);
    const unsigned otherPixel = cache.fixedPixelHalf(textured);
    EXPECT_NE(otherVertex, vertexHalf);
    EXPECT_NE(otherPixel, pixelHalf);
    // Two halves from before and two new ones; linking programs in between added none.
    EXPECT_EQ(cache.fixedHalfCount(), 4u);
    platform::Direct3DProgram* other = cache.program(otherVertex, otherPixel, plain);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, program);
    EXPECT_NE(other->program, program->program);
    // Inputs sit at fixed locations whatever the program.
    EXPECT_EQ(program->inputs[size_t(platform::VertexInput::Color)], int(platform::VertexInput::Color));
    // Checked on two different programs, since vertex inputs can stay set up across a program
    // change only if both use the same locations.
    EXPECT_EQ(other->inputs[size_t(platform::VertexInput::Texcoord0)], int(platform::VertexInput::Texcoord0));
}

// The largest index of a range is remembered between draws, and forgotten
// when the indices are written again.
TEST_F(StateCacheTest, IndexRangesAreCheckedAgainAfterTheIndicesChange)
{
    const ScreenVertex vertices[4] = {{8, 8, 0, 1, kDeviceStateCacheGreen, 0, 0}, {40, 8, 0, 1, kDeviceStateCacheGreen, 0, 0}, {8, 40, 0, 1, kDeviceStateCacheGreen, 0, 0},
                                      {40, 40, 0, 1, kDeviceStateCacheGreen, 0, 0}};
    platform::Direct3DVertexBuffer9* vertexBuffer = nullptr;
    platform::Direct3DIndexBuffer9* indexBuffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof vertices, 0, kScreenFVF, D3DPOOL_MANAGED, &vertexBuffer), S_OK);
    ASSERT_EQ(device->CreateIndexBuffer(6 * sizeof(uint16_t), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &indexBuffer), S_OK);
    void* data = nullptr;
    vertexBuffer->Lock(0, 0, &data, 0);
    std::memcpy(data, vertices, sizeof vertices);
    vertexBuffer->Unlock();
    // Writes from the start of the buffer, which has room for six indices, so no list may be
    // longer than that. Locking and writing again is what has to discard the remembered largest
    // index.
    auto writeIndices = [&](std::initializer_list<uint16_t> indices) {
        indexBuffer->Lock(0, 0, &data, 0);
        std::copy(indices.begin(), indices.end(), static_cast<uint16_t*>(data));
        indexBuffer->Unlock();
    };
    device->SetFVF(kScreenFVF);
    device->SetStreamSource(0, vertexBuffer, 0, sizeof(ScreenVertex));
    device->SetIndices(indexBuffer);
    writeIndices({0, 1, 2, 2, 1, 3});
    clear(kDeviceStateCacheBlack);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), S_OK);
    // The same range a second time, so the remembered largest index, 3, can answer and must allow
    // the draw as the first check did.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), S_OK);
    EXPECT_EQ(pixelAt(20, 20), kDeviceStateCacheGreen);
    // Only the last index changes, from 3 to 4, one past the four vertices. A stale answer of 3
    // would let the next draw through.
    writeIndices({0, 1, 2, 2, 1, 4});
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // One triangle reads just indices 0, 1 and 2, so it is valid in the same buffer. The answer
    // belongs to the range drawn and not to the whole buffer.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 1), S_OK);
    writeIndices({0, 1, 2, 2, 1, 3});
    // A refusal must not be remembered past the next write either: with the last index at 3 again,
    // the full range is accepted.
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), S_OK);
    device->SetIndices(nullptr);
    device->SetStreamSource(0, nullptr, 0, 0);
    indexBuffer->Release();
    vertexBuffer->Release();
}

} // namespace
