/*
 * Produces the geometry of one 17 x 17 vertex terrain block and draws it. The index builders
 * number vertices locally, 0 to 288, so one set of indices fits any block once the draw adds that
 * block's base vertex. Heights, corner coordinates and the x and z bounds must be set before
 * buildVertices, which derives the remaining positions, coordinates and bounds from them. The
 * occlusion proxy goes through the same draw call, with the mesh the terrain picks for the block
 * in the current frame.
 */
#include "engine/Terrain/TerrainBlock.h"

#include <algorithm>

#include "engine/Engine/Engine.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/RenderContext.h"
#include "engine/render/DebugDraw.h"
#include "platform/Direct3DDevice9.h"

// Each row zigzags between the vertex row above n and the one at n, while n runs on from row to
// row. For 16 x 16 cells a row writes 34 indices and each of the 15 joins writes 2: 16 x 34 + 30 =
// 574, which kGridStripIndices must match.
int buildGridStrip(uint16_t* indices, int rows, int columns)
{
    int written = 0;
    int n = 0;
    for (int row = 0; row < rows; ++row) {
        // Repeats the last index of the finished row and the first of the next, so the triangles
        // between them have no area. With 16 columns the join reads 16, 16, 34, 34.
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
    // The first vertex of each quadrant. For a = b = 16 they are 0, 136 (row 8, column 0), 8 (row
    // 0, column 8) and 144 (row 8, column 8).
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
            // After a row n stands 9 past that row's start, so n - 1 is its last vertex, and
            // adding 8 reaches the start of the next row, 17 further on.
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

// The square of 2 x 2 cells at (l, k), as a fan over its outline: its four
// corners, and the middle of each side on the block's border. The fan turns
// about a vertex that leaves no triangle flat: inside the block the corner
// (l, k), which splits the square along the strips' diagonal; on one border
// side that side's middle; in a corner of the block the square's inner
// corner.
int appendCoarseSquare(uint16_t* indices, int l, int k)
{
    // Squares start at even coordinates, so the last one in each direction starts at 14 and
    // touches the far border.
    const bool low = k == 0, right = l + 2 == kBlockCells, high = k + 2 == kBlockCells, left = l == 0;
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
    const int borderSides = int(low) + int(right) + int(high) + int(left);
    int pl = l, pk = k;
    if (borderSides == 1) {
        pl = low || high ? l + 1 : right ? l + 2 : l;
        pk = left || right ? k + 1 : high ? k + 2 : k;
    } else if (borderSides == 2) {
        pl = left ? l + 2 : l;
        pk = low ? k + 2 : k;
    }
    const uint16_t pivot = vertexAt(pl, pk);
    int written = 0;
    // Following the outline in order gives the triangles one winding. The two edges that touch the
    // pivot are skipped, so m outline vertices give m - 2 triangles: 2 inside the block, 3 along a
    // side, 4 in a corner.
    for (int i = 0; i < count; ++i) {
        const uint16_t a = outline[i], b = outline[(i + 1) % count];
        if (a == pivot || b == pivot)
            continue;
        indices[written++] = pivot;
        indices[written++] = a;
        indices[written++] = b;
    }
    return written;
}

} // namespace

// The 36 inner squares give 72 triangles, the 24 side squares 72 and the 4 corner squares 16: 160
// triangles, or 480 indices, which the caller's array must hold.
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

// A strip of n indices makes n - 2 triangles, the degenerate ones included: 572 for the rows and
// 636 for the quadrants. The list makes 160.
int meshPrimitiveCount(TTerrainMesh mesh)
{
    return mesh == TTerrainMesh::Coarse ? kCoarseListIndices / 3 : meshIndexCount(mesh) - 2;
}

CTerrainBlock::CTerrainBlock()
{
    clear();
}

// The vertices, owner and proxyMode keep their values. The base vertex of -1 stops the surface
// proxy from drawing until the block is filled again.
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
    // Copies, not references: the loop writes to both corner vertices, and the later steps must
    // still interpolate from the original values.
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
            // The distance term needs the whole position, so it comes after x and z are set; y is
            // the height the caller supplied.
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
    // The strict comparison keeps the first of several equally high vertices.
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
    } else if (proxyMode == 1 && owner && baseVertex >= 0 && owner->getNumCells() > 0) {
        // The block again as the terrain's pass drew it, so that its depth
        // matches the pass's to the pixel: far blocks are drawn coarse.
        CTerrain& terrain = const_cast<CTerrain&>(*owner);
        // Blocks sit in the vertex buffer column by column, 289 vertices each. With 16 cells a
        // side, base vertex 5202 is block 18: column 1, row 2.
        const int index = baseVertex / VERTICES;
        const TTerrainMesh mesh = terrain.meshFor(context, index / terrain.getNumCells(), index % terrain.getNumCells());
        if (context.device && terrain.bindBuffers(context, mesh))
            draw(*context.device, mesh);
    }
}
