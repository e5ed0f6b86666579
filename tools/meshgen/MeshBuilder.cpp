/*
 * Gathers vertices in one shared list and indices in one strip per material; build() then lays the
 * strips end to end in a single index list. Quads go through addGrid as one-cell grids, so
 * appendStrip does the joining for both.
 */
#include "MeshBuilder.h"

#include <cmath>

CMeshBuilder::CMeshBuilder(int materials) : strips(size_t(materials)) {}

void CMeshBuilder::addQuad(int material, const TPoint& bl, const TPoint& br, const TPoint& tr, const TPoint& tl, float tile,
                           float lu, float lv, float lw, float lh)
{
    TPoint normal = (br - bl).cross(tl - bl);
    normal.normalize();
    const float width = (br - bl).length();
    const float height = (tl - bl).length();
    // Grid order, row by row from the bottom, unlike the parameters' order around the quad: k = r
    // * 2 + c must find tl at 2 and tr at 3.
    const TPoint corners[4] = {bl, br, tl, tr};
    const float s[4] = {0, 1, 0, 1};
    const float t[4] = {0, 0, 1, 1};
    addGrid(material, 1, 1, [&](int r, int c) {
        const int k = r * 2 + c;
        TVertex vertex;
        vertex.position = corners[k];
        vertex.u = s[k] * width / tile;
        // Flipped so that v is 0 at the top edge; a height of 2 with tile 0.5 gives 4 at the
        // bottom.
        vertex.v = (1.0f - t[k]) * height / tile;
        vertex.u2 = lu + s[k] * lw;
        vertex.v2 = lv + (1.0f - t[k]) * lh;
        vertex.normal = normal;
        return vertex;
    });
}

void CMeshBuilder::appendStrip(int material, const std::vector<uint16_t>& strip)
{
    std::vector<uint16_t>& target = strips[size_t(material)];
    // Strips 0 2 1 3 and 4 6 5 7 join as 0 2 1 3 3 4 4 6 5 7: the triangles between have no area,
    // and the second piece starts at even position 6.
    if (!target.empty()) {
        target.push_back(target.back());
        target.push_back(strip.front());
    }
    target.insert(target.end(), strip.begin(), strip.end());
}

TIMeshBody CMeshBuilder::build(const std::vector<std::string>& textures, const std::string& lightmap, bool withNormals) const
{
    TIMeshBody body;
    body.uvSetCount = lightmap.empty() ? 1 : 2;
    for (const TVertex& vertex : vertices) {
        body.positions.push_back(vertex.position);
        body.uv0.push_back(vertex.u);
        body.uv0.push_back(vertex.v);
        body.uv1.push_back(lightmap.empty() ? 0.0f : vertex.u2);
        body.uv1.push_back(lightmap.empty() ? 0.0f : vertex.v2);
        if (withNormals)
            body.normals.push_back(vertex.normal);
    }
    // A material without pieces still gets a record, with a count of 0, so record i stays material
    // i.
    for (size_t material = 0; material < strips.size(); ++material) {
        TIMeshSubMeshRecord record;
        record.material = int(material);
        record.firstIndex = int(body.indices.size());
        record.indexCount = int(strips[material].size());
        body.indices.insert(body.indices.end(), strips[material].begin(), strips[material].end());
        body.subMeshes.push_back(record);
    }
    body.textures = textures;
    body.hasLightmap = !lightmap.empty();
    body.lightmap = lightmap;
    return body;
}
