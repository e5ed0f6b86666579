#pragma once
#include <cstdint>
#include <iosfwd>
#include <memory>

#include "engine/math/BoundingVol.h"
#include "engine/math/CollisionShape.h"
#include "engine/math/SpatialElem.h"

class CCoreTree;
class CollisionableMeshInstance;

// What the billboard collector uploads for one tree: two shader registers.
struct TForestBillboardRecord {
    float x = 0.0f, y = 0.0f, z = 0.0f, light = 0.0f;
    float width = 0.0f, height = 0.0f, tile = 0.0f, alpha = 0.0f;
};
static_assert(sizeof(TForestBillboardRecord) == 32, "billboard records are two registers");

// A placed tree of the forest: a core (or clone) at a point of the ground,
// its world box, its trunk for collisions and its billboard record.
class CTreeInstance : public CSpatialElem, public CCollisionShape {
public:
    CTreeInstance();
    ~CTreeInstance() override;

    void set_position(const TPoint& p) override;
    float get_radius() const override { return radius; }
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override;
    float getHeightOffset() const override { return heightOffset; }
    void setHeightOffset(float offset) override { heightOffset = offset; }
    const std::string& get_core_name() const override;

    bool containsPoint(const TPoint& point, float radius) const override;
    bool pushOut(CSpatialElem& element) override;
    bool findRoute(const TPoint& from, const TPoint& to, TCollisionHit& hit) const override;
    bool clipSegment(CSpatialElem& element) override;
    void getBox(CVolAABBox& box) const override;
    void renderDebug(TRenderContext& context) override;
    bool findFreePosition(const CSpatialElem* seeker, const TPoint& point, float radius, TPoint& out) const override;
    const std::string& getName() const override { return get_core_name(); }
    int getShapeKind() const override { return COLLISION_SHAPE_TREE; }

    void setCore(CCoreTree* core);
    CCoreTree* getCore() const { return core; }
    void updateBox();
    void setLight(int r, int g, int b);
    uint32_t getColour() const { return colour; }
    void updateLod(const TPoint& camera);
    float getLodLevel() const { return lodLevel; }
    void setLodLevel(float value) { lodLevel = value; }
    // Whether the tree shows as a billboard at its level of detail; stores
    // the billboard's fade as its alpha.
    bool isBillboardVisible();
    void writeElement(std::ostream& stream) const;

    const CVolAABBox& getWorldBox() const { return box; }
    CollisionableMeshInstance* getCollisionMesh() const { return collisionMesh.get(); }
    TForestBillboardRecord& getBillboard() { return billboard; }
    const TForestBillboardRecord& getBillboard() const { return billboard; }

private:
    // The horizontal unit vector from the tree to the point (x when they meet).
    TPoint awayFrom(const TPoint& point) const;

    CCoreTree* core = nullptr;
    std::unique_ptr<CollisionableMeshInstance> collisionMesh;
    CVolAABBox box;
    float radiusSquared = 0.0f;
    float radius = 0.0f;
    float lodLevel = 1.0f;
    uint32_t colour = 0xFFFFFFFFu;
    float heightOffset = 0.0f;
    TForestBillboardRecord billboard;
};
