#pragma once
#include <string>
#include <vector>

#include "engine/math/Matrix.h"
#include "engine/math/SpatialElem.h"
#include "platform/Direct3DTypes.h"

class CMeshInstance;
class CModelInstance;
class CSquadron;
struct TRenderContext;

// What a unit holds in one hand slot (CCoreUnit::JointType): the bone the
// slot hangs on, the static mesh of the prop held there and the weapon-trail
// points along its blade, in the mesh's own space.
struct TUnitHandSlot {
    int boneId = -1;
    // None while the hand is empty.
    const CMeshInstance* mesh = nullptr;
    // The local matrix of the held mesh's core.
    TMatrix meshLocalMatrix = TMatrix::identity();
    std::vector<TPoint> trailPoints;
};

// A unit as the game flow reaches it: a placed object with the id by which
// scripts, saved games and peers find it, and whether it has died. The armies
// subsystem derives the real unit from this; the army manager owns units.
class CUnitInstance : public CSpatialElem {
public:
    // True while the unit is dying and once it is dead.
    virtual bool has_died() const = 0;
    // Replaces what drives the unit by a director of that kind (10: a human
    // player's); the network session calls it on every machine.
    virtual void installDirector(int directorKind) = 0;
    // Forgets the unit it was aiming at (a player takes the unit over).
    virtual void clearTarget() {}

    // The figures the debug overlay shows; the armies subsystem's unit
    // answers its own (life points, seconds left frozen, visual state).
    virtual float getLife() const { return 0.0f; }
    // Model space to world: turned by the yaw, then moved to the position.
    virtual TMatrix getWorldMatrix() const;
    // The unit's skinned body; null while it has none.
    virtual const CModelInstance* getModel() const { return nullptr; }
    // The body that drawing passes change and draw; null while it has none.
    virtual CModelInstance* getBody() { return nullptr; }
    // Whether the unit is drawn through the context's camera.
    virtual bool isDrawnIn(const TRenderContext& context) const;
    // The hand slot of a joint type; null for a type the unit has no slot for.
    virtual const TUnitHandSlot* getHandSlot(int /*jointType*/) const { return nullptr; }
    // The squadron the unit belongs to; null for a unit outside any.
    virtual CSquadron* getSquadron() const { return nullptr; }

    // The name of the last volume the unit entered, emptied when it leaves
    // it: the game's volume test raises no second enter event for it.
    std::string& getLastVolumeName() { return lastVolumeName; }

    // How the unit looks, as timed actions drive it; the unit draws by it.
    // The named visual states; the numbers between them are the transitions
    // from one to the next.
    enum TVisualState {
        NORMAL = 0,
        FROZEN = 3,
        PETRIFIED = 6,
        CARBONIZING = 7,
        DECARBONIZING = 8,
        ILLUMINATED = 10,
        // An extra pass (a distortion, a glow, a copy) is drawn over the unit.
        EFFECT_PASS = 12,
    };
    virtual int getVisualState() const { return visualState; }
    void setVisualState(int value) { visualState = value; }
    // How far a freezing, petrifying or carbonizing look has gone, 0 to 1.
    virtual float getFrozenTime() const { return frozenTime; }
    void setFrozenTime(float value) { frozenTime = value; }
    // How much of its ground offset the model keeps (1: all of it).
    float getGroundOffsetFactor() const { return groundOffsetFactor; }
    void setGroundOffsetFactor(float value) { groundOffsetFactor = value; }
    // Raises (or sinks) the model above its place.
    float getVerticalOffset() const { return verticalOffset; }
    void setVerticalOffset(float value) { verticalOffset = value; }
    // Which selection ring shows under the unit; 0 none.
    int getSelectionIndicator() const { return selectionIndicator; }
    void setSelectionIndicator(int value) { selectionIndicator = value; }
    // The colour the model is drawn with; its alpha fades the unit.
    D3DCOLOR getModelColour() const { return modelColour; }
    void setModelColour(D3DCOLOR value) { modelColour = value; }
    bool isVisibleToEnemies() const { return visibleToEnemies; }
    void set_visible_to_enemies(bool value) { visibleToEnemies = value; }
    // The unit's standing height.
    virtual float get_height() const { return 0.0f; }

    // The unit's index in the army manager's unit table.
    // Whether the unit's moves raise game events (volumes entered and left);
    // units that only decorate a scene do not.
    bool throwsEvents() const { return throws_events; }
    void setThrowsEvents(bool value) { throws_events = value; }

    int get_net_id() const override { return id; }
    void setNetId(int value) override { id = value; }
    // "get_unit_by_id(12)": finds the unit again on any machine.
    std::string to_net_code() const override;

    // Units are the same unit when their ids are; never equal to no unit.
    bool operator==(const CUnitInstance* other) const { return other && other->id == id; }

private:
    int id = -1;
    bool throws_events = true;
    std::string lastVolumeName;
    int visualState = NORMAL;
    float frozenTime = 0.0f;
    float groundOffsetFactor = 1.0f;
    float verticalOffset = 0.0f;
    int selectionIndicator = 0;
    D3DCOLOR modelColour = 0xFFFFFFFFu;
    bool visibleToEnemies = true;
};
