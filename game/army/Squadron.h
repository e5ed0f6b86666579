#pragma once
#include <array>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/BoundingVol.h"
#include "engine/support/ScriptObject.h"
#include "game/behaviour/UnitDirector.h"
#include "game/orders/Formator.h"
#include "game/orders/UnitDestinationTracker.h"

class CUnitDirector;
class CUnitInstance;
class CXMLAttributes;

// A named group of units of one side that moves, perceives and fights as a
// body: it keeps its units (the living first after a rebuild) with the count
// of living ones, a morale sum that sends it into panic, the perception it
// pushes down to every unit, the squadron it attacks and the flags the
// directors, movement and vehicles read. The army manager creates and owns
// squadrons, keyed by name; a unit joins through addUnit, and the list itself
// changes only through rebuildUnits, which asks the army manager whose
// squadron each unit is.
class CSquadron : public CScriptObject {
public:
    // The statistics a timed squadron modifier changes, by modifier kind.
    enum EModifiedValue {
        MODIFY_LIFE = 0,
        MODIFY_ATTACK_RATIO = 1,
        MODIFY_IDLE_RATIO = 2,
        MODIFY_STRAFE_RATIO = 3,
        MODIFY_DEFENSE_RATIO = 4,
    };
    static constexpr int kDefaultPanicRatioThreshold = 20;

    CSquadron();
    explicit CSquadron(std::string name);
    virtual ~CSquadron();
    CSquadron(const CSquadron&) = delete;
    CSquadron& operator=(const CSquadron&) = delete;
    // Scripts compare squadrons by identity.
    bool operator==(const CSquadron& other) const { return this == &other; }

    void setName(const std::string& value) { name = value; }
    const std::string& get_name() const { return name; }
    // get_squadron("NAME"): finds the squadron on any machine.
    std::string to_net_code() const;

    // A unit joins: one more living unit and its core's morale points.
    void addUnit(CUnitInstance* unit);
    // The army manager's units of this squadron, in unit-table order, the
    // living first; each learns its place and the squadron's neutral flag.
    void rebuildUnits();
    void countLivingUnits();
    const std::vector<CUnitInstance*>& getUnits() const { return units; }
    int get_alive_units_count() const { return livingUnits; }
    int get_total_units_count() const { return int(units.size()); }
    // Living units in percent of the list, truncated; 0 for an empty list.
    int getLivingPercentage() const;
    // The box around the living units; unchanged while none lives.
    void updateBounds();
    const CVolAABBox& getBounds() const { return bounds; }
    // The mean position and facing of the living units; false (outputs
    // unchanged) when none lives.
    bool computeMeanPositionAndYaw(TPoint& position, float& yaw) const;

    // Where the squadron goes, and how its units stand around that place.
    // The squadron owns both; the units hold copies of the tracker.
    CUnitDestinationTracker* getDestinationTracker() const { return destinationTracker.get(); }
    CFormator* getFormator() const { return formator.get(); }
    // Replaces the tracker; none makes a point destination at the living
    // units' mean position and facing (no tracker at all while none lives).
    // Every unit gets a copy and thinks within a second.
    void setDestinationTracker(std::unique_ptr<CUnitDestinationTracker> tracker);
    // Replaces the formator and tells it the living count and the formation
    // noise; every unit drops its destination and thinks at its next update.
    // None keeps the formator the squadron has.
    void set_formator(std::unique_ptr<CFormator> value);
    // A point destination where the units stand and a frozen formation of
    // their current layout.
    void resetFormation();
    // The status statement that gives the squadron its formator again on
    // load; empty without a formator.
    std::string getFormatorStatusCode() const;
    // The formation settings, passed on to the formator when there is one
    // (the noise is kept for a formator set later).
    void set_formation_scale(float scale);
    void set_formation_noise_amount(float amount);
    // The final facing of the squadron's destination and of every unit's own
    // destination tracker.
    void set_destination_orientation(float yaw);
    // Puts every living unit at its formation place at once, around a point
    // destination where the units stand now, and keeps it there a while.
    void format_immediatly();
    // What the unit's own setters do, unit by unit (an enabled unit refuses
    // to hide, with a warning each).
    void set_enabled(bool value);
    void set_visible(bool value);
    // Stores the tag; the server and a single-player game pass it on to
    // every other machine.
    void set_owner_tag_id(int id);
    // The shared director of the type (one of each kind, made with the
    // squadron and owned by it); null for a type outside the kinds. For
    // player control, a new director that the unit installing it owns.
    virtual CUnitDirector* getDirector(int type) const;
    // The director a joining unit without one takes.
    CUnitDirector* getDefaultDirector() const { return getDirector(CUnitDirector::IDLE); }
    // Tells the director of every unit the alert level (the behaviours row
    // idle units play).
    void set_alert_level(int level);

