#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CUnitInstance;
class CSquadron;

// One side of the battle: its number, its name and the packed colour (ARGB)
// in which its players' names and chat lines are shown.
struct TSide {
    int number = -1;
    std::string name;
    uint32_t colour = 0xFFFFFFFFu;
};

// The army manager as the rest of the program looks units and squadrons up:
// a unit table indexed by unit id and a map from squadron name to squadron.
// The armies subsystem owns the units and squadrons and fills the tables; the
// attribute tables' reference rows read them through current().
class CArmyManager {
public:
    // The army manager of the running game, or null before the game makes one.
    static CArmyManager* current();
    static void setCurrent(CArmyManager* manager);

    bool isValidUnitId(int id) const;
    // The unit with that id; null for an id isValidUnitId refuses.
    CUnitInstance* getUnit(int id) const;
    // The size of the unit table (ids 0 up to it, some slots empty).
    int getUnitCount() const { return int(units.size()); }
    // Null when no squadron has that name.
    CSquadron* findSquadron(const std::string& name) const;

    // The side at that index; past the last one, the default side (number -1).
    const TSide& getSide(int index) const;
    // The colour of the side with that number; the default side's colour for
    // -1 or a number no side has.
    uint32_t getSideColor(int number) const;
    void addSide(const TSide& side) { sides.push_back(side); }

    // The unit table grows to hold the id; a null unit empties the slot.
    void setUnit(int id, CUnitInstance* unit);
    void addSquadron(const std::string& name, CSquadron* squadron);
    void clear();

    // Valhalla: the dead units kept out of the world. A unit moves there once;
    // it stays in the unit table, so ids keep finding it.
    void moveToValhalla(CUnitInstance* unit);
    bool isInValhalla(const CUnitInstance* unit) const;
    const std::vector<CUnitInstance*>& getValhalla() const { return valhalla; }

private:
    // Ids come from files and peers: a table larger than this is refused.
    static constexpr int kMaxUnits = 65536;

    std::vector<CUnitInstance*> units;
    std::map<std::string, CSquadron*> squadrons;
    std::vector<CUnitInstance*> valhalla;
    std::vector<TSide> sides;
};
