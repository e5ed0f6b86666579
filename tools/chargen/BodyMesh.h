#pragma once
#include <array>
#include <vector>

#include <cal3d/cal3d.h>

// A bone and its share of a vertex.
struct TInfluence {
    int bone;
    float weight;
};

// A rectangle of the character's texture, in texture coordinates (v down).
struct TCell {
    float u0, v0, u1, v1;
};

// One cross-section of a limb or trunk: an ellipse about `centre` with the
// half-widths `width` (across the body, or sideways for a limb along x) and
// `depth`, skinned to its bones.
struct TRing {
    CalVector centre;
    float width;
    float depth;
    std::vector<TInfluence> influences;
};

// A character's skin as one Cal3D submesh, built from tubes (rings joined
// side by side, capped at either end) and flat panels. Faces are wound so that
// (b - a) x (c - a) points out of the body, as the game's other meshes are.
class CBodyMesh {
public:
    void addTube(const std::vector<TRing>& rings, int sides, const TCell& cell, bool capStart, bool capEnd);
    // A one-sided quad facing along (c1 - c0) x (c3 - c0); answers its two faces.
    std::array<int, 2> addPanel(const std::array<CalVector, 4>& corners, const std::vector<TInfluence>& influences,
                                const TCell& cell);

    std::array<CalVector, 3> getFaceCorners(int face) const;

    CalCoreMeshPtr build() const;

private:
    int addVertex(const CalVector& position, const CalVector& normal, float u, float v,
                  const std::vector<TInfluence>& influences);

    struct TVertex {
        CalVector position;
        CalVector normal;
        float u, v;
        std::vector<TInfluence> influences;
    };
    std::vector<TVertex> vertices;
    std::vector<std::array<int, 3>> faces;
};
