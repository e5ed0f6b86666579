// Missions as level scripts reach them: looked up by name (an unknown name is
// refused with a warning and gives nil, never a new mission), activated,
// paused and ended, and the lists the briefing screens show.
#include "engine/support/Log.h"
#include "engine/support/VStrings.h"
#include "game/Game.h"
#include "game/level/MissionManager.h"
#include "game/script/EventDispatcher.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

// Null when there is no game or the game has no mission manager, so each caller tests the result
// before using it.
CMissionManager* missionManager()
{
    CGame* game = CGame::instance();
    return game ? game->getMissionManager() : nullptr;
}

// The warning here covers just the case of no manager. With a manager, its answer for the name
// goes back to the script as it comes, null included.
CMission* getMission(const std::string& name)
{
    CMissionManager* missions = missionManager();
    if (missions)
        return missions->getMission(name);
    logWarning("Mission %s is not defined", name.c_str());
    return nullptr;
}

// Without a manager the script gets an empty list, not null.
VStrings getAllMissionNames()
{
    CMissionManager* missions = missionManager();
    return missions ? missions->getMissionNames() : VStrings();
}

// The flags go to the manager unchecked; this function gives no meaning to their bits.
VStrings getGoalMissionBriefings(int flags)
{
    CMissionManager* missions = missionManager();
    return missions ? missions->getGoalBriefings(flags) : VStrings();
}

// Zero also stands for "no manager", so a script cannot tell that from having no new goals.
int getNewMissionsCount()
{
    CMissionManager* missions = missionManager();
    return missions ? missions->takeNewGoalsCount() : 0;
}

// Does nothing without a game or a dispatcher. The event is a temporary that dies when the
// dispatch statement ends, so no receiver may keep its address.
void postEventActionClick()
{
    CGame* game = CGame::instance();
    if (CEventDispatcher* dispatcher = game ? game->getEventDispatcher() : nullptr)
        dispatcher->dispatch(CEventActionClick());
}

// Wraps a data member so that Lua calls it as a method and cannot assign to it.
bool needsActionButton(const CMission& mission)
{
    return mission.needs_action_button;
}

// Returns a copy, so a string that a script holds does not follow later changes to the mission.
std::string getHintMessage(const CMission& mission)
{
    return mission.hint_message;
}

} // namespace

// No constructor is registered for the class, so scripts obtain missions from functions such as
// get_mission. The free functions among the methods receive the mission as their first argument.
void register_mission_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[
        class_<CMission>("CMission")
            .def(consoleWord("set_active"), &CMission::set_active)
            .def(consoleWord("is_active"), &CMission::is_active)
            .def(consoleWord("set_success_state"), &CMission::set_success_state)
            .def(consoleWord("is_completed"), &CMission::is_completed)
            .def(consoleWord("needs_action_button"), &needsActionButton)
            .def(consoleWord("get_hint_message"), &getHintMessage)
            .def(consoleWord("can_complete"), &CMission::can_complete)
            .def(consoleWord("get_remaining_time"), &CMission::get_remaining_time)
            .def(consoleWord("set_timeout"), &CMission::set_timeout)
            .def(consoleWord("get_timeout"), &CMission::get_timeout)
            .def(consoleWord("pause"), &CMission::pause)
            .def(consoleWord("resume"), &CMission::resume)
            .def(consoleWord("get_name"), &CMission::getName)
    ];
    defineFunction(L, "get_mission", &getMission);
    defineFunction(L, "get_all_mission_names", &getAllMissionNames);
    defineFunction(L, "get_goal_mission_briefings", &getGoalMissionBriefings);
    defineFunction(L, "get_new_missions_count", &getNewMissionsCount);
    defineFunction(L, "post_event_action_click", &postEventActionClick);
}
