#include "engine/Terrain/TerrainBlock.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/render/DebugDraw.h"
#include "platform/Direct3DDevice9.h"

int buildGridStrip(uint16_t* indices, int rows, int columns)
{
    int written = 0;
    int n = 0;
    for (int row = 0; row < rows; ++row) {
        if (row != 0) {
            indices[written++] = uint16_t(n - 1);
            indices[written++] = uint16_t(n + columns + 1);
        }
        for (int i = 0; i <= columns; ++i) {
            indices[written++] = uint16_t(n + columns + 1);
            indices[written++] = uint16_t(n);
            ++n;
        }
    }
    return written;
}

int buildQuadrantStrip(uint16_t* indices, int a, int b)
{
    const int starts[4] = {0, (b + 1) * (a / 2), a / 2, (b + 2) * (a / 2)};
    int written = 0;
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        int n = starts[quadrant];
        if (quadrant != 0) {
            indices[written] = indices[written - 1];
            ++written;
            indices[written++] = uint16_t(b + n + 1);
        }
        for (int row = 0; row < a / 2; ++row) {
            if (row != 0) {
                indices[written++] = uint16_t(n - 1);
                n += a / 2;
                indices[written++] = uint16_t(b + n + 1);
            }
            for (int i = 0; i <= b / 2; ++i) {
                indices[written++] = uint16_t(n + b + 1);
                indices[written++] = uint16_t(n);
                ++n;
            }
        }
    }
    return written;
}

namespace {

constexpr int kBlockCells = CTerrainBlock::SIDE - 1;

uint16_t vertexAt(int l, int k)
{
    return uint16_t(CTerrainBlock::SIDE * k + l);
}

// The square of 2 x 2 cells at (l, k): two triangles over its corners inside
// the block, split along the same diagonal as the strips' cells; on the
// border a fan from its centre through every vertex of its border sides.
int appendCoarseSquare(uint16_t* indices, int l, int k)
{
    const bool low = k == 0, right = l + 2 == kBlockCells, high = k + 2 == kBlockCells, left = l == 0;
    int written = 0;
    if (!low && !right && !high && !left) {
        for (const uint16_t index : {vertexAt(l, k), vertexAt(l + 2, k), vertexAt(l + 2, k + 2), vertexAt(l, k),
                                     vertexAt(l + 2, k + 2), vertexAt(l, k + 2)})
            indices[written++] = index;
        return written;
    }
    // The square's outline counterclockwise, with the middle of each border
    // side.
    uint16_t outline[8];
    int count = 0;
    outline[count++] = vertexAt(l, k);
    if (low)
        outline[count++] = vertexAt(l + 1, k);
    outline[count++] = vertexAt(l + 2, k);
    if (right)
        outline[count++] = vertexAt(l + 2, k + 1);
    outline[count++] = vertexAt(l + 2, k + 2);
    if (high)
        outline[count++] = vertexAt(l + 1, k + 2);
    outline[count++] = vertexAt(l, k + 2);
    if (left)
        outline[count++] = vertexAt(l, k + 1);
    const uint16_t centre = vertexAt(l + 1, k + 1);
    for (int i = 0; i < count; ++i) {
        indices[written++] = centre;
        indices[written++] = outline[i];
        indices[written++] = outline[(i + 1) % count];
    }
    return written;
}

} // namespace

int buildCoarseList(uint16_t* indices)
{
    int written = 0;
    for (int k = 0; k < kBlockCells; k += 2)
        for (int l = 0; l < kBlockCells; l += 2)
            written += appendCoarseSquare(indices + written, l, k);
    return written;
}

int meshIndexCount(TTerrainMesh mesh)
{
    switch (mesh) {
    case TTerrainMesh::Rows:
        return kGridStripIndices;
    case TTerrainMesh::Quadrants:
        return kQuadrantStripIndices;
    case TTerrainMesh::Coarse:
        return kCoarseListIndices;
    }
    return 0;
}

int meshPrimitiveCount(TTerrainMesh mesh)
{
    return mesh == TTerrainMesh::Coarse ? kCoarseListIndices / 3 : meshIndexCount(mesh) - 2;
}

CTerrainBlock::CTerrainBlock()
{
    clear();
}

void CTerrainBlock::clear()
{
    release();
    baseVertex = -1;
    textures[0] = textures[1] = nullptr;
    box = CVolAABBox();
    minCorner = maxCorner = centre = topPoint = normal = TPoint();
}

void CTerrainBlock::buildVertices()
{
    const CEngine* engine = CEngine::instance();
    const CAtmosphere* atmosphere = engine ? engine->getAtmosphere() : nullptr;
    const TTerrainVertex first = vertices[0];
    const TTerrainVertex last = vertices[VERTICES - 1];
    float least = 100000.0f;
    float greatest = -100000.0f;
    for (int k = 0; k < SIDE; ++k) {
        for (int l = 0; l < SIDE; ++l) {
            TTerrainVertex& v = vertices[SIDE * k + l];
            const float s = float(l) / 16.0f;
            const float t = float(k) / 16.0f;
            v.x = minCorner.x + s * (maxCorner.x - minCorner.x);
            v.z = minCorner.z + t * (maxCorner.z - minCorner.z);
            v.u1 = first.u1 + s * (last.u1 - first.u1);
            v.v1 = first.v1 + t * (last.v1 - first.v1);
            v.u2 = first.u2 + s * (last.u2 - first.u2);
            v.v2 = first.v2 + t * (last.v2 - first.v2);
            v.u3 = first.u3 + s * (last.u3 - first.u3);
            v.v3 = first.v3 + t * (last.v3 - first.v3);
            const TPoint position(v.x, v.y, v.z);
            v.w = atmosphere ? atmosphere->getDistanceFactor(position) : 0.05f * position.length();
            least = std::min(least, v.y);
            greatest = std::max(greatest, v.y);
        }
    }
    const TTerrainVertex& v0 = vertices[0];
    const TTerrainVertex& v1 = vertices[VERTICES - 1];
    centre = TPoint((v0.x + v1.x) / 2.0f, (least + greatest) / 2.0f, (v0.z + v1.z) / 2.0f);
    minCorner.y = least;
    maxCorner.y = greatest;
    box = CVolAABBox(minCorner, maxCorner);
    box.position = TPoint();
    int top = 0;
    for (int i = 1; i < VERTICES; ++i)
        if (vertices[i].y > vertices[top].y)
            top = i;
    topPoint = TPoint(vertices[top].x, vertices[top].y, vertices[top].z);
}

void CTerrainBlock::draw(platform::Direct3DDevice9& device, TTerrainMesh mesh) const
{
    const D3DPRIMITIVETYPE type = mesh == TTerrainMesh::Coarse ? D3DPT_TRIANGLELIST : D3DPT_TRIANGLESTRIP;
    device.DrawIndexedPrimitive(type, baseVertex, 0, VERTICES, 0, UINT(meshPrimitiveCount(mesh)));
}

void CTerrainBlock::drawProxy(TRenderContext& context)
{
    if (proxyMode == 0) {
        drawSolidBox(minCorner, maxCorner, 0xFFFF7FFF);
    } else if (proxyMode == 1 && owner && baseVertex >= 0) {
        CTerrain& terrain = const_cast<CTerrain&>(*owner);
        if (context.device && terrain.bindBuffers(context, TTerrainMesh::Rows))
            draw(*context.device, TTerrainMesh::Rows);
    }
}
