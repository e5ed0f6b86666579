/*
 * Draws billboards in batches on the shader test device and reads pixels back to check place,
 * colour, rotation, sheet cell, fading and fog. A batch's kind decides its shader and how many
 * constant registers a billboard takes, and so how many billboards fit into one draw call. Records
 * go into slots between begin and end: render takes a whole array, while addBillboards and flush
 * let the caller fill a batch in steps. The shaders come from a manager that must be loaded first,
 * and draw calls and billboards are counted in the context's statistics.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/cameras/Camera.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/ShaderManager.h"
#include "platform/Direct3DShader9.h"
#include "platform/Direct3DTexture9.h"
#include "render/test_shader_device.h"

namespace {

// None of the billboards' own colours, so a pixel that still holds it was not drawn over.
constexpr D3DCOLOR kClearColour = 0xFF000080;
// A position, one blend value and one pair of texture coordinates: 12 + 4 + 8 = 24 bytes a vertex.
// The blend value carries the register offset of the vertex's billboard.
constexpr DWORD kBillboardFVF = D3DFVF_XYZB1 | D3DFVF_TEX1;

TBillboard billboardAt(float x, float y, float size, const TColor& colour)
{
    TBillboard billboard;
    // Without a camera the position is taken as clip space, where a depth of 0.5 lies inside the
    // visible range.
    billboard.position = TPoint(x, y, 0.5f);
    billboard.size = size;
    billboard.colour = colour;
    return billboard;
}

class BillboardBatchTest : public ShaderDeviceFixture {
protected:
    void SetUp() override
    {
        ShaderDeviceFixture::SetUp();
        shaders = std::make_unique<CShaderManager>();
        // A batch is constructed from the manager alone, so the card's number of constants reaches
        // the batch size through this call.
        shaders->readHardwareFeatures(context);
        ASSERT_TRUE(shaders->loadVertexShaderFVF("BillboardsRotating", kBillboardFVF, "billboardsRotating.vsh"));
        ASSERT_TRUE(shaders->loadVertexShaderFVF("Billboards3D", kBillboardFVF, "billboards3D.vsh"));
        ASSERT_TRUE(shaders->loadVertexShaderFVF("Billboards3DFadingOut", kBillboardFVF, "billboards3DFadingOut.vsh"));
        setRenderMode(context, 0);
        // With the depth test off, whatever is drawn last covers what was there, though the
        // billboards share one depth.
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        setModulateTextureStages();
        // A single white texel leaves a billboard's colour unchanged when the two are multiplied.
        useTexture({0xFFFFFFFF}, 1, 1);
        clear(kClearColour);
        warnings.clear();
    }
    void TearDown() override
    {
        // The order matters: the texture is unbound before its release, the shaders are unset
        // before their manager is destroyed, and the base fixture comes last.
        device->SetTexture(0, nullptr);
        if (texture)
            texture->Release();
        CShaderManager::unsetShaders();
        shaders.reset();
        ShaderDeviceFixture::TearDown();
    }

    // A texture of the colours, row by row, sampled without filtering.
    void useTexture(const std::vector<uint32_t>& colours, int width, int height)
    {
        device->SetTexture(0, nullptr);
        if (texture)
            texture->Release();
        // If the creation below fails, TearDown must not find the old pointer and release that
        // texture a second time.
        texture = nullptr;
        ASSERT_EQ(device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), S_OK);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), S_OK);
        // Rows are copied one by one because the locked surface's pitch may be larger than width *
        // 4.
        for (int row = 0; row < height; ++row)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + row * locked.Pitch, &colours[size_t(row * width)], size_t(width) * 4);
        texture->UnlockRect(0);
        device->SetTexture(0, texture);
        setPointFilter(0);
    }

    // Draws the records with a batch of the kind, in clip space unless the
    // context holds a camera.
    void draw(int kind, const std::vector<TBillboard>& records, float period = 1.0f, float a = 1.0f, float b = 1.0f, int blend = 0)
    {
        // The batch lives for this call alone, so each draw starts without device buffers and
        // begin has to make them.
        CBillboardBatch batch(kind, *shaders);
        batch.begin(context, blend, period, a, b);
        batch.render(context, int(records.size()), records.data(), sizeof(TBillboard));
        batch.end(context);
    }

    int counter(int index) const { return context.stats[0].counters[index]; }

    std::unique_ptr<CShaderManager> shaders;
    platform::Direct3DTexture9* texture = nullptr;
};

TEST_F(BillboardBatchTest, EachKindFillsTheRegistersAfterTheFirstEight)
{
    // The batch size is the number of registers left after the first eight, divided by the
    // registers a billboard takes and rounded down: with 256 constants, 248 / 3 gives 82 and 248 /
    // 5 gives 49. Kinds 0 and 4 lie outside the known range and get no slots and no vertices.
    const struct {
        int kind, registers, batchSize;
        const char* shader;
    } kinds[] = {{1, 3, 82, "BillboardsRotating"}, {2, 5, 49, "Billboards3D"}, {3, 5, 49, "Billboards3DFadingOut"}, {0, 0, 0, ""}, {4, 0, 0, ""}};
    for (const auto& expected : kinds) {
        CBillboardBatch batch(expected.kind, *shaders);
        EXPECT_EQ(batch.getRegistersPerBillboard(), expected.registers) << expected.kind;
        EXPECT_EQ(batch.getBatchSize(), expected.batchSize) << expected.kind;
        EXPECT_EQ(batch.getShaderName(), expected.shader) << expected.kind;
        EXPECT_EQ(batch.getVertexCount(), expected.batchSize * 4) << expected.kind;
    }
}

// A card with 96 vertex-shader constants.
class FewerConstantsTest : public BillboardBatchTest {
protected:
    void describe(D3DCAPS9& caps) override { caps.MaxVertexShaderConst = 96; }
};

TEST_F(FewerConstantsTest, BatchesShrinkWithTheRegisters)
{
    // (96 - 8) / 3 gives 29 and (96 - 8) / 5 gives 17, both rounded down.
    EXPECT_EQ(CBillboardBatch(1, *shaders).getBatchSize(), 29);
    EXPECT_EQ(CBillboardBatch(2, *shaders).getBatchSize(), 17);
}

TEST_F(BillboardBatchTest, EverySlotIsAQuadAddressingItsRegisters)
{
    CBillboardBatch batch(2, *shaders);
    const TBillboardBatchVertex* vertices = batch.getVertexs();
    // The order is top left, bottom left, top right, bottom right. y points up while v points
    // down, so the upper corners have v = 0.
    const float corners[4][4] = {{-0.5f, 0.5f, 0, 0}, {-0.5f, -0.5f, 0, 1}, {0.5f, 0.5f, 1, 0}, {0.5f, -0.5f, 1, 1}};
    // The first two slots and the last one of a batch of 49.
    for (int slot : {0, 1, 48}) {
        for (int corner = 0; corner < 4; ++corner) {
            const TBillboardBatchVertex& vertex = vertices[slot * 4 + corner];
            EXPECT_EQ(vertex.x, corners[corner][0]);
            EXPECT_EQ(vertex.y, corners[corner][1]);
            EXPECT_EQ(vertex.z, 1.0f);
            // The offset is counted from the first billboard register, without the eight before
            // it: slot 48 holds 48 x 5 = 240. The four corners share it, so they read the same
            // billboard.
            EXPECT_EQ(vertex.registerOffset, float(slot * 5));
            EXPECT_EQ(vertex.u, corners[corner][2]);
            EXPECT_EQ(vertex.v, corners[corner][3]);
        }
    }
}

TEST_F(BillboardBatchTest, DrawsEachBillboardWhereItStandsInItsColour)
{
    draw(1, {billboardAt(-0.5f, 0.5f, 0.25f, TColor(1, 0, 0, 1)), billboardAt(0.5f, -0.5f, 0.25f, TColor(0, 1, 0, 1))});
    // Clip (-0.5, 0.5) is pixel (16, 12); (0.5, -0.5) is (48, 36); a size of
    // 0.25 spans 8 pixels across and 6 down.
    EXPECT_TRUE(near(pixelAt(16, 12), 0xFFFF0000));
    EXPECT_TRUE(near(pixelAt(48, 36), 0xFF00FF00));
    EXPECT_TRUE(near(pixelAt(21, 12), kClearColour));
    EXPECT_TRUE(near(pixelAt(16, 16), kClearColour));
    EXPECT_TRUE(near(pixelAt(32, 24), kClearColour));
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

TEST_F(BillboardBatchTest, PlacesBillboardsThroughTheCamera)
{
    CCamera camera;
    // Half the picture height at 10 units is 2 units, so a billboard of size 2
    // at the origin covers the middle half of the picture each way.
    camera.setProjection(2.0f * std::atan(0.2f), float(kWidth) / float(kHeight), 1.0f, 100.0f);
    camera.lookAt(TPoint(0, 0, -10), TPoint(0, 0, 0));
    camera.apply(context, false);
    TBillboard billboard = billboardAt(0, 0, 2.0f, TColor(1, 1, 0, 1));
    // billboardAt leaves the depth at 0.5; the origin makes the distance to the camera exactly 10.
    billboard.position = TPoint(0, 0, 0);
    draw(1, {billboard});
    // At this distance 2 units are 24 pixels, so the billboard's half size of 1 unit is 12 pixels
    // both ways. It covers x from 20 to 44 and y from 12 to 36, and the points below lie just
    // inside and just outside those edges.
    EXPECT_TRUE(near(pixelAt(32, 24), 0xFFFFFF00));
    EXPECT_TRUE(near(pixelAt(21, 24), 0xFFFFFF00));
    EXPECT_TRUE(near(pixelAt(43, 24), 0xFFFFFF00));
    EXPECT_TRUE(near(pixelAt(32, 13), 0xFFFFFF00));
    EXPECT_TRUE(near(pixelAt(17, 24), kClearColour));
    EXPECT_TRUE(near(pixelAt(47, 24), kClearColour));
    EXPECT_TRUE(near(pixelAt(32, 9), kClearColour));
    EXPECT_TRUE(near(pixelAt(32, 39), kClearColour));
}

TEST_F(BillboardBatchTest, HiddenRecordsAreSkippedButCounted)
{
    std::vector<TBillboard> records = {billboardAt(-0.5f, 0, 0.25f, TColor(1, 0, 0, 1)), billboardAt(0, 0, 0.25f, TColor(1, 0, 0, 1)),
                                       billboardAt(0.5f, 0, 0.25f, TColor(1, 0, 0, 1))};
    // The hidden record stands in the middle, so the third one also shows that skipping does not
    // end the loop.
    records[1].visible = 0;
    draw(1, records);
    EXPECT_TRUE(near(pixelAt(16, 24), 0xFFFF0000));
    EXPECT_TRUE(near(pixelAt(32, 24), kClearColour));
    EXPECT_TRUE(near(pixelAt(48, 24), 0xFFFF0000));
    EXPECT_EQ(counter(CBillboardBatch::kBillboardsCounter), 3);
    EXPECT_EQ(counter(CBillboardBatch::kDrawCallsCounter), 1);
}

TEST_F(BillboardBatchTest, AFullBatchIsDrawnAtOnceAndTheRestOnFlush)
{
    for (int extra : {0, 1}) {
        // The counters add up over draws, so the second round needs them back at zero.
        context.stats[0].reset();
        clear(kClearColour);
        // Every billboard but the last lies outside the picture.
        std::vector<TBillboard> records(size_t(82 + extra), billboardAt(5, 5, 0.25f, TColor(1, 0, 0, 1)));
        // With 82 records this one sits in the last slot of a full batch; with 83 it is alone in
        // the second batch. Either way the centre pixel shows whether it was drawn.
        records.back().position = TPoint(0, 0, 0.5f);
        draw(1, records);
        // 82 records fill one batch, and nothing is left for a second draw call at the end; the
        // 83rd record costs one more.
        EXPECT_EQ(counter(CBillboardBatch::kDrawCallsCounter), 1 + extra);
        EXPECT_EQ(counter(CBillboardBatch::kBillboardsCounter), 82 + extra);
        EXPECT_TRUE(near(pixelAt(32, 24), 0xFFFF0000)) << "the last billboard is drawn with " << extra << " more";
    }
}

TEST_F(BillboardBatchTest, CallersCarryTheFilledSlotsAcrossCalls)
{
    CBillboardBatch batch(1, *shaders);
    const TBillboard first[2] = {billboardAt(-0.5f, 0, 0.25f, TColor(1, 0, 0, 1)), billboardAt(0, 0, 0.25f, TColor(0, 1, 0, 1))};
    const TBillboard second = billboardAt(0.5f, 0, 0.25f, TColor(0, 0, 1, 1));
    batch.begin(context, 0, 1, 1, 1);
    // The result is the number of slots now filled. The caller hands it to the next call as the
    // starting slot and finally to flush.
    int filled = batch.addBillboards(context, 0, 2, first, sizeof(TBillboard));
    EXPECT_EQ(filled, 2);
    filled = batch.addBillboards(context, filled, 1, &second, sizeof(TBillboard));
    EXPECT_EQ(filled, 3);
    EXPECT_EQ(counter(CBillboardBatch::kDrawCallsCounter), 0);
    // end is not told how many slots are filled, so the three waiting billboards are drawn only by
    // this call.
    batch.flush(context, filled);
    batch.end(context);
    EXPECT_EQ(counter(CBillboardBatch::kDrawCallsCounter), 1);
    EXPECT_TRUE(near(pixelAt(16, 24), 0xFFFF0000));
    EXPECT_TRUE(near(pixelAt(32, 24), 0xFF00FF00));
    EXPECT_TRUE(near(pixelAt(48, 24), 0xFF0000FF));
}

TEST_F(BillboardBatchTest, LongerRecordsAreReadByTheirStride)
{
    struct TParticle {
        TBillboard billboard;
        float age[25];
    };
    static_assert(sizeof(TParticle) == 184, "the particles' record");
    std::vector<TParticle> particles(2);
    particles[0].billboard = billboardAt(-0.5f, 0, 0.25f, TColor(1, 0, 0, 1));
    particles[1].billboard = billboardAt(0.5f, 0, 0.25f, TColor(0, 1, 0, 1));
    CBillboardBatch batch(1, *shaders);
    batch.begin(context, 0, 1, 1, 1);
    // The second billboard is read at byte 184. Stepping by sizeof(TBillboard) instead would take
    // age values for a billboard.
    batch.render(context, 2, particles.data(), sizeof(TParticle));
    batch.end(context);
    EXPECT_TRUE(near(pixelAt(16, 24), 0xFFFF0000));
    EXPECT_TRUE(near(pixelAt(48, 24), 0xFF00FF00));
}

TEST_F(BillboardBatchTest, RecordsTooShortToHoldTheFlagAreRefused)
{
    CBillboardBatch batch(2, *shaders);
    const TBillboard record = billboardAt(0, 0, 1, TColor(1, 0, 0, 1));
    batch.begin(context, 0, 1, 1, 1);
    // A refused call returns the starting count unchanged, here 0, so the caller can go on with
    // it. Each of the two refusals leaves its own warning.
    EXPECT_EQ(batch.addBillboards(context, 0, 1, &record, 64), 0);
    EXPECT_EQ(batch.addBillboards(context, 0, 1, nullptr, sizeof(TBillboard)), 0);
    batch.end(context);
    EXPECT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings.front(), "CBillboardBatch: 1 billboard records of 64 bytes cannot be read");
    EXPECT_TRUE(near(pixelAt(32, 24), kClearColour));
}

TEST_F(BillboardBatchTest, RotatingBillboardsTurnInTheViewPlane)
{
    useTexture({0xFFFF0000, 0xFF00FF00}, 2, 1);
    TBillboard upright = billboardAt(0, 0, 1.0f, TColor(1, 1, 1, 1));
    draw(1, {upright});
    EXPECT_TRUE(near(pixelAt(24, 24), 0xFFFF0000)) << "the texture's left half on the left";
    EXPECT_TRUE(near(pixelAt(40, 24), 0xFF00FF00));
    clear(kClearColour);
    TBillboard turned = upright;
    // The pair holds the cosine and sine of the angle, so (0, 1) is a quarter turn anticlockwise.
    // The billboard is 24 pixels high, and rows 30 and 18 are the middles of its lower and upper
    // halves.
    turned.rotation[0] = 0.0f;
    turned.rotation[1] = 1.0f;
    draw(1, {turned});
    EXPECT_TRUE(near(pixelAt(32, 30), 0xFFFF0000)) << "a quarter turn puts the left half at the bottom";
    EXPECT_TRUE(near(pixelAt(32, 18), 0xFF00FF00));
}

TEST_F(BillboardBatchTest, TheSheetCellComesFromTheRecord)
{
    useTexture({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}, 2, 2);
    TBillboard cell = billboardAt(0, 0, 0.5f, TColor(1, 1, 1, 1));
    cell.column = 1;
    cell.row = 1;
    // The last two arguments are the width and height of a cell as parts of the texture, so 0.5
    // each splits it into 2 x 2. Column 1, row 1 is the fourth colour, white; row 0 in the same
    // column is the second, green.
    draw(1, {cell}, 1.0f, 0.5f, 0.5f);
    EXPECT_TRUE(near(pixelAt(32, 24), 0xFFFFFFFF));
    clear(kClearColour);
    cell.row = 0;
    draw(1, {cell}, 1.0f, 0.5f, 0.5f);
    EXPECT_TRUE(near(pixelAt(32, 24), 0xFF00FF00));
}

TEST_F(BillboardBatchTest, ThreeDimensionalBillboardsLieInThePlaneOfTheirAxes)
{
    TBillboard wide = billboardAt(0, 0, 0.5f, TColor(0, 0, 1, 1));
    // The length of an axis scales the billboard. Half the size is 0.25, so it reaches 0.25 x 2 =
    // 0.5 in clip space across, or 16 pixels, and 0.25 up and down, or 6 pixels. The points tested
    // are 14 pixels across and 8 down.
    wide.firstAxis = TPoint(2, 0, 0);
    wide.secondAxis = TPoint(0, 1, 0);
    draw(2, {wide});
    EXPECT_TRUE(near(pixelAt(32 + 14, 24), 0xFF0000FF)) << "twice as wide along the first axis";
    EXPECT_TRUE(near(pixelAt(32, 24 + 8), kClearColour));
    TBillboard flat = billboardAt(0, 0, 0.5f, TColor(0, 0, 1, 1));
    clear(kClearColour);
    draw(2, {flat});
    EXPECT_TRUE(near(pixelAt(32, 24), kClearColour)) << "the default plane is the ground, seen edge-on here";
}

TEST_F(BillboardBatchTest, FadingBillboardsLoseTheirAlphaOverThePeriod)
{
    // Blended half way at 7 seconds; the target's alpha is not written (the
    // engine keeps alpha writes off).
    const struct {
        float time;
        uint32_t expected;
    } moments[] = {{2.0f, 0xFFFF0000}, {7.0f, 0xFF800040}, {12.0f, kClearColour}};
    for (const auto& moment : moments) {
        clear(kClearColour);
        // The fade runs from fadeStart = 2 over a period of 10 seconds. At 7 the alpha is 1 - 5 /
        // 10 = 0.5, which mixes red FF0000 with the background 000080 into 800040; at 12 nothing
        // is left of the billboard.
        context.gameTime = moment.time;
        TBillboard billboard = billboardAt(0, 0, 0.5f, TColor(1, 0, 0, 1));
        billboard.firstAxis = TPoint(1, 0, 0);
        billboard.secondAxis = TPoint(0, 1, 0);
        billboard.fadeStart = 2.0f;
        draw(3, {billboard}, 10.0f, 1.0f, 1.0f, 2);
        EXPECT_TRUE(near(pixelAt(32, 24), moment.expected, 3)) << "at " << moment.time;
    }
}

TEST_F(BillboardBatchTest, FogFollowsTheShaderManagersDensity)
{
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGCOLOR, 0x0000FF00);
    // Depth 0.5 in this clip-space view: 0.5 x 10 gives a fog factor of
    // exp(-25), all fog; no density gives none.
    for (const auto& [density, expected] : {std::pair<float, uint32_t>{10.0f, 0xFF00FF00}, std::pair<float, uint32_t>{0.0f, 0xFFFF0000}}) {
        clear(kClearColour);
        // The density must be in the manager before the batch draws. The product of depth and
        // density is squared, so 5 gives exp(-25), while a density of 0 gives a factor of 1 and
        // the plain colour.
        shaders->setFogDensity(density);
        draw(1, {billboardAt(0, 0, 0.5f, TColor(1, 0, 0, 1))});
        EXPECT_TRUE(near(pixelAt(32, 24), expected)) << density;
    }
}

TEST_F(BillboardBatchTest, EndGoesBackToTheRenderModeWithoutShaders)
{
    CBillboardBatch batch(1, *shaders);
    batch.begin(context, 1, 1, 1, 1);
    DWORD zWrite = 0, blend = 0;
    device->GetRenderState(D3DRS_ZWRITEENABLE, zWrite);
    device->GetRenderState(D3DRS_DESTBLEND, blend);
    // Depth writes stay off between begin and end, so a billboard does not hide what is drawn
    // behind it later.
    EXPECT_EQ(zWrite, DWORD(FALSE));
    EXPECT_EQ(blend, DWORD(D3DBLEND_ONE)) << "blend kind 1 adds";
    batch.end(context);
    device->GetRenderState(D3DRS_ZWRITEENABLE, zWrite);
    EXPECT_EQ(zWrite, DWORD(TRUE));
    platform::Direct3DVertexShader9* vertexShader = nullptr;
    // A null result means that end took the shader off the device; there is then no reference to
    // release.
    device->GetVertexShader(&vertexShader);
    EXPECT_EQ(vertexShader, nullptr);
}

TEST_F(BillboardBatchTest, AMissingShaderIsReported)
{
    CShaderManager empty;
    CBillboardBatch batch(1, empty);
    batch.begin(context, 0, 1, 1, 1);
    batch.end(context);
    // The whole list is compared, so the missing name must be reported exactly once over
    // construction, begin and end.
    EXPECT_EQ(warnings, std::vector<std::string>{"Shader with name 'BillboardsRotating' doesn't exists"});
}

TEST_F(BillboardBatchTest, DeviceBuffersAreReleasedAndRestoredAroundAReset)
{
    CBillboardBatch batch(1, *shaders);
    EXPECT_FALSE(batch.hasDeviceBuffer());
    ASSERT_TRUE(batch.restore(context));
    // 82 slots of 4 vertices at 24 bytes make 7872 bytes; 6 indices a slot at 2 bytes make 984.
    EXPECT_EQ(context.vertexBufferBytes, 82 * 4 * 24);
    EXPECT_EQ(context.indexBufferBytes, 82 * 6 * 2);
    ASSERT_TRUE(batch.restore(context));
    EXPECT_EQ(context.vertexBufferBytes, 82 * 4 * 24) << "a second restore uploads nothing";

    batch.begin(context, 0, 1, 1, 1);
    batch.render(context, 1, std::vector<TBillboard>{billboardAt(0, 0, 0.5f, TColor(1, 0, 0, 1))}.data(), sizeof(TBillboard));
    batch.end(context);
    // Direct3D 9 refuses to reset a device while default-pool resources are still held, so the
    // batch must let go of its buffers first.
    batch.invalidate();
    EXPECT_FALSE(batch.hasDeviceBuffer());
    EXPECT_TRUE(warnings.empty()) << "nobody else held the buffers: " << warnings.front();

    device->simulateDeviceLoss();
    ASSERT_EQ(device->Reset(params), S_OK);
    // Cleared so that the size checked below comes from the restore alone. A reset also puts the
    // device's states back to their defaults, which is why the render mode, depth test, texture
    // stages and texture are set again.
    context.vertexBufferBytes = context.indexBufferBytes = 0;
    setRenderMode(context, 0);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    setModulateTextureStages();
    device->SetTexture(0, texture);
    ASSERT_TRUE(batch.restore(context));
    EXPECT_EQ(context.vertexBufferBytes, 82 * 4 * 24);
    clear(kClearColour);
    batch.begin(context, 0, 1, 1, 1);
    // Green this time, so the pixel cannot come from the red billboard drawn before the reset.
    batch.render(context, 1, std::vector<TBillboard>{billboardAt(0, 0, 0.5f, TColor(0, 1, 0, 1))}.data(), sizeof(TBillboard));
    batch.end(context);
    EXPECT_TRUE(near(pixelAt(32, 24), 0xFF00FF00));
}

TEST_F(BillboardBatchTest, BeginMakesMissingBuffers)
{
    // Nothing here calls restore, so the buffer bytes counted below come from begin.
    draw(1, {billboardAt(0, 0, 0.5f, TColor(1, 0, 0, 1))});
    EXPECT_TRUE(near(pixelAt(32, 24), 0xFFFF0000));
    EXPECT_GT(context.vertexBufferBytes, 0);
}

TEST_F(BillboardBatchTest, TheEngineKeepsOneBatchOfEachSharedKind)
{
    CBillboardBatch::createBatches(*shaders);
    ASSERT_NE(CBillboardBatch::getRotatingBatch(), nullptr);
    ASSERT_NE(CBillboardBatch::get3DBatch(), nullptr);
    EXPECT_EQ(CBillboardBatch::getRotatingBatch()->getKind(), 1);
    EXPECT_EQ(CBillboardBatch::get3DBatch()->getKind(), 2);
    // Done before the fixture drops the manager that the batches were built from; afterwards the
    // getters answer null.
    CBillboardBatch::destroyBatches();
    EXPECT_EQ(CBillboardBatch::getRotatingBatch(), nullptr);
    EXPECT_EQ(CBillboardBatch::get3DBatch(), nullptr);
}

struct DistortionCase {
    // A line placed at the top of the pixel shader, naming the register of the scene's picture.
    const char* declaration;
    // What beginDistortion returns. When the scene takes sampler 0 this is 1, and when it takes
    // sampler 1 this is 0, so the two do not collide.
    int stage;
    // The sampler passed to the callback, or -1 when the callback must not run.
    int boundSampler;
};

class DistortionTest : public BillboardBatchTest, public ::testing::WithParamInterface<DistortionCase> {};

TEST_P(DistortionTest, BindsTheSceneWhereTheShaderSamplesIt)
{
    // The file is written as .frag.glsl but loaded under its .hlsl name, so the loader has to map
    // one to the other. To GLSL the declaration is a mere comment; the sampler is found from its
    // text.
    writeFile("distortion.frag.glsl", std::string(GetParam().declaration) + "\nvoid main() { ps_out = vec4(1.0); }\n");
    ASSERT_TRUE(shaders->loadPixelShader("BillboardsRotatingDistorsion", scratchName("distortion.hlsl")));
    CBillboardBatch batch(1, *shaders);
    int bound = -1;
    // The callback stands in for binding the scene and notes the sampler it was given. A
    // declaration with c0 names a constant register and not a sampler, so there the callback stays
    // unused and bound keeps -1.
    EXPECT_EQ(batch.beginDistortion(context, [&](int sampler) { bound = sampler; }), GetParam().stage);
    EXPECT_EQ(bound, GetParam().boundSampler);
    platform::Direct3DPixelShader9* pixelShader = nullptr;
    device->GetPixelShader(&pixelShader);
    EXPECT_EQ(pixelShader != nullptr, GetParam().boundSampler >= 0) << "the shader is set only with the scene bound";
    // GetPixelShader adds a reference to the shader it returns, and the caller has to give it
    // back.
    if (pixelShader)
        pixelShader->Release();
}

INSTANTIATE_TEST_SUITE_P(Samplers, DistortionTest,
                         ::testing::Values(DistortionCase{"// constant backbuffer s0", 1, 0}, DistortionCase{"// constant backbuffer s1", 0, 1},
                                           DistortionCase{"// constant backbuffer c0", 0, -1}, DistortionCase{"", 0, -1}));

} // namespace
