/*
 * Builds the names that events are matched by. Each constructor formats its arguments through
 * setName, so a subscriber and a raiser who pass the same values get the same string. A changed
 * format therefore has to agree with any code that spells the name out.
 */
#include "game/script/Event.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/math/CollisionShape.h"

void CEvent::setName(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Measuring uses up an argument list, so the sizing pass gets a copy and the writing pass
    // keeps the original.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0) {
        name.clear();
    } else {
        // One more than the length, for the terminator that vsnprintf writes; the name leaves it
        // out.
        std::vector<char> text(size_t(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        name.assign(text.data(), size_t(length));
    }
    va_end(args);
}

CEventActionClick::CEventActionClick()
{
    setName("ACTION_CLICK");
}

CEventTimer::CEventTimer(int offset, float gameTime) : offset(offset), startSecond(int(gameTime))
{
    // Offset 5 at game time 12.7 starts at second 12 and gives "TIME_17".
    setName("TIME_%d", startSecond + offset);
}

int CEventTimer::getRemainingTime(float gameTime) const
{
    // For "TIME_17" at game time 14.2 this is 17 - 14 = 3; past the event's second it turns
    // negative.
    return startSecond + offset - int(gameTime);
}

CEventMission::CEventMission(const std::string& missionName)
{
    setName("MIS_%s", missionName.c_str());
}

CEventUnitFoundOfSquadron::CEventUnitFoundOfSquadron(const std::string& first, const std::string& second)
    : firstSquadron(first), secondSquadron(second)
{
    setName("UNIT_FOUND_OF_SQUADRON_%s_%s", first.c_str(), second.c_str());
}

CEventVolume::CEventVolume(int enterOrLeave, const std::string& volumeName, const std::string& squadronName)
    : enterOrLeave(enterOrLeave)
{
    setName("VOL_%d_%s_%s", enterOrLeave, volumeName.c_str(), squadronName.c_str());
}

CEventVolume::CEventVolume(CCollisionShape* shape, int enterOrLeave) : shape(shape), enterOrLeave(enterOrLeave)
{
    setName("on_collision_%s_%s", enterOrLeave == kLeave ? "exit" : "enter",
            shape ? shape->getName().c_str() : "");
}

CEventKill::CEventKill(const std::string& squadronName) : squadronName(squadronName)
{
    if (squadronName.empty())
        setName("KILL");
    else
        setName("KILL_%s", squadronName.c_str());
}

CEventVehicle::CEventVehicle(int change)
{
    setName("VEHICLE_%d", change);
}
