/*
 * Draws small shapes on the 64 x 48 offscreen device and compares single pixels read back with
 * colours worked out by hand. The usual path is clear, set the state under test, draw from user
 * memory or from buffers, then call pixelAt, which copies the back buffer to the CPU. The fixture
 * builds a new device per test, so states do not leak between tests, but inside a test they
 * persist from one table row to the next. Rows therefore clear the target again and set whatever
 * an earlier row may have changed. Other checks cover rejected calls, buffer byte counts and the
 * defaults after Reset.
 */
#include <cstring>

#include "test_device_fixture.h"

#include "platform/Direct3DBuffer9.h"

namespace {

using DrawTest = DeviceFixture;

// The empty braces zero all sixteen elements, so the loop has only the diagonal left to fill.
D3DMATRIX identity()
{
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

D3DMATRIX scaling(float x, float y, float z)
{
    D3DMATRIX m = identity();
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    return m;
}

// The offsets go in the fourth row because vectors are rows multiplied from the left: x' = x *
// m[0][0] + ... + 1 * m[3][0]. Put in the fourth column, they would change w instead of moving the
// shape.
D3DMATRIX translation(float x, float y, float z)
{
    D3DMATRIX m = identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Packed as alpha, red, green, blue from the top byte. Alpha is 0xFF in each, and the back buffer
// keeps alpha, so whole pixels can be compared with these values.
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kBlack = 0xFF000000;

TEST_F(DrawTest, PreTransformedRectangleCoversExactlyItsPixels)
{
    clear(kBlack);
    ASSERT_EQ(drawScreenRect(8, 4, 24, 16, kRed), S_OK);
    // Pixel centres lie on integer coordinates: pixels 8..23 and 4..15.
    const struct {
        // The first three points are the two extreme corners and the middle; the other four lie
        // one pixel outside the left, right, top and bottom edges. Right and bottom are exclusive:
        // an edge at 24 lights column 23 but not column 24.
        UINT x, y;
        uint32_t expected;
    } cases[] = {{8, 4, kRed}, {23, 15, kRed}, {16, 10, kRed}, {7, 4, kBlack}, {24, 4, kBlack}, {8, 3, kBlack}, {8, 16, kBlack}};
    for (const auto& c : cases)
        EXPECT_EQ(pixelAt(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST_F(DrawTest, TransformsFollowDirect3DConventions)
{
    // Two triangles of a unit square at x, y in -0.5..0.5 with the top half
    // (y > 0) green and the bottom half red, moved and scaled by the three
    // transforms into clip space.
    const ColouredVertex vertices[] = {
        {-0.5f, 0.5f, 0.5f, kGreen}, {0.5f, 0.5f, 0.5f, kGreen}, {-0.5f, 0.0f, 0.5f, kGreen}, {0.5f, 0.0f, 0.5f, kGreen},
        {-0.5f, 0.0f, 0.5f, kRed},   {0.5f, 0.0f, 0.5f, kRed},   {-0.5f, -0.5f, 0.5f, kRed}, {0.5f, -0.5f, 0.5f, kRed},
    };
    struct Case {
        const char* name;
        D3DMATRIX world, view, projection;
        // Three probe pixels: one in the green half, one in the red half and one that must keep
        // the clear colour.
        UINT greenX, greenY, redX, redY, outsideX, outsideY;
    };
    // Clip to pixel is (x + 1) / 2 * 64 across and (1 - y) / 2 * 48 down. With the view moved up
    // by 0.25, green spans y 0.25..0.75, which is rows 6..17, and red follows in rows 18..29, so
    // the probes at rows 7 and 28 fit only the moved square.
    const Case cases[] = {
        // Clip x -0.5..0.5 is pixels 16..47; clip y 0.5 is row 12, -0.5 row 36.
        {"identity", identity(), identity(), identity(), 32, 13, 32, 34, 10, 24},
        // Moved right by half the screen: pixels 32..63.
        {"world moves", translation(0.5f, 0, 0), identity(), identity(), 60, 13, 60, 34, 20, 24},
        // The view moves up by 0.25 (row vectors, world then view).
        {"view moves", identity(), translation(0, 0.25f, 0), identity(), 32, 7, 32, 28, 32, 40},
        // Projection halves x: pixels 24..39.
        {"projection scales", identity(), identity(), scaling(0.5f, 1, 1), 38, 13, 38, 34, 42, 24},
    };
    for (const Case& c : cases) {
        clear(kBlack);
        // All three transforms are set for each row, since the device keeps the previous row's
        // matrices otherwise.
        device->SetTransform(D3DTS_WORLD, c.world);
        device->SetTransform(D3DTS_VIEW, c.view);
        device->SetTransform(D3DTS_PROJECTION, c.projection);
        device->SetFVF(kColouredFVF);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(ColouredVertex)), S_OK);
        // The second strip starts at the fifth vertex. Two strips keep the colours from blending
        // across the middle, because y = 0 has its own green and its own red vertices.
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices + 4, sizeof(ColouredVertex)), S_OK);
        EXPECT_EQ(pixelAt(c.greenX, c.greenY), kGreen) << c.name;
        EXPECT_EQ(pixelAt(c.redX, c.redY), kRed) << c.name;
        EXPECT_EQ(pixelAt(c.outsideX, c.outsideY), kBlack) << c.name;
    }
    D3DMATRIX back;
    ASSERT_EQ(device->GetTransform(D3DTS_PROJECTION, back), S_OK);
    // The last row of the table was the last to be set, so its projection is what the device must
    // hold. A byte comparison works because the floats should come back without any arithmetic
    // done on them.
    EXPECT_EQ(std::memcmp(&back, &cases[3].projection, sizeof back), 0);
    // The rows of the engine's matrices go in as they are.
    const float rows[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, rows), S_OK);
    ASSERT_EQ(device->GetTransform(D3DTS_WORLD, back), S_OK);
    // Row 3, column 1 holds 14; a transposed copy would have 8 there.
    EXPECT_EQ(back.m[3][1], 14.0f);
    // 1 is not a transform state in Direct3D 9, so the call must be refused rather than stored.
    EXPECT_EQ(device->SetTransform(D3DTRANSFORMSTATETYPE(1), rows), D3DERR_INVALIDCALL);
}

TEST_F(DrawTest, DepthTestKeepsTheNearerSurface)
{
    struct Case {
        const char* name;
        DWORD zFunction, zWrite;
        uint32_t expected;
    };
    const Case cases[] = {
        {"less-equal keeps the near red", D3DCMP_LESSEQUAL, TRUE, kRed},
        {"always draws the far green over it", D3DCMP_ALWAYS, TRUE, kGreen},
        {"greater draws only the far green", D3DCMP_GREATER, TRUE, kGreen},
    };
    for (const Case& c : cases) {
        // The fixture switches the depth test off, so it has to be enabled here.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        // The near rectangle needs LESSEQUAL again, because the previous row leaves its own
        // function set. Under GREATER, 0.25 would fail against the cleared depth of 1.0 and no red
        // would appear.
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        clear(kBlack);
        drawScreenRect(0, 0, 32, 32, kRed, 0.25f);
        device->SetRenderState(D3DRS_ZFUNC, c.zFunction);
        drawScreenRect(16, 16, 48, 48, kGreen, 0.75f);
        // This pixel lies in the overlap, where 0.75 is compared with the stored 0.25: LESSEQUAL
        // fails, GREATER passes.
        EXPECT_EQ(pixelAt(20, 20), c.expected) << c.name;
        // Outside the red rectangle the stored depth is the cleared 1.0, so 0.75 passes LESSEQUAL
        // and ALWAYS but fails GREATER, which leaves black.
        EXPECT_EQ(pixelAt(40, 40), c.zFunction == D3DCMP_LESSEQUAL || c.zFunction == D3DCMP_ALWAYS ? kGreen : kBlack) << c.name;
    }
    // Without depth writes the near surface leaves no depth behind.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    clear(kBlack);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    drawScreenRect(0, 0, 32, 32, kRed, 0.25f);
    drawScreenRect(16, 16, 48, 48, kGreen, 0.75f);
    // The stored depth is still the cleared 1.0, so the far green at 0.75 passes LESSEQUAL
    // although red was drawn at 0.25 before it.
    EXPECT_EQ(pixelAt(20, 20), kGreen);
}

TEST_F(DrawTest, BlendingCombinesWithTheTarget)
{
    // The factors apply to alpha as well as to colour. For the alpha blend, 128/255 is about
    // 0.502: red is 255 * 0.502 = 0x80, blue 255 * 0.498 = 0x7F, and alpha 128 * 0.502 + 255 *
    // 0.498 = 191 = 0xBF. The additive alpha, 64 + 255, clamps to 0xFF. Reverse subtract is target
    // minus source, so alpha is 255 - 128 = 0x7F and red clamps at 0.
    struct Case {
        const char* name;
        DWORD source, destination, operation;
        uint32_t expected;
    };
    // A half-transparent red (alpha 128) over opaque blue.
    const Case cases[] = {
        {"alpha blend", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0xBF80007F},
        {"additive", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xFF8000FF},
        {"opaque", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x80FF0000},
        {"reverse subtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x7F0000FF},
    };
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    for (const Case& c : cases) {
        clear(kBlue);
        device->SetRenderState(D3DRS_SRCBLEND, c.source);
        device->SetRenderState(D3DRS_DESTBLEND, c.destination);
        device->SetRenderState(D3DRS_BLENDOP, c.operation);
        drawFullScreen(0x80FF0000);
        // Compared with a tolerance, as the rounding of a blended channel may differ by a step.
        EXPECT_TRUE(near(pixelAt(10, 10), c.expected)) << c.name << ": " << std::hex << pixelAt(10, 10);
    }
}

TEST_F(DrawTest, AlphaTestDiscardsByTheReference)
{
    // The test compares the pixel's alpha with the reference: 0x64 is 100 and 0xC8 is 200. The
    // rows with reference 200 and alpha 200 sit on the boundary, where GREATER discards and
    // GREATEREQUAL keeps.
    struct Case {
        DWORD function, reference;
        D3DCOLOR colour;
        bool drawn;
    };
    const Case cases[] = {
        {D3DCMP_GREATER, 127, 0x64FF0000, false}, {D3DCMP_GREATER, 127, 0xC8FF0000, true}, {D3DCMP_GREATER, 200, 0xC8FF0000, false},
        {D3DCMP_GREATEREQUAL, 200, 0xC8FF0000, true}, {D3DCMP_LESS, 127, 0x64FF0000, true}, {D3DCMP_NEVER, 0, 0xFFFF0000, false},
    };
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    for (const Case& c : cases) {
        clear(kBlack);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.function);
        device->SetRenderState(D3DRS_ALPHAREF, c.reference);
        drawFullScreen(c.colour);
        // Blending is off, so a pixel that passes is stored with its own alpha, and the full
        // colour can be expected back.
        EXPECT_EQ(pixelAt(5, 5), c.drawn ? c.colour : kBlack) << c.function << " " << c.reference << " " << std::hex << c.colour;
    }
}

TEST_F(DrawTest, CullingRemovesCounterClockwiseFacesByDefault)
{
    // Clockwise on screen (the front) on the left, counter-clockwise on the right.
    const ScreenVertex clockwise[3] = {{0, 0, 0, 1, kRed, 0, 0}, {30, 0, 0, 1, kRed, 0, 0}, {0, 30, 0, 1, kRed, 0, 0}};
    // Screen y grows downwards, so going down first and then to the upper right turns
    // counter-clockwise.
    const ScreenVertex counterClockwise[3] = {{34, 0, 0, 1, kGreen, 0, 0}, {34, 30, 0, 1, kGreen, 0, 0}, {64, 0, 0, 1, kGreen, 0, 0}};
    // The mode names the winding that is thrown away: D3DCULL_CCW keeps the clockwise front.
    const struct {
        DWORD mode;
        bool front, back;
    } cases[] = {{D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    device->SetFVF(kScreenFVF);
    for (const auto& c : cases) {
        clear(kBlack);
        device->SetRenderState(D3DRS_CULLMODE, c.mode);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(ScreenVertex));
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counterClockwise, sizeof(ScreenVertex));
        EXPECT_EQ(pixelAt(5, 5), c.front ? kRed : kBlack) << c.mode;
        EXPECT_EQ(pixelAt(38, 5), c.back ? kGreen : kBlack) << c.mode;
    }
}

// The fog factor is (end - distance) / (end - start), clamped to 0..1, and gives the share of the
// surface colour. With 1 and 3, distance 0.5 gives 1.25, clamped to pure red; 2 gives a half; 4
// gives -0.5, clamped to pure fog. Fog leaves alpha alone, so 0xFF stays although the fog colour's
// alpha is 0.
TEST_F(DrawTest, LinearVertexFogMixesTheFogColourByDistance)
{
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    device->SetRenderState(D3DRS_FOGCOLOR, 0x000000FF);
    // Render states are DWORDs, so the float distances are passed through floatToStateValue.
    device->SetRenderState(D3DRS_FOGSTART, floatToStateValue(1.0f));
    device->SetRenderState(D3DRS_FOGEND, floatToStateValue(3.0f));
    const struct {
        float depth;
        uint32_t expected;
    } cases[] = {{0.5f, kRed}, {2.0f, 0xFF800080}, {4.0f, kBlue}};
    for (const auto& c : cases) {
        clear(kBlack);
        // The view puts the square at the depth; the projection leaves x, y.
        D3DMATRIX projection = identity();
        // Clip z becomes 0 * z + 0.5, a constant, while w stays 1. Without this the squares at
        // distances 2 and 4 would fall outside the 0..1 depth range and be clipped.
        projection.m[2][2] = 0.0f;
        projection.m[3][2] = 0.5f;
        device->SetTransform(D3DTS_VIEW, translation(0, 0, c.depth));
        device->SetTransform(D3DTS_PROJECTION, projection);
        const ColouredVertex square[4] = {{-1, 1, 0, kRed}, {1, 1, 0, kRed}, {-1, -1, 0, kRed}, {1, -1, 0, kRed}};
        device->SetFVF(kColouredFVF);
        ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, square, sizeof(ColouredVertex)), S_OK);
        EXPECT_TRUE(near(pixelAt(32, 24), c.expected)) << c.depth << ": " << std::hex << pixelAt(32, 24);
    }
    // Pre-transformed vertices take no vertex fog.
    clear(kBlack);
    drawFullScreen(kRed);
    EXPECT_EQ(pixelAt(32, 24), kRed);
}

