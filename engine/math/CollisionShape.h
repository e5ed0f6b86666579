#pragma once
#include <string>

#include "engine/math/Point.h"

class CSpatialElem;
class CVolAABBox;
struct TRenderContext;

// What a route query learns about an obstacle in the way: where the move
// first meets it, a point of its outline beside which a route can pass, and
// a unit vector pointing out of the obstacle there.
struct TCollisionHit {
    TPoint point;
    TPoint steeringPoint;
    TPoint normal;
};

// Shape kinds, the answers of `getShapeKind`.
enum ECollisionShapeKind {
    COLLISION_SHAPE_MESH = 0,
    COLLISION_SHAPE_TREE = 2,
    COLLISION_SHAPE_POLYGON = 3,
    COLLISION_SHAPE_VOLUME = 4,
    COLLISION_SHAPE_ITEM = 5,
};

// Every obstacle and walkable object of a level as the collision grid, the
// movement code and ground placement see it: trees, collision meshes,
// polygon and concave obstacles, volumes and items. Containment and routes
// work in the horizontal plane with circles of a radius; a moving element is
// a placed object whose previous position is the start of its last step and
// whose position is its end. A shape whose `enabled` is false is skipped by
// the grid's segment walk.
class CCollisionShape {
public:
    CCollisionShape() = default;
    virtual ~CCollisionShape() = default;

    // Whether the circle of `radius` around `point` touches the shape.
    virtual bool containsPoint(const TPoint& point, float radius) const = 0;
    // Moves an element that overlaps the shape back out; true when it moved.
    virtual bool pushOut(CSpatialElem& element) = 0;
    // The shape's reaction to an element that moved (or was placed) over or
    // into it: a walkable top may become the element's support, an obstacle
    // pushes it out. True when the element was stopped. Unless a kind knows
    // better, the push-out answers.
    virtual bool collide(CSpatialElem& element);
    // A blocking shape is an obstacle, never a surface to stand on.
    virtual bool isBlocking() const;
    // Whether the straight move from `from` to `to` runs into the shape; on
    // true `hit` says where and how to steer round it.
    virtual bool findRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit) const;
    // Resolves the element's last step against the shape; true on a hit.
    // Unless a kind has an exact test, the push-out answers.
    virtual bool clipSegment(CSpatialElem& element);
    // The world box the grid registers the shape with.
    virtual void getBox(CVolAABBox& box) const = 0;
    // The height of the shape's top surface at the point's x and z.
    virtual float getHeightAt(const TPoint& point) const;
    virtual void renderDebug(TRenderContext& context);
    // True when a circle of `radius` at `point` is free of the shape;
    // otherwise `out` receives a nearby free point. `seeker` is the element
    // that asks, for the kinds that care.
    virtual bool findFreePosition(const CSpatialElem* seeker, const TPoint& point, float radius, TPoint& out) const;
    virtual const std::string& getName() const = 0;
    // The id the grid reports for a hit; -2 for shapes without one.
    virtual int getId() const;
    virtual void setId(int id);
    virtual bool isDamaging() const;
    virtual int getShapeKind() const = 0;

    // The unit normal of the top surface at `point`, for objects standing on
    // the shape; a flat top unless the shape says otherwise.
    virtual TPoint getSurfaceNormal(const TPoint& point) const;

    bool enabled = true;
};
