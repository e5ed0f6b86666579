#pragma once
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/BoundingVol.h"
#include "engine/math/Matrix.h"
#include "engine/math/SpatialElem.h"
#include "game/army/NetStatus.h"
#include "game/army/UnitStats.h"
#include "game/army/VehicleLink.h"
#include "game/army/WeaponPlan.h"
#include "game/orders/Destination.h"
#include "platform/Direct3DTypes.h"

class CAnimEffectPlayer;
class CCoreUnit;
class CHumanDirector;
class CItemManager;
class CMeshInstance;
class CModelInstance;
class CProp;
class CSquadron;
class CTimedParticles;
class CTracker;
class CUnitDestinationTracker;
class CUnitDirector;
class CWeaponController;
struct TAnimationInfo;
struct TCollisionHit;
struct TBehaviourEntry;
class CBehavioursTable;
struct TRenderContext;
class CXMLAttributes;
template <class T>
class CAttributeTable;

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

// How far a unit perceives: wholly within the full radius (the wider one
// while it fights), and within its vision cone out to the depth. Its
// squadron sets all four on every member.
struct TUnitPerception {
    float fullRadius = 5.0f;
    float fullRadiusInCombat = 50.0f;
    float visionDepth = 20.0f;
    // Degrees.
    float visionAperture = 80.0f;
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

// One soldier, creature or vehicle placed in a level: the hub that joins its
// definition (CCoreUnit), its skinned model and the model's behaviour table,
// its statistics, its squadron, its director, its place in the unit grid and
// the looks timed actions give it. The army manager makes units (setCore,
// then setSquadron, an id and a position), owns them in its unit table and
// updates them once a frame; scripts, peers and saved games find a unit by
// its id. A destroyed unit leaves its director, which its squadron owns: units
// go before their squadrons.
//
// Thinking: every frame the remaining time to think runs down; once it is
// out the director thinks for the unit (an action that is playing postpones
// it). A director may hand the unit to a director of another type while it
// thinks; the new one thinks in the same frame, up to kMaxDirectorChanges
// changes, so two directors that hand a unit back and forth cannot hang the
// frame.
//
// Visual states: NORMAL, FROZEN, PETRIFIED, CARBONIZING, DECARBONIZING and
// ILLUMINATED, with the transitions between them (1 unfreezing, 2 freezing,
// 4 petrifying, 5 unpetrifying, 9 illuminating, 11 unilluminating) driven by
// timed mesh transitions. The frozen time (1 normal, 0 frozen) scales every
// time step of the unit: a frozen unit neither animates nor moves.
class CUnitInstance : public CSpatialElem {
public:
    // The named visual states; the numbers between them are the transitions
    // from one to the next.
    enum TVisualState {
        NORMAL = 0,
        UNFREEZING = 1,
        FREEZING = 2,
        FROZEN = 3,
        PETRIFYING = 4,
        UNPETRIFYING = 5,
        PETRIFIED = 6,
        CARBONIZING = 7,
        DECARBONIZING = 8,
        ILLUMINATING = 9,
        ILLUMINATED = 10,
        UNILLUMINATING = 11,
        // An extra pass (a distortion, a glow, a copy) is drawn over the unit.
        EFFECT_PASS = 12,
    };
    // Slots of the effects that follow the unit.
    static constexpr int kAttachedEffects = 3;
    // Changes of director type one frame's thinking may make: more than any
    // chain of hand-overs needs (a stun, the state after it, a pursuit, a
    // fight); beyond it the directors are handing the unit back and forth.
    static constexpr int kMaxDirectorChanges = 8;

    CUnitInstance();
    ~CUnitInstance() override;
    CUnitInstance(const CUnitInstance&) = delete;
    CUnitInstance& operator=(const CUnitInstance&) = delete;

    // Construction from a definition: the model (through the game), its
    // measures, the statistics, the behaviour table and the idle animation.
    // Without a model the unit stays bare and must not be placed; answers
    // whether it has its model.
    virtual bool setCore(const CCoreUnit& core);
    // Joins the squadron: its place, the squadron's count, a director of the
    // squadron's (the same type as a shared one it had) and its perception.
    // Null: the unit leaves its squadron and lets go of a shared director.
    void setSquadron(CSquadron* squadron);

    // The placed object.
    void set_position(const TPoint& p) override;
    float get_radius() const override { return getRadius(); }
    void setVisible(bool value) override;
    bool intersectsSegment(const TPoint& start, const TPoint& delta) const override;
    float getHeightOffset() const override { return heightOffset; }
    void setHeightOffset(float offset) override { heightOffset = offset; }
    const std::string& get_core_name() const override;
    int get_net_id() const override { return id; }
    void setNetId(int value) override { id = value; }
    // "get_unit_by_id(12)": finds the unit again on any machine.
    std::string to_net_code() const override;
    // Where contact and attack distances are measured from.
    virtual TPoint getContactCentre() const { return get_position(); }
    // Vehicles gather riders and answer for their pilot; a unit has none.
    virtual void attachNearbyRiders() {}
    virtual CUnitInstance* get_rider() const { return nullptr; }
    virtual bool isVehicle() const { return false; }
    virtual bool isLightVehicle() const { return false; }
    virtual bool is_heavy_vehicle() const { return false; }

