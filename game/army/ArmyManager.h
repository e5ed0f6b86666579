#pragma once
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/support/XMLParser.h"
#include "engine/support/XMLSectionCopy.h"
#include "game/army/UnitGrid.h"
#include "net/LuaCodeParser.h"

class CTexture;
class CUnitInstance;
class CSquadron;

// One side of the battle: its id (its place in the side list), its name, the
// packed colour (ARGB) in which its players' names and chat lines are shown
// and the emblem its items are drawn with (not owned; null for none).
struct TSide {
    int id = -1;
    std::string name;
    uint32_t colour = 0xFFFFFFFFu;
    CTexture* emblem = nullptr;
};

// The army manager as the rest of the program looks units and squadrons up:
// a unit table indexed by unit id and a map from squadron name to squadron.
// The armies subsystem owns the units and squadrons and fills the tables; the
// attribute tables' reference rows read them through current().
//
// It is also the reader of the game-status sections that hold units and of
// those whose content is only Lua code: what it does not read itself goes to
// its Lua-code reader, which runs each "lua_code" text through the game.
class CArmyManager : public CXMLParser {
public:
    CArmyManager();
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

    // The side at that index; past the last one, the default side (id -1).
    const TSide& getSide(int index) const;
    // The colour of the side with that id; the default side's colour for
    // -1 or an id no side has.
    uint32_t getSideColor(int id) const;
    void addSide(const TSide& side) { sides.push_back(side); }
    // The side records in list order; the first record with an id is the side.
    const std::vector<TSide>& getSides() const { return sides; }
    // The name of the side with that id; empty for an id no side has.
    std::string getSideName(int id) const;

    // The units of the level by the place they stand on.
    CUnitGrid& getUnitGrid() { return unitGrid; }

    // The unit table grows to hold the id; a null unit empties the slot.
    void setUnit(int id, CUnitInstance* unit);
    void addSquadron(const std::string& name, CSquadron* squadron);
    void clear();

    // The files of unit templates and armies the logic includes, read and
    // kept until units are built from them; false, after the reader's error,
    // when the file was not read.
    bool loadUnitTemplates(const std::string& path) { return unitFiles.load(path); }
    const CKeptDocuments& getUnitFiles() const { return unitFiles; }
    // The unit table in id order; empty slots are null.
    const std::vector<CUnitInstance*>& getUnits() const { return units; }

    // Valhalla: the dead units kept out of the world. A unit moves there once;
    // it stays in the unit table, so ids keep finding it.
    void moveToValhalla(CUnitInstance* unit);
    bool isInValhalla(const CUnitInstance* unit) const;
    const std::vector<CUnitInstance*>& getValhalla() const { return valhalla; }

    // The "armies" section: the unit table's size; the sides, squadrons and
    // units are written by the armies subsystem.
    void writeArmies(std::ostream& stream) const;
    // The "units_status" and "squadron_status" sections.
    void writeUnitsStatus(std::ostream& stream) const;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override;
    void endElement(const std::string& name) override;

private:
    // Ids come from files and peers: a table larger than this is refused.
    static constexpr int kMaxUnits = 65536;

    // The first side record with that id; null when none has it.
    const TSide* findSideById(int id) const;

    std::vector<CUnitInstance*> units;
    std::map<std::string, CSquadron*> squadrons;
    std::vector<CUnitInstance*> valhalla;
    std::vector<TSide> sides;
    CUnitGrid unitGrid;
    CLuaCodeParser luaCodeReader;
    CKeptDocuments unitFiles;
};
