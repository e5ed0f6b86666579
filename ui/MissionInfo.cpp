/*
 * Keeps a label elsewhere on the screen showing the time of the mission that this control's own
 * value names. readAttributes() stores the label's name, show() looks the label up through the
 * parent, and update() writes the text. The mission is looked up by name each time rather than
 * held, so one that has gone hides the label and leaves no stale pointer. Without a label,
 * update() and writeStatus() do nothing.
 */
#include "ui/MissionInfo.h"

#include <cstdio>
#include <ostream>

#include "engine/support/Log.h"
#include "engine/support/XMLAttributes.h"
#include "game/Game.h"
#include "game/level/MissionManager.h"
#include "ui/Container.h"

namespace UI {

CMissionInfo::CMissionInfo()
{
    kindName = "mission_info";
}

void CMissionInfo::readAttributes(const CXMLAttributes& attributes)
{
    CControl::readAttributes(attributes);
    labelName = attributes.getString("time_control", "");
    fileMission = attributes.getString("mission_name", "");
    if (!fileMission.empty())
        setValue(fileMission);
    timeType = attributes.getString("time_type", kCountDown);
}

void CMissionInfo::show()
{
    // The search goes through the parent, so a control without one ends in the warning below even
    // if the name is right.
    CControl* label = labelName.empty() || !getParent() ? nullptr : getParent()->findControl(labelName);
    if (!label && !labelName.empty())
        logWarning("MissionInfo: '%s' shows its time in '%s', which is not on its screen", getName().c_str(),
                   labelName.c_str());
    timeLabel = TLiveRef<CControl>(label);
    // Hidden until send_msg() or update() finds the mission, so no old text shows in between.
    if (label)
        label->setVisible(false);
    CControl::show();
}

CMission* CMissionInfo::findMission() const
{
    CGame* game = CGame::instance();
    CMissionManager* missions = game ? game->getMissionManager() : nullptr;
    const std::string& name = get_value();
    return missions && !name.empty() && missions->hasMission(name) ? missions->getMission(name) : nullptr;
}

void CMissionInfo::send_msg(const std::string& message)
{
    setValue(message);
    if (CControl* label = timeLabel.get())
        label->setVisible(findMission() != nullptr);
}

std::string CMissionInfo::timeText(const CMission* mission) const
{
    if (!mission)
        return "00:00";
    const int remaining = mission->get_remaining_time();
    const int seconds = timeType == kCountDown ? remaining : mission->get_timeout() - remaining;
    // The first test matters when counting up: with a limit of 60 and -5 remaining, seconds would
    // be 65 and pass the second test.
    if (remaining < 0 || seconds <= 0)
        return "00:00";
    char text[32];
    // 125 seconds give "02:05". Minutes are not wrapped into hours: 6000 seconds give "100:00".
    std::snprintf(text, sizeof(text), "%02d:%02d", seconds / 60, seconds % 60);
    return text;
}

void CMissionInfo::update(float elapsed)
{
    CControl* label = timeLabel.get();
    if (!label || get_value().empty())
        return;
    const CMission* mission = findMission();
    label->setVisible(mission != nullptr);
    label->setValue(timeText(mission));
    label->update(elapsed);
}

// Names are written as Lua literals: any quote or backslash in them reads
// back as it stands. The game state escapes the whole status for its XML.
void CMissionInfo::writeStatus(std::ostream& stream)
{
    if (!timeLabel.get() || get_value().empty())
        return;
    stream << "get_ui_game():get_control(" << luaStringLiteral(getName()) << "):set_values("
           << luaStringLiteral(get_value()) << ");";
}

void CMissionInfo::startLevel()
{
    send_msg(fileMission);
}

} // namespace UI
