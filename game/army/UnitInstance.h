#pragma once
#include <string>
#include <vector>

#include "engine/math/Matrix.h"
#include "engine/math/SpatialElem.h"
#include "game/army/NetStatus.h"
#include "platform/Direct3DTypes.h"

class CHumanDirector;
class CWeaponController;

// What a hit did to a unit: which bone volume it struck, where, and how. The
// model's hit tests fill it (CModelInstance), the combat code adds the yaw.
struct THitRecord {
    // The struck bone; -1 for no hit.
    int volumeIndex = -1;
    // Along a struck segment, 0 at its start and 1 at its end.
    float distance = 0.0f;
    // Segment hits: in the volume's own space; quad hits: where the quad
    // touched the volume.
    TPoint point;
    float yaw = 0.0f;
    // 1 segment hit (the long-distance volumes), 2 quad hit (the short ones).
    int kind = 0;
    // What places the struck volume (segment hits) or the quad (quad hits).
    TMatrix matrix = TMatrix::identity();
    TMatrix inverse = TMatrix::identity();
};

// Where the unit grid lists a unit: the cell's column and row, and whether it
// is listed at all.
struct TUnitGridRecord {
    int column = -1;
    int row = -1;
    bool registered = false;
};

class CCoreUnit;
class CMeshInstance;
class CModelInstance;
class CSquadron;
class CUnitStats;
struct TRenderContext;

// How far a unit perceives: wholly within the full radius (the wider one
// while it fights), and within its vision cone out to the depth. Its
// squadron sets all four on every member.
struct TUnitPerception {
    float fullRadius = 5.0f;
    float fullRadiusInCombat = 50.0f;
    float visionDepth = 20.0f;
    // Degrees.
    float visionAperture = 90.0f;
};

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
//
// The base keeps what the network tells about the unit (life, mana, enemy,
// weapon, the last status record); the real unit overrides the operations to
// act on them (animate, steer, fight).
class CUnitInstance : public CSpatialElem {
public:
    // True while the unit is dying and once it is dead.
    virtual bool has_died() const = 0;
    // Kills (true) or revives (false) the unit.
    virtual void setDied(bool died) = 0;
    // Replaces what drives the unit by a director of that kind (10: a human
    // player's); the network session calls it on every machine.
    virtual void installDirector(int directorKind) = 0;
    // The director of kind 10 when the unit has one, else null.
    virtual CHumanDirector* getHumanDirector() { return nullptr; }
    // What fights for the unit; null for a unit that cannot fight.
    virtual CWeaponController* getWeaponController() { return nullptr; }
    // The body that acts for the unit: the vehicle it rides when the ride
    // lets the rider steer it, else the unit itself.
    virtual CUnitInstance* getActingBody() { return this; }

    // The figures the debug overlay shows; the armies subsystem's unit
    // answers its own (life points, seconds left frozen, visual state).
    virtual float getLife() const { return life; }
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

    // What the unit's squadron reads and sets on its members. The unit
    // definition it was made from (morale points, impact level) and its
    // statistics (the ratios squadron modifiers change); null without them.
    virtual const CCoreUnit* getCore() const { return nullptr; }
    virtual CUnitStats* getStats() { return nullptr; }
    // A neutral unit neither attacks nor is attacked.
    virtual void setNeutral(bool value) { neutral = value; }
    bool is_neutral() const { return neutral; }
    // The unit's place in its squadron's list (its formation slot).
    int getPlaceIndex() const { return placeIndex; }
    void setPlaceIndex(int value) { placeIndex = value; }
    TUnitPerception& getPerception() { return perception; }
    const TUnitPerception& getPerception() const { return perception; }
    // Units of squadrons of different sides are enemies unless either is
    // neutral; friends are neither neutral nor enemies.
    virtual bool is_my_enemy(const CUnitInstance& other) const;
    virtual bool is_my_friend(const CUnitInstance& other) const;
    // The side of the unit's squadron; the unit's own without a squadron.
    int getSquadronSide() const;
    // Vehicles answer for their riders; a plain unit carries none.
    virtual bool isVehicle() const { return false; }
    virtual CUnitInstance* getFirstRider() const { return nullptr; }
    // The vehicle the unit rides; null on foot.
    virtual CUnitInstance* get_vehicle() const { return nullptr; }

    // The body radius circle tests measure the unit by.
    virtual float getRadius() const { return radius; }
    void setRadius(float value) { radius = value; }
    // The unit's place in the unit grid; the grid keeps it.
    TUnitGridRecord& getGridRecord() { return gridRecord; }
    const TUnitGridRecord& getGridRecord() const { return gridRecord; }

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

    float getMana() const { return mana; }
    virtual void setLifeAndMana(float newLife, float newMana);
    // Takes the damage from its life (never below 0).
    virtual void receiveHit(int damage, CUnitInstance* attacker, const THitRecord& hit);
    CUnitInstance* getEnemy() const { return enemy; }
    // Null clears the target.
    virtual void setEnemy(CUnitInstance* unit) { enemy = unit; }
    const std::string& getWeaponName() const { return weaponName; }
    virtual void request_change_weapon(const std::string& name) { weaponName = name; }
    // The unit leaves the world: hidden, no enemy; the army manager moves it
    // to Valhalla.
    virtual void removeFromGame();
    bool is_in_valhalla() const;
    int getSide() const { return side; }
    void setSide(int value) { side = value; }
    // The last state record the server sent for the unit.
    const CNetStatus& getNetStatus() const { return netStatus; }
    virtual void applyNetStatus(const CNetStatus& status) { netStatus = status; }
    // Frames without input from the unit's director.
    int getIdleInputCounter() const { return idleInputCounter; }
    void resetIdleInputCounter() { idleInputCounter = 0; }
    void countIdleInput() { ++idleInputCounter; }

    // Units are the same unit when their ids are; never equal to no unit.
    bool operator==(const CUnitInstance* other) const { return other && other->id == id; }

private:
    int id = -1;
    bool throws_events = true;
    float life = 100.0f;
    float mana = 0.0f;
    CUnitInstance* enemy = nullptr;
    std::string weaponName;
    int side = -1;
    CNetStatus netStatus;
    int idleInputCounter = 0;
    std::string lastVolumeName;
    int visualState = NORMAL;
    float frozenTime = 0.0f;
    float groundOffsetFactor = 1.0f;
    float verticalOffset = 0.0f;
    int selectionIndicator = 0;
    D3DCOLOR modelColour = 0xFFFFFFFFu;
    bool visibleToEnemies = true;
    float radius = 0.0f;
    TUnitGridRecord gridRecord;
    bool neutral = false;
    int placeIndex = 0;
    TUnitPerception perception;
};
