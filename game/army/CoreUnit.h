#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "game/army/UnitStats.h"

class CPropManager;
class CXMLAttributes;

// A unit definition (a "unit_def" element): the default statistics its units
// copy when they are made or revived, and what is the same for every unit of
// the kind (model, category, morale points, mass, vehicle definition...).
class CCoreUnit {
public:
    // The hand slots a unit holds its props in.
    enum JointType { RHAND = 0, LHAND = 1, SHIELD = 2 };
    enum TWeaponSet { SHORT_WEAPON_SET = 0, LONG_WEAPON_SET = 1, NO_WEAPON_SET = 3 };

    CCoreUnit() = default;
    virtual ~CCoreUnit() = default;

    // Reads the element; false, after a warning, when a number in it is
    // malformed (the element is then to be skipped). The weapon sets are
    // checked against the props: names that cannot be equipped are
    // reported and dropped.
    bool readDefinition(const CXMLAttributes& attributes, const CPropManager* props);
    // The unit_def line; nothing for a read-only core.
    void write(std::ostream& stream) const;
    // Takes the statistics as the defaults and checks both weapon sets again.
    void setStats(const CUnitStats& stats, const CPropManager* props);
    // Keeps only the names of the set that a fresh unit can take, in the
    // form the unit's hands list them.
    void equipWeaponSet(int which, const CPropManager* props);
    // The set's prop names, split at commas.
    std::vector<std::string> getWeaponSetNames(int which) const;
    // The statistics a unit of the core starts with.
    CUnitStats makeUnitStats() const;
    // The set a unit of the core takes up when it is placed or revived.
    int getInitialWeaponSet() const { return defaultStats.currentWeaponSet; }
    // Attack, idle and strafe ratios not all 0; defense and orbit within 0..100.
    static bool hasValidRatios(const CUnitStats& stats);

    const CUnitStats& getDefaultStats() const { return defaultStats; }

    // What the managers of placed objects look cores up by: the name, and
    // the category, which groups core units where other cores name the
    // file they came from.
    const std::string& getName() const { return name; }
    const std::string& getFileName() const { return category; }

    std::string name;
    std::string category;
    std::string meshName;
    std::string vehicleDefName;
    bool answerToFriendlyFire = false;
    bool throwEvents = false;
    int maxObserverSlots = 0;
    float mass = 1.0f;
    float manaRecoveryRate = 0.0f;
    int moralePoints = 0;
    bool readOnly = false;
    int impactLevel = 0;
    float timeToSetInValhalla = 30.0f;

private:
    CUnitStats defaultStats;
};