    // Behaviours and animations.
    // Plays the behaviour-table entry of the behaviour (CBehaviour) for the
    // director's alert variant; a dead or dying unit takes only death.
    virtual void change_to_behaviour(int behaviour);
    // Plays the animation once (an action) or as the looping cycle.
    void playAnimation(int animationId, bool asAction);
    // The behaviour table of the unit's weapon kind, else the "default" one.
    void selectBehavioursTable();
    // The animation played instead of the table's at the next behaviour change.
    void setPreferredActionId(int animationId) { preferredActionId = animationId; }
    int getPreferredActionId() const { return preferredActionId; }
    // A random animation of the behaviour's type in alert variant 0; -1 for none.
    int getRandomBehaviourAnimation(int behaviour) const;
    // Seconds from the start of the behaviour's action (alert variant 0) to
    // the middle of its hit window, the mean over its animations; 0 when it
    // has none with a window.
    float getBlowLead(int behaviour) const;
    // While a one-shot action plays, thinking waits for its end: true while
    // it does.
    bool postponeThinkForAction();
    const TBehaviourEntry* getCurrentBehaviour() const { return currentBehaviour; }
    const CBehavioursTable* getBehavioursTable() const { return behavioursTable; }
    const TAnimationInfo* getCurrentAnimationInfo() const { return currentAnimation; }
    bool isPlayingIdleAction() const { return playingIdleAction; }
    // Playing an action other than an idle one, or its active weapon (the
    // vehicle's for a driver) acting.
    bool isBusy();

    // The frame: thinking, the model, movement, the grid, held props and
    // attached effects, for the elapsed seconds.
    virtual void update(float dt);

    // Directors.
    // The squadron's director of the type (a vehicle asked for IDLE gets
    // IDLE_VEHICLE); the old one is detached, and deleted unless shared.
    // The new one thinks in the same frame. A type that is no director kind
    // is refused with a warning and the unit keeps its director.
    void set_director(int type);
    // The network session installs directors by type on every machine.
    virtual void installDirector(int directorKind) { set_director(directorKind); }
    CUnitDirector* getDirector() const { return director; }
    // The director's type; -1 without a director.
    int getDirectorType() const;
    // The player's director when the unit has one, else null.
    virtual CHumanDirector* getHumanDirector();
    float getRemainingTimeToThink() const { return remainingTimeToThink; }
    void setRemainingTimeToThink(float seconds) { remainingTimeToThink = seconds; }
    float getTimeUnderDirector() const { return timeUnderDirector; }
    // Whether the unit has stood within a stride of one spot for the seconds
    // under its present director; an answer of true starts the count again.
    bool stoodStillFor(float seconds);
    // Extra thinks of this frame after director changes, for the statistics;
    // the army manager resets it each frame.
    static int getExtraThinks() { return extraThinks; }
    static void resetExtraThinks() { extraThinks = 0; }

    // Where the unit wants to go, and what it moves to now.
    const TDestination& getDestination() const { return destination; }
    const TDestination& getCurrentDestination() const { return currentDestination; }
    void setDestination(const TDestination& record) { destination = record; }
    void setCurrentDestination(const TDestination& record) { currentDestination = record; }
    // Where the unit's destinations come from once the one it has is
    // dropped; the unit holds a copy of its own of a tracker another holder
    // has. Null takes it away.
    void set_destination_tracker(std::unique_ptr<CUnitDestinationTracker> tracker);
    CUnitDestinationTracker* getDestinationTracker() const { return destinationTracker.get(); }
    // Stops where it stands for the seconds: both destinations become its own
    // position, facing as it faces (its vehicle's, and the vehicle's
    // destination too, when it drives one).
    void stopAtCurrentPosition(float seconds);
    bool needsToMove() const { return needToMove; }
    float getTimeAtDestination() const { return timeAtDestination; }
    float getIdleTime() const { return idleTime; }
    void setIdleTime(float seconds) { idleTime = seconds; }

    // Life and death.
    // True while the unit is dying and once it is dead.
    virtual bool has_died() const { return died || dying; }
    bool isDying() const { return dying; }
    // True: the unit starts dying; false: it lives again (UnitInstanceCombat.cpp).
    virtual void die(bool value);
    // Kills (true) or revives (false) the unit, as peers report it.
    virtual void setDied(bool value) { die(value); }
    // A client's copy stands where the server says; a dying body stays where
    // it is put, its own death no longer carries it (UnitInstanceCombat.cpp).
    void placeByServer(const TPoint& point);

    // Enabling: an enabled unit is visible and listed in the unit grid.
    void set_enabled(bool value);
    bool is_enabled() const { return enabled; }

    // Visual states (TVisualState) and their timed transitions over the
    // seconds; false when the state cannot be reached from the current one.
    bool set_frozen(int state, float seconds);
    // True while frozen or petrified: no thinking, no animation.
    bool is_hold() const { return visualState == FROZEN || visualState == PETRIFIED; }
    virtual int getVisualState() const { return visualState; }
    void setVisualState(int value) { visualState = value; }
    // How far a freezing, petrifying or carbonizing look has gone, 0 to 1.
    virtual float getFrozenTime() const { return frozenTime; }
    void setFrozenTime(float value) { frozenTime = value; }
    // How much of its ground offset the model keeps (1: all of it).
    float getGroundOffsetFactor() const { return groundOffsetFactor; }
    void setGroundOffsetFactor(float value) { groundOffsetFactor = value; }

    // Trackers: while one is set it places the unit, which does not think;
    // the unit owns it.
    void set_tracker(std::unique_ptr<CTracker> newTracker);
    CTracker* get_tracker() const { return tracker.get(); }

    // The player of the character's animation effects; the unit makes it when
    // it gets its model and again on reloadAnimEffects (after the effects
    // files are read again). Null while the unit has no model.
    void reloadAnimEffects();
    CAnimEffectPlayer* getEffectPlayer() const { return effects.get(); }

    // Effects that follow the unit, in kAttachedEffects slots: the slot's old
    // effect is deleted; stopping one lets its particles finish.
    void setAttachedParticles(int slot, std::unique_ptr<CTimedParticles> effect);
    void stopAttachedParticles(int slot);
    bool hasAttachedParticles(int slot) const;

