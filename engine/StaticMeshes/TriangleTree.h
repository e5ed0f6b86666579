#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/Point.h"

// The triangles a collision tree is built over: three vertex indices per
// triangle into an array of mesh-space positions.
struct TMeshInterface {
    std::vector<uint32_t> triangles;
    std::vector<TPoint> vertices;

    int getTriangleCount() const { return int(triangles.size() / 3); }
    int getVertexCount() const { return int(vertices.size()); }
    // The corners of triangle `index`.
    void getTriangle(int index, TPoint& q0, TPoint& q1, TPoint& q2) const;
};

// A bounding-box tree over a mesh's triangles: every node's box holds the
// triangles below it, and a leaf holds a few triangles. Ray queries descend
// only into boxes the ray reaches within its length.
class CTriangleTree {
public:
    struct TNode {
        TPoint min;
        TPoint max;
        // Inner node: its first child follows it, `first` is the second.
        // Leaf: the first entry in the triangle order and the count.
        uint32_t first = 0;
        uint32_t count = 0;
        bool isLeaf() const { return count > 0; }
    };

    // False for a mesh without triangles or with an index beyond the vertices.
    bool build(const TMeshInterface& mesh);

    const std::vector<TNode>& getNodes() const { return nodes; }
    // Triangle indices in leaf order.
    const std::vector<uint32_t>& getOrder() const { return order; }
    const TMeshInterface* getMesh() const { return mesh; }

private:
    uint32_t buildNode(uint32_t first, uint32_t count, std::vector<TPoint>& centres);

    const TMeshInterface* mesh = nullptr;
    std::vector<TNode> nodes;
    std::vector<uint32_t> order;
};
