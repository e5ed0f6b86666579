/*
 * Gathers mesh instances over a frame and draws them in groups, so that instances sharing geometry
 * and states need one state setup. Adding resolves an instance to a world matrix, a level of
 * detail and a winding, kept as one entry. Drawing sorts the entries, cuts them into runs that
 * draw alike, and writes each run's world-space vertices and shifted indices into shared arrays.
 * Entries hold plain pointers to cores, so the cores must outlive the draw.
 */
#include "engine/StaticMeshes/MeshDrawList.h"

#include <algorithm>
#include <tuple>

#include "engine/StaticMeshes/MeshBatch.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/render/MatrixStack.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/Texture.h"
#include "platform/Direct3DDevice9.h"

bool CMeshDrawList::add(const TRenderContext& context, const CMeshInstance& instance, const TMatrix& placement)
{
    StaticMesh* core = instance.getCore();
    if (!core || !CMeshBatch::canBatch(*core) || !context.matrixStack || context.r_mesh_edges || context.r_normals ||
        context.r_helpers)
        return false;
    // Matrices apply from left to right, so the fourth row of the product is the final place, from
    // which the camera distance is measured.
    const TMatrix world = instance.getWorldMatrix() * placement * *context.matrixStack->getTop();
    const TPoint at(world.m[3][0], world.m[3][1], world.m[3][2]);
    // The level the instance's own drawing would choose.
    const float lod = context.camera ? instance.computeLOD(context.camera->getPosition().distance(at)) : 1.0f;
    const int level = core->selectLOD(lod);
    StaticMesh* mesh = level < 0 ? core : core->getLOD(level);
    // One mirror flip reverses the winding and two cancel out, hence the inequality.
    entries.push_back(TEntry{core, mesh, instance.getLightmapIndex(), instance.getFlipX() != instance.getFlipZ(),
                             instance.getColour(), world});
    return true;
}

bool CMeshDrawList::drawsAlike(const TEntry& a, const TEntry& b)
{
    return a.mesh == b.mesh && a.lightmap == b.lightmap && a.clockwise == b.clockwise;
}

void CMeshDrawList::draw(TRenderContext& context)
{
    if (entries.empty())
        return;
    if (context.device && context.matrixStack) {
        // Grouping compares neighbours, so entries that draw alike must lie side by side; the
        // stable sort keeps them in the order they were added.
        std::stable_sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) {
            return std::make_tuple(a.core, a.mesh, a.lightmap, a.clockwise) <
                   std::make_tuple(b.core, b.mesh, b.lightmap, b.clockwise);
        });
        // The vertices are placed in the world already.
        context.matrixStack->push();
        context.matrixStack->loadIdentity();
        size_t first = 0;
        // Runs one step past the last entry to close the final group: for meshes A A B, i = 2
        // draws entries 0 and 1, and i = 3 draws entry 2.
        for (size_t i = 1; i <= entries.size(); ++i) {
            if (i < entries.size() && drawsAlike(entries[first], entries[i]))
                continue;
            drawGroup(context, first, i);
            first = i;
        }
        context.matrixStack->pop();
    }
    // Also reached without a device, so undrawn entries don't pile up.
    entries.clear();
}

void CMeshDrawList::drawGroup(TRenderContext& context, size_t first, size_t end)
{
    const TEntry& group = entries[first];
    const StaticMesh& mesh = *group.mesh;
    const size_t perInstance = size_t(mesh.getVertexCount());
    vertices.resize((end - first) * perInstance);
    for (size_t i = first; i < end; ++i)
        mesh.placeVertices(entries[i].world, entries[i].colour, vertices.data() + (i - first) * perInstance);
    platform::Direct3DDevice9* device = context.device;
    if (group.clockwise)
        setCullCW();
    else
        setCullCCW();
    // White here, because each instance's own colour was handed to its vertices above.
    group.core->beginRender(context, 0xFFFFFFFF, nullptr, group.lightmap, D3DTA_DIFFUSE);
    device->SetFVF(TMeshVertex::FVF);
    const std::vector<CTexture*>& textures = mesh.getMaterialTextures();
    for (const TSubMesh& subMesh : mesh.getSubMeshes()) {
        const std::vector<uint32_t> triangles = mesh.triangleList(subMesh);
        if (triangles.empty())
            continue;
        indices.clear();
        // Each copy's indices move past the vertices of the copies before it: with 100 vertices
        // per mesh, index 7 of the third instance becomes 207.
        for (size_t i = 0; i < end - first; ++i)
            for (uint32_t index : triangles)
                indices.push_back(uint32_t(i * perInstance) + index);
        const int material = subMesh.material;
        if (material >= 0 && material < int(textures.size()) && textures[size_t(material)])
            textures[size_t(material)]->set(0);
        device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, UINT(vertices.size()), UINT(indices.size() / 3),
                                       indices.data(), D3DFMT_INDEX32, vertices.data(), sizeof(TMeshVertex));
    }
    group.core->endRender(context);
    restoreFaceCulling();
}
