#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/BoundingVol.h"
#include "engine/render/OcclusionQuery.h"
#include "platform/Direct3DVertexFormat.h"

namespace platform {
class Direct3DDevice9;
}
class CTexture;
class CTerrain;

// One vertex of a terrain block: position with a weight (the fog distance
// term), the alpha-map blend weight in the diffuse alpha, and three
// coordinate sets (texture1, texture2, colour map). 44 bytes, the device
// reads it with the stride of its format.
struct TTerrainVertex {
    static constexpr DWORD FVF = D3DFVF_XYZB1 | D3DFVF_DIFFUSE | D3DFVF_TEX3;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float w = 0.0f;
    uint32_t diffuse = 0xFFFFFFFFu;
    float u1 = 0.0f, v1 = 0.0f;
    float u2 = 0.0f, v2 = 0.0f;
    float u3 = 0.0f, v3 = 0.0f;
};
static_assert(sizeof(TTerrainVertex) == 44, "the terrain's vertex format is 44 bytes");

// The triangle strip over a grid of rows x columns quads whose vertex rows are
// columns + 1 wide, rows joined by two degenerate indices. Answers the count
// written: 2 x columns x (rows + 2) - 2 for a square grid.
int buildGridStrip(uint16_t* indices, int rows, int columns);
// The strip over a 16 x 16 block drawn as four quadrants of 8 rows, each row
// joined to the next by degenerates. Answers the count written (638).
int buildQuadrantStrip(uint16_t* indices, int a, int b);
// A lighter triangle list over a 16 x 16 block for blocks far from the eye:
// the cells are joined two by two (every second vertex), while the border
// keeps every vertex, so the block meets a neighbour drawn either way without
// a crack. Triangles wind as the strips' do. Answers the count written.
int buildCoarseList(uint16_t* indices);
// Index counts of the meshes over a block of 16 x 16 cells.
constexpr int kGridStripIndices = 574;
constexpr int kQuadrantStripIndices = 638;
constexpr int kCoarseListIndices = 480;

// The meshes a block is drawn with: the row strip, the quadrant strip, or
// the coarse list.
enum class TTerrainMesh { Rows, Quadrants, Coarse };
int meshIndexCount(TTerrainMesh mesh);
int meshPrimitiveCount(TTerrainMesh mesh);

// 16 x 16 cells of the terrain (17 x 17 vertices, vertex (l, k) at 17 k + l,
// l along +x, k along +z), with its bounding box. The terrain fills the
// vertices' heights, blend weights and corner coordinates, then
// `buildVertices` spreads them over the block.
class CTerrainBlock : public COcclusionQuery {
public:
    static constexpr int SIDE = 17;
    static constexpr int VERTICES = SIDE * SIDE;

    CTerrainBlock();
    ~CTerrainBlock() override = default;

    // Positions, coordinates, distance terms, bounds, centre and top point
    // from the heights and the corner vertices (0, 0) and (16, 16).
    void buildVertices();
    void clear();

    // The block's own drawing as the visibility computation tests it: mode
    // 0 its box, 1 its surface, any other nothing.
    int proxyMode = 1;
    // Draws the surface with the terrain's shared vertex buffer and the
    // mesh's index buffer bound: the block's vertices start at `baseVertex`.
    void draw(platform::Direct3DDevice9& device, TTerrainMesh mesh) const;

    TTerrainVertex vertices[VERTICES];
    TPoint minCorner;
    TPoint maxCorner;
    TPoint centre;
    TPoint topPoint;
    CVolAABBox box;
    CTexture* textures[2] = {nullptr, nullptr};
    TPoint normal;
    // Where the block's vertices sit in the terrain's vertex buffer; -1 while
    // the block is not filled.
    int baseVertex = -1;
    const CTerrain* owner = nullptr;

protected:
    void drawProxy(TRenderContext& context) override;
};
