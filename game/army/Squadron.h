#pragma once
#include <string>
#include <vector>

#include "engine/support/ScriptObject.h"

class CUnitInstance;

// A squadron as the game flow reaches it: by name, through its morale ("life")
// and the four unit ratios that timed modifiers raise and lower, and through
// the squadron it attacks. The armies subsystem derives the real squadron
// from this and the army manager owns it; nobody else deletes one.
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

    explicit CSquadron(std::string name) : name(std::move(name)) {}
    virtual ~CSquadron() = default;
    CSquadron(const CSquadron&) = delete;
    CSquadron& operator=(const CSquadron&) = delete;

    const std::string& get_name() const { return name; }
    // The Lua expression that finds the squadron on any machine:
    // get_squadron("NAME").
    std::string to_net_code() const;

    // Adds to the squadron's life, then runs its panic test.
    virtual void addLife(int amount) = 0;
    // Adds the amount to one ratio (MODIFY_ATTACK_RATIO .. MODIFY_DEFENSE_RATIO)
    // of every unit of the squadron, keeping each at least 1.
    virtual void addUnitRatio(int which, int amount) = 0;
    // The squadron this one attacks; null when none.
    virtual CSquadron* getEnemySquadron() const = 0;
    virtual void setEnemySquadron(CSquadron* enemy) = 0;
    // Whether any unit of the squadron is fighting an enemy unit.
    virtual bool anyUnitHasEnemy() const = 0;

    // The squadron's units, living and dead, in the order they joined it; the
    // armies subsystem adds them, the army manager owns them.
    void addUnit(CUnitInstance* unit) { units.push_back(unit); }
    const std::vector<CUnitInstance*>& getUnits() const { return units; }

private:
    std::string name;
    std::vector<CUnitInstance*> units;
};
