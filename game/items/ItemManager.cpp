/*
 * Keeps a level's item definitions and placed items, and takes each item from creation through its
 * takes to removal. An item is known by its place in the list, so a deletion renumbers those
 * behind it, and takes still waiting in the Lua queue must be matched up again. The list owns the
 * items; domination points are listed a second time as plain pointers, which have to go when the
 * item goes. Outside a client, a finished take runs from the frame update to the Lua on-pick
 * function, then to regeneration or deletion. A client builds its items from received statuses
 * instead.
 */
#include "game/items/ItemManager.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/WorldBounds.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/WarningTally.h"
#include "engine/support/XMLAttributes.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemStatus.h"
#include "game/script/Scripter.h"
#include "game/waypoints/CollisionGrid.h"
#include "net/NetSession.h"

const char* const CItemManager::kDropItemCore = "drop_item";

namespace {

const char kItemsWho[] = "CItemManager";
// A level has dozens of items and a handful of domination points: thousands
// are a damaged or hostile file, which would take minutes to load and to
// run.
constexpr size_t kMaxItems = 4096;
// Both limits are tested before an item is made: with 4095 items one more is accepted, with 4096
// the next is refused. A domination point counts against both.
constexpr size_t kMaxDominationPoints = 256;

// Answers null when there is no game, so callers test the result before they queue anything.
CScripter* scripter()
{
    CGame* game = CGame::instance();
    return game ? game->getScripter() : nullptr;
}

// Removes every entry equal to the value and keeps the order of the rest; a value that is not in
// the list changes nothing.
template <class T>
void eraseValue(std::vector<T>& list, const T& value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

// Items hold a reference to their manager, so they are destroyed here, while its members still
// exist.
CItemManager::~CItemManager()
{
    deleteAllItems();
}

// Without a game the answer is false, so the manager then acts as the deciding side: it may add,
// delete and hand over items.
bool CItemManager::isClient() const
{
    CGame* game = CGame::instance();
    return game && game->isClient();
}

// ---------------------------------------------------------------------------
// Items by index

CItemInstance* CItemManager::getItem(int index) const
{
    if (index < 0 || index >= int(items.size())) {
        logWarning("%s: there is no item %d (the level has %d)", kItemsWho, index, int(items.size()));
        return nullptr;
    }
    return items[size_t(index)].get();
}

// Compares addresses only and never looks into the given item, so null or a pointer to an item
// that has left the list simply gives -1.
int CItemManager::findItemId(const CItemInstance* item) const
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == item)
            return int(i);
    return -1;
}

// Unlike findItemId this answers 0 for an unknown item, which is also the index of the first item;
// code that must tell the two apart uses findItemId.
int CItemManager::getItemId(const CItemInstance* item) const
{
    const int id = findItemId(item);
    if (id >= 0)
        return id;
    logWarning("The item '%s' doesn't exists", item ? item->get_core_name().c_str() : "");
    return 0;
}

// The one place where items are made from a definition's name. All refusals come before the list
// is touched, so a null answer leaves the level unchanged. The new item goes to the end, its index
// being the former size of the list. It is neither entered in the collision grid nor announced to
// clients; that is left to the caller.
CItemInstance* CItemManager::newInstance(const std::string& coreName, const TPoint& position,
                                         CWarningTally& warnings)
{
    CCoreItem* core = findCore(coreName);
    if (!core) {
        warnings.add("CItemManager: Item with CoreName < %s > not found!", coreName.c_str());
        return nullptr;
    }
    if (!isWorldPosition(position)) {
        warnings.add("%s: an item of '%s' at a position outside the world is refused", kItemsWho, coreName.c_str());
        return nullptr;
    }
    if (items.size() >= kMaxItems) {
        warnings.add("%s: more than %zu items in the level; the rest are refused", kItemsWho, kMaxItems);
        return nullptr;
    }
    if (core->isDominationPoint() && dominationPoints.size() >= kMaxDominationPoints) {
        warnings.add("%s: more than %zu domination points in the level; the rest are refused", kItemsWho,
                     kMaxDominationPoints);
        return nullptr;
    }
    // The list holds owning pointers, so the item's address stays the same when the list grows or
    // closes a gap. The plain pointers in dominationPoints depend on that.
    items.push_back(std::make_unique<CItemInstance>(*this));
    CItemInstance* item = items.back().get();
    item->setCore(core);
    item->set_position(position);
    if (core->isDominationPoint())
        dominationPoints.push_back(item);
    item->set_regeneration_type(core->getType());
    return item;
}