    // Adds to the morale; below the panic threshold, every time, the level's
    // "squadron_enters_in_panic" hook runs for the squadron.
    virtual void addMorale(int amount);
    // Adds the amount to one ratio (MODIFY_ATTACK_RATIO .. MODIFY_DEFENSE_RATIO)
    // of every unit of the squadron, keeping each at least 1.
    virtual void addUnitRatio(int which, int amount);
    void resetTotalMorale() { totalMorale = 0; }
    int getMorale() const { return moraleSum; }
    int getTotalMorale() const { return totalMorale; }

    // The squadron this one attacks; null when none. An enemy of another side
    // whose first vehicle carries a rider is attacked as the rider's squadron.
    virtual CSquadron* getEnemySquadron() const { return enemySquadron.get(); }
    virtual void setEnemySquadron(CSquadron* enemy);
    // Whether any unit of the squadron is fighting an enemy unit.
    virtual bool anyUnitHasEnemy() const;

    // The perception values, stored and written into every unit.
    void set_full_perception_radius(float value);
    void set_full_perception_radius_in_combat(float value);
    void set_vision_depth(float value);
    void set_vision_aperture(float value);
    void set_neutral(bool value);
    bool is_neutral() const { return neutral; }
    // initial life = the life of every unit, living or dead.
    void compute_initial_life();
    float getInitialLife() const { return initialLife; }

    // The "squadron" element of the armies file: the attributes of a squadron
    // just created, in the order they apply.
    void readXml(const CXMLAttributes& attributes);
    // The opening tag only, names escaped.
    void writeXml(std::ostream& stream) const;

    int side = 0;
    std::string pictureName;
    std::string weaponPictureName;
    float formationNoiseAmount = 0.0f;
    bool isPersecutor = true;
    bool throwEvents = false;
    int panicThreshold = 0;
    int panicRatioThreshold = kDefaultPanicRatioThreshold;
    bool canPursue = true;
    bool canFight = true;
    int ownerTagId = -1;
    bool pullOverBotLimiters = false;
    bool searchRaiders = true;
    bool canBeRidedByPlayers = true;
    bool isImmortal = false;

    float getFullPerceptionRadius() const { return fullPerceptionRadius; }
    float getFullPerceptionRadiusInCombat() const { return fullPerceptionRadiusInCombat; }
    float getVisionDepth() const { return visionDepth; }
    float getVisionAperture() const { return visionAperture; }

private:
    void createDirectors();

    std::string name;
    CVolAABBox bounds;
    std::array<std::unique_ptr<CUnitDirector>, CUnitDirector::kTypeCount> directors;
    std::vector<CUnitInstance*> units;
    // Deleted by the editor while this one fights it, it reads as none.
    TLiveRef<CSquadron> enemySquadron;
    int livingUnits = 0;
    bool neutral = false;
    int moraleSum = 0;
    int totalMorale = 0;
    float fullPerceptionRadiusInCombat = 50.0f;
    float fullPerceptionRadius = 5.0f;
    float visionDepth = 20.0f;
    float visionAperture = 90.0f;
    float initialLife = 0.0f;
    std::unique_ptr<CUnitDestinationTracker> destinationTracker;
    std::unique_ptr<CFormator> formator;
};
