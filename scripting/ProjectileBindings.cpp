// The projectiles in flight as scripts see them, and the two ways scripts
// make them: add_projectile (also the statement saved games rebuild them
// with) and launch_projectile.
#include "engine/StaticMeshes/MeshInstance.h"
#include "game/Game.h"
#include "game/army/UnitInstance.h"
#include "game/combat/Projectile.h"
#include "game/combat/ProjectileManager.h"
#include "game/items/PropManager.h"
#include "game/trackers/ProjectileTracker.h"
#include "scripting/BindingWords.h"
#include "scripting/LuaBindings.h"

namespace {

CProjectileManager* projectiles()
{
    CGame* game = CGame::instance();
    return game ? game->getProjectileManager() : nullptr;
}

void addProjectile(CUnitInstance* owner, const std::string& propName, TGiven<CMeshInstance> mesh,
                   const std::string& particles, float damage, TGiven<CProjectileTracker> path)
{
    if (CProjectileManager* manager = projectiles())
        manager->addProjectile(owner, propName, mesh.take(), particles, damage, path.take());
}

// Only the server and a single-player game shoot; an unknown bow shoots nothing.
void launchProjectile(CUnitInstance* unit, const std::string& bowName, const TPoint& from, const TPoint& to)
{
    CGame* game = CGame::instance();
    CProjectileManager* manager = projectiles();
    const CProp* bow = game && game->getPropManager() ? game->getPropManager()->findProp(bowName) : nullptr;
    if (!unit || !bow || !manager || game->isClient())
        return;
    manager->launch(*unit, from, to, *bow);
}

} // namespace

void register_projectile_bindings(lua_State* L)
{
    using namespace luabind;
    module(L)[
        class_<CProjectile>("CProjectile")
            .def(consoleWord("get_mesh"), &CProjectile::get_mesh)
            .def(consoleWord("get_attack_factor"), &CProjectile::get_attack_factor)
            .def(consoleWord("get_owner"), &CProjectile::get_owner)
            .def(consoleWord("get_launcher"), &CProjectile::get_launcher)
    ];
    defineFunction(L, "add_projectile", &addProjectile);
    defineFunction(L, "launch_projectile", &launchProjectile);
}
