/*
 * Builds the tree without copying geometry: build checks the mesh and lists the triangle numbers
 * in `order`, then buildNode splits that list recursively, so that each node covers one unbroken
 * run of it. Nodes are stored parent first, then the whole first half, then the second. The tree
 * keeps a pointer to the source mesh, which must outlive any use of getMesh.
 */
#include "engine/StaticMeshes/TriangleTree.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t LEAF_TRIANGLES = 4;

void grow(TPoint& min, TPoint& max, const TPoint& p)
{
    min = TPoint(std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z));
    max = TPoint(std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z));
}

float axisOf(const TPoint& p, int axis)
{
    return axis == 0 ? p.x : (axis == 1 ? p.y : p.z);
}

} // namespace

void TMeshInterface::getTriangle(int index, TPoint& q0, TPoint& q1, TPoint& q2) const
{
    const uint32_t* corner = &triangles[size_t(index) * 3];
    q0 = vertices[corner[0]];
    q1 = vertices[corner[1]];
    q2 = vertices[corner[2]];
}

bool CTriangleTree::build(const TMeshInterface& source)
{
    mesh = &source;
    nodes.clear();
    order.clear();
    const int count = source.getTriangleCount();
    if (count == 0)
        return false;
    // Checked before getTriangle runs, as that reads the vertices without a range check. A failed
    // build leaves no nodes.
    for (uint32_t index : source.triangles) {
        if (index >= source.vertices.size())
            return false;
    }
    std::vector<TPoint> centres(static_cast<size_t>(count));
    order.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        TPoint q0, q1, q2;
        source.getTriangle(i, q0, q1, q2);
        centres[size_t(i)] = (q0 + q1 + q2) * (1.0f / 3.0f);
        order[size_t(i)] = uint32_t(i);
    }
    nodes.reserve(size_t(count) / 2 + 1);
    buildNode(0, uint32_t(count), centres);
    return true;
}

uint32_t CTriangleTree::buildNode(uint32_t first, uint32_t count, std::vector<TPoint>& centres)
{
    const uint32_t index = uint32_t(nodes.size());
    // Nodes are addressed by index because the recursion appends to `nodes` and may move the
    // array: ten triangles split into 5 + 5, then 2 + 3 each, seven nodes against the 6 reserved.
    nodes.emplace_back();
    TPoint min(1e30f, 1e30f, 1e30f);
    TPoint max(-1e30f, -1e30f, -1e30f);
    TPoint centreMin = min;
    TPoint centreMax = max;
    for (uint32_t i = first; i < first + count; ++i) {
        TPoint q0, q1, q2;
        mesh->getTriangle(int(order[i]), q0, q1, q2);
        grow(min, max, q0);
        grow(min, max, q1);
        grow(min, max, q2);
        grow(centreMin, centreMax, centres[order[i]]);
    }
    nodes[index].min = min;
    nodes[index].max = max;
    if (count <= LEAF_TRIANGLES) {
        nodes[index].first = first;
        nodes[index].count = count;
        return index;
    }
    // Split at the median of the triangle centres along the widest axis.
    const TPoint extent = centreMax - centreMin;
    const int axis = extent.x >= extent.y && extent.x >= extent.z ? 0 : (extent.y >= extent.z ? 1 : 2);
    // Halving by count, not by position, keeps both sides filled even when all centres coincide,
    // so the recursion ends.
    const uint32_t half = count / 2;
    std::nth_element(order.begin() + first, order.begin() + first + half, order.begin() + first + count,
                     [&](uint32_t a, uint32_t b) { return axisOf(centres[a], axis) < axisOf(centres[b], axis); });
    buildNode(first, half, centres);
    const uint32_t second = buildNode(first + half, count - half, centres);
    nodes[index].first = second;
    nodes[index].count = 0;
    return index;
}
