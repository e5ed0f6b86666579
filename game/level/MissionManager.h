#pragma once
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/XMLParser.h"
#include "game/level/Mission.h"

// Owns the missions of the running level by name and reads and writes them as
// the missions document: one "missions" element with one child per mission,
// named after its kind ("timeout", "vehicle", "kill_squadron" ...). The same
// document carries a level's missions, a saved game's and the status a server
// sends its clients. Every walk over the missions goes in name order.
class CMissionManager : public CXMLParser {
public:
    // Living units of a squadron in percent of all its units; -1 unknown.
    using TLivingPercentage = std::function<int(const std::string& squadron)>;

    CMissionManager() = default;
    ~CMissionManager() override;
    CMissionManager(const CMissionManager&) = delete;
    CMissionManager& operator=(const CMissionManager&) = delete;

    void clear();
    // A document always replaces every mission.
    void readFromStream(std::istream& stream);
    std::ostream& writeMissions(std::ostream& stream) const;
    // The whole document, clearing every changed flag, when any mission
    // changed; nothing otherwise.
    void writeIfChanged(std::ostream& stream);
    // False, after a warning, when the file cannot be written.
    bool writeToFile(const std::string& path) const;

    bool hasMission(const std::string& name) const { return missions.count(name) != 0; }
    // Null, after "Mission %s is not defined", for an unknown name.
    CMission* getMission(const std::string& name) const;
    std::vector<std::string> getMissionNames() const;
    // The level editor's operations: a mission stored under its name,
    // replacing (and deleting) one stored there; a mission deleted by name.
    CMission& addMission(std::unique_ptr<CMission> mission);
    void removeMission(const std::string& name);
    // The objectives of the goal missions: every goal with flags 0, else those
    // activated (flag 1) or completed (flag 2).
    std::vector<std::string> getGoalBriefings(int flags) const;

    // Goal activations since the count was last taken; taking resets it.
    int takeNewGoalsCount();
    int getNewGoalsCount() const { return newGoalsCount; }
    void addNewGoal() { ++newGoalsCount; }

    // The game time missions count whole seconds of, read whenever a mission
    // asks: the game installs the engine's clock, so a time read back from a
    // game status counts at once. Without a clock the time stays 0.
    using TGameClock = std::function<float()>;
    void setClock(TGameClock function) { clock = std::move(function); }
    float getGameTime() const { return clock ? clock() : 0.0f; }
    void setLivingPercentage(TLivingPercentage function) { livingPercentage = std::move(function); }
    int getLivingPercentage(const std::string& squadron) const;

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;

private:
    std::unique_ptr<CMission> createMission(const std::string& kind, const CXMLAttributes& attributes);
    std::unique_ptr<CMission> createReachMission(const CXMLAttributes& attributes);

    std::map<std::string, std::unique_ptr<CMission>> missions;
    int newGoalsCount = 0;
    TGameClock clock;
    TLivingPercentage livingPercentage;
};
