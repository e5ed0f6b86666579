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

// What sides may share: the colour (packed ARGB; kUnchosenColour lets the
// side take the next colour of the palette), the emblem's texture name and
// the formation noise its squadrons inherit.
struct TSideDef {
    static constexpr uint32_t kUnchosenColour = 0xFF000000u;

    std::string name;
    uint32_t colour = kUnchosenColour;
    std::string emblem;
    float formationNoise = 0.0f;
};

// One side of the battle: its name, its id (its place in the side list; -1
// for the default side that stands for none), the emblem texture its items
// and squadrons are drawn with (not owned; null for none) and its definition.
struct TArmySide {
    std::string name;
    int id = -1;
    CTexture* emblemTexture = nullptr;
    TSideDef definition;

    uint32_t getColour() const { return definition.colour; }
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
    // The squadrons in name order.
    const std::map<std::string, CSquadron*>& getSquadrons() const { return squadrons; }

    // Sides (ArmyManagerSides.cpp). A name already taken only makes that
    // side current; otherwise the side is appended with the next id and the
    // definition's colour, or the palette's next one when it has none.
    void createSide(const std::string& name, const TSideDef& definition);
    // A second definition of a name is refused with a warning.
    void addSideDef(const std::string& name, const TSideDef& definition);
    // Null when no definition has that name.
    const TSideDef* findSideDef(const std::string& name) const;
    // The side at that index; any other index gives the default side.
    const TArmySide& getSide(int index) const;
    // The first side of that name; the default side when none has it.
    const TArmySide& findSide(const std::string& name) const;
    // The default side's colour for -1 and every index outside the list.
    uint32_t getSideColor(int index) const { return getSide(index).getColour(); }
    // The name of the side with that id; empty for an id no side has.
    std::string getSideName(int id) const;
    const std::vector<TArmySide>& getSides() const { return sides; }
    int getCurrentSide() const { return currentSide; }

    // The armies' pictures as texture categories for the user interface,
    // with the names of the emblems, squadron icons and weapon pictures.
    void loadEmblems();
    void loadSquadronPictures();
    const std::vector<std::string>& getEmblemNames() const { return emblemNames; }
    const std::vector<std::string>& getSquadronIconNames() const { return squadronIconNames; }
    const std::vector<std::string>& getWeaponPictureNames() const { return weaponPictureNames; }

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

    // The first side with that id; null when none has it.
    const TArmySide* findSideById(int id) const;

    std::vector<CUnitInstance*> units;
    std::map<std::string, CSquadron*> squadrons;
    std::vector<CUnitInstance*> valhalla;
    std::vector<TArmySide> sides;
    std::map<std::string, TSideDef> sideDefs;
    int currentSide = -1;
    std::vector<std::string> emblemNames;
    std::vector<std::string> squadronIconNames;
    std::vector<std::string> weaponPictureNames;
    CUnitGrid unitGrid;
    CLuaCodeParser luaCodeReader;
    CKeptDocuments unitFiles;
};