CSpatialElem* CItemManager::createInstance(const std::string& coreName, const TPoint& position)
{
    CWarningTally warnings;
    return newInstance(coreName, position, warnings);
}

// Needs an item whose definition is set, since it is read without a test. Without a game or a grid
// nothing happens; registerCollisions can enter the items later.
void CItemManager::registerItem(CItemInstance& item) const
{
    CGame* game = CGame::instance();
    if (game && game->getCollisionGrid() && item.getCoreItem()->isAutomaticPick())
        item.registerInGrid(*game->getCollisionGrid());
}

CItemInstance* CItemManager::addItem(const TPoint& position, const std::string& coreName, const std::string& propName)
{
    // Clients get null here: their copy of the item comes from the status sent below.
    if (isClient())
        return nullptr;
    CWarningTally warnings;
    CItemInstance* item = newInstance(coreName, position, warnings);
    if (!item)
        return nullptr;
    item->set_prop_name(propName);
    registerItem(*item);
    // Sent last, so that the message already carries the prop name.
    item->sendStatus();
    return item;
}

CItemInstance* CItemManager::createItem(const TPoint& position, const std::string& propName)
{
    return addItem(position, kDropItemCore, propName);
}

CItemInstance* CItemManager::setItem(int index, const TPoint& position, const std::string& coreName,
                                     const std::string& propName, bool present, int remainingTime, float takeTime,
                                     CUnitInstance* picker)
{
    // An index inside the list updates that item, and the position and definition name are then
    // not used. Any larger index appends a new item at the end, whatever its value: index 7 in a
    // list of three makes item 3.
    if (index < 0) {
        logWarning("%s: set_item with the index %d refused", kItemsWho, index);
        return nullptr;
    }
    // Tested before anything is created, so an infinite or NaN time cannot leave a half-filled
    // item behind.
    if (!std::isfinite(takeTime)) {
        logWarning("%s: set_item %d with a take time that is not a number refused", kItemsWho, index);
        return nullptr;
    }
    CWarningTally warnings;
    CItemInstance* item =
        index < int(items.size()) ? items[size_t(index)].get() : newInstance(coreName, position, warnings);
    if (!item)
        return nullptr;
    item->set_prop_name(propName);
    // Presence has to be set before the timer is resumed, because resumeTimer chooses by it: the
    // refresh timer for a present item, the reborn timer for an absent one.
    item->set_enabled(present);
    if (remainingTime > 0)
        item->resumeTimer(remainingTime);
    item->setTakeTime(takeTime);
    item->setPicker(picker);
    registerItem(*item);
    return item;
}

bool CItemManager::receiveStatus(const TItemStatus& status, CUnitInstance* picker)
{
    // An id equal to the size of the list is allowed and announces a new item. With three items,
    // id 3 is appended as item 3; id 4 would also land at place 3 and no longer match the sender's
    // numbering, so it is refused.
    if (status.id < 0 || status.id > int(items.size())) {
        logWarning("%s: status of item %d ignored (the level has %d items)", kItemsWho, status.id, int(items.size()));
        return false;
    }
    CItemInstance* item = setItem(status.id, status.position, status.coreName, status.propName, status.present != 0,
                                  status.remainingTime, status.takeTime, picker);
    if (!item)
        return false;
    item->set_side(status.side);
    // Comes after setItem, which has brought presence up to date: an absent item cannot be taken.
    // A started take without a unit starts nothing, though the rest of the status still applies.
    if (status.code == TItemStatus::TAKE_STARTED && picker)
        item->start_to_pick(picker);
    else if (status.code == TItemStatus::TAKE_STOPPED)
        item->stop_to_pick();
    return true;
}

// ---------------------------------------------------------------------------
// Deletion

