#pragma once
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/Point.h"
#include "engine/math/SpatialElem.h"
#include "engine/support/ScriptObject.h"
#include "engine/support/XMLClass.h"

class CParticleInstance;
class CShockWave;
class CUnitInstance;
struct TRenderContext;

// One particle of a killing-particle system, read and written through its
// attribute table (element "killing_particle"): it runs along its yaw at its
// velocity and hurts the units within its damage radius. A placed object, so
// that the ground and the obstacles treat it as they treat units.
class CKillingParticle : public CSpatialElem, public CXMLClass<CKillingParticle> {
public:
    // Missing attributes read as -1, as saved games have always had them.
    static void registerAttributes(CAttributeTable<CKillingParticle>& table);

    // The yaw is kept within -pi..pi.
    void set_yaw(float value) override;
    // Dies that many seconds of game time from now.
    void set_life_time(float seconds);

    float damage_radius = 1.0f;
    float velocity = 10.0f;
    // The game time it dies at; 0 or less: never of age.
    float time_to_death = 0.0f;
    // Set when the particle is to go; it goes at the start of the next step.
    bool dead = false;
};

// Orders hit units by id, so every machine handles one step's hits alike.
struct TUnitIdOrder {
    bool operator()(const CUnitInstance* a, const CUnitInstance* b) const;
};

// A set of particles that hurt the units they reach (shock waves, spells),
// each shown by a visual particle system. Scripts make the particles: the
// start function (a Lua global called with the system) launches them when the
// system starts and at every generation period; the hit function is queued
// with (unit, system, particle index) for every unit hit. The system does not
// decide damage: its owner (a timed magic) collects the step's hits and
// decides which units it tells the system about.
//
// Each system is registered with the game under its id for as long as it
// lives, so that scripts, saved games and peers find it ("get_kps_by_id(<id>)");
// a game status saves every registered system and gives its particles back.
// A network client only mirrors the server: its particles do not die of age
// and its hits are the ones the server sends; the server tells its clients
// of every launch, removed particle, hit and the system's end.
class CKillingParticleSystem : public CXMLClass<CKillingParticleSystem>, public CScriptObject {
public:
    // The hits of one step: the unit and the index of the last particle that
    // touched it.
    using THitMap = std::map<CUnitInstance*, int, TUnitIdOrder>;

    // Registers with the game under `id`, or under the next free id for -1.
    explicit CKillingParticleSystem(int id = -1);
    // `source` (not owned) gives the centre, owner and damage; `particlesToLaunch`
    // particles are asked of the start function at the first start, and at
    // least that many (32 at least) can live at once. Counts past 16384 are
    // cut to it with a warning.
    CKillingParticleSystem(int particlesToLaunch, const CShockWave* source, std::string startFunction,
                           std::string hitFunction, int id);
    ~CKillingParticleSystem() override;
    CKillingParticleSystem(const CKillingParticleSystem&) = delete;
    CKillingParticleSystem& operator=(const CKillingParticleSystem&) = delete;

    static void registerAttributes(CAttributeTable<CKillingParticleSystem>& table);

    int getId() const { return id; }
    void setId(int value) { id = value; }
    const std::string& getStartFunction() const { return startFunction; }
    const std::string& getHitFunction() const { return hitFunction; }
    const CShockWave* getSource() const { return source; }

    // Refused with "Can't create more magic particles" once every slot is used.
    void add_particle(const CKillingParticle& particle);
    // Shows the particle of the same index by an instance of the named
    // particle system; returns it, or null when the system is unknown (the
    // index stays paired all the same).
    CParticleInstance* add_particle_system(const std::string& name);
    // Marks the particle to go at the next step; the server decides that.
    void del_particle(int index);
    CKillingParticle* get_particle_by_id(int index);
    int get_alive_particles() const { return int(particles.size()); }
    int get_particles_to_launch() const { return particlesToLaunch; }
    const std::vector<CKillingParticle>& getParticles() const { return particles; }
    std::vector<std::string> getVisualNames() const;

    // The "killing_particle_system" element: every particle, each followed by
    // the visual system shown at its index when there is one.
    void writeStatus(std::ostream& stream) const;
    void writeChildren(std::ostream& stream) const override;
    // "get_kps_by_id(<id>)".
    std::string getLuaRef() const;

    // What the server decides for the system (message 0x80). Particles are
    // named by their index in the system; a removed one takes the last one's
    // index, the same on both machines, so the indexes stay in step.
    bool hasParticle(int index) const { return index >= 0 && index < int(particles.size()); }
    void removeParticle(int index);
    void removeDeadParticles();

