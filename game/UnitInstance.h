#pragma once
#include <string>

#include "engine/math/SpatialElem.h"
#include "game/NetStatus.h"

class CHumanDirector;
class CWeaponController;

// What a hit did to a unit: its kind and where it struck.
struct THitRecord {
    int kind = 0;
    TPoint point;
};

class CSquadron;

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
    virtual float getFrozenTime() const { return 0.0f; }
    virtual int getVisualState() const { return 0; }
    // The squadron the unit belongs to; null for a unit outside any.
    virtual CSquadron* getSquadron() const { return nullptr; }

    // The name of the last volume the unit entered, emptied when it leaves
    // it: the game's volume test raises no second enter event for it.
    std::string& getLastVolumeName() { return lastVolumeName; }

    // The unit's index in the army manager's unit table.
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
    float life = 100.0f;
    float mana = 0.0f;
    CUnitInstance* enemy = nullptr;
    std::string weaponName;
    int side = -1;
    CNetStatus netStatus;
    int idleInputCounter = 0;
    std::string lastVolumeName;
};
