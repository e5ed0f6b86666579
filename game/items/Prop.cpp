/*
 * Draws props in batches and answers a few questions about their definition. Setting a mesh
 * replicates its vertices and strip into one pair of buffers, with each copy tagged by the
 * constant register where its data starts. During a frame addInstance queues 24 floats per copy,
 * and renderInstances then uploads them group by group, draws and empties the queue. The register
 * layout is shared by buildBatch, addInstance and renderInstances, so they must change together.
 */
#include "game/items/Prop.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/BillboardBatch.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/ShaderManager.h"
#include "platform/Direct3DDevice9.h"

// The constructor and destructor are defined here because the header only forward-declares
// CMeshInstance, and the unique_ptr needs the complete type to delete it.
CProp::CProp() = default;
CProp::~CProp() = default;

int CProp::instancesPerDraw(int constantRegisters)
{
    // With 96 registers this gives 96 / 6 = 16 copies; with 256 the quotient is 42 and the cap
    // makes it 20. Too few registers give 0, which turns batching off.
    return std::max(0, std::min((constantRegisters - kFirstInstanceRegister) / kRegistersPerInstance,
                                kMaxInstancesPerDraw));
}

std::vector<uint16_t> CProp::copyStrip(const uint16_t* strip, int count)
{
    std::vector<uint16_t> copy;
    if (count <= 0)
        return copy;
    // Repeating the end indices makes zero-area triangles that join one copy to the next. Strip a
    // b c becomes a a a b c c (6 indices), and a b c d becomes a a a b c d d d (8).
    copy.insert(copy.end(), 2, strip[0]);
    copy.insert(copy.end(), strip, strip + count);
    copy.push_back(strip[count - 1]);
    if (count % 2 == 0)
        copy.push_back(strip[count - 1]);
    return copy;
}

void CProp::setMesh(const std::string& newMeshName)
{
    meshName = newMeshName;
    mesh.reset();
    // The old batch goes before the lookup, so an unknown mesh name leaves zero counts and nothing
    // that could still be drawn.
    releaseDeviceObjects();
    copiesPerDraw = 0;
    indicesPerCopy = 0;
    CEngine* engine = CEngine::instance();
    StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
    if (!meshes || !meshes->hasMesh(meshName))
        return;
    mesh.reset(meshes->createMeshInstance(meshName));
    if (mesh && mesh->getCore())
        buildBatch();
}

void CProp::buildBatch()
{
    const StaticMesh& core = *mesh->getCore();
    const TMeshVertex* source = core.getVertexList();
    const int vertexCount = core.getVertexCount();
    int stripLength = 0;
    // The strip must reach the furthest end of any submesh, since all of them are copied as one
    // run.
    for (const TSubMesh& subMesh : core.getSubMeshes())
        stripLength = std::max(stripLength, subMesh.firstIndex + subMesh.indicesCount);
    // A mesh without vertices passes length 0, so the copy comes back empty and no batch is built.
    const std::vector<uint16_t> copy = copyStrip(core.getIndexList(), source ? stripLength : 0);
    copiesPerDraw = instancesPerDraw(CShaderManager::getMaxVertexShaderConstants());
    if (copy.empty() || copiesPerDraw == 0)
        return;
    // 16-bit indices reach only so many copies of a large mesh.
    copiesPerDraw = std::min(copiesPerDraw, std::max(1, 65535 / std::max(vertexCount, 1)));
    indicesPerCopy = int(copy.size());
    TPropVertex* target = vertices.create(vertexCount * copiesPerDraw);
    uint16_t* index = indices.resize(indicesPerCopy * copiesPerDraw);
    for (int i = 0; i < copiesPerDraw; ++i) {
        // Copy 3 starts at register 18, and every vertex of that copy carries this number.
        const float firstRegister = float(kFirstInstanceRegister + i * kRegistersPerInstance);
        for (int v = 0; v < vertexCount; ++v) {
            const TMeshVertex& from = source[v];
            *target++ = TPropVertex{from.position.x, from.position.y, from.position.z, from.u, from.v, from.u2, from.v2, firstRegister};
        }
        // Indices are shifted to the copy's own vertices: with 100 vertices, index 5 of copy 2
        // becomes 205.
        for (uint16_t original : copy)
            *index++ = uint16_t(original + i * vertexCount);
    }
    if (CEngine* engine = CEngine::instance(); engine && engine->getRenderContext())
        restoreDeviceObjects(*engine->getRenderContext());
}

void CProp::releaseDeviceObjects()
{
    vertices.release();
    indices.release();
}

