// Particle instances as scripts place them (also burning on a fixed spot), and killing-particle systems as
// scripts reach them: found again by id, the form in which saved Lua code and
// peers name them.
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "models/particles/KillingParticleSystem.h"
#include "models/particles/ParticleInstance.h"
#include "models/particles/ShockWave.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

CKillingParticleSystem* getKillingParticleSystem(int id)
{
    CGame* game = CGame::instance();
    return game ? game->getKillingParticleSystem(id) : nullptr;
}

CParticleInstance* launchFixedParticles(const std::string& systemName, const TPoint& position)
{
    CGame* game = CGame::instance();
    return game ? game->launchFixedParticles(systemName, position) : nullptr;
}

} // namespace

void register_particle_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[
        class_<CParticleInstance, CSpatialElem>("CParticleInstance")
            .def(consoleWord("set_direction"), &CParticleInstance::set_direction)
            .def(consoleWord("set_scale"), &CParticleInstance::set_scale),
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
    defineFunction(L, "get_kps_by_id", &getKillingParticleSystem);
    defineFunction(L, "launch_fixed_particles", &launchFixedParticles);
}
