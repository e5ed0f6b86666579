#pragma once
#include "engine/math/Point.h"
#include "engine/support/ScriptObject.h"

#include <string>

class CCollisionShape;

// The base of everything that has a place in the world: units, items, meshes,
// particles, trees, volumes, waypoint flags. Cameras, trackers, ground
// placement, the network and the scripts treat any placed object through these
// virtual operations; the base answers with neutral defaults and each kind
// overrides what it has. A standalone element stands for a plain point (a
// camera target, a timed action's place).
class CSpatialElem : public CScriptObject {
public:
    CSpatialElem() = default;
    virtual ~CSpatialElem() = default;

    // Keeps the old position as the previous one, so the last move can be measured.
    virtual void set_position(const TPoint& p);
    // Moves the end of the last step and keeps its start: collision shapes
    // clip a step or push it back out with this.
    virtual void setClippedPosition(const TPoint& p);
    // (pitch, yaw, roll); the base keeps only the yaw, through `set_yaw`.
    virtual void set_rotation(TPoint rotation);
    virtual void getRotation(float& pitch, float& yaw, float& roll) const;
    virtual void set_yaw(float value);
    virtual TPoint getScale() const;
    virtual void setScale(const TPoint& scale);
    // The bounding radius.
    virtual float get_radius() const;
    virtual void setVisible(bool value);
    virtual bool isVisible() const;
    // Whether the segment from start to start + delta touches the bounding volume.
    virtual bool intersectsSegment(const TPoint& start, const TPoint& delta) const;
    // True for kinds that ground placement keeps on the terrain, never on top of
    // another object.
    virtual bool ignoresSupports() const;
    // How far above its position the object is drawn.
    virtual float getHeightOffset() const;
    virtual void setHeightOffset(float offset);
    // The last move: position - previous position.
    virtual TPoint getDisplacement() const;
    // The name of the definition the object was made from.
    virtual const std::string& get_core_name() const;
    // Mirroring, for the kinds that draw with it.
    virtual void setFlipX(bool flip);
    virtual bool getFlipX() const;
    virtual void setFlipZ(bool flip);
    virtual bool getFlipZ() const;
    // The id by which the network and the scripts find the object; -1 for none.
    virtual int get_net_id() const;
    virtual void setNetId(int id);
    // Lua code that recreates or updates the object on clients and in saved games.
    virtual std::string to_net_code() const;

    const TPoint& get_position() const { return position; }
    const TPoint& getPreviousPosition() const { return previousPosition; }
    float get_yaw() const { return yaw; }

    // The shape this object stands on, set by ground placement; not owned.
    CCollisionShape* getSupport() const { return support; }
    void setSupport(CCollisionShape* shape) { support = shape; }

protected:
    TPoint position;
    TPoint previousPosition;
    float yaw = 0.0f;
    bool visible = true;
    CCollisionShape* support = nullptr;
};