TEST_F(DrawTest, BuffersDrawWithSixteenAndThirtyTwoBitIndices)
{
    const ScreenVertex vertices[4] = {{8, 8, 0, 1, kGreen, 0, 0}, {40, 8, 0, 1, kGreen, 0, 0}, {8, 40, 0, 1, kGreen, 0, 0},
                                      {40, 40, 0, 1, kGreen, 0, 0}};
    platform::Direct3DVertexBuffer9* vertexBuffer = nullptr;
    // Two vertices of padding before the quad: read through the offset.
    ASSERT_EQ(device->CreateVertexBuffer(sizeof vertices + 2 * sizeof(ScreenVertex), D3DUSAGE_WRITEONLY, kScreenFVF, D3DPOOL_DEFAULT,
                                         &vertexBuffer),
              S_OK);
    EXPECT_EQ(device->vertexBufferBytes(), sizeof vertices + 2 * sizeof(ScreenVertex));
    void* data = nullptr;
    // Offset and size are in bytes. A ScreenVertex takes 28, so the quad starts at byte 56 of 168
    // and becomes vertices 2..5.
    ASSERT_EQ(vertexBuffer->Lock(2 * sizeof(ScreenVertex), sizeof vertices, &data, D3DLOCK_DISCARD), S_OK);
    std::memcpy(data, vertices, sizeof vertices);
    ASSERT_EQ(vertexBuffer->Unlock(), S_OK);
    // 1000 bytes exceed the 168 in the buffer, so the lock must fail.
    EXPECT_EQ(vertexBuffer->Lock(0, 1000, &data, 0), D3DERR_INVALIDCALL);

    const uint16_t shortIndices[6] = {0, 1, 2, 2, 1, 3};
    const uint32_t longIndices[6] = {0, 1, 2, 2, 1, 3};
    for (D3DFORMAT format : {D3DFMT_INDEX16, D3DFMT_INDEX32}) {
        const UINT bytes = format == D3DFMT_INDEX16 ? sizeof shortIndices : sizeof longIndices;
        platform::Direct3DIndexBuffer9* indexBuffer = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, format, D3DPOOL_DEFAULT, &indexBuffer), S_OK);
        // A size of 0 locks the whole buffer.
        ASSERT_EQ(indexBuffer->Lock(0, 0, &data, 0), S_OK);
        // The cast gives both arms of the conditional a common pointer type.
        std::memcpy(data, format == D3DFMT_INDEX16 ? static_cast<const void*>(shortIndices) : longIndices, bytes);
        indexBuffer->Unlock();
        // The counter covers live index buffers. The previous pass released its own, so the total
        // is this buffer alone: 12 bytes, then 24.
        EXPECT_EQ(device->indexBufferBytes(), bytes);
        clear(kBlack);
        device->SetFVF(kScreenFVF);
        device->SetStreamSource(0, vertexBuffer, 0, sizeof(ScreenVertex));
        device->SetIndices(indexBuffer);
        // The base vertex 2 is added to each index and skips the padding; 0 and 4 state the least
        // index and the vertex count, and the last two arguments are the first index and the
        // triangle count.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 2), S_OK);
        EXPECT_EQ(pixelAt(20, 20), kGreen) << format;
        EXPECT_EQ(pixelAt(45, 20), kBlack) << format;
        // From the middle of the indices, whose least index is not 0: the
        // second triangle alone.
        clear(kBlack);
        // Starting at the fourth index reads 2, 1, 3, the lower right half of the quad. The least
        // index is 1 and the range 1..3 spans three vertices.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 1, 3, 3, 1), S_OK);
        EXPECT_EQ(pixelAt(36, 36), kGreen) << format;
        EXPECT_EQ(pixelAt(12, 12), kBlack) << format;
        // Indices past the vertices the stream holds, or past the index
        // buffer, draw nothing.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 0, 4, 0, 2), D3DERR_INVALIDCALL);
        // The call before this one reaches vertex 3 + 3 = 6, while the buffer ends at 5. This one
        // needs indices 3..8 of a buffer that ends at 5.
        EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 3, 2), D3DERR_INVALIDCALL);
        // Unbound before the release, so that the device no longer refers to the buffer when it
        // goes.
        device->SetIndices(nullptr);
        indexBuffer->Release();
    }
    EXPECT_EQ(device->indexBufferBytes(), 0u);
    // Non-indexed, from vertex 2: the first triangle only.
    clear(kBlack);
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, 2, 1), S_OK);
    EXPECT_EQ(pixelAt(12, 12), kGreen);
    EXPECT_EQ(pixelAt(36, 36), kBlack);
    // Two strip triangles take four vertices, here 3..6, one more than the buffer holds.
    EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 3, 2), D3DERR_INVALIDCALL);
    device->SetStreamSource(0, nullptr, 0, 0);
    vertexBuffer->Release();
    EXPECT_EQ(device->vertexBufferBytes(), 0u);
}

