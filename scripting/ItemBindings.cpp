// Items and domination points as scripts reach them: the placed items with
// their take cycle, found by id (their place in the item list), by
// nearness or among the domination points; created, restored from a saved
// game and deleted; and the prop groups that item scripts choose from. The
// game owns every item: Lua only observes them, and a value that outlives
// its item raises "object no longer exists" instead of reaching it.
#include <algorithm>

#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/support/Log.h"
#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/items/CoreItem.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

const CPropManager* props()
{
    const CGame* game = CGame::instance();
    return game ? game->getPropManager() : nullptr;
}

// The prop groups scripts name, in the order get_prop_conditions lists them;
// the place of a name is its condition number.
const VStrings& propConditionNames()
{
    static const VStrings names{"All",   "One Hand", "Two Hands",   "Spears",        "Shields",
                                "Twins", "Bows",     "Projectiles", "Short Weapons", "Pickables"};
    return names;
}

bool isWeapon(const CItemInstance& item)
{
    const CPropManager* manager = props();
    const CProp* prop = manager ? manager->findProp(item.get_prop_name()) : nullptr;
    return prop && prop->isWeapon();
}

int isBeingCaptured(const CItemInstance& item)
{
    int percentage = 0;
    return item.getTakeProgress(&percentage) ? percentage : -1;
}

// A deleted item that a script still holds is refused by the manager.
void picked(CItemInstance& item)
{
    if (CItemManager* manager = items())
        manager->itemPicked(&item);
}

// The nearest present item that a unit takes on purpose (not by walking into
// it), strictly inside the radius; the earlier one on equal distances.
CItemInstance* getNearestItem(const TPoint& position, float radius)
{
    const CItemManager* manager = items();
    if (!manager)
        return nullptr;
    CItemInstance* nearest = nullptr;
    float best = radius * radius;
    for (const auto& item : manager->getItems()) {
        if (!item->isEnabled() || item->getCoreItem()->isAutomaticPick())
            continue;
        const TPoint offset = item->get_position() - position;
        const float distance = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        if (distance < best) {
            best = distance;
            nearest = item.get();
        }
    }
    return nearest;
}

// Each call iterates its own copy, so loops over the points of two sides
// may nest.
luabind::object getDominationPointsOfSide(int side, lua_State* L)
{
    const CItemManager* manager = items();
    return makeListIterator(manager ? manager->getDominationPointsOfSide(side) : CItemManager::VItems(), L);
}

CItemInstance* getDominationPointById(int index)
{
    const CItemManager* manager = items();
    if (!manager)
        return nullptr;
    const CItemManager::VItems& points = manager->getDominationPoints();
    if (index < 0 || size_t(index) >= points.size()) {
        logWarning("get_domination_point_by_id: there is no domination point with id %d", index);
        return nullptr;
    }
    return points[size_t(index)];
}

CItemInstance* getDominationPointByName(const std::string& name)
{
    const CItemManager* manager = items();
    return manager ? manager->findDominationPoint(name) : nullptr;
}

int getDominationPointsCount()
{
    const CItemManager* manager = items();
    return manager ? int(manager->getDominationPoints().size()) : 0;
}

// Null, after the manager's warning, for an id outside the list.
CItemInstance* getItemById(int id)
{
    CItemManager* manager = items();
    return manager ? manager->getItem(id) : nullptr;
}

void setItem(int id, const TPoint& position, const std::string& coreName, const std::string& propName, bool present,
             int remainingTime, float takeTime, int unitId)
{
    CItemManager* manager = items();
    if (!manager)
        return;
    const CArmyManager* army = CGame::instance()->getArmyManager();
    CUnitInstance* unit = army ? army->getUnit(unitId) : nullptr;
    manager->setItem(id, position, coreName, propName, present, remainingTime, takeTime, unit);
}

void delItem(int id)
{
    if (CItemManager* manager = items())
        manager->deleteItem(id);
}

CItemInstance* addItem(const TPoint& position, const std::string& coreName, const std::string& propName)
{
    CItemManager* manager = items();
    return manager ? manager->addItem(position, coreName, propName) : nullptr;
}

VStrings getPropConditions()
{
    return propConditionNames();
}

// A name that is no group selects every prop.
VStrings getPropNamesBy(const std::string& group)
{
    const CPropManager* manager = props();
    if (!manager)
        return VStrings();
    const VStrings& names = propConditionNames();
    const auto found = std::find(names.begin(), names.end(), group);
    const int condition = found == names.end() ? CPropManager::ALL : int(found - names.begin());
    return manager->getPropNamesBy(condition);
}

} // namespace

void register_item_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[
        class_<CItemInstance, CSpatialElem>("CItemInstance")
            .def(consoleWord("set_side"), &CItemInstance::set_side)
            .def(consoleWord("get_side"), &CItemInstance::get_side)
            .def(consoleWord("start_to_pick"), &CItemInstance::start_to_pick)
            .def(consoleWord("stop_to_pick"), &CItemInstance::stop_to_pick)
            .def(consoleWord("set_prop_name"), &CItemInstance::set_prop_name)
            .def(consoleWord("get_prop_name"), &CItemInstance::get_prop_name)
            .def(consoleWord("set_mesh"), &CItemInstance::set_mesh)
            .def(consoleWord("get_mesh"), &CItemInstance::get_mesh)
            .def(consoleWord("set_regeneration_type"), &CItemInstance::set_regeneration_type)
            .def(consoleWord("to_net_code"), &CItemInstance::to_net_code)
            .def(consoleWord("is_weapon"), &isWeapon)
            .def(consoleWord("is_being_captured"), &isBeingCaptured)
            .def(consoleWord("picked"), &picked)
            .enum_("constants")[value("DO_NOTHING", CCoreItem::DO_NOTHING), value("DISAPPEAR", CCoreItem::DISAPPEAR),
                                value("SAME_TYPE", CCoreItem::SAME_TYPE), value("ANY_TYPE", CCoreItem::ANY_TYPE)]
            .def(consoleWord("set_enabled"), &CItemInstance::set_enabled),
        def("get_nearest_item", &getNearestItem),
        def("get_domination_points_of_side", &getDominationPointsOfSide)
    ];
    defineFunction(L, "get_domination_point_by_id", &getDominationPointById);
    defineFunction(L, "get_domination_point_by_name", &getDominationPointByName);
    defineFunction(L, "get_domination_points_count", &getDominationPointsCount);
    defineFunction(L, "get_item_by_id", &getItemById);
    defineFunction(L, "set_item", &setItem);
    defineFunction(L, "del_item", &delItem);
    defineFunction(L, "add_item", &addItem);
    defineFunction(L, "get_prop_conditions", &getPropConditions);
    defineFunction(L, "get_prop_names_by", &getPropNamesBy);
}
