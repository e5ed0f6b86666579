#pragma once
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine/GenericManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "game/army/VehicleManager.h"
#include "net/LuaCodeParser.h"

class CTexture;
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

// The armies of a level: sides and their definitions, squadrons, the unit
// definitions (cores) and every unit, found by its id. A unit's id is its
// slot in the unit table, on every machine: scripts, saved games and network
// messages name units by it, so the table keeps its slots (empty ones too)
// and reuses dead units (Valhalla) rather than deleting them.
//
// A unit in play is in exactly one living list (vehicles or plain units);
// a dead one waits in the pending list until the next update, then in the
// Valhalla queue of its kind, oldest first, for a later placement to revive
// it. Both keep it in the table.
//
// The manager is the reader of the armies file ("units.xml"), of the unit
// templates and of the game-status sections that hold units: what it does
// not read itself goes to its Lua-code reader, which runs each "lua_code"
// text through the game.
class CArmyManager : public GenericManager<CCoreUnit, CUnitInstance> {
public:
    // Ids travel as 16-bit integers: a larger table is refused.
    static constexpr int kMaxUnits = 32768;

    CArmyManager();
    ~CArmyManager() override;
    // The army manager of the running game, or null before the game makes one.
    static CArmyManager* current();
    static void setCurrent(CArmyManager* manager);

    // Reading and writing the armies file; the elements are those of the
    // armies file, the unit templates and the saved units sections.
    bool load(const std::string& path) override;
    void save(const std::string& path) override;
    // The side definitions, everything clear (true) deletes, the unit grid.
    void unload();
    void writeArmies(std::ostream& stream) const;
    // The "units_status" and "squadron_status" sections.
    void writeUnitsStatus(std::ostream& stream) const;
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void characterData(const std::string& text) override;
    void endElement(const std::string& name) override;

    // Empties the lists, the units, the squadrons, the sides and the
    // pictures; keeps the read-only cores unless `all`. Side definitions,
    // the current side, the unit grid and the next unit id stay.
    void clear(bool all);
    // Everything: the level is left.
    void clear() override { unload(); }

    // Units. isValidUnitId: a slot of the table (it may be empty).
    bool isValidUnitId(int id) const;
    // The unit with that id; null for an empty slot or an id outside.
    CUnitInstance* getUnit(int id) const;
    // The size of the unit table (ids 0 up to it, some slots empty).
    int getUnitCount() const { return int(units.size()); }
    // The unit table in id order; empty slots are null.
    const std::vector<CUnitInstance*>& getUnits() const { return units; }
    // Places a unit of the core in the selected squadron, reviving the oldest
    // dead unit of the core's kind when there is one; null, after a warning,
    // without the core or a selected squadron, or for a place outside the
    // world.
    CUnitInstance* insertUnit(const TPoint& position, const std::string& coreName);
    // The form a server's peers run: the unit of that id (a new one for the
    // slot after the end); null, after a warning, for any other id or a
    // place outside the world.
    CUnitInstance* createUnit(const TPoint& position, const std::string& coreName, int id);
    // Takes the unit: stored at its id when that slot exists, else appended
    // (and its id becomes that slot).
    void addUnit(std::unique_ptr<CUnitInstance> unit);
    // Lists a unit the caller keeps (a stand-in, not owned) under that id;
    // a null unit empties the slot.
    void setUnit(int id, CUnitInstance* unit);
    void addLivingUnit(CUnitInstance* unit);
    void removeLivingUnit(CUnitInstance* unit);
    const std::vector<CUnitInstance*>& getLivingUnits() const { return livingUnits; }
    const std::vector<CUnitInstance*>& getLivingVehicles() const { return livingVehicles; }
    // A listed unit pushed this frame: the next update clears its flag, and
    // the server tells the peers where it went. Only these are walked, not
    // every unit twice a frame.
    void notePushed(CUnitInstance& unit);

    // Valhalla. moveToValhalla: the unit leaves play at the next update (and
    // the server tells the peers); flushValhalla queues the pending ones.
    void moveToValhalla(CUnitInstance* unit);
    void flushValhalla();
    bool isInValhalla(const CUnitInstance* unit) const;
    // Every unit in Valhalla: the queued, oldest first, then the pending.
    std::vector<CUnitInstance*> getValhalla() const;

    // The frame's and the second's work, and the start of the game.
    void update(float elapsed);
    void tickSecond();
    void launchUnits();
    void render(TRenderContext& context) override;
    // The units' weapon effects, then their selection rings.
    void renderUnitEffects(TRenderContext& context);