    // Volume events: whether the unit's moves raise them, and the check of
    // the volumes under it.
    virtual bool throwsEvents() const;
    void updateVolumeEvents();
    // The name of the last volume the unit entered, emptied when it leaves
    // it: the game's volume test raises no second enter event for it.
    std::string& getLastVolumeName() { return lastVolumeName; }

    // Model space to world: turned by the yaw, then moved to the position
    // raised by the height offset.
    virtual TMatrix getWorldMatrix() const;
    // The position raised by the height offset and half the model height.
    TPoint getMidHeightPoint() const;
    // The unit's skinned body; null while it has none.
    virtual const CModelInstance* getModel() const { return model.get(); }
    // The model's texture in the colours of the unit's side, when the model
    // has one (a kind both sides field); else empty, and the unit wears the
    // model's own.
    std::string getSideTextureName() const;
    // The body that drawing passes change and draw; null while it has none.
    virtual CModelInstance* getBody() { return model.get(); }
    // Takes the sizes again from the model (radii, height), after its
    // definition changed; nothing while the unit has no model.
    void updateModelMetrics();
    // Whether the unit is drawn through the context's camera.
    virtual bool isDrawnIn(const TRenderContext& context) const;
    bool isShown() const { return isVisible() && inView; }
    void setInView(bool value) { inView = value; }
    const CVolSphere& getBoundingSphere() const { return boundingSphere; }
    // The hand slot of a joint type; null for a type the unit has no slot for.
    virtual const TUnitHandSlot* getHandSlot(int jointType) const;
    // The world matrix of the prop held in the slot (CUnitStats::handSlots),
    // as it stood at the unit's last update. Each update only notes the
    // hands' bones and the unit's place; the matrices are worked out from
    // them when first read.
    const TMatrix& getHandMatrix(int slot);
    // The unit's standing height.
    virtual float get_height() const { return height; }
    float getLittleCollisionRadius() const { return littleCollisionRadius; }
    // The radius the unit's body meets the other's with: a vehicle meets a
    // soldier with its smaller body (a horse is long and narrow).
    float getContactRadiusAgainst(const CUnitInstance& other) const
    {
        return isVehicle() && !other.isVehicle() ? littleCollisionRadius : getRadius();
    }

    // What the unit's squadron reads and sets on its members. The unit
    // definition it was made from and its statistics; null without them.
    virtual CSquadron* getSquadron() const { return squadron; }
    virtual const CCoreUnit* getCore() const { return core; }
    virtual CUnitStats* getStats() { return &stats; }
    // True when the model definition's class is "wizard" or "master".
    bool is_wizard() const;
    // A neutral unit neither attacks nor is attacked.
    virtual void setNeutral(bool value) { neutral = value; }
    bool is_neutral() const { return neutral; }
    // The unit's place in its squadron's list (its formation slot).
    int getPlaceIndex() const { return placeIndex; }
    void setPlaceIndex(int value) { placeIndex = value; }
    TUnitPerception& getPerception() { return perception; }
    const TUnitPerception& getPerception() const { return perception; }
    // Units of squadrons of different sides are enemies unless either is
    // neutral (a vehicle with a driver takes the driver's side); friends are
    // neither neutral nor enemies (UnitInstanceCombat.cpp).
    virtual bool is_my_enemy(const CUnitInstance& other) const;
    virtual bool is_my_friend(const CUnitInstance& other) const;
    // The side of the unit's squadron; the unit's own without a squadron.
    int getSquadronSide() const;
    // Vehicles answer for their riders; a plain unit carries none.
    virtual CUnitInstance* getFirstRider() const { return nullptr; }
    // The vehicle of the unit's seat; null on foot.
    virtual CUnitInstance* get_vehicle() const;
    bool isOnFoot() const { return !isVehicle() && !get_vehicle(); }
    // The body that acts for the unit: the vehicle it rides when the ride
    // lets the rider steer it, else the unit itself.
    virtual CUnitInstance* getActingBody() { return this; }

    // The body radius circle tests measure the unit by.
    virtual float getRadius() const { return radius; }
    void setRadius(float value) { radius = value; }
    // The unit's place in the unit grid; the grid keeps it.
    TUnitGridRecord& getGridRecord() { return gridRecord; }
    const TUnitGridRecord& getGridRecord() const { return gridRecord; }

    // Which selection ring shows under the unit; 0 none.
    int getSelectionIndicator() const { return selectionIndicator; }
    void setSelectionIndicator(int value) { selectionIndicator = value; }
    // The colour the model is drawn with; its alpha fades the unit.
    D3DCOLOR getModelColour() const { return modelColour; }
    void setModelColour(D3DCOLOR value) { modelColour = value; }
    bool isVisibleToEnemies() const { return visibleToEnemies; }
    bool hasStateChanged() const { return stateChanged; }
    void clearStateChanged() { stateChanged = false; }
    // Set while something pushed the unit this frame; the army manager
    // tells the peers where it went.
    bool isPushed() const { return pushed; }
    void setPushed(bool value) { pushed = value; }
    // Sets the flag and, the first time in the frame, tells the army manager.
    void markPushed();
    // The army's update fetches a unit's memory ahead, in steps that each
    // read only what the step before fetched: the unit itself, then what it
    // points at (its model, controller, effects, contact list), then the
    // model's mixer and skeleton.
    void prefetchParts() const;
    void prefetchModelParts() const;

    // The level editor's selection, core change (no core leaves the unit as
    // it is) and outline, which is the unit's bounding volume in its side's
    // colour whatever colour the editor asks for (UnitInstanceEditing.cpp).
    bool isInRegion(const CVolAABBox& region) const;
    void setCore(CCoreUnit* newCore);
    void drawBoundingBox(TRenderContext& context, D3DCOLOR colour);

