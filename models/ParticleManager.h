#pragma once
#include <string>

#include "engine/support/XMLSectionCopy.h"

class CBillboardBatch;

// Particle-system definitions and their running instances. The definitions
// are the particle-system lists that levels include, read and kept until
// particle systems are built from them; nothing runs yet, and the manager has
// no billboard batch of its own until particles are drawn.
class CParticleManager {
public:
    // Forgets every definition and instance (level unload).
    void clear() { systemLists.clear(); }
    // Drops the running particle-system instances (a game status rebuilds them).
    void dropInstances() {}
    // Replaces the definitions by those of the list; false, after the
    // reader's error, when it was not read.
    bool load(const std::string& path)
    {
        systemLists.clear();
        return systemLists.load(path);
    }
    const CKeptDocuments& getSystemLists() const { return systemLists; }
    CBillboardBatch* getBillboardBatch() const { return nullptr; }

    // l_particles: whether timed particle effects advance their systems.
    static inline bool timedEffectsAdvance = true;

private:
    CKeptDocuments systemLists;
};
