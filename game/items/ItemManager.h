#pragma once
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/EditableManager.h"
#include "engine/support/VStrings.h"
#include "engine/support/WarningTally.h"
#include "game/items/CoreItem.h"
#include "game/items/ItemInstance.h"

class CCollisionGrid;
class CUnitInstance;
struct TItemStatus;

// The level's item definitions and placed items: reads and writes the
// "items" section of logic.xml, writes the "items_status" section of the
// game status, creates, restores and deletes items, runs and draws them every
// frame, hands completed takes over, keeps the domination points apart and,
// on a server, tells the clients about deletions. The level editor reaches it
// through the manager interface.
//
// Items are named by their index in the list; a bad index is refused with a
// warning and nothing is done.
class CItemManager : public CEditableManager {
public:
    using VItems = std::vector<CItemInstance*>;

    CItemManager() = default;
    ~CItemManager() override;
    CItemManager(const CItemManager&) = delete;
    CItemManager& operator=(const CItemManager&) = delete;

    // A new item at the end of the list, offering the prop (none for an
    // empty name), in the collision grid when automatic-pick, its status
    // sent. Null on a client or for an unknown definition.
    CItemInstance* addItem(const TPoint& position, const std::string& coreName, const std::string& propName);
    // A dropped weapon: an item of the definition "drop_item".
    virtual CItemInstance* createItem(const TPoint& position, const std::string& propName);
    static const char* const kDropItemCore;

    // Null, after a warning, for an index outside the list.
    CItemInstance* getItem(int index) const;
    // The item's index; 0 after a warning when the item is not in the list.
    int getItemId(const CItemInstance* item) const;
    // -1 when the item is not in the list (no warning).
    int findItemId(const CItemInstance* item) const;
    int getItemCount() const { return int(items.size()); }
    const std::vector<std::unique_ptr<CItemInstance>>& getItems() const { return items; }
    // Restores an item from a saved game or a server's status: the item at
    // the index keeps its place and definition; an index at or past the end
    // appends a new item. A negative index is refused (null).
    CItemInstance* setItem(int index, const TPoint& position, const std::string& coreName,
                           const std::string& propName, bool present, int remainingTime, float takeTime,
                           CUnitInstance* picker);
    // Removes the item (its successors' indices drop by one); it is
    // destroyed at the next update. A server tells every machine.
    void deleteItem(int index);
    // A client applies a server's status record; false, after a warning,
    // when the record names no item this machine can place.
    bool receiveStatus(const TItemStatus& status, CUnitInstance* picker);

    const VItems& getDominationPoints() const { return dominationPoints; }
    // The list's size when the item is no domination point.
    int getDominationPointIndex(const CItemInstance* item) const;
    CItemInstance* findDominationPoint(const std::string& coreName) const;
    VItems getDominationPointsOfSide(int side) const;

    CCoreItem* findCore(const std::string& name) const;
    // Reads an "item_def" element; null, after a warning, for an empty or
    // taken name or a definition that cannot be kept.
    CCoreItem* defineCore(const CXMLAttributes& attributes);
    const std::vector<std::unique_ptr<CCoreItem>>& getCores() const { return cores; }

    // A unit has taken the item: its on-pick function is queued, then the
    // item is handed over (at once for a domination point, else by the
    // queued "picked" statement).
    void pickItem(CItemInstance* item, CUnitInstance* unit);
    // The end of a take (Lua's `picked`): regeneration or deletion, reborn
    // timer, status. A call that a queued statement aimed at an item that
    // has since gone or moved acts on nothing, with a warning.
    void itemPicked(CItemInstance* item);
    // The hand-over itself, for the callers that know the item is the one
    // meant (a domination point's take, a refresh timer).
    void finishTake(CItemInstance* item);
    // Destroys the items deleted since the last frame, then runs every item
    // and hands completed takes over.
    void update(float elapsed);
    // The items in the camera's view.
    void render(TRenderContext& context) override;

    // The "items" section of logic.xml and the "items_status" section.
    void writeXML(std::ostream& stream) const;
    void writeStatus(std::ostream& stream) const;
    // Puts the automatic-pick items in the grid (level load).
    void registerCollisions(CCollisionGrid& grid) const;

    // The document's elements between "items" and its end.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    // The items' warnings are reported when the section ends, each once.
    void endElement(const std::string& name) override;

    // Every item, then every definition.
    void clear() override;
    // Deletes every item at once and empties the lists.
    void deleteAllItems();

    // The editor's interface.
    bool load(const std::string& file) override;
    // Writes the "items" section alone to the file.
    void save(const std::string& file) override;
    VInstances instancesInRegion(const CVolAABBox& region) const override;
    VInstances instancesOfCore(const std::string& coreName) const override;
    VInstances getInstances() const override;
    CSpatialElem* pick(const TPoint& start, const TPoint& delta) const override;
    void drawBoundingBoxes(TRenderContext& context, const VInstances& list, D3DCOLOR colour) override;
    bool canRename() const override { return true; }
    bool canClone() const override { return true; }
    CSpatialElem* createInstance(const std::string& coreName, const TPoint& position) override;
    bool addInstance(CSpatialElem* instance) override;
    void removeInstances(const VInstances& list) override;
    void setCoreOfInstances(const std::string& coreName, const VInstances& list) override;
    void removeCore(const std::string& name) override;
    bool hasCore(const std::string& name) const override { return findCore(name) != nullptr; }
    // Names of the definitions that are written (no base definitions).
    std::vector<std::string> getCoreNames() const override;
    // (name, category) of the same definitions.
    VCoreFiles getCoreFiles() const override;
    void removeUnusedCores() override;
    // Deletes the definitions of a category.
    void removeCoresOfFile(const std::string& category) override;
    void deleteInstances() override { deleteAllItems(); }

private:
    // createInstance's work: null, after a warning counted in `warnings`,
    // for an unknown definition, a position outside the world, or an item
    // past the level's bounds.
    CItemInstance* newInstance(const std::string& coreName, const TPoint& position, CWarningTally& warnings);
    void readItem(const CXMLAttributes& attributes);
    void forgetDominationPoint(const CItemInstance* item);
    void sendDeletion(int index) const;
    void registerItem(CItemInstance& item) const;
    bool isClient() const;
    // Pending takes whose item moves or goes with a deletion: their
    // statements' ids are noted, and a moved item gets a statement anew.
    void noteStrandedPicks(int deletedIndex);
    // "if get_item_by_id(<id>) ~= nil then get_item_by_id(<id>):picked(); end"
    void queuePickedStatement(int id) const;

    std::vector<std::unique_ptr<CItemInstance>> items;
    std::vector<std::unique_ptr<CCoreItem>> cores;
    std::vector<std::unique_ptr<CItemInstance>> pendingDeletion;
    VItems dominationPoints;
    bool readingBase = false;
    CWarningTally readWarnings;
    // Ids named by queued "picked" statements whose item is no longer there.
    std::vector<int> strandedPickIds;
};
