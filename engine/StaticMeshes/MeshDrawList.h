#pragma once
#include <cstdint>
#include <vector>

#include "engine/StaticMeshes/StaticMesh.h"
#include "engine/math/Matrix.h"

class CMeshInstance;
struct TRenderContext;

// Static mesh instances shown for a frame at places of their own (arrows
// stuck in units and meshes), gathered while the frame walks them and drawn
// together: the instances of one core, level of detail, lightmap and facing
// share the drawing states and one draw per submesh, their vertices placed on
// the processor into arrays kept from frame to frame and drawn from memory
// through the device's reused buffers. Each draws as its own drawing would,
// with its colour, level of detail and lightmap.
class CMeshDrawList {
public:
    // Gathers the instance under `placement` (its world matrix, then the
    // placement, then the matrix stack's top). False, with nothing gathered,
    // for what must be drawn on its own: cores drawn other than the plain way,
    // a context without a matrix stack, the debug drawings of meshes.
    bool add(const TRenderContext& context, const CMeshInstance& instance, const TMatrix& placement);
    // Draws what was gathered and empties the list.
    void draw(TRenderContext& context);
    size_t size() const { return entries.size(); }

private:
    struct TEntry {
        StaticMesh* core;
        // The core or the level of detail drawn.
        StaticMesh* mesh;
        int lightmap;
        bool clockwise;
        D3DCOLOR colour;
        TMatrix world;
    };
    static bool drawsAlike(const TEntry& a, const TEntry& b);
    void drawGroup(TRenderContext& context, size_t first, size_t end);

    std::vector<TEntry> entries;
    std::vector<TMeshVertex> vertices;
    std::vector<uint32_t> indices;
};