void CItemManager::deleteItem(int index)
{
    CItemInstance* item = getItem(index);
    if (!item)
        return;
    // The clients run the same deletion by index, so their lists close the gap in the same way and
    // the numbering stays equal.
    if (!isClient())
        sendDeletion(index);
    // Must run before the erase below, as it works with the old indices.
    noteStrandedPicks(index);
    item->set_enabled(false);
    forgetDominationPoint(item);
    auto it = items.begin() + index;
    // The item is parked rather than destroyed, because the deletion can come from its own take:
    // update, pickItem and finishTake may still hold the pointer. It lives until the next update
    // begins.
    pendingDeletion.push_back(std::move(*it));
    items.erase(it);
}

void CItemManager::sendDeletion(int index) const
{
    CGame* game = CGame::instance();
    if (CNetSession* session = game ? game->getSession() : nullptr)
        session->sendScript("del_item( " + std::to_string(index) + " );\n", -1);
}

void CItemManager::noteStrandedPicks(int deletedIndex)
{
    // Starts at the deleted place, since items before it keep their index. Example with five
    // items, 2 and 4 waiting, and 2 deleted: 2 and 4 are noted as stranded, and a statement for
    // index 3 is queued. The old statement for 2 then meets another item and is ignored, the one
    // for 4 finds no item, and the one for 3 completes the moved item's take.
    for (size_t i = size_t(deletedIndex); i < items.size(); ++i) {
        CItemInstance& item = *items[i];
        if (!item.isPickPending())
            continue;
        // Its "picked" statement names its old index, which another item
        // takes (or nobody): that statement must act on nothing.
        strandedPickIds.push_back(int(i));
        if (int(i) == deletedIndex) {
            logWarning("%s: item %d ('%s') was deleted before its take was handed over", kItemsWho, int(i),
                       item.get_core_name().c_str());
            continue;
        }
        // The item itself moves down one place: a statement of its new
        // index, queued after the old one, ends its take.
        logWarning("%s: item %d ('%s') becomes item %d before its take was handed over", kItemsWho, int(i),
                   item.get_core_name().c_str(), int(i) - 1);
        queuePickedStatement(int(i) - 1);
    }
}

void CItemManager::forgetDominationPoint(const CItemInstance* item)
{
    eraseValue(dominationPoints, const_cast<CItemInstance*>(item));
}

void CItemManager::deleteAllItems()
{
    items.clear();
    pendingDeletion.clear();
    dominationPoints.clear();
    strandedPickIds.clear();
}

void CItemManager::clear()
{
    // Items point to their definitions, so they go first.
    deleteAllItems();
    cores.clear();
}

// ---------------------------------------------------------------------------
// Domination points

int CItemManager::getDominationPointIndex(const CItemInstance* item) const
{
    // For an item that is not a domination point the answer is the number of points, not -1: with
    // three points it is 3.
    auto it = std::find(dominationPoints.begin(), dominationPoints.end(), item);
    return int(it - dominationPoints.begin());
}

CItemInstance* CItemManager::findDominationPoint(const std::string& coreName) const
{
    // When several points share a definition, the first in the list is answered.
    for (CItemInstance* item : dominationPoints)
        if (item->get_core_name() == coreName)
            return item;
    return nullptr;
}

CItemManager::VItems CItemManager::getDominationPointsOfSide(int side) const
{
    VItems list;
    for (CItemInstance* item : dominationPoints)
        if (item->get_side() == side)
            list.push_back(item);
    return list;
}

// ---------------------------------------------------------------------------
// Definitions

CCoreItem* CItemManager::findCore(const std::string& name) const
{
    for (const std::unique_ptr<CCoreItem>& core : cores)
        if (core->getName() == name)
            return core.get();
    return nullptr;
}

CCoreItem* CItemManager::defineCore(const CXMLAttributes& attributes)
{
    const std::string* name = attributes.findText("name");
    if (!name || name->empty()) {
        logWarning("A CoreItem has an empty name! Ignoring definition...");
        return nullptr;
    }
    // The first definition of a name wins; a later one is dropped and does not replace it.
    if (findCore(*name)) {
        logWarning("CoreItem with name < %s > already exists", name->c_str());
        return nullptr;
    }
    auto core = std::make_unique<CCoreItem>();
    if (!core->readFromXML(attributes)) {
        logWarning("%s: item definition '%s' skipped", kItemsWho, name->c_str());
        return nullptr;
    }
    // The base mark comes from the enclosing "items" element read last, not from the definition's
    // own attributes.
    core->setBase(readingBase);
    cores.push_back(std::move(core));
    return cores.back().get();
}

