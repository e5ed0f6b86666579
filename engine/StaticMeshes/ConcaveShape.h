#pragma once
#include <cstdint>
#include <vector>

#include "game/waypoints/PolygonShape.h"

// An obstacle whose outline is not convex. Beside the outline it keeps the
// convex hull and numbers the pockets between the two: every hull edge that
// is not an outline edge is an exit, and the outline edges behind it carry
// that exit's number. Routes leave and enter pockets through their exits,
// the shorter way round the outline. Built once from a finished polygon,
// whose name, damages and bot-limiter flags it keeps; always blocking.
class ConcaveShape : public CPolygonShape {
public:
    // `polygon` needs at least 3 vertices; the caller keeps it.
    explicit ConcaveShape(const CPolygonShape& polygon);
    ~ConcaveShape() override = default;

    float rebuild() override;

    // Crossing count in x, z: the radius is ignored.
    bool containsPoint(const TPoint& point, float radius) const override;
    bool pushOut(CSpatialElem& element) override;
    bool findRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit) const override;
    // The route query with at most one nested refinement, allowed when
    // `allowRefine` is set.
    bool findExitRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit, bool allowRefine) const;

    // Whether any side of the rectangle crosses the outline.
    bool overlapsRect(float x0, float z0, float x1, float z1) const;
    bool crossesSegment(const TPoint& a, const TPoint& b) const;

    const CPolygonShape& getHull() const { return hull; }
    const std::vector<int32_t>& getHullExits() const { return convex_hull_exits; }

private:
    void buildHull();
    static void insertIntoConvex(CPolygonShape& convex, const TPoint& q);
    void assignExits();
    void flagCorners();

    // Index arithmetic on the outline, cyclically.
    size_t after(size_t index) const { return (index + 1) % edges.size(); }
    size_t before(size_t index) const { return (index + edges.size() - 1) % edges.size(); }
    bool faces(size_t index, const TPoint& p) const;
    TPoint cornerDirection(size_t a, size_t b) const;
    // Steering to the start (forward) or the end (backward) of edge `index`.
    bool fallBack(size_t index, bool forward, TCollisionHit& hit) const;
    bool leavePocket(size_t entered, bool forward, const TPoint& from, TCollisionHit& hit, bool allowRefine) const;
    bool enterPocket(size_t entered, size_t left, bool forward, const TPoint& from, TCollisionHit& hit) const;
    bool crossPocket(size_t entered, bool forward, const TPoint& from, TCollisionHit& hit) const;

    CPolygonShape hull;
    std::vector<int32_t> convex_hull_exits;
};