TEST_F(DrawTest, UserMemoryDrawsCheckTheirIndices)
{
    const ScreenVertex vertices[4] = {{0, 0, 0, 1, kRed, 0, 0}, {32, 0, 0, 1, kRed, 0, 0}, {0, 32, 0, 1, kRed, 0, 0},
                                      {32, 32, 0, 1, kRed, 0, 0}};
    const uint16_t inside[6] = {0, 1, 2, 2, 1, 3};
    const uint16_t outside[6] = {0, 1, 2, 2, 1, 60000};
    device->SetFVF(kScreenFVF);
    clear(kBlack);
    // Index 60000 lies far beyond the four vertices given. The first triangle's indices are valid,
    // yet the whole call must be refused, which is why the pixel checked next, inside that
    // triangle, stays black.
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, outside, D3DFMT_INDEX16, vertices, sizeof(ScreenVertex)),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(pixelAt(10, 10), kBlack);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, inside, D3DFMT_INDEX16, vertices, sizeof(ScreenVertex)), S_OK);
    EXPECT_EQ(pixelAt(10, 10), kRed);
    EXPECT_EQ(pixelAt(31, 31), kRed);
    // Lines and points from memory.
    clear(kBlack);
    const ScreenVertex line[2] = {{40, 10, 0, 1, kGreen, 0, 0}, {60, 10, 0, 1, kGreen, 0, 0}};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_LINELIST, 1, line, sizeof(ScreenVertex)), S_OK);
    EXPECT_EQ(pixelAt(50, 10), kGreen);
    EXPECT_EQ(pixelAt(50, 11), kBlack);
    const ScreenVertex point[1] = {{5, 40, 0, 1, kBlue, 0, 0}};
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, sizeof(ScreenVertex)), S_OK);
    EXPECT_EQ(pixelAt(5, 40), kBlue);
    // Nothing to draw from without a layout.
    device->SetFVF(0);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, sizeof(ScreenVertex)), D3DERR_INVALIDCALL);
}