// ---------------------------------------------------------------------------
// Takes

void CItemManager::pickItem(CItemInstance* item, CUnitInstance* unit)
{
    // Hands a completed take to Lua, on the deciding side only. Nothing is called directly: the
    // on-pick function is queued first and the "picked" statement after it, so the item stays in
    // the list, hidden, until that statement runs.
    if (!item || isClient())
        return;
    CCoreItem* core = item->getCoreItem();
    CScripter* lua = scripter();
    const std::string& function = core->getOnPickFunctionName();
    if (!lua || !lua->isFunctionDefined(function)) {
        // The take is left as it is, so the same item can come back here on later frames; the
        // definition decides whether the warning is written.
        if (core->noteMissingOnPickFunction())
            logWarning("%s: items of '%s' cannot be taken: the Lua function '%s' does not exist", kItemsWho,
                       core->getName().c_str(), function.c_str());
        return;
    }
    lua->queueCallUnitItem(function, unit, item);
    // A domination point is finished at once: it is not marked as pending and needs no "picked"
    // statement.
    if (core->isDominationPoint()) {
        finishTake(item);
        return;
    }
    item->set_enabled(false);
    // Keeps update from handing over the same take again, and lets noteStrandedPicks find the item
    // if indices shift before the statement runs.
    item->setPickPending(true);
    queuePickedStatement(findItemId(item));
}

void CItemManager::queuePickedStatement(int id) const
{
    // The index is looked up when the statement runs, not when it is queued. By then the place may
    // be empty, hence the nil test, or hold another item, which itemPicked sorts out.
    const std::string reference = "get_item_by_id(" + std::to_string(id) + ")";
    if (CScripter* lua = scripter())
        lua->queueScript("if " + reference + " ~= nil then " + reference + ":picked(); end");
}

void CItemManager::itemPicked(CItemInstance* item)
{
    const int id = findItemId(item);
    if (id < 0) {
        logWarning("%s: picked on an item that is no longer in the level ignored", kItemsWho);
        return;
    }
    auto stranded = std::find(strandedPickIds.begin(), strandedPickIds.end(), id);
    // One entry cancels one statement. Only the first match is removed, so an index noted twice
    // makes two statements be ignored.
    if (stranded != strandedPickIds.end()) {
        // The statement was queued for the item that had this index then.
        strandedPickIds.erase(stranded);
        logWarning("%s: the take handed over as item %d belongs to an item that has gone or moved; ignored", kItemsWho,
                   id);
        return;
    }
    item->setPickPending(false);
    finishTake(item);
}

void CItemManager::finishTake(CItemInstance* item)
{
    // False means that the item does not regenerate. The deciding side then deletes it and stops,
    // as it has no index left to send a status for; a client only hides its copy and waits for the
    // deletion to arrive.
    const bool kept = item->resetAfterTake();
    if (!kept && !isClient()) {
        deleteItem(findItemId(item));
        return;
    }
    if (!kept)
        item->set_enabled(false);
    // Started before the status is sent, so that the message shows the item as the timer leaves
    // it.
    item->startRebornTimer(item->getCoreItem()->getTimeToReborn());
    item->sendStatus();
}

// ---------------------------------------------------------------------------
// Frames

void CItemManager::update(float elapsed)
{
    // Destroying an item takes it out of the collision grid.
    pendingDeletion.clear();
    // Stale statements matter only while they wait to run.
    const CScripter* lua = scripter();
    // An entry whose index no longer names an item is never used up by itemPicked. Left here, it
    // would cancel the take of a later item that gets the same index.
    if (!lua || lua->getQueue().empty())
        strandedPickIds.clear();
    const bool client = isClient();
    // Loops by index and reads the size anew each time, because finishing a domination point's
    // take can delete an item from this list while the loop runs.
    for (size_t i = 0; i < items.size(); ++i) {
        CItemInstance* item = items[i].get();
        // A take already handed over waits for its picked statement: the
        // on-pick function is not called again meanwhile.
        if (item->update(elapsed) && !client && !item->isPickPending())
            pickItem(item, item->getPicker());
    }
}

