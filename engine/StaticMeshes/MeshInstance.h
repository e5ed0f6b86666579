#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/math/BoundingVol.h"
#include "engine/math/Matrix.h"
#include "engine/math/NamedObject.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/XMLClass.h"
#include "platform/Direct3DTypes.h"

class CollisionableMeshInstance;
class CPolygonShape;
class CTexture;
class StaticMesh;
struct TRenderContext;

// One placed static mesh: a core put into the world with a position, a
// height offset, yaw, pitch and roll, a uniform size and two mirror flags,
// drawn in the terrain's light with one of the core's lightmaps. Every setter
// that moves the instance rebuilds its world matrix and world box at once.
//
// A name that starts with the core's name followed by a number picks the
// lightmap of that number ("house3" of core "house" uses lightmap 3).
class CMeshInstance : public CSpatialElem, public CNamedObject, public CXMLClass<CMeshInstance> {
public:
    static constexpr float kDefaultNearDistance = 5.0f;
    static constexpr float kDefaultFarDistance = 10.0f;

    CMeshInstance();
    ~CMeshInstance() override;
    CMeshInstance(const CMeshInstance&) = delete;
    CMeshInstance& operator=(const CMeshInstance&) = delete;

    static void registerAttributes(CAttributeTable<CMeshInstance>& table);

    // Placed-object interface.
    void set_position(const TPoint& p) override;
    void set_rotation(TPoint rotation) override;
    void getRotation(float& pitch, float& yaw, float& roll) const override;
    void set_yaw(float value) override;
    TPoint getScale() const override;
    void setScale(const TPoint& scale) override;
    float get_radius() const override;
    // Never true for cores loaded for other purposes than the level.
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override;
    float getHeightOffset() const override { return offset; }
    void setHeightOffset(float value) override;
    const std::string& get_core_name() const override;
    void setFlipX(bool flip) override;
    bool getFlipX() const override { return flip_x; }
    void setFlipZ(bool flip) override;
    bool getFlipZ() const override { return flip_z; }

    // The name also chooses the lightmap (see above).
    void setName(const std::string& value) override;
    // Named after the core because its element gave no name: written without
    // a name again, as it was stored, until it is given one.
    void nameAfterCore();
    // The name as the element is written: empty while named after the core.
    const std::string& getStoredName() const;

    StaticMesh* getCore() const { return _staticMesh; }
    // The caller rebuilds the transform afterwards.
    void setCore(StaticMesh* core);
    bool hasObstacleOutlines() const;
    bool isInRegion(const CVolAABBox& region) const;

    // Moves the position alone; the world matrix follows at the next update.
    void placeWithoutTransform(const TPoint& p) { position = p; }
    void updateTransform();
    // World matrix = scale (mirrored by the flips) x rotation x translation;
    // with `update` the world box follows.
    void buildWorldMatrix(const TPoint& p, const TMatrix& rotation, const TPoint& scale, bool update);
    void setPitch(float value);
    void setRoll(float value);
    void setSize(float value);
    void setTransform(const TPoint& point, float newYaw, float newPitch, float newRoll, float newSize);

    // Indices naming no lightmap of the core are reported and use lightmap 0.
    void set_lightmap_index(int index);
    int getLightmapIndex() const { return lightmapIndex; }
    // The point and its direction in world coordinates; false (outputs left
    // as they are) when the core has no point of that name.
    bool get_named_point(const std::string& pointName, TPoint& pointPosition, TPoint& pointDirection) const;

    void render(TRenderContext& context);
    void renderWithColor(TRenderContext& context, D3DCOLOR drawColour, CTexture* lightmapOverride);
    // 0 (far) to 1 (near) for a camera that far from the instance.
    float computeLOD(float cameraDistance) const;
    void drawBoundingBox(TRenderContext& context, D3DCOLOR boxColour);

    // The obstacles of the core's outlines placed in the world: convex
    // polygons in outline order, then the concave ones; the caller owns them.
    std::vector<CPolygonShape*> createObstacleShapes() const;
    // Null when the core has no collision triangles.
    CollisionableMeshInstance* getCollisionInstance() const { return collisionInstance.get(); }

    const TMatrix& getWorldMatrix() const { return worldMatrix; }
    const CVolAABBox& getWorldBox() const { return worldBox; }
    const CVolAABBox& getLocalBox() const { return localBox; }
    CVolAABBox& getWorldBox() { return worldBox; }
    D3DCOLOR getColour() const { return colour; }
    void setColour(int red, int green, int blue, int alpha);
    void setColourValue(D3DCOLOR value) { colour = value; }
    // The terrain's light under the instance when its core adopts it, white
    // otherwise.
    D3DCOLOR terrainLightColour() const;
    bool isEnabled() const { return enabled; }
    void setEnabled(bool value) { enabled = value; }
    float getSize() const { return size; }

private:
    void computeLocalBox();

    float pitch = 0.0f;
    float yawAngle = 0.0f;
    float roll = 0.0f;
    float size = 1.0f;
    bool flip_x = false;
    bool flip_z = false;
    bool namedAfterCore = false;
    D3DCOLOR colour = 0xFFFFFFFF;
    CVolAABBox localBox;
    CVolAABBox worldBox;
    StaticMesh* _staticMesh = nullptr;
    float nearDistance = kDefaultNearDistance;
    float farDistance = kDefaultFarDistance;
    float offset = 0.0f;
    TMatrix worldMatrix = TMatrix::identity();
    std::unique_ptr<CollisionableMeshInstance> collisionInstance;
    int lightmapIndex = 0;
    bool enabled = true;
};
