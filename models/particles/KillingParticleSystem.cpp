/*
 * Moves sets of damaging particles step by step, on the server with full authority and on clients
 * as a mirror. update launches, ages and moves them and puts the touched units in the caller's
 * map; the caller passes the hits it accepts to onUnitHit. Death has two stages: a step marks the
 * particle, and removeDeadParticles, which update does not call itself, takes it out. A particle
 * and its visual are paired by index alone, so both vectors must grow and shrink alike. Visuals of
 * removed particles fade in a list of their own, which finish hands to the sequencer.
 */
#include "models/particles/KillingParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Angles.h"
#include "engine/math/CollisionShape.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/MatrixStack.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/UnitGrid.h"
#include "game/army/UnitInstance.h"
#include "game/waypoints/CollisionGrid.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/GameState.h"
#include "game/states/GameStateStack.h"
#include "game/timed/TimedCollectorParticles.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ShockWave.h"
#include "net/NetSession.h"

namespace {

// A particle that met an obstacle dies when its step was held back to this
// fraction of the step's squared length or less.
constexpr float kHeldBackFraction = 0.95f;
// Slots every system has, however few particles it launches at first.
constexpr size_t kMinimumSlots = 32;
// Counts come from scripts: far more particles than any spell shows would
// only take the machine's memory and time.
constexpr int kMaxParticles = 16384;

// The count a script asked for, cut to kMaxParticles with a warning.
int boundedParticleCount(int count, const char* what)
{
    if (count <= kMaxParticles)
        return count;
    logWarning("CKillingParticleSystem: %s of %d particles refused, at most %d", what, count, kMaxParticles);
    return kMaxParticles;
}
// The kind of the states that run a level (loading it, waiting, playing).
constexpr int kLevelStateKind = 3;

// Without a game this is false, so a system standing alone ages its own particles as a server
// does.
bool isClient()
{
    CGame* game = CGame::instance();
    return game && game->isClient();
}

float gameTime()
{
    CEngine* engine = CEngine::instance();
    const TRenderContext* context = engine ? engine->getRenderContext() : nullptr;
    return context ? context->gameTime : 0.0f;
}

// What a server tells its clients about a system (the 0x80 message).
constexpr uint8_t kKillingParticleMessage = 0x80;
enum EKillingParticleNews { NEWS_PARTICLE_REMOVED = 0, NEWS_STARTED = 1, NEWS_UNIT_HIT = 2, NEWS_SYSTEM_GONE = 3 };

// Volumes and items tell units that they entered them; spells pass through.
bool isObstacleKind(int kind)
{
    return kind != COLLISION_SHAPE_VOLUME && kind != COLLISION_SHAPE_ITEM;
}

struct TAnyUnit {
    bool operator()(const CUnitInstance&) const { return true; }
};

} // namespace

void CKillingParticle::registerAttributes(CAttributeTable<CKillingParticle>& table)
{
    // The dead mark has no attribute, which is why writeChildren must leave out dead particles:
    // they would come back alive.
    table.setElementName("killing_particle")
        .addFloat("damage_radius", &CKillingParticle::damage_radius, -1.0f)
        .addFloat("velocity", &CKillingParticle::velocity, -1.0f)
        .addFloat("time_to_death", &CKillingParticle::time_to_death, 0.0f)
        .addPoint("position", &CKillingParticle::position, TPoint())
        .addFloat("yaw", &CKillingParticle::yaw, 0.0f);
}

void CKillingParticle::set_yaw(float value)
{
    yaw = wrap_angle(value);
}

void CKillingParticle::set_life_time(float seconds)
{
    // Kept as an absolute time: 2.5 seconds set at game time 100 gives 102.5.
    time_to_death = seconds + gameTime();
}

bool TUnitIdOrder::operator()(const CUnitInstance* a, const CUnitInstance* b) const
{
    // Both pointers are dereferenced, so a null unit must not get into a hit map.
    return a->get_net_id() < b->get_net_id();
}

CKillingParticleSystem::CKillingParticleSystem(int systemId) : CKillingParticleSystem(0, nullptr, "", "", systemId) {}

CKillingParticleSystem::CKillingParticleSystem(int particlesToLaunch, const CShockWave* source,
                                               std::string startFunction, std::string hitFunction, int systemId)
    : source(source), startFunction(std::move(startFunction)), hitFunction(std::move(hitFunction)),
      particlesToLaunch(boundedParticleCount(particlesToLaunch, "a launch"))
{
    // The bounded member is meant here, not the raw parameter of the same name. A negative count
    // is raised to 0 before the cast, which would make it huge. 10 particles give 32 slots, 40
    // give 40; later generations must fit in the same slots.
    capacity = std::max(size_t(std::max(this->particlesToLaunch, 0)), kMinimumSlots);
    particles.reserve(capacity);
    if (CGame* game = CGame::instance())
        game->addKillingParticleSystem(this, systemId);
    else
        id = systemId;
}