void CItemManager::render(TRenderContext& context)
{
    for (const std::unique_ptr<CItemInstance>& item : items) {
        CVolAABBox box = item->getBoundingBox();
        // Without a camera there is no frustum to test against, so every item is drawn.
        if (!context.camera || box.isInFrustum(context.camera->getFrustum()))
            item->render(context);
    }
}

// Enters the items that were made without registration, such as those read from a document.
void CItemManager::registerCollisions(CCollisionGrid& grid) const
{
    for (const std::unique_ptr<CItemInstance>& item : items)
        if (item->getCoreItem()->isAutomaticPick())
            item->registerInGrid(grid);
}

// ---------------------------------------------------------------------------
// Documents

void CItemManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "items")
        readingBase = attributes.getBool("is_base", false);
    else if (name == "item_def")
        defineCore(attributes);
    else if (name == "item")
        readItem(attributes);
}

void CItemManager::endElement(const std::string& name)
{
    // Refusals met while reading items are gathered and reported together at the closing element.
    if (name == "items")
        readWarnings.report();
}

void CItemManager::readItem(const CXMLAttributes& attributes)
{
    const std::string* core = attributes.findText("core");
    // The definition is looked up right away, so an "item_def" must come before the items that use
    // it; writeXML keeps to that order.
    CItemInstance* item = newInstance(core ? *core : std::string(), attributes.getPoint("position"), readWarnings);
    if (item)
        item->set_side(attributes.getInt("side", -1));
}

void CItemManager::writeXML(std::ostream& stream) const
{
    stream << "<items>\n";
    for (const std::unique_ptr<CCoreItem>& core : cores)
        core->writeXML(stream);
    // Written in list order, which is what gives the items their indices.
    for (const std::unique_ptr<CItemInstance>& item : items)
        item->writeXML(stream);
    stream << "</items>\n";
}

void CItemManager::writeStatus(std::ostream& stream) const
{
    // The code is the text of an XML element: a '<' or '&' in a name must
    // not end it or read back as something else.
    std::ostringstream code;
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->writeStatus(code, int(i));
    stream << "<items_status>\n<lua_code>\n" << escapeElementText(code.str()) << "</lua_code>\n</items_status>\n";
}

// ---------------------------------------------------------------------------
// The editor's interface

bool CItemManager::load(const std::string& file)
{
    // A name that cannot be resolved gives an empty path, and nothing is parsed.
    const std::string path = resolveGameFile(file, kItemsWho);
    return !path.empty() && parseFile(path);
}

void CItemManager::save(const std::string& file)
{
    const std::string path = resolveGameFile(file, kItemsWho);
    if (path.empty())
        return;
    // The whole document is built in memory before the file is touched. A failed write is only
    // logged; the caller is not told.
    std::ostringstream text;
    writeXML(text);
    std::string error;
    if (!replaceFileContents(path, text.str(), error))
        logWarning("%s: cannot write '%s': %s", kItemsWho, file.c_str(), error.c_str());
}

CEditableManager::VInstances CItemManager::instancesInRegion(const CVolAABBox& region) const
{
    VInstances list;
    // Height plays no part: an item counts as soon as its box overlaps the region on the ground
    // plane.
    for (const std::unique_ptr<CItemInstance>& item : items)
        if (item->getBoundingBox().overlapsXZ(region))
            list.push_back(item.get());
    return list;
}

CEditableManager::VInstances CItemManager::instancesOfCore(const std::string& coreName) const
{
    VInstances list;
    for (const std::unique_ptr<CItemInstance>& item : items)
        if (item->get_core_name() == coreName)
            list.push_back(item.get());
    return list;
}

CEditableManager::VInstances CItemManager::getInstances() const
{
    VInstances list;
    for (const std::unique_ptr<CItemInstance>& item : items)
        list.push_back(item.get());
    return list;
}

CSpatialElem* CItemManager::pick(const TPoint& start, const TPoint& delta) const
{
    // Answers the first item in list order that the segment hits, which need not be the nearest to
    // the start.
    for (const std::unique_ptr<CItemInstance>& item : items)
        if (item->intersectsSegment(start, delta))
            return item.get();
    return nullptr;
}

