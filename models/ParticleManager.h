#pragma once

class CBillboardBatch;

// Particle-system definitions and their running instances. Neither exists
// yet; the manager has no billboard batch of its own until particles are drawn.
class CParticleManager {
public:
    // Forgets every definition and instance (level unload).
    void clear() {}
    // Drops the running particle-system instances (a game status rebuilds them).
    void dropInstances() {}
    CBillboardBatch* getBillboardBatch() const { return nullptr; }

    // l_particles: whether timed particle effects advance their systems.
    static inline bool timedEffectsAdvance = true;
};