    // The life points and mana of the statistics.
    virtual float getLife() const { return stats.life; }
    float getMana() const { return stats.mana; }
    virtual void setLifeAndMana(float newLife, float newMana);
    CUnitInstance* getEnemy() const { return enemy; }
    int getSide() const { return side; }
    void setSide(int value) { side = value; }
    // Frames without input from the unit's director.
    int getIdleInputCounter() const { return idleInputCounter; }
    void resetIdleInputCounter() { idleInputCounter = 0; }
    void countIdleInput() { ++idleInputCounter; }

    // Units are the same unit when their ids are; never equal to no unit.
    bool operator==(const CUnitInstance* other) const { return other && other->id == id; }
    bool operator==(const CUnitInstance& other) const { return other.id == id; }

    // Scales the speed the unit walks and runs at.
    float getTranslationSpeedFactor() const { return translationSpeedFactor; }
    void set_translation_speed_factor(float factor) { translationSpeedFactor = factor; }
    // Whether the unit's death calls the level's "on_unit_dead" hook.
    bool throwsEventWhenDies() const { return throwEventWhenDies; }
    void set_throw_event_when_dies(bool value) { throwEventWhenDies = value; }
    bool is_defending() const { return defending; }
    bool isAttacking() const { return attacking; }
    // The seat the unit rides in; null on foot. The vehicle sets it.
    CVehicleLink* getVehicleLink() const { return vehicleLink; }
    void setVehicleLink(CVehicleLink* link) { vehicleLink = link; }
    // Riding in the pilot's seat: the unit steers its vehicle.
    bool isDriving() const { return vehicleLink && vehicleLink->isPilotLink(); }
    // The vehicle seated the unit (a vehicle) or let it go (null): the
    // director and the weapons learn of it, the behaviour table follows the
    // seat and the unit stands still (UnitInstanceRiding.cpp).
    void setRidingVehicle(CVehicleInstance* vehicle);

    // Movement and steering (UnitInstanceMovement.cpp).
    // Directors say where the unit goes through its destination; steering
    // picks the next point to walk to (the current destination) and the
    // locomotion behaviour, and the frame's movement walks and turns toward
    // it, detects arrival and resolves contacts with other units.
    //
    // The frame's movement for the seconds, already scaled by the frozen
    // time: speeds, the step, turning, arrival, contacts and the ground.
    void moveUpdate(float dt);
    // One step toward the current destination (root motion while an action
    // plays); true when the unit arrived. A point off the terrain stops it.
    bool moveStep(float dt);
    // Turns toward the yaw at the rotation speed; true once it faces it.
    bool turnTowards(float targetYaw, float dt);
    bool turnToCurrentDestination(float dt);
    // Called with the step's and the turn's results: stands on, or drops,
    // the destination, and lets the director decide again.
    void checkArrival(bool arrived, bool turned);
    // Chooses the current destination and the locomotion behaviour from
    // the distance and angle to the destination; the director thinks again
    // in a second.
    void steerToDestination();
    // Makes sure the unit has a destination clear of other units: its own,
    // its destination tracker's next one, or where it stands.
    void refreshDestination();
    // The active weapon controller says where to go to fight the enemy.
    void setPursuitDestination();
    // Moves the point off obstacles (and, with `searchUnits`, off units)
    // along the unit's approach to it.
    void adjustDestination(TDestination& dest, bool searchUnits);
    // A fresh destination tracker standing where the unit stands, facing
    // its way (vehicle links keep their riders in place with it).
    void setPointDestinationTracker();
    // The director thinks again after up to `factor` seconds, at random.
    void setRandomThinkDelay(float factor);
    // Fight positioning: an observer's waiting spot on the ring around the
    // enemy, given by the unit's place in its squadron.
    void setOrbitDestination();
    // The fighting director's blow: the active controller attacks, unless
    // the enemy fights this unit back in a crowd, when the unit steps out of
    // it first. Waits for a running attack or defence to end.
    void attackEnemy();
    // The mean offset of the units crowding this one; zero without a crowd.
    TPoint crowdOffset() const;
    // A point away from the crowd; false without a crowd.
    bool separationPoint(TPoint& point) const;
    // Unit contacts: the units near the way to the point are the ones the
    // moves test, until the unit leaves the circle they were collected in.
    void refreshContactCandidates(const TPoint& point);
    // Resolves the contacts of this move with the mass given, leaving out
    // one unit; true when the unit touched another (or the chain of pushes
    // reached its limit).
    bool checkUnitContacts(float mass, CUnitInstance* ignored);
    const std::vector<CUnitInstance*>& getContactCandidates() const { return contactCandidates; }
    bool hasCollided() const { return collided; }
    // Alive, not placed by a tracker and not riding: it meets other units.
    bool canCollide() const;
    // The core unit's mass; the player's unit counts a little heavier.
    float getMass() const;
    // What a crash costs this unit's vehicle definition; a plain unit
    // crashes into nothing.
    virtual float getImpactDamage() const { return 0.0f; }
    float getRotationSpeed() const { return rotationSpeed; }
    float getTranslationSpeed() const { return translationSpeed; }
    bool isWaitingOnDestination() const { return waitingOnDestination; }
    // The locomotion behaviour for a direction this many degrees off the
    // facing: forward, sideways or back.
    static int runBehaviourForAngle(float degrees);