void CItemManager::drawBoundingBoxes(TRenderContext& context, const VInstances& list, D3DCOLOR)
{
    enableAdditiveBlend();
    disableCulling();
    disableZWrite();
    for (CSpatialElem* element : list) {
        // An element that is not an item casts to null, and an item outside the list is not found;
        // both give -1 and are skipped.
        const int id = findItemId(dynamic_cast<CItemInstance*>(element));
        if (id >= 0)
            items[size_t(id)]->renderDebug(context);
    }
    enableZWrite();
    disableAlphaBlend();
    restoreFaceCulling();
}

// Takes ownership of the instance only when it answers true; after a refusal it still belongs to
// the caller. Refusing an item already listed matters, as two owning entries would destroy it
// twice.
bool CItemManager::addInstance(CSpatialElem* instance)
{
    auto* item = dynamic_cast<CItemInstance*>(instance);
    if (!item || !item->belongsTo(*this) || findItemId(item) >= 0)
        return false;
    items.emplace_back(item);
    if (item->getCoreItem() && item->getCoreItem()->isDominationPoint())
        dominationPoints.push_back(item);
    return true;
}

// The counterpart of addInstance: the items leave the list alive and the caller owns them. Put
// back, an item goes to the end: taking A out of A, B, C and adding it again gives B, C, A.
void CItemManager::removeInstances(const VInstances& list)
{
    for (CSpatialElem* element : list) {
        const int id = findItemId(dynamic_cast<CItemInstance*>(element));
        if (id < 0)
            continue;
        forgetDominationPoint(items[size_t(id)].get());
        // Ownership is given up before the erase, which would otherwise destroy the item.
        items[size_t(id)].release();
        items.erase(items.begin() + id);
    }
}

void CItemManager::setCoreOfInstances(const std::string& coreName, const VInstances& list)
{
    CCoreItem* core = findCore(coreName);
    if (!core)
        return;
    for (CSpatialElem* element : list) {
        const int id = findItemId(dynamic_cast<CItemInstance*>(element));
        if (id < 0)
            continue;
        CItemInstance* item = items[size_t(id)].get();
        // Forgotten first and added again only if the new definition calls for it, so an item is
        // listed once at most; one that remains a domination point moves to the end of that list.
        forgetDominationPoint(item);
        item->setCore(core);
        if (core->isDominationPoint())
            dominationPoints.push_back(item);
    }
}

void CItemManager::removeCore(const std::string& name)
{
    // Runs backwards so that an erase shifts only items already looked at. The items go before
    // their definition because they point to it.
    for (size_t i = items.size(); i-- > 0;)
        if (items[i]->get_core_name() == name) {
            forgetDominationPoint(items[i].get());
            items.erase(items.begin() + long(i));
        }
    cores.erase(std::remove_if(cores.begin(), cores.end(),
                               [&](const std::unique_ptr<CCoreItem>& core) { return core->getName() == name; }),
                cores.end());
}

// Base definitions are left out, which also keeps them out of removeUnusedCores.
std::vector<std::string> CItemManager::getCoreNames() const
{
    std::vector<std::string> names;
    for (const std::unique_ptr<CCoreItem>& core : cores)
        if (!core->isBase())
            names.push_back(core->getName());
    return names;
}

CEditableManager::VCoreFiles CItemManager::getCoreFiles() const
{
    VCoreFiles list;
    for (const std::unique_ptr<CCoreItem>& core : cores)
        if (!core->isBase())
            list.emplace_back(core->getName(), core->getCategory());
    return list;
}

void CItemManager::removeUnusedCores()
{
    // Starts from all non-base names and strikes out each one that a placed item uses; what
    // remains is removed.
    std::vector<std::string> unused = getCoreNames();
    for (const std::unique_ptr<CItemInstance>& item : items)
        eraseValue(unused, item->get_core_name());
    for (const std::string& name : unused)
        removeCore(name);
}

void CItemManager::removeCoresOfFile(const std::string& category)
{
    // The names are copied first because removeCore changes the list of definitions. Base
    // definitions of the category are removed too, together with their items.
    std::vector<std::string> names;
    for (const std::unique_ptr<CCoreItem>& core : cores)
        if (core->getCategory() == category)
            names.push_back(core->getName());
    for (const std::string& name : names)
        removeCore(name);
}
