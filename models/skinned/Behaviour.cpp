/*
 * Maps behaviour ids to names, names back to ids, and ids to the behaviour that stands in for
 * them. One constant array, ordered by id, feeds all of it: the lookup containers are built from
 * it on first use and then kept, and the Lua constants are generated from the same rows. A new
 * behaviour therefore needs its row at the position of its enum value.
 */
#include "models/skinned/Behaviour.h"

#include <array>
#include <map>
#include <vector>

#include <lua.hpp>

#include "engine/support/Log.h"

namespace {

struct TBehaviourName {
    const char* name;
    int fallback;
};

// By id; a behaviour that falls back to itself has no fallback.
const std::array<TBehaviourName, CBehaviour::COUNT> BEHAVIOURS = {{
    {"", 0},
    {"long_distance", 1},
    {"aproximation", 2},
    {"short_distance", 3},
    {"self_rotation_left", 4},
    {"self_rotation_right", 5},
    {"on_destination", 6},
    {"idle_action", 7},
    {"fight", 8},
    {"loading_shoot", 9},
    {"after_shoot", 10},
    {"impact", 11},
    {"defend", 12},
    {"defend_action", 13},
    {"death", 14},
    {"strafe_left", 15},
    {"strafe_right", 16},
    {"step_back", 17},
    {"step_front", 18},
    {"step_left", 19},
    {"step_right", 20},
    {"flying", 21},
    {"first_attack", 22},
    {"long_distance_left", 1},
    {"long_distance_right", 1},
    {"run_front_left", 1},
    {"run_front_right", 1},
    {"run_left", 15},
    {"run_right", 16},
    {"run_back_left", 17},
    {"run_back", 17},
    {"run_back_right", 17},
    {"vehicle_impact_left", 11},
    {"vehicle_impact_right", 11},
    {"vehicle_impact_front", 11},
    {"vehicle_impact_rear", 11},
    {"rider_left_attack", 8},
    {"rider_right_attack", 8},
}};

const std::vector<std::string>& namesById()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> table;
        for (const TBehaviourName& behaviour : BEHAVIOURS)
            table.emplace_back(behaviour.name);
        return table;
    }();
    return names;
}

const std::map<std::string, int>& idsByName()
{
    static const std::map<std::string, int> ids = [] {
        std::map<std::string, int> table;
        // Starting at 1 keeps the empty name of id 0 out of the map, so looking up an empty string
        // gives -1.
        for (int id = 1; id < CBehaviour::COUNT; ++id)
            table.emplace(BEHAVIOURS[size_t(id)].name, id);
        return table;
    }();
    return ids;
}

} // namespace

const std::string& CBehaviour::getBehaviourName(int id)
{
    // The result is a reference, so the empty answer needs a string that outlives the call.
    static const std::string none;
    return id > 0 && id < COUNT ? namesById()[size_t(id)] : none;
}

int CBehaviour::getBehaviourId(const std::string& name)
{
    const auto found = idsByName().find(name);
    return found == idsByName().end() ? -1 : found->second;
}

// There is no range check: the id must lie from 0 to COUNT - 1. For example run_left, 27, gives
// 15, strafe_left.
int CBehaviour::getFallback(int id)
{
    return BEHAVIOURS[size_t(id)].fallback;
}

void CBehaviour::registerLuaConstants(lua_State* state)
{
    lua_newtable(state);
    for (int id = 1; id < COUNT; ++id) {
        lua_pushinteger(state, id);
        // The pushed integer is on top, so the table sits at -2. Setting the field pops the
        // integer and setting the global pops the table, which leaves the Lua stack as it was.
        lua_setfield(state, -2, toUpper(BEHAVIOURS[size_t(id)].name).c_str());
    }
    lua_setglobal(state, "CBehaviour");
}
