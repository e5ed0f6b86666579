#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/XMLParser.h"
#include "models/particles/ParticleSystemCore.h"
#include "models/particles/SimpleParticleManager.h"

class CParticleInstance;
struct TRenderContext;

// One core of the particle-systems list.
struct TParticleSystemEntry {
    std::unique_ptr<CParticleSystemCore> core;
    bool simple = false;
    bool is_static = false;
};

// The engine's registry of particle systems: the cores that a level's
// particle-systems list names (read from "particle_systems" files), the
// instances made from them by name, and two tables of registered instances
// that it draws in shared billboard batches: every registered instance with
// the scene, and those with distortion groups over the finished scene.
// The cores of simple systems are handed to the embedded simple-particle
// manager as well.
//
// The registry owns the cores; instances belong to whoever made them. When
// the cores go (a new list, the level's release) the tables are emptied and
// every instance still bound to a core is unbound by it: nothing is drawn
// or read from a deleted core.
class CParticleManager : public CXMLParser {
public:
    using TInstances = std::vector<CParticleInstance*>;
    using TTable = std::map<std::string, TInstances>;
    // The frame statistics counter of particles drawn as meshes (sprites and
    // draw calls are the billboard batches' counters).
    static constexpr int kParticleMeshesCounter = 14;

    CParticleManager() = default;
    ~CParticleManager() override;
    CParticleManager(const CParticleManager&) = delete;
    CParticleManager& operator=(const CParticleManager&) = delete;

    // Replaces every core by those of the list file (counted as used); false
    // after the reader's report when it cannot be read.
    bool load(const std::string& path);
    // Forgets every core, both tables and the simple particles (level release).
    void releaseAll();
    // Adds a core made elsewhere (tests, tools); it replaces a core of the
    // same name, whose instances it unbinds.
    void addCore(std::unique_ptr<CParticleSystemCore> core, bool simple = false);
    CParticleSystemCore* getCore(const std::string& name) const;

    // A new instance of the named core, registered when asked; null after
    // the warning "Particle systems '<name>' is missing".
    CParticleInstance* createInstance(const std::string& name, bool registerFlag);
    void registerParticles(CParticleInstance& instance);
    void unregisterParticles(CParticleInstance& instance);
    // Removes every entry of the instance from both tables, quietly (an
    // instance that is deleted or unbound).
    void forgetInstance(CParticleInstance& instance);

    // With r_particles on: the simple particles, then the plain table.
    void renderRegistered(TRenderContext& context);
    // The distortion groups over the presented scene, whatever r_particles.
    void renderRegisteredDistorted(TRenderContext& context);
    void renderBatch(TRenderContext& context, const TInstances& instances, bool distortionPass);
    // Every group of the first instance's core, without distortion.
    void renderInstanceList(TRenderContext& context, const TInstances& instances);

    // Whether a registered instance draws over the finished scene, which the
    // frame must then draw off screen.
    bool wantsSceneTexture() const;
    const TTable& getPlainTable() const { return plainTable; }
    const TTable& getDistortionTable() const { return distortionTable; }
    size_t getCoreCount() const { return cores.size(); }
    bool isStatic(const std::string& name) const;
    CSimpleParticleManager& getSimpleParticles() { return simpleParticles; }

    void startElement(const std::string& element, const CXMLAttributes& attributes) override;

    // l_particles: whether timed particle effects advance their systems.
    static inline bool timedEffectsAdvance = true;

private:
    void readSystem(const CXMLAttributes& attributes);
    void dropCore(const std::string& name);
    void clearTables();
    void renderGroups(TRenderContext& context, const TInstances& instances, bool distortionPass, bool allGroups);

    TTable plainTable;
    TTable distortionTable;
    CSimpleParticleManager simpleParticles;
    std::map<std::string, std::unique_ptr<TParticleSystemEntry>> cores;
};