    // Combat state: sides, enemies, hits, damage, death (UnitInstanceCombat.cpp).
    //
    // Attack slots: a target has room for an attacker while its core's
    // max_attacker_slots holds its attackers count plus the newcomer's attack
    // weight (the newcomer's own max-attacker-slots value), and room for an
    // observer likewise with max_observer_slots. An attacker's weight counts
    // on its enemy for as long as that unit is its enemy, an observer's on
    // the observers count for as long as it observes: every change of enemy
    // goes through setEnemy so that the counts stay balanced. What changes
    // life or death runs on the server or in a single-player game only;
    // clients hear the results (the life and hit messages).
    enum TEngagement { CANNOT_ENGAGE = 0, MAY_ATTACK = 1, MAY_OBSERVE = 2 };
    // Stun kinds: stunned where it stands, pushed away from the point,
    // fighting blind where it stands, stunned without moving, one of the
    // first three at random.
    enum TStunKind { STUN_IN_PLACE = 0, STUN_PUSHED_AWAY = 1, STUN_FIGHTING = 2, STUN_STILL = 3, STUN_ANY = 4 };
    // A stunned unit stays this long at least where the stun left it.
    static constexpr float kStunTimeToStay = 5.0f;

    // The target becomes the enemy (null drops it), within the attack slots;
    // refused for a neutral squadron, a target hidden from enemies, or a
    // friend when the core does not answer friendly fire.
    void setEnemy(CUnitInstance* target);
    // The enemy a peer reports: no count changes.
    void setNetEnemy(CUnitInstance* target);
    // Moves the attack weight between the enemy's attackers and observers.
    void setObserver(bool value);
    bool isObserver() const { return observer; }
    int getAttackersCount() const { return attackersCount; }
    int getObserversCount() const { return observersCount; }
    // What the unit counts on its enemy's slots.
    int getAttackWeight() const { return stats.maxAttackerSlots; }
    // Each level multiplies the blows the unit deals (the impact table reads
    // it too).
    int getExtraDamageLevel() const { return stats.extraDamageLevel; }
    // The full radius in combat while the squadron has an enemy squadron.
    float getPerceptionRadius() const;
    // Within the perception radius (the distance goes out when asked), or
    // else within the vision cone.
    bool canPerceive(const CUnitInstance& other, float* distance = nullptr) const;
    // Within the depth and half the aperture (degrees) of the unit's yaw.
    bool isInVisionCone(const CUnitInstance& other, float depth, float apertureDegrees) const;
    // TEngagement: whether the unit may attack the target, only observe it,
    // or neither.
    int canEngage(const CUnitInstance& target) const;
    bool hasLivingEnemy() const;
    // The active weapon controller reaches the living enemy now.
    bool canAttackEnemy();
    // Clearing the flag also ends the weapon trail and the extra damage.
    void setAttacking(bool value);
    // Stops attacking and tells the acting weapon controller.
    void stopAttack();
    // Hidden from enemies, the unit is dropped by every unit that targets it.
    void set_visible_to_enemies(bool value);
    // A blow of the attacker (null for none): defence, shield, the struck
    // bone's factor; answers the damage done.
    float receiveHit(CUnitInstance* attacker, const THitRecord& hit, float baseDamage);
    // Takes the damage from the life, turning to the blow; dies at 0.
    virtual void receiveDamage(float damage, float hitYaw, CUnitInstance* attacker);
    // An attacker aims at the unit: it may raise its guard.
    void considerDefending(const CUnitInstance& attacker);
    virtual void startDefending();
    // TStunKind for the seconds; the point is where the blow came from.
    virtual void stun(int kind, float seconds, const TPoint& point);
    // A unit that fought blind long enough stands blind where it is again,
    // within the stun that blinded it.
    void standBlindAgain();
    // What a unit leaving the fight lets go of: effects, observer role,
    // enemy, vehicle, the weapon controllers above the base one, highlight.
    virtual void releaseCombatState();
    // Dead at once, and handed to Valhalla.
    void removeFromGame();
    bool is_in_valhalla() const { return inValhalla; }
    // The army manager keeps the flag as the unit enters and leaves Valhalla.
    void setInValhalla(bool value) { inValhalla = value; }
    // A dead or dying unit not yet in Valhalla lives again.
    void respawn();
    void consume_mana(float amount);
    // Both keep life and mana within the core's.
    void receive_mana(float amount);
    void receive_life(float amount);
    // The life message (20) to the peers.
    void sendLifeAndMana() const;
    // The units within the magic shield, for the shield's touch.
    void refreshShieldTouchList();
    const std::vector<CUnitInstance*>& getShieldTouchList() const { return shieldTouchList; }
    // Who dealt the last blow; the rider when it came from a ridden vehicle.
    CUnitInstance* getKiller() const { return killer; }
    void setKiller(CUnitInstance* unit) { killer = unit; }
    float getLastHitYaw() const { return lastHitYaw; }