CKillingParticleSystem::~CKillingParticleSystem()
{
    // The news carries the id, so it goes out before the game forgets the system.
    tellClients(NEWS_SYSTEM_GONE, -1, -1);
    if (CGame* game = CGame::instance())
        game->removeKillingParticleSystem(this);
}

void CKillingParticleSystem::registerAttributes(CAttributeTable<CKillingParticleSystem>& table)
{
    table.setElementName("killing_particle_system").addInt("id", &CKillingParticleSystem::id, -1);
}

void CKillingParticleSystem::add_particle(const CKillingParticle& particle)
{
    // A spell's slots fill up in a busy moment: the particle is left out.
    if (particles.size() >= capacity) {
        logNotice("Can't create more magic particles");
        return;
    }
    // The constructor reserved every slot, so this does not reallocate and pointers from
    // get_particle_by_id survive an addition.
    particles.push_back(particle);
}

CParticleInstance* CKillingParticleSystem::add_particle_system(const std::string& name)
{
    CEngine* engine = CEngine::instance();
    CParticleManager* manager = engine ? engine->getParticles() : nullptr;
    CParticleInstance* instance = manager ? manager->createInstance(name, true) : nullptr;
    // Pushed even when the instance is null: a skipped entry would pair every later visual with
    // the wrong particle.
    visuals.push_back(TVisual{name, std::unique_ptr<CParticleInstance>(instance)});
    return instance;
}

void CKillingParticleSystem::del_particle(int index)
{
    // Marking instead of erasing keeps the indexes steady for a step or script still using them.
    if (!isClient() && hasParticle(index))
        particles[size_t(index)].dead = true;
}

CKillingParticle* CKillingParticleSystem::get_particle_by_id(int index)
{
    // The pointer belongs to the slot, not the particle: a removal may put another particle there.
    return hasParticle(index) ? &particles[size_t(index)] : nullptr;
}

std::vector<std::string> CKillingParticleSystem::getVisualNames() const
{
    std::vector<std::string> names;
    for (const TVisual& visual : visuals)
        names.push_back(visual.name);
    return names;
}

void CKillingParticleSystem::writeStatus(std::ostream& stream) const
{
    writeElement(stream, *this);
}

void CKillingParticleSystem::writeChildren(std::ostream& stream) const
{
    // Skipping the dead closes the gaps: if particle 1 of 0, 1 and 2 is dead, particle 2 is
    // written second, its visual with it.
    for (size_t index = 0; index < particles.size(); ++index) {
        if (particles[index].dead)
            continue;
        CKillingParticle::writeElement(stream, particles[index]);
        if (index < visuals.size())
            stream << "<killing_particle_visual name=\"" << escapeXMLText(visuals[index].name) << "\"/>\n";
    }
}

std::string CKillingParticleSystem::getLuaRef() const
{
    return "get_kps_by_id(" + std::to_string(id) + ")";
}

void CKillingParticleSystem::removeParticle(int index)
{
    if (!hasParticle(index))
        return;
    // Sent with the index from before the swap, under which the clients still hold the particle.
    tellClients(NEWS_PARTICLE_REMOVED, index, -1);
    const size_t slot = size_t(index);
    if (slot < visuals.size()) {
        // Taken out first, so that overwriting the slot does not destroy an instance that still
        // has to fade.
        std::unique_ptr<CParticleInstance> fading = std::move(visuals[slot].instance);
        visuals[slot] = std::move(visuals.back());
        visuals.pop_back();
        if (fading) {
            fading->kill();
            fadingVisuals.push_back(std::move(fading));
        }
    }
    // With four particles, removing 1 puts particle 3 at index 1. The visuals were swapped the
    // same way above.
    particles[slot] = particles.back();
    particles.pop_back();
}

void CKillingParticleSystem::removeDeadParticles()
{
    // Goes from the back because a removal fills the hole with the last particle, which has then
    // been looked at already; going forward would skip it.
    for (int index = int(particles.size()) - 1; index >= 0; --index)
        if (particles[size_t(index)].dead) {
            particles[size_t(index)].dead = false;
            removeParticle(index);
        }
}

void CKillingParticleSystem::set_generate_particles(int count, float period)
{
    generationCount = boundedParticleCount(count, "a generation");
    generationPeriod = period;
}

void CKillingParticleSystem::set_speed_change(float time, float factor)
{
    speedChangeTime = time;
    speedChangeFactor = factor;
}

