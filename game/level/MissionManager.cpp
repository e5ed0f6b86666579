/*
 * Keeps the missions of a level in a map by name and turns them into the missions document and
 * back. In reading, the parser calls startElement for each element: the root empties the map,
 * while a child gets its object and own attributes from createMission, then its common attributes,
 * and is stored before it is activated. The closing root resets the count of new goals. In
 * writing, a walk over the map hands the stream to each mission, which writes its own element.
 */
#include "game/level/MissionManager.h"

#include <sstream>

#include "engine/support/AtomicFile.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/orders/VolumeManager.h"

CMissionManager::~CMissionManager()
{
    clear();
}

void CMissionManager::clear()
{
    // One at a time: a mission's destructor may still reach the manager.
    while (!missions.empty())
        missions.erase(missions.begin());
}

void CMissionManager::readFromStream(std::istream& stream)
{
    parse(stream, "missions");
}

std::ostream& CMissionManager::writeMissions(std::ostream& stream) const
{
    stream << "<missions>\n";
    for (const auto& mission : missions) {
        stream << "  ";
        mission.second->writeElement(stream);
        stream << '\n';
    }
    return stream << "</missions>\n";
}

void CMissionManager::writeIfChanged(std::ostream& stream)
{
    bool anyChanged = false;
    // The walk goes on after the first changed mission, because every flag has to be cleared: one
    // left set would make the next call write the document again.
    for (auto& mission : missions) {
        anyChanged = anyChanged || mission.second->changed;
        mission.second->changed = false;
    }
    if (anyChanged)
        writeMissions(stream);
}

bool CMissionManager::writeToFile(const std::string& path) const
{
    // The document is built in memory first, so the file is not touched until the text is
    // complete. Unlike writeIfChanged, this leaves the changed flags as they are.
    std::ostringstream text;
    writeMissions(text);
    std::string error;
    if (replaceFileContents(path, text.str(), error))
        return true;
    logWarning("CMissionManager: cannot write %s: %s", path.c_str(), error.c_str());
    return false;
}

CMission* CMissionManager::getMission(const std::string& name) const
{
    auto found = missions.find(name);
    if (found != missions.end())
        return found->second.get();
    logWarning("Mission %s is not defined", name.c_str());
    return nullptr;
}

std::vector<std::string> CMissionManager::getMissionNames() const
{
    // The names are copies, so a caller may remove missions while walking the list.
    std::vector<std::string> names;
    for (const auto& mission : missions)
        names.push_back(mission.first);
    return names;
}

CMission& CMissionManager::addMission(std::unique_ptr<CMission> mission)
{
    // The reference is taken before the move, which empties the pointer but leaves the object
    // where it is. The key is a copy of the name at this moment; a later change of the name does
    // not move the mission in the map.
    CMission& stored = *mission;
    missions[stored.name] = std::move(mission);
    return stored;
}

void CMissionManager::removeMission(const std::string& name)
{
    missions.erase(name);
}

std::vector<std::string> CMissionManager::getGoalBriefings(int flags) const
{
    std::vector<std::string> briefings;
    for (const auto& entry : missions) {
        const CMission& mission = *entry.second;
        if (!mission.is_goal)
            continue;
        // The flags combine: 3 selects goals that are active or completed, and one that is both is
        // still listed once.
        const bool selected = flags == 0 || ((flags & 1) && mission.is_active()) ||
                              ((flags & 2) && mission.is_completed());
        if (selected)
            briefings.push_back(mission.brief_objective_description);
    }
    return briefings;
}

int CMissionManager::takeNewGoalsCount()
{
    const int count = newGoalsCount;
    newGoalsCount = 0;
    return count;
}

int CMissionManager::getLivingPercentage(const std::string& squadron) const
{
    return livingPercentage ? livingPercentage(squadron) : -1;
}

