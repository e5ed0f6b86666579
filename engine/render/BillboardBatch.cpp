/*
 * Draws many quads from one static mesh by loading their records into vertex-shader constants. The
 * constructor sizes the mesh from the number of registers available, and every vertex knows which
 * registers belong to its slot. A frame runs `begin`, then `addBillboards` as often as needed,
 * then `flush` and `end`; the count of filled slots travels through the caller, as the batch does
 * not keep it. Device buffers can disappear between frames through `invalidate`, and `begin`
 * rebuilds them.
 */
#include "engine/render/BillboardBatch.h"

#include <algorithm>
#include <cstring>

#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "engine/support/Log.h"
#include "platform/Direct3DDevice9.h"
#include "platform/Direct3DShader9.h"

CBillboardBatch* CBillboardBatch::rotatingBatch = nullptr;
CBillboardBatch* CBillboardBatch::batch3D = nullptr;

namespace {

const char kDistortionShader[] = "BillboardsRotatingDistorsion";
const char kSceneSampler[] = "backbuffer";
// The largest register count in `kKinds`; it sizes the local copy in `addBillboards`, so a kind
// with more registers needs this raised too.
constexpr int kMaxRegistersPerBillboard = 5;

struct TBatchKind {
    const char* shader;
    int registers;
};

// By kind 1, 2 and 3.
const TBatchKind kKinds[] = {{"BillboardsRotating", 3}, {"Billboards3D", 5}, {"Billboards3DFadingOut", 5}};

// A slot's corners: (x, y) with (u, v), then its two triangles.
const float kCorners[4][4] = {{-0.5f, 0.5f, 0.0f, 0.0f}, {-0.5f, -0.5f, 0.0f, 1.0f}, {0.5f, 0.5f, 1.0f, 0.0f}, {0.5f, -0.5f, 1.0f, 1.0f}};
// Both triangles share the edge between corners 1 and 2, and run in the same winding.
const uint16_t kSlotIndices[6] = {0, 1, 2, 2, 1, 3};


} // namespace

CBillboardBatch::CBillboardBatch(int kind, CShaderManager& shaders) : kind(kind), shaders(shaders)
{
    // Any other kind leaves `batchSize` at 0: the mesh gets no slots, `restore` answers false and
    // `addBillboards` returns at once. Inside the range, 256 registers would give (256 - 8) / 3 =
    // 82 slots for kind 1 and 49 for the five-register kinds.
    if (kind >= 1 && kind <= int(std::size(kKinds))) {
        registersPerBillboard = kKinds[kind - 1].registers;
        shaderName = kKinds[kind - 1].shader;
        // The device layer has no more registers than its own file holds.
        const int registers = std::min(CShaderManager::getMaxVertexShaderConstants(), int(platform::kVertexShaderConstants));
        batchSize = std::max(0, (registers - kFirstBillboardRegister) / registersPerBillboard);
    }
    TBillboardBatchVertex* vertex = create(batchSize * 4);
    uint16_t* index = indices.resize(batchSize * 6);
    // Slot 2 of kind 1, for example, gets vertices 8 to 11, register offset 6 and indices 8, 9,
    // 10, 10, 9, 11.
    for (int slot = 0; slot < batchSize; ++slot) {
        for (const float* corner : kCorners)
            *vertex++ = {corner[0], corner[1], 1.0f, float(slot * registersPerBillboard), corner[2], corner[3]};
        for (uint16_t offset : kSlotIndices)
            *index++ = uint16_t(slot * 4 + offset);
    }
}

CBillboardBatch::~CBillboardBatch() = default;

void CBillboardBatch::createBatches(CShaderManager& shaders)
{
    // Frees an earlier pair first, so calling this again does not leak it.
    destroyBatches();
    rotatingBatch = new CBillboardBatch(1, shaders);
    batch3D = new CBillboardBatch(2, shaders);
}

void CBillboardBatch::destroyBatches()
{
    delete rotatingBatch;
    delete batch3D;
    rotatingBatch = nullptr;
    batch3D = nullptr;
}

void CBillboardBatch::begin(TRenderContext& context, int blendKind, float period, float a, float b, bool distortion)
{
    platform::Direct3DDevice9* device = context.device;
    if (!device)
        return;
    disableCulling();
    disableZWrite();
    // Has to come before the buffers are bound, since `invalidate` may have released them. Its
    // result is not needed here: the checks below bind just the buffers that exist.
    restore(context);
    if (indices.hasDeviceBuffer())
        indices.setIndices(device);
    if (!distortion && !shaderName.empty())
        shaders.setShader(shaderName);
    if (hasDeviceBuffer())
        setStreamSource(device, 0);
    setConstants(context, period, a, b, distortion);
    setBlendMode(blendKind);
    setModulateAlpha();
}

