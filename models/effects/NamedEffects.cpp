/*
 * Keeps sounds and timed particles under names, through live references that do not keep a
 * finished particle action in the map for good. Particle calls that register, look up or save
 * first sweep out entries whose action is gone. Saving writes the remaining particles as Lua that
 * makes and registers them again.
 */
#include "models/effects/NamedEffects.h"

#include <ostream>
#include <sstream>

#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "game/timed/TimedParticles.h"
#include "media/SoundManager.h"

void CNamedEffects::registerSound(const std::string& name, CEffect3D* sound)
{
    // `emplace` leaves an existing entry alone, so the first sound keeps the name until it is
    // unregistered or all are cleared.
    if (!sounds.emplace(name, TLiveRef<CEffect3D>(sound)).second)
        logWarning("The named sound '%s' is already registered!!", name.c_str());
}

CEffect3D* CNamedEffects::getSound(const std::string& name) const
{
    const auto found = sounds.find(name);
    return found == sounds.end() ? nullptr : found->second.get();
}

void CNamedEffects::unregisterSound(const std::string& name)
{
    sounds.erase(name);
}

void CNamedEffects::registerParticles(const std::string& name, CTimedParticles* action)
{
    if (!action)
        return;
    // Swept before the duplicate test, so the name of a finished action can be used again.
    forgetFinishedParticles();
    if (particles.count(name) != 0) {
        logWarning("The named particles '%s' is already registered!!", name.c_str());
        return;
    }
    particles.emplace(name, TLiveRef<CTimedParticles>(action));
    // These particles are saved by writeStatus, so the sequencer's own save leaves them out.
    action->disable_sequencer_save();
}

CTimedParticles* CNamedEffects::getParticles(const std::string& name)
{
    forgetFinishedParticles();
    const auto found = particles.find(name);
    return found == particles.end() ? nullptr : found->second.get();
}

void CNamedEffects::unregisterParticles(const std::string& name)
{
    particles.erase(name);
}

void CNamedEffects::clear()
{
    sounds.clear();
    particles.clear();
}

void CNamedEffects::forgetFinishedParticles()
{
    // `erase` returns the following entry, so the loop does not step from an erased one.
    for (auto entry = particles.begin(); entry != particles.end();)
        entry = entry->second.get() ? std::next(entry) : particles.erase(entry);
}

void CNamedEffects::writeStatus(std::ostream& stream)
{
    // Also what lets the loop below use each action without a null test.
    forgetFinishedParticles();
    // Names and particle-system names are the scripts' own text.
    std::ostringstream code;
    for (const auto& entry : particles) {
        CTimedParticles* action = entry.second.get();
        std::ostringstream text;
        // Saving is on just for this write, and goes off before the result is tested, so a skipped
        // entry is restored too.
        action->setSequencerSave(true);
        const bool written = action->writeLua(text);
        action->setSequencerSave(false);
        if (!written)
            continue;
        code << text.str() << ":attach( 0 );\n"
             << "register_particles(" << luaStringLiteral(entry.first) << ", tmp_particles);\n";
    }
    // Two layers of quoting: names became Lua literals above, and the finished code is now escaped
    // as XML text, so a "<" in a name does not break the element.
    stream << "<named_effects_status>\n<lua_code>\n"
           << escapeElementText(code.str()) << "</lua_code>\n</named_effects_status>\n";
}