void CKillingParticleSystem::setInternalState(uint32_t random, float time, float timer)
{
    randomState = random;
    currentTime = time;
    generationTimer = timer;
}

float CKillingParticleSystem::get_rand()
{
    // A shift register: a set top bit mixes in the constant, then the state moves one bit left.
    // The initial 0x12345678 becomes 0x2468ACF0, about 0.142. A state of 0 stays 0, and the
    // largest states round to exactly 1.0, which matters when the result is scaled to an index.
    if (int32_t(randomState) < 0)
        randomState ^= 0x04C11DB7u;
    randomState <<= 1;
    return float(double(randomState) * (1.0 / 4294967296.0));
}

TPoint CKillingParticleSystem::get_center() const
{
    return source ? source->get_center() : TPoint();
}

CUnitInstance* CKillingParticleSystem::get_owner() const
{
    return source ? source->get_owner() : nullptr;
}

float CKillingParticleSystem::get_damage() const
{
    return source ? source->getMaximumDamage() : 0.0f;
}

void CKillingParticleSystem::start()
{
    started = true;
    if (particlesToLaunch <= 0)
        return;
    // Told before the script runs, so that clients hear of the launch ahead of any news the script
    // causes.
    tellClients(NEWS_STARTED, particlesToLaunch, -1);
    callStartFunction();
}

// Only a server speaks; the news goes on the stream channel, which loses nothing.
void CKillingParticleSystem::tellClients(int news, int value, int unitId) const
{
    CGame* game = CGame::instance();
    CNetSession* session = game ? game->getSession() : nullptr;
    if (!session || session->isClient())
        return;
    const int previous = session->selectChannel(CNetSession::kStreamChannel);
    session->beginMessage(kKillingParticleMessage);
    session->writeInt(news);
    session->writeInt(id);
    session->writeInt(value);
    // Two bytes, the low one first: id 300 goes as 2C 01, and -1, for no unit, as FF FF.
    const uint16_t unit = uint16_t(int16_t(unitId));
    const uint8_t bytes[2] = {uint8_t(unit), uint8_t(unit >> 8)};
    session->write(bytes, sizeof bytes);
    session->selectChannel(previous);
}

// Called at once, not queued: the particles must exist before the step moves them.
void CKillingParticleSystem::callStartFunction()
{
    CGame* game = CGame::instance();
    CScripter* scripter = game ? game->getScripter() : nullptr;
    if (!scripter || startFunction.empty())
        return;
    scripter->callLuaHook(startFunction, this);
}

void CKillingParticleSystem::update(float dt, THitMap& hits)
{
    const bool client = isClient();
    const float previousTime = currentTime;
    currentTime += dt;
    // True in the one step whose span holds the change time, so the factor is applied once. The
    // default of -1 lies before a clock that starts at 0. Particles launched further down keep the
    // velocity they were given.
    if (previousTime <= speedChangeTime && speedChangeTime < currentTime)
        for (CKillingParticle& particle : particles)
            particle.velocity *= speedChangeFactor;
    if (!client) {
        generationTimer += dt;
        // One generation a step at most: a period of 0.5 and a step of 1.2 launch once and leave
        // 0.7 on the timer. With the default period and count of 0, the first server step sets
        // particlesToLaunch to 0, so the initial start() has to come before it.
        if (generationTimer >= generationPeriod) {
            generationTimer -= generationPeriod;
            particlesToLaunch = generationCount;
            if (particlesToLaunch > 0)
                start();
        }
    }
    const float now = gameTime();
    // Counted after the launch, so new particles move at once. Particles already marked dead are
    // not skipped, so removeDeadParticles has to run before the next update, or they would hit
    // again.
    const size_t moving = particles.size();
    for (size_t index = 0; index < moving; ++index) {
        CKillingParticle& particle = particles[index];
        if (!client && particle.time_to_death > 0.0f && particle.time_to_death < now) {
            particle.dead = true;
            continue;
        }
        const float step = dt * particle.velocity;
        particle.set_position(particle.get_position() + angle2vector(particle.get_yaw()) * step);
        collide(particle, int(index), step * step, hits);
        if (index < visuals.size() && visuals[index].instance)
            visuals[index].instance->set_position(particle.get_position());
    }
    for (TVisual& visual : visuals)
        if (visual.instance)
            visual.instance->update(dt);
    // A faded visual with nothing left to show goes at once.
    fadingVisuals.erase(std::remove_if(fadingVisuals.begin(), fadingVisuals.end(),
                                       [dt](const std::unique_ptr<CParticleInstance>& fading) {
                                           return !fading->update(dt);
                                       }),
                        fadingVisuals.end());
    if (client) {
        // Taken out first, so that a hit arriving while these are handled waits for the next step
        // and does not disturb the loop.
        const auto received = std::move(pendingHits);
        pendingHits.clear();
        // A hit whose particle has been removed since it arrived is dropped.
        for (const auto& hit : received)
            if (hasParticle(hit.second))
                onUnitHit(hit.first, hit.second);
    }
}