TEST_F(DrawTest, StatesAnswerWhatWasSetAndResetRestoresTheDefaults)
{
    DWORD value = 0;
    EXPECT_EQ(device->GetRenderState(D3DRS_ZFUNC, value), S_OK);
    EXPECT_EQ(value, DWORD(D3DCMP_LESSEQUAL));
    // Three states are moved off their defaults, one of each kind, so that the table after Reset
    // can show they were restored. The fixture's own changes to depth, culling and stage 0 colour
    // are undone too.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    device->SetSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    // Neither call names an existing slot: Direct3D 9 has no render state 3, and its texture
    // stages run from 0 to 7.
    EXPECT_EQ(device->SetRenderState(D3DRENDERSTATETYPE(3), 1), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->SetTextureStageState(8, D3DTSS_COLOROP, D3DTOP_ADD), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->Reset(params), S_OK);
    // Each entry runs its getter before the comma and then copies the result. Braced initialisers
    // are evaluated left to right, so a single variable can serve the whole table.
    const struct {
        DWORD actual, expected;
    } defaults[] = {
        {(device->GetRenderState(D3DRS_ZFUNC, value), value), D3DCMP_LESSEQUAL},
        {(device->GetRenderState(D3DRS_ZENABLE, value), value), D3DZB_TRUE},
        {(device->GetRenderState(D3DRS_CULLMODE, value), value), D3DCULL_CCW},
        {(device->GetRenderState(D3DRS_TEXTUREFACTOR, value), value), 0xFFFFFFFF},
        {(device->GetTextureStageState(0, D3DTSS_COLOROP, value), value), D3DTOP_MODULATE},
        {(device->GetTextureStageState(1, D3DTSS_COLOROP, value), value), D3DTOP_DISABLE},
        {(device->GetTextureStageState(0, D3DTSS_ALPHAOP, value), value), D3DTOP_SELECTARG1},
        {(device->GetSamplerState(2, D3DSAMP_ADDRESSU, value), value), D3DTADDRESS_WRAP},
        {(device->GetSamplerState(0, D3DSAMP_MINFILTER, value), value), D3DTEXF_POINT},
    };
    for (size_t i = 0; i < sizeof defaults / sizeof defaults[0]; ++i)
        EXPECT_EQ(defaults[i].actual, defaults[i].expected) << i;
}

TEST_F(DrawTest, ScissorRectangleLimitsDrawingAndClearing)
{
    // Cleared before the scissor is enabled, since clearing is limited by it too.
    clear(kBlack);
    device->SetScissorRect({10, 10, 20, 20});
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
    drawFullScreen(kRed);
    EXPECT_EQ(pixelAt(10, 10), kRed);
    EXPECT_EQ(pixelAt(19, 19), kRed);
    // The rectangle's right edge is exclusive, so column 19 is drawn and column 20 is not.
    EXPECT_EQ(pixelAt(20, 19), kBlack);
    EXPECT_EQ(pixelAt(9, 10), kBlack);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0);
    EXPECT_EQ(pixelAt(15, 15), kGreen);
    // Still black although Clear was given no rectangles: the scissor confined it.
    EXPECT_EQ(pixelAt(30, 30), kBlack);
}

} // namespace
