#pragma once
#include <iosfwd>
#include <map>
#include <string>

#include "engine/support/ScriptObject.h"

class CTimedParticles;
class CEffect3D;

// Sounds and particle effects that level scripts registered under names of
// their own, to find them again (a fire to put out when a mission step is
// done). Nothing named is owned. Named particles are part of the game
// status: the status writes Lua that recreates each action and registers it
// again; named sounds are not saved.
//
// A named particle action that the sequencer deleted (its particles were
// gone) leaves the registry: its name reads as free, it is never written. A
// named sound that stopped reads as nil; its name stays taken.
class CNamedEffects {
public:
    virtual ~CNamedEffects() = default;

    // A taken name is reported and keeps its first entry; a null sound takes
    // the name as well.
    void registerSound(const std::string& name, CEffect3D* sound);
    CEffect3D* getSound(const std::string& name) const;
    void unregisterSound(const std::string& name);

    // A null action registers nothing. The registered action is no longer
    // saved by the sequencer: the registry saves it.
    void registerParticles(const std::string& name, CTimedParticles* particles);
    CTimedParticles* getParticles(const std::string& name);
    void unregisterParticles(const std::string& name);

    // Empties both maps; the named effects go on.
    void clear();
    // The "named_effects_status" section.
    void writeStatus(std::ostream& stream);

private:
    void forgetFinishedParticles();

    std::map<std::string, TLiveRef<CEffect3D>> sounds;
    std::map<std::string, TLiveRef<CTimedParticles>> particles;
};
