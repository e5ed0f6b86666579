/*
 * Collects a character's skin as two growing lists, vertices and triangles, and turns them into a
 * Cal3D mesh at the end. Tubes and panels append to both lists, each triangle naming its corners
 * by their place in the vertex list. Nothing is removed or reordered, so the numbers handed out on
 * the way still hold in getFaceCorners() and in the mesh that build() copies out.
 */
#include "BodyMesh.h"

#include <cmath>
#include <stdexcept>

#include "Motion.h"

namespace {

CalVector normalized(CalVector v)
{
    v.normalize();
    return v;
}

// Two directions across a ring whose axis is `axis`: the first lies along x
// unless the axis itself does.
void ringBasis(const CalVector& axis, CalVector& across, CalVector& deep)
{
    // The axis must have unit length. With the switch at 0.7 the reference stays at least about 44
    // degrees away from it, so the part left after the projection is taken off is long enough to
    // normalize.
    const CalVector reference = std::fabs(axis.x) < 0.7f ? CalVector(1, 0, 0) : CalVector(0, 0, 1);
    across = normalized(reference - axis * (reference * axis));
    deep = axis % across;
}

} // namespace

int CBodyMesh::addVertex(const CalVector& position, const CalVector& normal, float u, float v,
                         const std::vector<TInfluence>& influences)
{
    // The highest index is therefore 65534, which fits in 16 bits.
    if (vertices.size() >= 65535)
        throw std::length_error("a character mesh holds at most 65535 vertices");
    vertices.push_back({position, normal, u, v, influences});
    return int(vertices.size()) - 1;
}

void CBodyMesh::addTube(const std::vector<TRing>& rings, int sides, const TCell& cell, bool capStart, bool capEnd)
{
    const size_t count = rings.size();
    std::vector<std::vector<int>> grid(count);
    std::vector<CalVector> axes(count);
    for (size_t i = 0; i < count; ++i) {
        // An inner ring is tilted along the line between its two neighbours, which shares a bend
        // between both segments; an end ring uses its one neighbour. The two centres must differ,
        // or the axis has no direction.
        const CalVector& before = rings[i == 0 ? 0 : i - 1].centre;
        const CalVector& after = rings[i + 1 == count ? i : i + 1].centre;
        axes[i] = normalized(after - before);
        CalVector across, deep;
        ringBasis(axes[i], across, deep);
        // The first ring lies on the cell's lower edge: three rings over v 0.2 to 0.6 get 0.6, 0.4
        // and 0.2. A single ring would divide by zero, so a tube needs two.
        const float v = cell.v1 - (cell.v1 - cell.v0) * float(i) / float(count - 1);
        // One vertex more than there are sides: the last stands where the first does but carries
        // u1, so the closing strip does not run the texture backwards.
        for (int j = 0; j <= sides; ++j) {
            const float angle = 2 * kPi * float(j) / float(sides);
            const float c = std::cos(angle), s = std::sin(angle);
            const CalVector position = rings[i].centre + across * (rings[i].width * c) + deep * (rings[i].depth * s);
            // Dividing by the half-widths gives the ellipse's true normal, not the direction from
            // the centre: at 45 degrees with width 2 and depth 1 it leans twice as far along
            // `deep` as along `across`.
            const CalVector normal = normalized(across * (c / rings[i].width) + deep * (s / rings[i].depth));
            const float u = cell.u0 + (cell.u1 - cell.u0) * float(j) / float(sides);
            grid[i].push_back(addVertex(position, normal, u, v, rings[i].influences));
        }
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        for (int j = 0; j < sides; ++j) {
            // a and b are neighbours on this ring, d and c the ones above them on the next; taken
            // in this order both triangles face outwards.
            const int a = grid[i][size_t(j)], b = grid[i][size_t(j) + 1];
            const int c = grid[i + 1][size_t(j) + 1], d = grid[i + 1][size_t(j)];
            faces.push_back({a, b, c});
            faces.push_back({a, c, d});
        }
    }
    const float centreU = (cell.u0 + cell.u1) * 0.5f;
    if (capStart) {
        // Only the centre gets a normal along the axis; the rim is shared with the tube's side, so
        // the shading rounds over the edge.
        const int centre = addVertex(rings.front().centre, CalVector(0, 0, 0) - axes.front(), centreU, cell.v1,
                                     rings.front().influences);
        for (int j = 0; j < sides; ++j)
            faces.push_back({centre, grid.front()[size_t(j) + 1], grid.front()[size_t(j)]});
    }
    if (capEnd) {
        const int centre = addVertex(rings.back().centre, axes.back(), centreU, cell.v0, rings.back().influences);
        for (int j = 0; j < sides; ++j)
            faces.push_back({centre, grid.back()[size_t(j)], grid.back()[size_t(j) + 1]});
    }
}

std::array<int, 2> CBodyMesh::addPanel(const std::array<CalVector, 4>& corners, const std::vector<TInfluence>& influences,
                                       const TCell& cell)
{
    // The fourth corner, corners[2], has no say in the normal, so the four should lie in one
    // plane.
    const CalVector normal = normalized((corners[1] - corners[0]) % (corners[3] - corners[0]));
    const float u[4] = {cell.u0, cell.u1, cell.u1, cell.u0};
    const float v[4] = {cell.v1, cell.v1, cell.v0, cell.v0};
    int ids[4];
    for (int k = 0; k < 4; ++k)
        ids[k] = addVertex(corners[size_t(k)], normal, u[k], v[k], influences);
    faces.push_back({ids[0], ids[1], ids[2]});
    faces.push_back({ids[0], ids[2], ids[3]});
    return {int(faces.size()) - 2, int(faces.size()) - 1};
}

std::array<CalVector, 3> CBodyMesh::getFaceCorners(int face) const
{
    const auto& f = faces[size_t(face)];
    return {vertices[size_t(f[0])].position, vertices[size_t(f[1])].position, vertices[size_t(f[2])].position};
}

CalCoreMeshPtr CBodyMesh::build() const
{
    auto* submesh = new CalCoreSubmesh;
    // Cal3D sizes the submesh's arrays here, so this has to come before any vertex or face is set.
    submesh->reserve(int(vertices.size()), 1, int(faces.size()), 0);
    submesh->setCoreMaterialThreadId(0);
    submesh->setLodCount(0);
    for (size_t i = 0; i < vertices.size(); ++i) {
        CalCoreSubmesh::Vertex vertex;
        vertex.position = vertices[i].position;
        vertex.normal = vertices[i].normal;
        // No vertex collapses into another, in keeping with the level-of-detail count of 0.
        vertex.collapseId = -1;
        vertex.faceCollapseCount = 0;
        // Weights are copied as given, without scaling them to a sum of 1.
        for (const TInfluence& influence : vertices[i].influences) {
            CalCoreSubmesh::Influence weight;
            weight.boneId = influence.bone;
            weight.weight = influence.weight;
            vertex.vectorInfluence.push_back(weight);
        }
        submesh->setVertex(int(i), vertex);
        submesh->setTextureCoordinate(int(i), 0, {vertices[i].u, vertices[i].v});
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        CalCoreSubmesh::Face face;
        for (int k = 0; k < 3; ++k)
            face.vertexId[k] = CalIndex(faces[i][size_t(k)]);
        submesh->setFace(int(i), face);
    }
    CalCoreMeshPtr mesh(new CalCoreMesh);
    mesh->addCoreSubmesh(submesh);
    return mesh;
}