void CKillingParticleSystem::collide(CKillingParticle& particle, int index, float stepSquared, THitMap& hits)
{
    CGame* game = CGame::instance();
    if (!game)
        return;
    // Units are gathered where the full step ends, before obstacles correct the position. This
    // fills the map on a client too.
    if (const CUnitGrid* grid = game->getUnitGrid()) {
        touched.clear();
        grid->collectInCircle(particle.get_position(), particle.damage_radius, TAnyUnit(), affectDeadUnits, touched);
        for (CUnitInstance* unit : touched)
            hits[unit] = index;
    }
    if (collisionsDisabled) {
        game->placeOnGround(particle);
        return;
    }
    const bool met = meetShapes(particle);
    game->updateElemPosition(particle);
    // Meeting a shape kills only a particle that it really held back: one
    // that brushed an obstacle and went on at nearly its whole step lives.
    const TPoint moved = particle.getDisplacement();
    // For a step of 1 the limit is 0.95 squared, about 0.975 in length: a particle that moved 0.9
    // dies, one that moved 0.98 lives. Height does not count. A particle with no step at all
    // passes as held back, so meeting a shape kills it.
    const bool heldBack = moved.x * moved.x + moved.z * moved.z <= kHeldBackFraction * stepSquared;
    if (met && heldBack && !game->isClient())
        particle.dead = true;
}

bool CKillingParticleSystem::meetShapes(CKillingParticle& particle) const
{
    const CCollisionGrid* obstacles = CGame::instance()->getCollisionGrid();
    CCollisionShape* support = particle.getSupport();
    // Released before the cell is looked up, so that the support is dropped even where the cell is
    // empty.
    if (support && !support->containsPoint(particle.get_position(), 0.0f))
        particle.setSupport(nullptr);
    const CCollisionGrid::VShapes* cell = obstacles ? obstacles->bucketAt(particle.get_position()) : nullptr;
    if (!cell)
        return false;
    // A copy: a shape's reaction may touch the grid.
    const CCollisionGrid::VShapes shapes = *cell;
    // The call to collide stands before the test of met, so each obstacle in the cell reacts; the
    // other order would stop at the first one met.
    bool met = false;
    for (CCollisionShape* shape : shapes)
        if (shape->enabled && isObstacleKind(shape->getShapeKind()))
            met = shape->collide(particle) || met;
    return met;
}

void CKillingParticleSystem::onUnitHit(CUnitInstance* unit, int particle)
{
    CGame* game = CGame::instance();
    CScripter* scripter = game ? game->getScripter() : nullptr;
    if (scripter && !hitFunction.empty())
        scripter->queueCall(hitFunction, {CScripter::objectArgument(unit), getLuaRef(), std::to_string(particle)});
    tellClients(NEWS_UNIT_HIT, particle, unit ? unit->get_net_id() : -1);
}

void CKillingParticleSystem::finish()
{
    CGame* game = CGame::instance();
    const CGameState* top = game ? game->getStateStack().top() : nullptr;
    // Outside a level nothing is ended here: particles and visuals stay with the system.
    if (!top || top->getKind() != kLevelStateKind)
        return;
    // Each removal moves the last particle into slot 0, is told to the clients and sends the
    // visual to the fading list.
    while (!particles.empty())
        removeParticle(0);
    CSequencer* sequencer = game->getSequencer();
    if (!sequencer || fadingVisuals.empty())
        return;
    sequencer->addAction(new CTimedCollectorParticles(std::move(fadingVisuals)), 0.0f, 0.0f);
    fadingVisuals.clear();
}

void CKillingParticleSystem::renderDebug(TRenderContext& context) const
{
    if (!context.r_helpers)
        return;
    for (const CKillingParticle& particle : particles) {
        // The circle takes the world position itself, while the axes are drawn at the origin of
        // the matrix pushed for them.
        drawCircle(particle.get_position(), particle.damage_radius, 1, 0xFFFFFFFFu);
        if (CMatrixStack* stack = context.matrixStack) {
            stack->push();
            TMatrix placement;
            placement.setTranslation(particle.get_position());
            stack->multMatrixLocal(placement);
            drawAxes(1.0f);
            stack->pop();
        }
    }
}
