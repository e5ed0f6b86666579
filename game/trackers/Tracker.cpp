/*
 * Wraps the kinds' own steps with what they share: stopping once the watched object is destroyed,
 * and queuing the finish script a single time.
 */
#include "game/trackers/Tracker.h"

#include <sstream>

#include "game/Game.h"
#include "game/script/Scripter.h"

bool CTracker::track(CSpatialElem& element, float dt)
{
    // An end through the watched object's destruction returns here, before the script is queued.
    if (done)
        return true;
    if (!updateElement(element, dt))
        return false;
    if (!scriptQueued && !onFinishScript.empty()) {
        // Set before the scripter is looked up, so without one the script is dropped, not tried
        // again. Owners may go on calling after the finish without queuing it twice.
        scriptQueued = true;
        CGame* game = CGame::instance();
        if (game && game->getScripter())
            game->getScripter()->queueScript(onFinishScript);
    }
    return true;
}

void CTracker::onWatchedDestroyed(const void*)
{
    done = true;
}

void CTracker::set_on_finish_script(const std::string& code)
{
    onFinishScript = code;
}

// The fallback for kinds that do not write themselves.
void CTracker::writeLua(std::ostream& out) const
{
    out << "new_fixed_loc_tracker( TPoint(0,0,0) )";
}

std::string CTracker::getLuaCode() const
{
    std::ostringstream out;
    writeLua(out);
    return out.str();
}
