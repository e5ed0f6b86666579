#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/NamedObject.h"
#include "engine/math/Point.h"

class CPolygonShape;

// Outlines work in the horizontal plane: products of x and z only.
inline float dotXZ(const TPoint& a, const TPoint& b)
{
    return a.x * b.x + a.z * b.z;
}
// The y component of a x b; negative where b turns from a like the convex
// corners of an outline wound with inward normals.
inline float crossY(const TPoint& a, const TPoint& b)
{
    return a.z * b.x - a.x * b.z;
}

// One edge of an obstacle outline, from its vertex to the next one, in the
// horizontal plane: direction and normal have no height, and once the
// outline's winding is fixed the normal points into the outline.
struct TOutlineEdge {
    TPoint start;
    TPoint end;
    TPoint direction;
    TPoint normal;
    // The full 3D length, height difference included.
    float length = 0.0f;
    // The outline's length before this edge.
    float distanceFromStart = 0.0f;
    // Bit 0: the corner at start is flagged; bit 1: the corner at end.
    int32_t cornerFlags = 0;
    // The pocket of a concave outline that holds the edge; -1 on the hull.
    int32_t exitId = -1;
    // The polygon on the other side of the edge, when two outlines share it.
    CPolygonShape* neighbour = nullptr;

    // Start and end, then direction, normal and length from them; the other
    // fields stay as they are.
    void setSegment(const TPoint& a, const TPoint& b);
    // Whether `p` lies on the outer side of the edge's line (x, z).
    bool isOutside(const TPoint& p) const;
    // Whether the segment a..b crosses the edge: `s` receives the distance
    // along the edge from its start, `t` the fraction along the segment. An
    // end exactly on the edge's line counts as inside.
    bool intersectSegment(const TPoint& a, const TPoint& b, float& s, float& t) const;

    // The unit vector out of the outline at the corner the two edges share.
    static TPoint cornerDirection(const TOutlineEdge& a, const TOutlineEdge& b);
};

// A closed polygon obstacle in the horizontal plane: walls and bot limiters
// drawn as waypoint paths, and the obstacle outlines of static meshes. Built
// by `addVertex` for every vertex and one `close`; the convex tests and the
// route answer for convex outlines (concave ones are wrapped in a
// `ConcaveShape`).
class CPolygonShape : public CNamedObject, public CCollisionShape {
public:
    // Squared distance below which two outline points count as one.
    static constexpr float SAME_POINT_SQUARED = 0.01f;

    CPolygonShape() = default;
    ~CPolygonShape() override = default;

    // Recomputes the centre, each edge's distance from the start and the
    // total length from the edges; answers the total length.
    virtual float rebuild();

    // Appends a vertex, finishing the edge before it. A point within 0.001 of
    // the first vertex closes the ring instead and is not added.
    void addVertex(const TPoint& p);
    // Closes the ring, sets the plane, rebuilds and checks the winding: an
    // outline whose normals point outwards is reversed when `fixWinding` is set.
    void close(bool blocking, bool fixWinding);
    // The same outline in the opposite order, starting at the same vertex.
    void reverse();
    // Forgets the outline: no edges, an empty box, no length.
    void clearOutline();
    // Lifts both ends of every edge; the plane and the box keep their heights.
    void raiseEdges(float height);
    // Whether the winding test passes: normals point into the outline.
    bool hasInwardWinding() const;
    // A point inside the outline: the vertices averaged with weights drawn
    // from the game's random sequence.
    TPoint randomPoint() const;

    // Whether an edge has both ends within 0.1 (3D) of the given edge's ends,
    // in either direction.
    bool hasEdge(const TOutlineEdge& edge) const;
    bool isConvex() const;
    // Edges whose ends match crosswise record each other's polygon as neighbour.
    void linkEdges(CPolygonShape& other);

    void setBotLimiter(bool flag);
    bool isBotLimiter() const { return botLimiter; }
    void setDamaging(bool flag) { damages = flag; }
    void setBlocking(bool flag) { blocking = flag; }

    const std::vector<TOutlineEdge>& getEdges() const { return edges; }
    float getTotalLength() const { return totalLength; }
    const TPoint& getCentre() const { return centre; }
    const TPoint& getPlaneNormal() const { return planeNormal; }
    float getPlaneDistance() const { return planeDistance; }
    const CVolAABBox& getWorldBox() const { return worldBox; }

    // Whether the circle touches the outline or lies in it; a circle that
    // only touches an edge or a corner does not overlap. A negative radius
    // asks whether the circle of that size lies wholly inside.
    bool overlapsCircle(const TPoint& p, float radius) const;
    // Moves an element standing on this top that is about to step off an
    // outer edge back onto it (r + 0.01 inside), keeping its move along the
    // edge; crossing a shared edge, the neighbour is asked too when
    // `recurse` is set. True when it moved.
    bool keepInside(CSpatialElem& element, bool recurse);

    // Collision-shape operations, answered for a convex outline.
    bool containsPoint(const TPoint& point, float radius) const override;
    // Slides the element out of every outer edge it stepped into; across a
    // shared edge the neighbour pushes it out instead.
    bool pushOut(CSpatialElem& element) override;
    // A bot limiter lets everything through; a blocking outline pushes out an
    // element whose circle reaches it. A walkable top carries an element
    // that steps onto it from at most a step below, pushes back one that
    // walks into it from lower down, keeps the one standing on it from
    // falling off its raised edges, and takes over from a neighbouring top
    // of about the same height.
    bool collide(CSpatialElem& element) override;
    bool isBlocking() const override { return blocking; }
    bool findRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit) const override;
    bool clipSegment(CSpatialElem& element) override;
    void getBox(CVolAABBox& box) const override { box = worldBox; }
    float getHeightAt(const TPoint& point) const override;
    void renderDebug(TRenderContext& context) override;
    bool findFreePosition(const CSpatialElem* seeker, const TPoint& point, float radius, TPoint& out) const override;
    const std::string& getName() const override { return name; }
    bool isDamaging() const override { return damages; }
    int getShapeKind() const override { return COLLISION_SHAPE_POLYGON; }

protected:
    // The concave wrapper builds and numbers its hull's edges in place.
    friend class ConcaveShape;

    // An element whose step entered the band of `radius` outside the edge's
    // line keeps only the part of its step along the edge and ends just
    // outside the band; true when it moved.
    static bool slideOutOfBand(const TOutlineEdge& edge, CSpatialElem& element, float radius);
    bool pushOutEdges(CSpatialElem& element, bool recurse);
    // The collide test of a walkable top, for an element standing on nothing,
    // on this top, or on another shape.
    bool collideFromGround(CSpatialElem& element);
    bool collideOnTop(CSpatialElem& element);
    bool collideFromOther(CSpatialElem& element, CCollisionShape& support);
    const TOutlineEdge& previousEdge(size_t index) const { return edges[(index + edges.size() - 1) % edges.size()]; }
    const TOutlineEdge& nextEdge(size_t index) const { return edges[(index + 1) % edges.size()]; }

    std::vector<TOutlineEdge> edges;
    float totalLength = 0.0f;
    TPoint centre;
    bool blocking = false;
    TPoint planeNormal;
    float planeDistance = 0.0f;
    CVolAABBox worldBox;
    bool damages = false;
    bool botLimiter = false;
};

// The outline as a waypoint definition of its vertices, every height 0: a
// designer pastes it into a level to see or edit the outline.
std::ostream& operator<<(std::ostream& stream, const CPolygonShape& polygon);