std::unique_ptr<CMission> CMissionManager::createMission(const std::string& kind, const CXMLAttributes& attributes)
{
    if (kind == "timeout")
        return std::make_unique<CTimeoutMission>(*this);
    if (kind == "vehicle")
        return std::make_unique<CVehicleMission>(*this);
    if (kind == "reach")
        return createReachMission(attributes);
    if (kind == "meet_squadrons") {
        auto mission = std::make_unique<CMeetSquadronsMission>(*this);
        mission->squadron_1 = attributes.getString("squadron_1", "");
        mission->squadron_2 = attributes.getString("squadron_2", "");
        return mission;
    }
    if (kind == "kill_squadron") {
        auto mission = std::make_unique<CMissionKillSquadron>(*this);
        mission->victim_squadron = attributes.getString("victim_squadron", "");
        mission->percentage = attributes.getInt("percentage", -1);
        mission->frag_limit = attributes.getInt("frag_limit", -1);
        mission->frag_count = attributes.getInt("frag_count", 0);
        if (mission->victim_squadron.empty())
            logWarning("Kill mission %s names no victim squadron: it can never complete",
                       attributes.getString("name", "").c_str());
        return mission;
    }
    return nullptr;
}

// A reach mission waits on volumes of the level: one naming no volume the
// level defines could never complete, and is not made.
std::unique_ptr<CMission> CMissionManager::createReachMission(const CXMLAttributes& attributes)
{
    const std::string volume = attributes.getString("volume", "");
    CGame* game = CGame::instance();
    const CVolumeManager* volumes = game ? game->getVolumeManager() : nullptr;
    // Without a game or a volume manager there is nothing to look the volume up in, so the mission
    // is refused as well; startElement then skips the element.
    if (!volumes || !volumes->findDefinition(volume)) {
        // On the loading screen and in the log, where a designer looks.
        const std::string name = attributes.getString("name", "");
        if (game)
            game->reportf("Volume %s undefined while loading reach mission %s", volume.c_str(), name.c_str());
        logWarning("Volume %s undefined while loading reach mission %s", volume.c_str(), name.c_str());
        return nullptr;
    }
    auto mission = std::make_unique<CReachMission>(*this);
    mission->volume = volume;
    mission->volume_state = attributes.getInt("volume_state", -1);
    mission->squadron_name = attributes.getString("squadron_name", "");
    mission->total_units_count = attributes.getInt("total_units_count", -1);
    return mission;
}

void CMissionManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "missions") {
        clear();
        return;
    }
    // Null means an unknown kind or a refused reach mission; the element is skipped and reading
    // goes on with the next one.
    std::unique_ptr<CMission> mission = createMission(name, attributes);
    if (!mission)
        return;
    mission->name = attributes.getString("name", "");
    const int timeToComplete = attributes.getInt("time_to_complete", 0);
    // Without a positive limit the stored remaining_time is not even looked at.
    if (timeToComplete > 0) {
        mission->time_to_complete = timeToComplete;
        const int remaining = attributes.getInt("remaining_time", -1);
        // The whole limit, started as long ago as it ran: a server's clock
        // of the mission, counted from its start, then fits it.
        if (remaining != -1) {
            // With time_to_complete 60 and remaining_time 45, a limit of 60 seconds is started and
            // 15 of them are counted as already run.
            mission->setTimeLimit(timeToComplete);
            mission->setElapsedTime(timeToComplete - remaining);
        }
    }
    mission->needs_action_button = attributes.getBool("needs_action_button", false);
    mission->hint_message = attributes.getString("hint_message", "");
    mission->brief_objective_description = attributes.getString("brief_objective_description", "");
    mission->is_goal = attributes.getBool("is_goal", false);

    CMission& stored = *mission;
    // Storing comes before activation, so that code run by the activation can already find the
    // mission by name. A second element of the same name replaces the first.
    missions[stored.name] = std::move(mission);
    if (attributes.getBool("activated", false))
        stored.set_active(true);
    // Set after the activation, so that the stored state has the last word. It changes the flag
    // alone and does not go through set_success_state, which would end the mission anew.
    stored.setCompleted(attributes.getBool("completed", false));
    stored.setRemainingTimeWhenPause(attributes.getInt("remaining_time_when_pause", -1));
}

void CMissionManager::endElement(const std::string& name)
{
    // Goals activated while the document was read are not new to the player, so whatever they
    // added to the count is dropped once the root closes.
    if (name == "missions")
        newGoalsCount = 0;
}