void CBillboardBatch::setConstants(TRenderContext& context, float period, float a, float b, bool distortion) const
{
    platform::Direct3DDevice9* device = context.device;
    const TMatrix world = context.matrixStack ? *context.matrixStack->getTop() : TMatrix::identity();
    const CCamera* camera = context.camera;
    // Without a camera the world is drawn as clip space.
    const TMatrix view = camera ? camera->getView() : TMatrix::identity();
    const TMatrix viewProjection = camera ? camera->getViewProjection() : TMatrix::identity();
    const TPoint right = camera ? camera->getRight() : TPoint(1.0f, 0.0f, 0.0f);
    const TPoint up = camera ? camera->getUp() : TPoint(0.0f, 1.0f, 0.0f);

    // Transposed because each register must hold a column of the matrix, so that one dot product
    // with the position yields one clip coordinate.
    const TMatrix transform = (world * viewProjection).transposed();
    device->SetVertexShaderConstantF(0, &transform.m[0][0], 4);
    setVertexShaderVector(*device, 4, right.x, right.y, right.z, 0.0f);
    setVertexShaderVector(*device, 5, up.x, up.y, up.z, 1.0f);
    // A period of 0 would make every register of the fade infinite: no fade.
    const float rate = period != 0.0f ? 1.0f / period : 0.0f;
    // Laid out so that x * t + y equals 1 - (gameTime - t) / period. With period 2 and game time
    // 10 the pair is (0.5, -4), which gives 1 for t = 10 and 0.5 for t = 9.
    setVertexShaderVector(*device, 6, rate, 1.0f - context.gameTime * rate, a, b);
    if (distortion) {
        const float letterbox = camera ? camera->getLetterbox() : 0.0f;
        // Register 7 has two uses, so the distortion case returns before the fog row would
        // overwrite it.
        setVertexShaderVector(*device, 7, 0.0f, 0.5f, -0.5f * (1.0f - letterbox), 1.0f);
        return;
    }
    const TMatrix worldView = world * view;
    const float density = shaders.getFogDensity();
    // A dot product of this row with (position, 1) gives the view depth times the fog density.
    setVertexShaderVector(*device, 7, density * worldView.m[0][2], density * worldView.m[1][2], density * worldView.m[2][2], density * worldView.m[3][2]);
}

int CBillboardBatch::beginDistortion(TRenderContext& context, const std::function<void(int sampler)>& bindSceneTexture)
{
    // Both lookups finish before any state changes, so a missing shader or sampler leaves the
    // device as it was.
    const CShader* shader = shaders.getShader(kDistortionShader);
    const int sampler = shader ? shader->getSamplerIndex(kSceneSampler) : -1;
    if (sampler < 0 || !context.device)
        return 0;
    if (bindSceneTexture)
        bindSceneTexture(sampler);
    shaders.setShader(kDistortionShader);
    // Of stages 0 and 1, this is the one the scene does not occupy: sampler 0 gives 1, sampler 1
    // gives 0.
    return 1 - sampler;
}

int CBillboardBatch::addBillboards(TRenderContext& context, int filled, int count, const void* first, int stride)
{
    platform::Direct3DDevice9* device = context.device;
    if (!device || count <= 0 || batchSize == 0)
        return filled;
    // The stride must cover the flag at byte 80 as well as the register data, so 81 bytes is the
    // least accepted, even for kind 1 with its 48 bytes of data.
    if (!first || stride <= kVisibleFlagOffset || stride < registersPerBillboard * 16) {
        logWarning("CBillboardBatch: %d billboard records of %d bytes cannot be read", count, stride);
        return filled;
    }
    if (!checkAssertion(filled >= 0 && filled < batchSize, "CBillboardBatch", "filled < batchSize"))
        filled = 0;
    const auto* record = static_cast<const uint8_t*>(first);
    float data[kMaxRegistersPerBillboard * 4];
    for (int index = 0; index < count; ++index, record += stride) {
        if (record[kVisibleFlagOffset] == 0)
            continue;
        // Copied rather than cast, so a record need not be aligned for floats.
        std::memcpy(data, record, size_t(registersPerBillboard) * 16);
        device->SetVertexShaderConstantF(UINT(kFirstBillboardRegister + filled * registersPerBillboard), data, UINT(registersPerBillboard));
        // Drawing at the moment the last slot fills keeps the returned count below `batchSize`,
        // which the next call relies on. With 82 slots, 80 of them filled, five visible records
        // fill slots 80 and 81, draw, and go on in slots 0 to 2; the answer is 3.
        if (++filled >= batchSize) {
            drawSlots(context, filled);
            filled = 0;
        }
    }
    context.stats[0].counters[kBillboardsCounter] += count;
    return filled;
}

void CBillboardBatch::flush(TRenderContext& context, int filled)
{
    if (filled > 0 && context.device)
        drawSlots(context, std::min(filled, batchSize));
}

// Names the whole vertex range but draws two triangles per filled slot, so leftover constants in
// later slots are not used.
void CBillboardBatch::drawSlots(TRenderContext& context, int filled)
{
    // Without device buffers the draw fails; the frame goes on without it.
    context.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertexCount), 0, UINT(filled * 2));
    ++context.stats[0].counters[kDrawCallsCounter];
}

void CBillboardBatch::render(TRenderContext& context, int count, const void* first, int stride)
{
    flush(context, addBillboards(context, 0, count, first, stride));
}

void CBillboardBatch::end(TRenderContext& context)
{
    setRenderMode(context, context.renderMode);
    CShaderManager::unsetShaders();
}

void CBillboardBatch::invalidate()
{
    // The device holds the buffers it drew with last; let go of them there
    // too, so that releasing them frees them.
    if (platform::Direct3DDevice9* device = vertex_buffer ? vertex_buffer->getDevice() : nullptr) {
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetIndices(nullptr);
    }
    indices.release();
    release();
}

bool CBillboardBatch::restore(TRenderContext& context)
{
    if (batchSize == 0)
        return false;
    // Made first and kept in a variable so that a failure here does not stop the vertex buffer
    // from being restored through short-circuiting.
    const bool indicesMade = indices.restore(context);
    return FVFBuffer::restore(context) && indicesMade;
}

// Kinds other than 1 and 2 leave the current blending as it is.
void CBillboardBatch::setBlendMode(int blendKind)
{
    if (blendKind == 1)
        enableAdditiveBlend();
    else if (blendKind == 2)
        enableAlphaBlend();
}