    // Cores. Registers a "unit_def"; null, after a warning, for a taken name.
    CCoreUnit* registerCoreUnit(const CXMLAttributes& attributes);
    // Units of the core's name take the new core.
    void rebindUnitsToCore(CCoreUnit* core);
    CCoreUnit* findCoreUnit(const std::string& name) const { return findCore(name); }

    // Squadrons. The new squadron becomes the selected one; a negative side or
    // a taken name is refused with a warning.
    CSquadron* createSquadron(const std::string& name, int side, bool neutral, bool throwEvents);
    // Null when no squadron has that name.
    CSquadron* findSquadron(const std::string& name) const;
    // An unknown name leaves no squadron selected.
    void selectSquadron(const std::string& name);
    CSquadron* getSelectedSquadron() const { return selectedSquadron; }
    // The units of the table in that squadron, in id order.
    std::vector<CUnitInstance*> getUnitsOfSquadron(const std::string& name) const;
    // The squadrons in name order.
    const std::map<std::string, CSquadron*>& getSquadrons() const { return squadrons; }
    // Lists a squadron the caller keeps (not owned) under the name.
    void addSquadron(const std::string& name, CSquadron* squadron);
    // The editor's squadron operations.
    void setSquadronOfUnits(const std::string& name, const VInstances& list);
    void removeSquadron(const std::string& name);
    void setAllowMixedSquadrons(bool allow) { allowMixedSquadrons = allow; }

    // Sides (ArmyManagerSides.cpp). A name already taken only makes that
    // side current; otherwise the side is appended with the next id and the
    // definition's colour, or the palette's next one when it has none.
    void createSide(const std::string& name, const TSideDef& definition);
    // A second definition of a name is refused with a warning.
    void addSideDef(const std::string& name, const TSideDef& definition);
    // Null when no definition has that name.
    const TSideDef* findSideDef(const std::string& name) const;
    // The definitions in name order.
    const std::map<std::string, TSideDef>& getSideDefs() const { return sideDefs; }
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

    // The vehicle kinds, read again with every armies element.
    const CVehicleManager& getVehicleManager() const { return vehicleManager; }
    CVehicleManager& getVehicleManager() { return vehicleManager; }

    // Searches around a unit (ArmyManagerSearches.cpp); dead and dying units
    // are never found, nor the searching unit. The enemy a director gives
    // the unit: in its squadron's enemy squadron, else in the squadron of an
    // enemy within the larger of its perception radius and vision depth.
    CUnitInstance* findEnemyFor(CUnitInstance& unit, bool allowObserving);
    // The cells in which the grid lists units that may be the unit's
    // enemies; false when it cannot tell.
    bool findEnemyCells(const CUnitInstance& unit, CUnitGrid::TCellBox& cells) const;
    // Matches the unit's place across its squadron with a place across the
    // enemy squadron, as the two face each other; the nearest engageable unit
    // while their boxes overlap. Observing only when nothing can be attacked
    // and allowObserving.
    CUnitInstance* findEnemyInSquadron(CUnitInstance& unit, CSquadron& enemy, bool allowObserving);
    // Within the unit's perception radius: the nearest it may attack, else
    // (allowObserving) the nearest it may observe.
    CUnitInstance* findNearestEngageable(const CUnitInstance& unit, bool allowObserving) const;
    CUnitInstance* findNearestFriend(const CUnitInstance& unit, float radius) const;
    // Horizontally nearest; none for a vehicle or a unit that rides one.
    CUnitInstance* findNearestVehicle(const CUnitInstance& unit, float radius) const;
    // Appends every unit of the table whose enemy is the unit; observers
    // only when asked.
    void getAttackersOf(const CUnitInstance& unit, std::vector<CUnitInstance*>& attackers, bool includeObservers) const;

    // The units of the level by the place they stand on.
    CUnitGrid& getUnitGrid() { return unitGrid; }
    const CUnitGrid& getUnitGrid() const { return unitGrid; }
    bool getShowVisionCones() const { return showVisionCones; }
    // The editor's vision display: every unit drawn also draws its vision cone.
    void setShowVisionCones(bool on) { showVisionCones = on; }

    // The editor's operations over the unit table (ArmyManagerEditing.cpp).
    VInstances instancesInRegion(const CVolAABBox& region) const override;
    VInstances instancesOfCore(const std::string& coreName) const override;
    VInstances getInstances() const override;
    CSpatialElem* pick(const TPoint& start, const TPoint& delta) const override;
    void drawBoundingBoxes(TRenderContext& context, const VInstances& list, D3DCOLOR colour) override;
    bool canRotateY() const override { return true; }
    bool canRename() const override { return true; }
    bool canClone() const override { return true; }
    CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) override;
    bool addInstance(CSpatialElem* instance) override;
    void removeInstances(const VInstances& list) override;
    void setCoreOfInstances(const std::string& coreName, const VInstances& list) override;
    void removeCore(const std::string& name) override;
    VCoreFiles getCoreFiles() const override;
    void removeCoresOfFile(const std::string& category) override;
    void deleteInstances() override;

