#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/support/XMLSectionCopy.h"
#include "models/particles/ParticleSystemDefinition.h"

class CBillboardBatch;
class CParticleInstance;
class CSimpleParticleManager;
struct TRenderContext;

// Particle-system definitions by name, the particle-system lists that
// levels include (read and kept until systems are built from them), and the
// running instances registered as active, which the manager draws.
// Instances belong to whoever made them (timed actions, effects); the
// manager only lists them.
class CParticleManager {
public:
    CParticleManager() = default;
    ~CParticleManager();
    CParticleManager(const CParticleManager&) = delete;
    CParticleManager& operator=(const CParticleManager&) = delete;

    // Forgets every definition and the active list (level unload).
    void clear();
    // Drops the running particle-system instances (a game status rebuilds
    // them); their owners still hold them.
    void dropInstances();
    // Replaces the definition lists by those of the file; false, after the
    // reader's error, when it was not read.
    bool load(const std::string& path)
    {
        systemLists.clear();
        return systemLists.load(path);
    }
    const CKeptDocuments& getSystemLists() const { return systemLists; }
    CBillboardBatch* getBillboardBatch() const { return nullptr; }

    // A definition replaces an earlier one of the same name.
    void addDefinition(std::unique_ptr<CParticleSystemDefinition> definition);
    bool hasDefinition(const std::string& name) const { return definitions.count(name) != 0; }
    // A new instance of the named system, registered as active when asked;
    // null after the warning "Particle systems '<name>' is missing".
    CParticleInstance* createInstance(const std::string& name, bool registerAsActive);

    void registerInstance(CParticleInstance& instance);
    void unregisterInstance(CParticleInstance& instance);
    const std::vector<CParticleInstance*>& getActiveInstances() const { return active; }
    // Draws every active instance.
    void render(TRenderContext& context);

    // The simple particle systems' manager; null while none is installed.
    CSimpleParticleManager* getSimpleParticles() const { return simpleParticles; }
    void setSimpleParticles(CSimpleParticleManager* manager) { simpleParticles = manager; }

    // l_particles: whether timed particle effects advance their systems.
    static inline bool timedEffectsAdvance = true;

private:
    CKeptDocuments systemLists;
    std::map<std::string, std::unique_ptr<CParticleSystemDefinition>> definitions;
    std::vector<CParticleInstance*> active;
    CSimpleParticleManager* simpleParticles = nullptr;
};