    // Weapons, weapon sets and the weapon-controller chain (UnitInstanceWeapons.cpp).
    // What taking the prop would do to the unit's hands now; nothing is
    // taken for no prop.
    TWeaponPlan planWeaponChange(const CProp* prop) const;
    // Whether request_change_weapon would take the named prop now.
    bool can_request_change_weapon(const std::string& propName) const;
    // Takes the named prop: an energy prop's life and mana, a trigger as it
    // is, anything else into the hands the plan says, with the weapon set,
    // weapon kind and controller it needs. False when nothing was taken; an
    // unknown name is reported.
    virtual bool request_change_weapon(const std::string& propName);
    // Tells the peers that the unit took the prop (message 17); their copy
    // of the unit takes it too.
    void sendWeaponChange(const std::string& propName);
    // Takes each of the comma-separated names in order.
    void equip_weapons(const std::string& propNames);
    // Takes up the weapon set (0 short, 1 long) unless it is the one in use;
    // an empty set leaves the unit on the one it had.
    void equip_weapon_set(int set);
    // The other weapon set, when it lists anything.
    void toggle_weapon_set();
    // A new basic controller in place of the chain's head, and the core's
    // initial weapon set: a placed, rebuilt or revived unit starts afresh.
    void resetWeaponController();
    // Leaves the unit's weapons on the ground as items, in a row along its
    // right-hand side, and empties its hands. Nothing on a network client.
    void dropWeapons();
    void dropWeapons(CItemManager& items);
    // Empties the hands: no weapon kind, no weapons' attack weight.
    void remove_weapons();
    // The names of the held props that taking the named one would put away.
    // Asking may switch the unit to the weapon set the prop belongs to.
    std::vector<std::string> get_weapons_substituted_by_weapon(const std::string& propName);
    // The head of the unit's chain of weapon controllers; null before the
    // unit was placed.
    virtual CWeaponController* getWeaponController() { return weaponController.get(); }
    // What fights for the unit: its vehicle's controller while it drives one.
    CWeaponController* getActiveWeaponController();
    // The active controller's decision of this update; a driver's vehicle
    // decides only while it has an enemy.
    void runWeaponController();
    // The controller becomes the head; the old head stays under it as its
    // parent unless it asks to be replaced.
    void pushWeaponController(std::unique_ptr<CWeaponController> controller);
    // The controller becomes the head, given the unit, its enemy and time
    // before its first decision; the old head is deleted (`replace`) or
    // stays under the new one.
    void replaceWeaponController(std::unique_ptr<CWeaponController> controller, bool replace);
    // A light vehicle the unit rides goes where its rider steers it: a go-to
    // controller takes the place of its basic one.
    void equipRiddenVehicle(CUnitInstance& vehicle);
    // Deletes every controller above the chain's base; each one that comes
    // to the head is given the unit and its enemy again.
    void popWeaponControllersToBase();
    // The hand trails are drawn while the unit strikes within its action's
    // hit window, and stop otherwise.
    void updateWeaponTrail();

    // The unit's part of a game status (UnitInstanceStatus.cpp).
    // The attribute table of the "unit_status" element: one row per saved
    // field, built once and shared by every unit.
    static const CAttributeTable<CUnitInstance>& getStatusTable();
    // The status writer: what the unit's "unit_status" element holds between
    // its tags (the army manager writes the tags with the table's
    // attributes): both destinations, the statistics, the Lua block that
    // installs the director, behaviour, trackers and weapon set again, the
    // weapon controllers and the model's animation state.
    virtual void writeStatus(std::ostream& stream) const;
    // Restoring, element by element, as the army manager reads them. The
    // opening tag: every row of the table, then what the rows alone cannot
    // redo (the enemy's counts, the previous position, the unit grid,
    // Valhalla, the watches of a dead unit).
    void readStatus(const CXMLAttributes& attributes);
    // "weapon_controller": read by the head of the chain.
    void readWeaponControllerStatus(const CXMLAttributes& attributes);
    // The end of the element: the Lua block installed the director and the
    // behaviour again, which start thinking, idling and walking afresh; the
    // saved fields are read over them.
    void endStatus(const CXMLAttributes& attributes);
    // "destination": type 0 the destination, 1 the current one; target_id
    // names the target unit.
    void readDestinationStatus(const CXMLAttributes& attributes);
    // "stats_status": the statistics, with no weapon set equipped, so that
    // the Lua block's equip_weapon_set equips the saved one again.
    void readStatsStatus(const CXMLAttributes& attributes);
    // "model_state": the looping animation and the action, each advanced to
    // its saved time.
    void readModelState(const CXMLAttributes& attributes);

    // Network state records and messages (UnitInstanceNet.cpp).
    // The last state record the unit sent (server) or applied (client).
    const CNetStatus& getNetStatus() const { return netStatus; }
    // Something clients must see changed: the update sends the state record.
    void setStateChanged() { stateChanged = true; }
    // The record of the unit's state as it stands, kinds 1 to 6: an action
    // that is fading out counts as none.
    CNetStatus makeNetStatus() const;
    // The update's last step, `dt` seconds after the previous one: with the
    // state changed, unless a network client's director drives the unit,
    // sends a kind-7 record when the action is fading out, then the state's
    // record, and clears the flag. Only actions go out sooner than one send
    // period of the session after the unit's last record: until then the
    // flag stays set.
    void sendNetStatus(float dt);
    // Clients: the server's record places, turns, animates and links the
    // unit; its own movement walks it on from there. The caller has checked
    // the unit id and the record's values.
    virtual void applyNetStatus(const CNetStatus& status);
    // Clients: what is left to catch up with of the server's position.
    const TPoint& getNetCorrection() const { return netCorrection; }
    float getYawCorrection() const { return yawCorrection; }


private:
    // A unit made in no core has these life points.
    static constexpr float kLifeWithoutCore = 100.0f;

    // The entry of the behaviour for the director's alert variant; null
    // without a table.
    const TBehaviourEntry* findEntry(int behaviour) const;
    // The animation type of the behaviour in alert variant 0; -1 for none.
    int behaviourAnimationType(int behaviour) const;
    // Plays a random animation of the type; false when the type has none.
    bool playRandomAnimation(int animationType, bool asAction);
    void playBehaviourEntry(const TBehaviourEntry& entry, const TBehaviourEntry* previous);
    void expireDestination();
    // Whether the level editor runs: its units are placed, not played.
    static bool placedInEditor();
    void think(float dt);
    void updateDying(float dt);
    void updateTracked(float dt);
    void advanceModel(float dt);
    // Moves the model on and carries the attack under way along with it; a
    // swing in shorter steps than a slow frame.
    void advanceAndAttack(float dt);
    void updateGridCell();
    void updateHeldProps();
    // Works out the hand matrices the last updateHeldProps noted, while the
    // body still stands in that update's pose.
    void settleHandMatrices();
    void updateAttachedEffects(float dt);
    void updateEffectPlayer();
    void endActions();
    void dropDirector();
    void centreBoundingSphere();
    void releaseAttachedEffects();
    // The visual-state change as a timed transition; false when not allowed.
    bool startVisualTransition(int state, float seconds);
    void addTransition(int kind, float value, float duration);
    float carbonizingDuration();

