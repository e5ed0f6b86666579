// Particle instances as scripts place them (also burning on a fixed spot), and killing-particle systems as
// scripts reach them: found again by id, the form in which saved Lua code and
// peers name them.
#include "game/Game.h"
#include "game/KillingParticleSystem.h"
#include "models/ParticleInstance.h"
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
        class_<CKillingParticleSystem>("CKillingParticleSystem")
            .def(consoleWord("get_id"), &CKillingParticleSystem::getId)
            .def(consoleWord("to_net_code"), &CKillingParticleSystem::getLuaRef)
    ];
    defineFunction(L, "get_kps_by_id", &getKillingParticleSystem);
    defineFunction(L, "launch_fixed_particles", &launchFixedParticles);
}
