#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/StaticMeshes/IMeshFile.h"

// Builds one IMesh body from quads and grids. Every piece becomes a run of
// one triangle strip; pieces of one material are joined into a single strip
// by two repeated indices, which keeps each piece's winding (every piece has
// an even index count). A piece is given as seen from its front: front faces
// are clockwise on screen, so a quad's corners are passed bottom-left,
// bottom-right, top-right, top-left and stripped as BL, TL, BR, TR.
class CMeshBuilder {
public:
    struct TVertex {
        TPoint position;
        float u = 0.0f, v = 0.0f;
        float u2 = 0.0f, v2 = 0.0f;
        TPoint normal;
    };

    explicit CMeshBuilder(int materials);

    // A quad with texture coordinates repeating every `tile` units and its
    // lightmap coordinates in the rectangle (lu, lv) .. (lu + lw, lv + lh).
    void addQuad(int material, const TPoint& bl, const TPoint& br, const TPoint& tr, const TPoint& tl, float tile,
                 float lu = 0, float lv = 0, float lw = 0, float lh = 0);
    // A grid of (rows + 1) x (columns + 1) vertices, row 0 at the bottom as
    // seen from the front; `at` gives each vertex.
    template <class At>
    void addGrid(int material, int rows, int columns, At at)
    {
        const int first = int(vertices.size());
        for (int r = 0; r <= rows; ++r) {
            for (int c = 0; c <= columns; ++c)
                vertices.push_back(at(r, c));
        }
        for (int r = 0; r < rows; ++r) {
            // Bottom, top, bottom, top...: each quad as BL, TL, BR, TR.
            std::vector<uint16_t> strip;
            for (int c = 0; c <= columns; ++c) {
                strip.push_back(uint16_t(first + r * (columns + 1) + c));
                strip.push_back(uint16_t(first + (r + 1) * (columns + 1) + c));
            }
            appendStrip(material, strip);
        }
    }

    // The body with the given texture names and lightmap ("" for none).
    TIMeshBody build(const std::vector<std::string>& textures, const std::string& lightmap, bool withNormals) const;
    const std::vector<TVertex>& getVertices() const { return vertices; }

private:
    void appendStrip(int material, const std::vector<uint16_t>& strip);

    std::vector<TVertex> vertices;
    std::vector<std::vector<uint16_t>> strips;
};
