/*
 * Draws many instances of one core out of a shared vertex buffer and a shared index buffer. The
 * constructor sorts the instances, lays the levels out one behind the other, builds the index
 * lists and places the vertices. Those lists rest on the sorted order, so the instance list must
 * not change afterwards. Each frame render lets refresh bring the buffers up to date, then gathers
 * neighbouring instances into runs and passes each run to draw.
 */
#include "engine/StaticMeshes/MeshBatch.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Texture.h"
#include "platform/Direct3DBuffer9.h"
#include "platform/Direct3DDevice9.h"

// The batch keeps the core by reference and the instances by pointer and deletes none of them, so
// they must outlive it.
CMeshBatch::CMeshBatch(StaticMesh& meshCore, std::vector<CMeshInstance*> list)
    : core(meshCore), instances(std::move(list))
{
    // Instances that draw alike sit together, and near ones next to each
    // other, so that a frame's runs are long.
    std::stable_sort(instances.begin(), instances.end(), [](const CMeshInstance* a, const CMeshInstance* b) {
        // Tuples compare from left to right, so lightmap and facing outrank position. One flip
        // mirrors the mesh and two cancel out, hence the != between them. The sort runs once: an
        // instance that moves later keeps its slot.
        const auto key = [](const CMeshInstance* instance) {
            const TPoint& at = instance->get_position();
            return std::make_tuple(instance->getLightmapIndex(), instance->getFlipX() != instance->getFlipZ(), at.x, at.z);
        };
        return key(a) < key(b);
    });
    for (int level = 0; level <= core.getLODCount(); ++level) {
        TLevel entry;
        entry.mesh = level == 0 ? &core : core.getLOD(level - 1);
        // The start is taken before the sum grows. Levels of 100, 40 and 10 vertices start at 0,
        // 100 and 140, and one instance takes 150. The lists below need this final sum.
        entry.firstVertex = verticesPerInstance;
        verticesPerInstance += entry.mesh->getVertexCount();
        levels.push_back(entry);
    }
    buildLists(indexList);
    vertices.create(int(instances.size()) * verticesPerInstance);
    placedMatrices.resize(instances.size());
    placedColours.resize(instances.size());
    for (size_t i = 0; i < instances.size(); ++i)
        place(i);
}

CMeshBatch::~CMeshBatch()
{
    release();
}

bool CMeshBatch::canBatch(const StaticMesh& core)
{
    // Blended surfaces usually depend on drawing order, which the batch fixes by its own sort.
    return core.isReady() && core.getEffectType() == StaticMesh::kNormal && !core.use_alpha_test &&
           !core.use_alpha_blend && core.getVertexCount() > 0;
}

void CMeshBatch::buildLists(std::vector<uint32_t>& list)
{
    const uint32_t stride = uint32_t(verticesPerInstance);
    for (TLevel& level : levels) {
        for (const TSubMesh& subMesh : level.mesh->getSubMeshes()) {
            const std::vector<uint32_t> triangles = level.mesh->triangleList(subMesh);
            level.firstIndex.push_back(int(list.size()));
            level.triangles.push_back(int(triangles.size() / 3));
            // Each instance adds the same number of indices, in order, so any run of neighbours is
            // one unbroken stretch of the list. With 150 vertices per instance, index 7 of the
            // level starting at 100 becomes 2 * 150 + 100 + 7 = 407 for instance 2.
            for (size_t i = 0; i < instances.size(); ++i)
                for (uint32_t index : triangles)
                    list.push_back(uint32_t(i) * stride + uint32_t(level.firstVertex) + index);
        }
    }
}

void CMeshBatch::place(size_t index)
{
    const CMeshInstance& instance = *instances[index];
    placedMatrices[index] = instance.getWorldMatrix();
    placedColours[index] = instance.getColour();
    TMeshVertex* target = vertices.getVertexs() + index * size_t(verticesPerInstance);
    // Every level is written, not just the one in view, so a change of level needs no new
    // vertices.
    for (const TLevel& level : levels)
        level.mesh->placeVertices(placedMatrices[index], placedColours[index], target + level.firstVertex);
}

// Places again the instances that moved or changed colour, and makes the
// device buffers when missing.
bool CMeshBatch::refresh(TRenderContext& context)
{
    bool changed = false;
    for (size_t i = 0; i < instances.size(); ++i) {
        const CMeshInstance& instance = *instances[i];
        // The matrices are compared byte by byte, so the slightest change places the instance
        // again.
        if (instance.getColour() != placedColours[i] ||
            std::memcmp(&instance.getWorldMatrix(), &placedMatrices[i], sizeof(TMatrix)) != 0) {
            place(i);
            changed = true;
        }
    }
    if (changed)
        vertices.release();
    if (!context.device || !vertices.restore(context))
        return false;
    // The index lists do not depend on where instances stand, so a buffer once made is kept. An
    // empty list makes no buffer, and the false result stops the drawing.
    if (indexBuffer || indexList.empty())
        return indexBuffer != nullptr;
    const UINT bytes = UINT(indexList.size() * sizeof(uint32_t));
    // Direct3D 9 requires resources in the default pool to be released before a device reset.
    // indexList stays in memory so that the buffer can be filled again.
    if (FAILED(context.device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32, D3DPOOL_DEFAULT, &indexBuffer)))
        return false;
    void* target = nullptr;
    if (FAILED(indexBuffer->Lock(0, 0, &target, 0))) {
        release();
        return false;
    }
    std::memcpy(target, indexList.data(), bytes);
    indexBuffer->Unlock();
    context.indexBufferBytes += int32_t(bytes);
    return true;
}