    int id = -1;
    // What the searches and contacts read of every unit around them sits
    // beside the position, at the front: in a big battle each neighbour
    // visited then costs a cache line or two rather than half a dozen.
    bool died = false;
    bool dying = false;
    // The server has placed this client's dying body.
    bool placedByServer = false;
    bool enabled = true;
    bool visibleToEnemies = true;
    bool neutral = false;
    bool pushed = false;
    float radius = 0.0f;
    float littleCollisionRadius = 0.0f;
    int side = -1;
    CSquadron* squadron = nullptr;
    CVehicleLink* vehicleLink = nullptr;
    std::unique_ptr<CTracker> tracker;
    const CCoreUnit* core = nullptr;
    int attackersCount = 0;
    int observersCount = 0;
    // The weight this unit put on its enemy's count: the same weight is
    // taken back, though the weight changes with what the hands hold (an
    // archer's arrow comes and goes with every shot).
    int weightOnEnemy = 0;
    std::unique_ptr<CModelInstance> model;
    CUnitStats stats;
    CVolSphere boundingSphere;
    float heightOffset = 0.0f;
    float remainingTimeToThink = 0.0f;
    bool stateChanged = false;
    int placeIndex = -1;
    CUnitInstance* enemy = nullptr;
    int visualState = NORMAL;
    bool attacking = false;
    bool needToMove = false;
    bool defending = false;
    int preferredActionId = -1;
    TDestination destination;
    TDestination currentDestination;
    CUnitDirector* director = nullptr;
    const TBehaviourEntry* currentBehaviour = nullptr;
    std::unique_ptr<CUnitDestinationTracker> destinationTracker;
    float frozenTime = 1.0f;
    float groundOffsetFactor = 1.0f;
    const TAnimationInfo* currentAnimation = nullptr;
    TUnitPerception perception;
    float halfHeight = 0.0f;
    float idleTime = 0.0f;
    float timeAtDestination = 0.0f;
    float timeUnderDirector = 0.0f;
    // Where the unit stood still from, and its time under its director then.
    TPoint stillSpot;
    float stillSince = 0.0f;
    float height = 0.0f;
    float translationSpeedFactor = 1.0f;
    float previousTranslationSpeed = 0.0f;
    float desiredTranslationSpeed = 1.15f;
    TUnitGridRecord gridRecord;
    CNetStatus netStatus;
    const CBehavioursTable* behavioursTable = nullptr;
    bool throwEventWhenDies = false;
    bool inView = true;
    std::unique_ptr<CTimedParticles> attachedEffects[kAttachedEffects];
    std::unique_ptr<CAnimEffectPlayer> effects;
    std::string lastVolumeName;
    int selectionIndicator = 0;
    bool playingIdleAction = false;
    TUnitHandSlot handSlots[CUnitStats::kSlots];
    // What the last updateHeldProps noted for the hand matrices: per slot
    // the joint's bone (-1 for a matrix not owed) and the unit's world matrix.
    int owedHandBones[CUnitStats::kSlots] = {-1, -1, -1};
    TMatrix owedHandsWorld;
    D3DCOLOR modelColour = 0xFFFFFFFFu;
    int idleInputCounter = 0;
    // State the areas below share (movement, combat, status and the network
    // all read and write it).
    bool observer = false;
    bool waitingOnDestination = false;
    float rotationSpeed = 0.0f;
    float translationSpeed = 0.0f;
    CUnitInstance* killer = nullptr;
    float lastHitYaw = 0.0f;
    // Clients: what is left to walk and turn of the server's last correction.
    TPoint netCorrection;
    float yawCorrection = 0.0f;

    // Movement and steering state.
    void updateSpeeds();
    void updateRotationSpeed();
    // The steering of the yaw types that move along the facing, and of the
    // one that faces its target while it walks.
    void steerAlongFacing();
    void steerFacingTarget();
    void steerToPoint();
    void blendYawTowardDestination();
    void steerPassenger();
    // The step's point, before the terrain test.
    TPoint nextStepPoint(float dt, bool& arrived);
    TPoint applyNetCorrection(const TPoint& point, float dt);
    void findFreeSpot(TPoint& point, bool searchUnits) const;
    bool probeObstacles(const TPoint& from, const TPoint& to, TCollisionHit& hit) const;
    // Whether a bot limiter that the unit's squadron may not pull over holds
    // the move from `from` to `to`.
    bool isHeldByBotLimiter(const TPoint& from, const TPoint& to) const;
    bool contactWith(CUnitInstance& other, float mass);
    void resolveContact(CUnitInstance& other, float mass, float ownRadius, float otherRadius);
    // Moves the contact centre so that it just touches the other circle,
    // keeping the previous position (the move shows as the push).
    void placeTouching(const CUnitInstance& other, float distance);
    // Whether the collision grid's shapes stopped the move.
    bool collideWithObstacles();
    void reRegister();
    bool isRunning() const;
    void takeCrashDamage(float dt, const TPoint& stepStart, const TPoint& stepEnd);
    int lightVehicleContact(CUnitInstance& other, int state);
    // Whether the other stands in this unit's collision cone.
    bool sees(const CUnitInstance& other) const;
    void runOver(CUnitInstance& other);

    std::vector<CUnitInstance*> contactCandidates;
    int collisionPassCounter = 0;
    TPoint contactRefreshPoint;
    float contactRefreshRadius = 0.0f;
    bool collided = false;
    // The move of the frame before, for the crash test.
    TPoint lastDisplacement;

