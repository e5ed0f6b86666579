#pragma once
#include <cstdint>

#include "engine/math/Point.h"
#include "platform/Direct3DTypes.h"

class CXMLAttributes;

// The hit volume of one skeleton bone: the box, in the bone's own space, of
// the mesh vertices the bone influences, after a per-bone scale and offset,
// with the damage factor of hits on it. A model keeps two lists of them, one
// for close blows and one for rays, indexed by bone id.
struct TBoneParams {
    // Whether the bone takes part in hit tests: switched on by the data and
    // influencing some vertex.
    bool enabled = true;
    // What the data said ("enabled" of the last "bone" element).
    bool enabledByData = true;
    int32_t boneId = 0;
    TPoint boxMin;
    TPoint boxMax;
    int32_t vertexCount = 0;
    // Largest distance of a vertex from the bone's x axis.
    float radius = 0.0f;
    float xMin = 0.0f;
    float xMax = 0.0f;
    float damage = 1.0f;
    TPoint scale{1.0f, 1.0f, 1.0f};
    TPoint offsets;

    // Takes the tuning of a "bone" element. A missing "scale" reads as
    // (0, 0, 0), so the box collapses at the next recomputation.
    void read(const CXMLAttributes& attributes);
    // Forgets the vertices; the tuning stays.
    void resetVolume(int32_t id);
    // After the vertices of every mesh were added.
    void finishVolume() { enabled = enabledByData && vertexCount > 0; }
    // Adds a vertex given in the bone's space.
    void addVertex(const TPoint& vertex);
    // The box's edges, in the transform the caller set (the bone's).
    void drawBox(D3DCOLOR colour) const;
};
