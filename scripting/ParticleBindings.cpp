// Particle instances as scripts place them (also burning on a fixed spot),
// simple bursts, the reload of the particle list, the named particle effects,
// and killing-particle systems as scripts reach them: found again by id, the
// form in which saved Lua code and peers name them.
#include "engine/Engine/Engine.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/UnitInstance.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedParticles.h"
#include "models/effects/NamedEffects.h"
#include "models/particles/KillingParticleSystem.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ParticleManager.h"
#include "models/particles/ShockWave.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

// Gives Lua scripts their access to particles: free functions to find, launch, reload and register
// them, and the classes those calls hand back. Each function looks up the game, the engine or the
// named effects anew when it is called and keeps no pointer between calls, so a script that runs
// before one of them exists gets null, false or no effect. Launching simple bursts and reloading
// the particle list both go through the engine's particle manager, while fixed particles and
// killing systems come from the game. The registration function at the end ties it all to a Lua
// state.
CKillingParticleSystem* getKillingParticleSystem(int id)
{
    CGame* game = CGame::instance();
    return game ? game->getKillingParticleSystem(id) : nullptr;
}

// Null without a game, which luabind hands to the script as nil, so a caller has to test the
// result before using it.
CParticleInstance* launchFixedParticles(const std::string& systemName, const TPoint& position)
{
    CGame* game = CGame::instance();
    return game ? game->launchFixedParticles(systemName, position) : nullptr;
}

// Null while there is no engine; both callers test it before they touch the manager.
CParticleManager* engineParticles()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getParticles() : nullptr;
}

// True only when the burst was launched. A missing manager, an unknown name and a full ring all
// give false, so a script cannot tell them apart; the log can.
bool launchSimpleParticles(const std::string& name, const CSpatialElem& object)
{
    CParticleManager* particles = engineParticles();
    if (particles && particles->getSimpleParticles().launchParticles(name, object, 1.0f))
        return true;
    // A ring full of the bursts of a busy moment is normal play: the burst is
    // left out, and only the log says so.
    static constexpr char kNotLaunched[] =
        "Error el sistema de particulas simple '%s' no se ha encontrado o ha superado el numero permido";
    // The failed launch does not say why, so the name is looked up among the rings: a name that
    // has them is known and earns a notice, while an unknown name, or no manager at all, earns a
    // warning. Both share one text, which covers either cause.
    if (particles && particles->getSimpleParticles().getRings().count(name) != 0)
        logNotice(kNotLaunched, name.c_str());
    else
        logWarning(kNotLaunched, name.c_str());
    return false;
}

// The actions that hold instances go first; the cores unbind whatever else
// still holds one.
bool reloadParticles(const std::string& path)
{
    CGame* game = CGame::instance();
    CParticleManager* particles = engineParticles();
    // Resolved before anything is removed: a path that resolves to nothing returns false with the
    // running actions and the loaded list untouched.
    const std::string resolved = resolveGameFile(path, "reload_particles");
    if (!particles || resolved.empty())
        return false;
    // Has to come before the load, while the instances these actions hold still belong to the old
    // list. Without a game or a sequencer there is nothing to remove, and the load goes ahead all
    // the same.
    if (CSequencer* sequencer = game ? game->getSequencer() : nullptr)
        sequencer->removeActionsMatching(CTimedAction::REMOVE_PARTICLES_RELOADED, -1);
    // A load that fails also gives false, but by then the actions are already gone.
    return particles->load(resolved);
}

// Without the named effects the call does nothing and the script is not told; a later lookup then
// gives null.
void registerParticles(const std::string& name, CTimedParticles* particles)
{
    if (CNamedEffects* named = namedEffects())
        named->registerParticles(name, particles);
}

CTimedParticles* getRegisteredParticles(const std::string& name)
{
    CNamedEffects* named = namedEffects();
    return named ? named->getParticles(name) : nullptr;
}

void unregisterParticles(const std::string& name)
{
    if (CNamedEffects* named = namedEffects())
        named->unregisterParticles(name);
}

} // namespace