    // Combat state.
    bool inValhalla = false;
    std::vector<CUnitInstance*> shieldTouchList;
    // The target's room for the attack weight.
    bool hasAttackerRoomFor(int weight) const;
    bool hasObserverRoomFor(int weight) const;
    // The side a fight counts: a driven vehicle's driver's.
    int getCombatSide() const;
    bool isImmuneToDamage() const;
    // The defence against the hit; blocked when a raised shield caught it.
    float defenceAgainst(const THitRecord& hit, bool& blocked) const;
    float boneDamageFactor(const THitRecord& hit) const;
    void sendHit(const CUnitInstance* attacker, const THitRecord& hit, float damage) const;
    void playImpactReaction(int reaction);
    void showHitDetails(int reaction, float damage, float hitYaw, bool frontal) const;
    void handEnemyToControllers();
    // The squadron fights the enemy's squadron (and perceives as far as in
    // combat) while the unit has an enemy.
    void tellSquadronTheEnemy();
    void installBlindDirector(int type);
    void startDying();
    void dropWeaponsByChance();
    void raiseDeathHooks();
    void comeBackToLife();
    void settleCorpse();
    void applyShieldTouch();

    // Weapons state.
    std::unique_ptr<CWeaponController> weaponController;

    std::unique_ptr<CWeaponController> makeWeaponController(int controllerKind);
    void takeEnergy(const CProp& prop);
    // Takes a prop the plan finds a slot for; false when the hands refuse it.
    bool takeIntoSlots(const CProp& prop);
    void changeController(int newKind, int controllerKind);
    // After a change of equipment, which may change the attack weight, the
    // enemy's count holds the new weight in place of the one it was given.
    void renewWeightOnEnemy();
    // The count of the enemy that holds this unit's weight: its observers
    // while the unit observes, else its attackers.
    int& enemyCountHoldingWeight();
    void updateWeaponAttack(float dt);

    // Status state.
    // The chain's controllers, the deepest parent first.
    void writeWeaponControllers(std::ostream& stream) const;

    // Network state.
    // Seconds since the unit's last record went out.
    float timeSinceNetSend = kNeverSent;
    static constexpr float kNeverSent = 1.0e9f;
    // Whether a record of kind 4 or 6 starts its action here: the model
    // plays none, or another one.
    bool netActionRestarts(const CNetStatus& status) const;
    void applyNetPlacement(const CNetStatus& status, bool restartsAction);
    // The target rules of the records of kinds 1 and 2, and of 4 and 6.
    void applyNetTarget(int targetId);
    void applyNetActionTarget(int targetId);
    // Kind 3 seats the unit in the vehicle and link it names; the kinds that
    // do not ride unseat it.
    void applyNetVehicleLink(const CNetStatus& status);
    void applyNetAnimation(const CNetStatus& status, bool restartsAction);


    static int extraThinks;
    // Directors that hand the unit round in a loop are reported once.
    bool directorLoopReported = false;
    // The side whose colours the model wears (-2: none chosen yet).
    int colouredSide = -2;

    // Drawing: the passes of UnitInstanceRender.cpp, declared below.
public:
    // Where the first unit's debug text starts each frame, and how far apart
    // the lines are (pixels).
    static constexpr int kFirstDebugTextRow = 50;
    static constexpr int kDebugTextLineHeight = 10;

    // The frame's drawing of the unit: culled by its bounding sphere, then its
    // model through the effect of its visual state, its held props, its
    // ground shadow (not while riding) and the debug views the context's
    // switches ask for. The army manager calls it for every unit.
    virtual void render(TRenderContext& context);
    // Passes the army manager runs over all units once they are drawn: the
    // weapon controller's effects (with r_trails), then the ring under a
    // highlighted unit in the highlight kind's colour.
    void renderWeaponEffects(TRenderContext& context);
    void renderSelectionRing(TRenderContext& context);
    // The unit's box in its side's colour (shown and in view only), and its
    // vision cone when the army manager shows vision cones.
    void drawBoundingVolume(TRenderContext& context);
    // The vision cone's edges and the perception circles.
    void drawVisionCone(TRenderContext& context);
    // The army manager resets the debug text row before drawing the units,
    // so each frame's text starts at the top again.
    static void resetUnitDebugTextRow();
    static int getUnitDebugTextRow() { return debugTextRow; }
    // The selection ring's spin, radians; it turns a little at every ring drawn.
    static float getSelectionRingSpin() { return selectionRingSpin; }

private:
    void takeTerrainLight();
    void renderModel(TRenderContext& context, CModelInstance& model);
    // A kind of unit both sides field wears its side's colours
    // (getSideTextureName); chosen again when its side changes.
    void wearSideColours(TRenderContext& context, CModelInstance& worn);
    void renderNormal(TRenderContext& context, CModelInstance& model);
    void renderHold(TRenderContext& context, CModelInstance& model, const char* texture);
    void renderHolding(TRenderContext& context, CModelInstance& model, const char* effect, const char* texture);
    void renderCarbonizing(TRenderContext& context, CModelInstance& model);
    void renderHeldItems(TRenderContext& context);
    void drawShieldDisc(TRenderContext& context);
    void addShadow();
    void renderDebugViews(TRenderContext& context);
    void drawDestinations(TRenderContext& context);
    void drawCollisionCircles(TRenderContext& context);
    // The status and animation lines from the row on; answer the next row.
    int drawStatus(TRenderContext& context, int row, D3DCOLOR colour);
    int drawAnimationLines(int row, D3DCOLOR colour);
    // "true" or "false" from the acting controller's reach with an enemy,
    // else "None".
    const char* canHitText();

    static int debugTextRow;
    static float selectionRingSpin;
};