void CProp::restoreDeviceObjects(TRenderContext& context)
{
    // The indices are restored only once the vertices have been, and a prop without a batch has
    // nothing to restore.
    if (mesh && indicesPerCopy > 0 && vertices.restore(context))
        indices.restore(context);
}

void CProp::addInstance(TRenderContext& context, int alpha, const TMatrix& world, uint32_t colour)
{
    if (!mesh)
        return;
    if (!context.r_weapons_collector) {
        if (context.matrixStack)
            context.matrixStack->loadMatrix(world);
        // The alpha argument replaces the colour's top byte: alpha 128 with 0xFF112233 gives
        // 0x80112233.
        mesh->renderWithColor(context, (colour & 0x00FFFFFFu) | (uint32_t(alpha) << 24), nullptr);
        return;
    }
    if (indicesPerCopy == 0 || !context.camera)
        return;
    const TMatrix toClip = (world * context.camera->getViewProjection()).transposed();
    // These 16 floats fill the copy's first four registers; the fog row and the alpha row below
    // complete its six, in that order.
    instances.insert(instances.end(), &toClip.m[0][0], &toClip.m[0][0] + 16);
    // The fog row follows the copy itself, so each copy fogs by its own depth.
    const TMatrix eye = world * context.camera->getView();
    CEngine* engine = CEngine::instance();
    const float density = engine && engine->getShaders() ? engine->getShaders()->getFogDensity() : 0.0f;
    // The third column of world x view yields the depth in view space, here already scaled by the
    // fog density.
    for (int row = 0; row < 4; ++row)
        instances.push_back(eye.m[row][2] * density);
    instances.insert(instances.end(), {float(alpha) / 255.0f, 1.0f, 0.0f, 0.0f});
}

int CProp::renderInstances(TRenderContext& context)
{
    const int pending = int(getPendingInstances());
    int calls = 0;
    if (pending > 0 && copiesPerDraw > 0 && context.device && vertices.hasDeviceBuffer()) {
        beginRender(context);
        const float* next = instances.data();
        for (int left = pending; left > 0;) {
            // With 45 copies pending and 20 per draw, the loop draws 20, 20 and 5 in three calls.
            const int count = std::min(left, copiesPerDraw);
            context.device->SetVertexShaderConstantF(kFirstInstanceRegister, next,
                                                     UINT(count * kRegistersPerInstance));
            drawInstances(context, count);
            ++calls;
            left -= count;
            next += count * kRegistersPerInstance * 4;
        }
        endRender(context);
    }
    // The queue is emptied even when nothing could be drawn, otherwise stale copies would pile up
    // from frame to frame.
    instances.clear();
    return calls;
}

void CProp::beginRender(TRenderContext& context)
{
    StaticMesh& core = *mesh->getCore();
    core.beginRender(context, 0xFFFFFFFFu, nullptr, 0, D3DTA_DIFFUSE);
    platform::Direct3DDevice9& device = *context.device;
    // These stage states follow the core's own beginRender so that they take effect last; with
    // textures off, the diffuse colour alone is used.
    device.SetTextureStageState(0, D3DTSS_COLOROP, context.r_textures ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    if (!core.getMaterialTextures().empty())
        core.setMaterialTexture(0, 0);
    indices.setIndices(&device);
}

void CProp::drawInstances(TRenderContext& context, int count)
{
    vertices.setStreamSource(context.device, 0);
    context.device->SetFVF(TPropVertex::FVF);
    // A strip of n indices makes n - 2 triangles. Copies lie one after another in the index
    // buffer, so a shorter count draws just the first ones.
    context.device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 0, 0, UINT(vertices.getVertexCount()), 0,
                                         UINT(count * indicesPerCopy - 2));
    ++context.stats[0].counters[CBillboardBatch::kDrawCallsCounter];
}

void CProp::endRender(TRenderContext& context)
{
    mesh->getCore()->endRender(context);
}

float CProp::getLoft(float distance) const
{
    const TLongDistanceData& data = longDistance;
    const float span = data.distance_max_loft - data.distance_min_loft;
    // Equal distances leave no span to share out: the shot takes the lower loft.
    const float t = span != 0.0f ? std::clamp((distance - data.distance_min_loft) / span, 0.0f, 1.0f) : 0.0f;
    return data.min_loft + t * (data.max_loft - data.min_loft);
}

bool CProp::isPickable() const
{
    // PROJECTILE and SUPPORT are the kinds left out, as is any value outside the enumeration.
    const bool pickableKind = (kind >= ONE_HAND && kind <= LONG_DISTANCE) || kind == ENERGY || kind == TRIGGER;
    return pickableKind && !meshName.empty();
}
