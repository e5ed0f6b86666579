/*
 * Resolves compass entries to current positions and to script code, and keeps them in registration
 * order. A point is stored as it is, but a unit is looked up by its id on every call and a
 * squadron is held by a live reference plus the cached id of the member being followed. A target
 * that is gone does not remove its entry: it yields no position and is left out of the saved code.
 */
#include "ui/Compass.h"

#include <algorithm>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"

namespace {

// Two point targets closer than this (squared, on the ground) are one.
constexpr float kSamePointSquaredDistance = 0.001f;

CUnitInstance* findUnit(int id)
{
    CGame* game = CGame::instance();
    CArmyManager* army = game ? game->getArmyManager() : nullptr;
    return army ? army->getUnit(id) : nullptr;
}

// Falls back to 0 without an engine or a render context, so an entry registered then counts as
// registered at time 0.
float currentGameTime()
{
    CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    return context ? context->gameTime : 0.0f;
}

} // namespace

TCompassEntry::TCompassEntry(const TPoint& point) : kind(POINT), point(point) {}

TCompassEntry::TCompassEntry(int unitId) : kind(UNIT), unitId(unitId) {}

TCompassEntry::TCompassEntry(CSquadron* squadron) : kind(SQUADRON), squadron(squadron) {}

bool TCompassEntry::matches(const TCompassEntry& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case POINT:
        // The threshold is a squared distance, about 0.032 unsquared: points 0.03 apart match
        // (0.0009), points 0.04 apart do not (0.0016).
        return point.squaredDistanceXZ(other.point) < kSamePointSquaredDistance;
    case UNIT:
        return unitId == other.unitId;
    case SQUADRON:
        // The null test keeps two entries whose squadrons are both gone from matching each other.
        return squadron.get() && squadron.get() == other.squadron.get();
    default:
        return false;
    }
}

bool TCompassEntry::getPosition(TPoint& position)
{
    switch (kind) {
    case POINT:
        position = point;
        return true;
    case UNIT: {
        // A fallen target leaves the compass, as one that left the army.
        const CUnitInstance* unit = findUnit(unitId);
        if (!unit || unit->has_died())
            return false;
        position = unit->get_position();
        return true;
    }
    case SQUADRON:
        return getSquadronPosition(position);
    default:
        return false;
    }
}

// Follows one member through the cached unitId. kNoUnitChosen searches for the first living
// member, kNoUnitLiving makes later calls return false at once, and any other value is the id
// being followed. Since the cache changes here, getPosition cannot be const.
bool TCompassEntry::getSquadronPosition(TPoint& position)
{
    const CSquadron* followed = squadron.get();
    if (!followed || unitId == kNoUnitLiving)
        return false;
    if (unitId == kNoUnitChosen) {
        const std::vector<CUnitInstance*>& units = followed->getUnits();
        auto living = std::find_if(units.begin(), units.end(),
                                   [](const CUnitInstance* unit) { return unit && !unit->has_died(); });
        if (living == units.end()) {
            unitId = kNoUnitLiving;
            return false;
        }
        unitId = (*living)->get_net_id();
    }
    const CUnitInstance* unit = findUnit(unitId);
    // The followed unit is no longer in the army: this call has no position, and the next one
    // chooses another member.
    if (!unit) {
        unitId = kNoUnitChosen;
        return false;
    }
    // The unit that fell is shown once more; the next call chooses another.
    if (unit->has_died())
        unitId = kNoUnitChosen;
    position = unit->get_position();
    return true;
}

std::string TCompassEntry::getTargetCode() const
{
    switch (kind) {
    case POINT:
        return point.to_net_code();
    case UNIT: {
        const CUnitInstance* unit = findUnit(unitId);
        return unit && !unit->has_died() ? unit->to_net_code() : std::string();
    }
    case SQUADRON:
        // Only the reference is tested, so a squadron without a living unit is still written.
        return squadron.get() ? squadron.get()->to_net_code() : std::string();
    default:
        return std::string();
    }
}

void CCompass::registerEntry(const TCompassEntry& entry, int tag)
{
    auto listed = std::find_if(entries.begin(), entries.end(),
                               [&entry](const TCompassEntry& other) { return other.matches(entry); });
    if (listed != entries.end()) {
        // The first registration's time is kept, so changing a tag does not make the marker glow
        // again.
        listed->tag = tag;
        return;
    }
    entries.push_back(entry);
    entries.back().tag = tag;
    // The compass control measures the age of the glow from this time.
    entries.back().time = currentGameTime();
}

void CCompass::unregisterEntry(const TCompassEntry& entry)
{
    auto listed = std::find_if(entries.begin(), entries.end(),
                               [&entry](const TCompassEntry& other) { return other.matches(entry); });
    if (listed != entries.end())
        entries.erase(listed);
}

// Targets that are gone are left out: the code could not find them again.
void CCompass::writeStatus(std::ostream& stream) const
{
    // The saved code begins by clearing the list, so running it replaces the targets instead of
    // adding to them. Times are not written; targets registered again take the game time of that
    // moment.
    std::string code = "compass_clear();\n";
    for (const TCompassEntry& entry : entries) {
        const std::string target = entry.getTargetCode();
        if (!target.empty())
            code += "compass_register(" + target + ", " + std::to_string(entry.tag) + ");\n";
    }
    stream << "<compass_status>\n<lua_code>\n" << escapeElementText(code) << "</lua_code>\n</compass_status>\n";
}