bool CMeshBatch::shows(const TRenderContext& context, CMeshInstance& instance)
{
    return instance.isEnabled() && (!context.camera || instance.getWorldBox().isInFrustum(context.camera->getFrustum()));
}

// The level the instance's own drawing would choose (0: the core itself).
int CMeshBatch::levelOf(const TRenderContext& context, const CMeshInstance& instance) const
{
    const TMatrix& placed = instance.getWorldMatrix();
    const TMatrix world = context.matrixStack ? placed * *context.matrixStack->getTop() : placed;
    // The fourth row of the matrix holds the translation, so this is the instance's origin after
    // the stack's transform.
    const TPoint at(world.m[3][0], world.m[3][1], world.m[3][2]);
    const float lod = context.camera ? instance.computeLOD(context.camera->getPosition().distance(at)) : 1.0f;
    return core.selectLOD(lod) + 1;
}

void CMeshBatch::render(TRenderContext& context)
{
    if (instances.empty() || !refresh(context))
        return;
    CMatrixStack* stack = context.matrixStack;
    if (stack) {
        // The vertices are placed already: the world transform is the top's.
        stack->push();
        stack->multMatrixLocal(TMatrix::identity());
    }
    TRun run;
    for (size_t i = 0; i < instances.size(); ++i) {
        CMeshInstance& instance = *instances[i];
        if (!shows(context, instance)) {
            // A hidden instance ends the run, because one call covers an unbroken stretch. With 0
            // to 2 shown, 3 hidden and 4 to 5 shown, the runs are 3 and 2 instances long, provided
            // they draw alike.
            draw(context, run);
            run.count = 0;
            continue;
        }
        const int level = levelOf(context, instance);
        const int lightmap = instance.getLightmapIndex();
        const bool clockwise = instance.getFlipX() != instance.getFlipZ();
        if (run.count > 0 && (level != run.level || lightmap != run.lightmap || clockwise != run.clockwise)) {
            draw(context, run);
            run.count = 0;
        }
        if (run.count == 0)
            run = TRun{int(i), 0, level, lightmap, clockwise};
        ++run.count;
    }
    // The last run has no later instance to end it. If it is empty, draw returns at once.
    draw(context, run);
    // The device lets go of the buffers, so that a rebuilt or released batch
    // is their only holder.
    context.device->SetStreamSource(0, nullptr, 0, 0);
    context.device->SetIndices(nullptr);
    if (stack)
        stack->pop();
}

void CMeshBatch::draw(TRenderContext& context, const TRun& run)
{
    if (run.count == 0)
        return;
    platform::Direct3DDevice9* device = context.device;
    const TLevel& level = levels[size_t(run.level)];
    if (run.clockwise)
        setCullCW();
    else
        setCullCCW();
    // The colour passed is plain white, as each instance's own colour is already in its vertices.
    core.beginRender(context, 0xFFFFFFFF, nullptr, run.lightmap, D3DTA_DIFFUSE);
    device->SetIndices(indexBuffer);
    const std::vector<TSubMesh>& subMeshes = level.mesh->getSubMeshes();
    const std::vector<CTexture*>& textures = level.mesh->getMaterialTextures();
    for (size_t s = 0; s < subMeshes.size(); ++s) {
        // A submesh without triangles would ask the device for a call with zero primitives.
        if (level.triangles[s] == 0)
            continue;
        const int material = subMeshes[s].material;
        if (material >= 0 && material < int(textures.size()) && textures[size_t(material)])
            textures[size_t(material)]->set(0);
        // The run's start is counted in indices and its length in triangles. With a list starting
        // at 600 and 20 triangles per instance, a run of 4 from instance 3 starts at 600 + 3 * 3 *
        // 20 = 780 and draws 80 triangles.
        vertices.drawIndexedList(device, level.firstIndex[s] + run.first * 3 * level.triangles[s],
                                 run.count * level.triangles[s]);
    }
    core.endRender(context);
    restoreFaceCulling();
}

void CMeshBatch::release()
{
    vertices.release();
    if (indexBuffer)
        indexBuffer->Release();
    // The null pointer makes refresh build a new buffer and lets release be called again, as the
    // destructor does.
    indexBuffer = nullptr;
}