private:
    // A unit of the core's kind, new or back from Valhalla.
    // Null when the unit cannot take the core (it has no model then).
    CUnitInstance* takeUnitFor(CCoreUnit& core);
    std::unique_ptr<CUnitInstance> makeUnit(const CCoreUnit& core) const;
    // The core a new unit of the selected squadron is made from; null, with
    // a warning, for an unknown core or when no squadron is selected.
    CCoreUnit* coreForNewUnit(const std::string& coreName);
    // The homogeneity check of insertUnit: false when the placement stops.
    bool acceptsIntoSelectedSquadron(const CCoreUnit& core) const;
    // What every placement does to its unit, in order.
    void placeUnit(CUnitInstance& unit, const TPoint& position);
    std::deque<CUnitInstance*>& valhallaOf(bool vehicle) { return vehicle ? valhallaVehicles : valhallaUnits; }
    // Forgets the unit in every list; the table slot stays.
    void forgetUnit(const CUnitInstance* unit);
    // Deletes the unit when the manager owns it.
    void releaseUnit(CUnitInstance* unit);
    void releaseObservers();
    void tellUnitEnteredValhalla(const CUnitInstance& unit) const;
    void updateLivingUnits(float elapsed);
    void tellPushedUnits() const;
    void drawSquadronBounds() const;
    bool ownsUnit(const CUnitInstance* unit) const;

    // The reader's elements (ArmyManagerFile.cpp).
    void startArmies(const CXMLAttributes& attributes);
    void endArmies();
    void readArmyDef(const CXMLAttributes& attributes);
    void readArmy(const CXMLAttributes& attributes);
    void readSquadron(const CXMLAttributes& attributes);
    void readUnit(const CXMLAttributes& attributes);
    void startUnitStatus(const CXMLAttributes& attributes);
    void endUnitStatus();
    // A "vehicle_link" of the current unit, a vehicle: the rider it names
    // takes the seat.
    void readVehicleLink(const CXMLAttributes& attributes);
    void startSquadronStatus();
    void endSquadronStatus();
    void readUnitInValhalla(const CXMLAttributes& attributes);
    void writeSide(std::ostream& stream, const TArmySide& side) const;
    void writeUnits(std::ostream& stream) const;
    // One unit's "unit_status" element: the tag with the unit's status
    // table, what the unit's status writer writes, the closing tag.
    void writeUnitStatus(std::ostream& stream, const CUnitInstance& unit) const;

    // The first side with that id; null when none has it.
    const TArmySide* findSideById(int id) const;

    std::vector<CUnitInstance*> units;
    std::vector<std::string> squadronIconNames;
    std::vector<std::string> weaponPictureNames;
    std::vector<std::string> emblemNames;
    CLuaCodeParser luaCodeReader;
    CUnitInstance* currentUnit = nullptr;
    // The attributes the current unit's status opened with, and its
    // destinations, applied when its element ends.
    CXMLAttributes currentUnitStatus;
    std::vector<CXMLAttributes> currentUnitDestinations;
    // What the units' status elements restored of their thinking and
    // destinations, kept while the squadrons' formators are given back.
    struct TRestoredPlan {
        CUnitInstance* unit;
        float remainingTimeToThink;
        TDestination destination;
        TDestination currentDestination;
    };
    std::vector<TRestoredPlan> restoredPlans;
    std::map<std::string, CSquadron*> squadrons;
    std::vector<std::unique_ptr<CSquadron>> ownedSquadrons;
    std::vector<CUnitInstance*> livingVehicles;
    std::vector<CUnitInstance*> livingUnits;
    std::deque<CUnitInstance*> valhallaUnits;
    std::deque<CUnitInstance*> valhallaVehicles;
    std::vector<CUnitInstance*> pendingValhalla;
    std::vector<CUnitInstance*> pushedUnits;
    std::vector<TArmySide> sides;
    std::map<std::string, TSideDef> sideDefs;
    CSquadron* selectedSquadron = nullptr;
    int currentSide = 0;
    CUnitGrid unitGrid;
    CVehicleManager vehicleManager;
    bool showVisionCones = false;
    int nextUnitId = 0;
    bool allowMixedSquadrons = false;
};