    // Every `period` seconds (every step for 0) the start function is asked
    // for `count` more particles (at most 16384, as at the start).
    void set_generate_particles(int count, float period);
    int getGenerationCount() const { return generationCount; }
    float getGenerationPeriod() const { return generationPeriod; }
    // Once the system's time passes `time`, every velocity is multiplied by `factor`.
    void set_speed_change(float time, float factor);
    float getSpeedChangeTime() const { return speedChangeTime; }
    float getSpeedChangeFactor() const { return speedChangeFactor; }
    void disable_collisions() { collisionsDisabled = true; }
    bool areCollisionsDisabled() const { return collisionsDisabled; }
    void set_affect_to_dead_units(bool value) { affectDeadUnits = value; }
    void set_affect_to_owner(bool value) { affectOwner = value; }
    bool getAffectToOwner() const { return affectOwner; }
    void set_cancellable(bool value) { cancellable = value; }
    bool isCancellable() const { return cancellable; }

    // Random state, system time and generation timer: what a peer and a
    // saved game need to go on with the same particles.
    void setInternalState(uint32_t randomState, float currentTime, float generationTimer);
    uint32_t getRandomState() const { return randomState; }
    float get_current_time() const { return currentTime; }
    float getGenerationTimer() const { return generationTimer; }
    // 0 to 1, the same sequence on every machine that makes the same calls.
    float get_rand();

    TPoint get_center() const;
    CUnitInstance* get_owner() const;
    float get_damage() const;
    CKillingParticleSystem* get_secondary_kps() const { return secondary; }
    void setSecondary(CKillingParticleSystem* system) { secondary = system; }

    // Calls the start function for the particles to launch (none: nothing).
    void start();
    bool isStarted() const { return started; }
    // Moves the particles on by dt and fills `hits` with the units they
    // touch; launches the next generation on the server, ages particles out
    // there, and hands the hits the server sent to onUnitHit on a client.
    void update(float dt, THitMap& hits);
    // Queues the hit function's call for the unit.
    void onUnitHit(CUnitInstance* unit, int particle);
    // The server says the particle reached the unit; the hit waits there for
    // the next step.
    void hitUnit(CUnitInstance* unit, int particle) { pendingHits.emplace_back(unit, particle); }
    const std::vector<std::pair<CUnitInstance*, int>>& getPendingHits() const { return pendingHits; }
    // Ends the particles while a level runs; what their visuals still show
    // finishes in a timed action of its own.
    void finish();
    // With the context's helpers on: each particle's damage circle and axes.
    void renderDebug(TRenderContext& context) const;

private:
    struct TVisual {
        std::string name;
        std::unique_ptr<CParticleInstance> instance;
    };

    // The units the particle touches go into `hits`; it keeps to the ground
    // or the walkable object under it, and on the server it dies where an
    // obstacle held its step (`stepSquared` long) back.
    void collide(CKillingParticle& particle, int index, float stepSquared, THitMap& hits);
    // Whether an obstacle of the particle's cell stopped it; a walkable top
    // it reaches becomes its support.
    bool meetShapes(CKillingParticle& particle) const;
    // The 0x80 message: what became of the system (news), with a particle
    // index or a count, and the unit hit.
    void tellClients(int news, int value, int unitId) const;
    void callStartFunction();

    int id = -1;
    const CShockWave* source = nullptr;
    std::string startFunction;
    std::string hitFunction;
    size_t capacity = 0;
    std::vector<CKillingParticle> particles;
    std::vector<TVisual> visuals;
    std::vector<std::unique_ptr<CParticleInstance>> fadingVisuals;
    CKillingParticleSystem* secondary = nullptr;
    uint32_t randomState = 0x12345678u;
    int particlesToLaunch = 0;
    int generationCount = 0;
    float generationTimer = 0.0f;
    float generationPeriod = 0.0f;
    float currentTime = 0.0f;
    float speedChangeTime = -1.0f;
    float speedChangeFactor = 1.0f;
    bool affectDeadUnits = false;
    bool affectOwner = false;
    bool collisionsDisabled = false;
    bool cancellable = true;
    bool started = false;
    std::vector<std::pair<CUnitInstance*, int>> pendingHits;
    // The units one particle touches, kept so that a step allocates nothing for them.
    std::vector<CUnitInstance*> touched;
};
