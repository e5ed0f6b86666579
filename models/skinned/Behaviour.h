#pragma once
#include <string>

struct lua_State;

// The fixed set of animation behaviours a unit can be in. Ids are shared by
// behaviour tables, units, animation-event effects and scripts (as
// CBehaviour.<NAME> constants).
class CBehaviour {
public:
    enum {
        NONE = 0,
        LONG_DISTANCE = 1,
        APROXIMATION,
        SHORT_DISTANCE,
        SELF_ROTATION_LEFT,
        SELF_ROTATION_RIGHT,
        ON_DESTINATION,
        IDLE_ACTION,
        FIGHT,
        LOADING_SHOOT,
        AFTER_SHOOT,
        IMPACT,
        DEFEND,
        DEFEND_ACTION,
        DEATH,
        STRAFE_LEFT,
        STRAFE_RIGHT,
        STEP_BACK,
        STEP_FRONT,
        STEP_LEFT,
        STEP_RIGHT,
        FLYING,
        FIRST_ATTACK,
        LONG_DISTANCE_LEFT,
        LONG_DISTANCE_RIGHT,
        RUN_FRONT_LEFT,
        RUN_FRONT_RIGHT,
        RUN_LEFT,
        RUN_RIGHT,
        RUN_BACK_LEFT,
        RUN_BACK,
        RUN_BACK_RIGHT,
        VEHICLE_IMPACT_LEFT,
        VEHICLE_IMPACT_RIGHT,
        VEHICLE_IMPACT_FRONT,
        VEHICLE_IMPACT_REAR,
        RIDER_LEFT_ATTACK,
        RIDER_RIGHT_ATTACK,
        COUNT
    };

    // The behaviour's name as data files write it; empty for 0 and for ids
    // outside the set.
    static const std::string& getBehaviourName(int id);
    // The id of the name (case-sensitive); -1 when there is none.
    static int getBehaviourId(const std::string& name);
    // The behaviour whose entry stands in for this one when a table leaves
    // it undefined; the id itself when it has none. Always lower than a
    // behaviour that uses it, so one pass in id order resolves chains.
    static int getFallback(int id);
    // Every name, upper-cased, as a constant of the Lua table "CBehaviour".
    static void registerLuaConstants(lua_State* state);
};
