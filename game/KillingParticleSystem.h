#pragma once
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Point.h"
#include "engine/support/XMLClass.h"

class CUnitInstance;

// One particle of a killing-particle system, read and written through its
// attribute table (element "killing_particle").
class CKillingParticle : public CXMLClass<CKillingParticle> {
public:
    static void registerAttributes(CAttributeTable<CKillingParticle>& table);

    float damage_radius = -1.0f;
    float velocity = -1.0f;
    float time_to_death = 0.0f;
    TPoint position;
    float yaw = 0.0f;
};

// A set of particles that hurt the units they reach (shock waves, spells),
// with the names of the visual particle systems that show them. Each system
// is registered with the game under its id for as long as it lives, so that
// scripts, saved games and peers find it ("get_kps_by_id(<id>)"); a game
// status saves every registered system and gives its particles back.
// Launching and moving particles comes with the effects subsystem.
class CKillingParticleSystem : public CXMLClass<CKillingParticleSystem> {
public:
    // Registers with the game under `id`, or under the next free id for -1.
    explicit CKillingParticleSystem(int id = -1);
    ~CKillingParticleSystem() override;
    CKillingParticleSystem(const CKillingParticleSystem&) = delete;
    CKillingParticleSystem& operator=(const CKillingParticleSystem&) = delete;

    static void registerAttributes(CAttributeTable<CKillingParticleSystem>& table);

    int getId() const { return id; }
    void setId(int value) { id = value; }
    void add_particle(const CKillingParticle& particle);
    void add_particle_system(const std::string& name);
    const std::vector<CKillingParticle>& getParticles() const { return particles; }
    const std::vector<std::string>& getVisualNames() const { return visualNames; }

    // The "killing_particle_system" element: every particle, each followed by
    // the visual system shown at its index when there is one.
    void writeStatus(std::ostream& stream) const;
    void writeChildren(std::ostream& stream) const override;
    // "get_kps_by_id(<id>)".
    std::string getLuaRef() const;

    // What the server decides for the system (message 0x80). Particles are
    // named by their index in the system; both machines remove them in the
    // same order, so the indexes stay in step.
    bool hasParticle(int index) const { return index >= 0 && index < int(particles.size()); }
    void removeParticle(int index);
    // How many particles each of the two emitters generates.
    void setGenerateParticles(int first, int second);
    int getGenerateParticles(int emitter) const { return generateParticles[emitter == 0 ? 0 : 1]; }
    void start() { started = true; }
    bool isStarted() const { return started; }
    // The particle reached the unit; the hit waits there for the effects
    // step that deals its damage.
    void hitUnit(CUnitInstance* unit, int particle) { pendingHits.emplace_back(unit, particle); }
    const std::vector<std::pair<CUnitInstance*, int>>& getPendingHits() const { return pendingHits; }

private:
    int id = -1;
    std::vector<CKillingParticle> particles;
    std::vector<std::string> visualNames;
    int generateParticles[2] = {0, 0};
    bool started = false;
    std::vector<std::pair<CUnitInstance*, int>> pendingHits;
};