// CSpatialElem is only named as a base here, so its own binding must be in the Lua state before
// this runs. Thanks to that base, a script can pass a particle instance or a killing particle as
// the object of launch_simple_particles.
void register_particle_bindings(lua_State* L)
{
    using namespace luabind;
    // Of these classes only CKillingParticle has a constructor for scripts; objects of the others
    // reach Lua from calls. Its damage_radius and velocity are written straight into the fields,
    // with no setter in between.
    module(L)[
        class_<CParticleInstance, CSpatialElem>("CParticleInstance")
            .def(consoleWord("set_direction"), &CParticleInstance::set_direction)
            .def(consoleWord("set_scale"), &CParticleInstance::set_scale)
            .def(consoleWord("set_scale_time"), &CParticleInstance::set_scale_time)
            .def(consoleWord("kill"), &CParticleInstance::kill)
            .def(consoleWord("add_system_particle"), &CParticleInstance::add_system_particle)
            .def(consoleWord("set_yaw_3d_orientation"), &CParticleInstance::set_yaw_3d_orientation),
        class_<CKillingParticle, CSpatialElem>("CKillingParticle")
            .def(constructor<>())
            .def(consoleWord("set_life_time"), &CKillingParticle::set_life_time)
            .def_readwrite("damage_radius", &CKillingParticle::damage_radius)
            .def_readwrite("velocity", &CKillingParticle::velocity),
        class_<CShockWave>("CShockWave")
            .def(consoleWord("get_center"), &CShockWave::get_center)
            .def(consoleWord("get_damage"), &CShockWave::get_damage)
            .def(consoleWord("get_owner"), &CShockWave::get_owner),
        class_<CKillingParticleSystem>("CKillingParticleSystem")
            .def(consoleWord("get_id"), &CKillingParticleSystem::getId)
            .def(consoleWord("to_net_code"), &CKillingParticleSystem::getLuaRef)
            .def(consoleWord("add_particle"), &CKillingParticleSystem::add_particle)
            .def(consoleWord("add_particle_system"), &CKillingParticleSystem::add_particle_system)
            .def(consoleWord("del_particle"), &CKillingParticleSystem::del_particle)
            .def(consoleWord("get_particle_by_id"), &CKillingParticleSystem::get_particle_by_id)
            .def(consoleWord("get_alive_particles"), &CKillingParticleSystem::get_alive_particles)
            .def(consoleWord("get_particles_to_launch"), &CKillingParticleSystem::get_particles_to_launch)
            .def(consoleWord("set_generate_particles"), &CKillingParticleSystem::set_generate_particles)
            .def(consoleWord("set_speed_change"), &CKillingParticleSystem::set_speed_change)
            .def(consoleWord("disable_collisions"), &CKillingParticleSystem::disable_collisions)
            .def(consoleWord("set_affect_to_dead_units"), &CKillingParticleSystem::set_affect_to_dead_units)
            .def(consoleWord("set_affect_to_owner"), &CKillingParticleSystem::set_affect_to_owner)
            .def(consoleWord("set_cancellable"), &CKillingParticleSystem::set_cancellable)
            .def(consoleWord("get_center"), &CKillingParticleSystem::get_center)
            .def(consoleWord("get_owner"), &CKillingParticleSystem::get_owner)
            .def(consoleWord("get_damage"), &CKillingParticleSystem::get_damage)
            .def(consoleWord("get_rand"), &CKillingParticleSystem::get_rand)
            .def(consoleWord("get_current_time"), &CKillingParticleSystem::get_current_time)
            .def(consoleWord("get_secondary_kps"), &CKillingParticleSystem::get_secondary_kps)
    ];
    // The way back from get_id: a script keeps the number and asks for the system again, testing
    // for nil.
    defineFunction(L, "get_kps_by_id", &getKillingParticleSystem);
    defineFunction(L, "launch_fixed_particles", &launchFixedParticles);
    defineFunction(L, "launch_simple_particles", &launchSimpleParticles);
    // The same word is passed to resolveGameFile in reloadParticles, so a rename has to change
    // both.
    defineFunction(L, "reload_particles", &reloadParticles);
    defineFunction(L, "register_particles", &registerParticles);
    defineFunction(L, "get_registered_particles", &getRegisteredParticles);
    defineFunction(L, "unregister_particles", &unregisterParticles);
}
