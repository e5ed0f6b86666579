/*
 * Lets the level script react to projectiles: the entry points pack the owner, the projectile and,
 * for a mesh hit, both mesh objects into hook arguments, in the order the Lua function receives
 * them. They share one helper that builds the function's name and makes the call.
 */
#include "game/combat/ProjectileHooks.h"

#include <string>
#include <vector>

#include "engine/StaticMeshes/MeshInstance.h"
#include "game/Game.h"
#include "game/combat/Projectile.h"
#include "game/script/Scripter.h"
#include "models/animated/AnimatedMeshInstance.h"

namespace {

void callIfDefined(const std::string& prefix, const CProjectile& projectile,
                   const std::vector<CScripter::THookArgument>& arguments)
{
    CGame* game = CGame::instance();
    CScripter* scripter = game ? game->getScripter() : nullptr;
    // The prop's name picks the function, so "arrow" and "spear" react separately: a collision
    // looks up "on_projectile_collision_arrow" for the first.
    const std::string name = prefix + projectile.getDefinitionName();
    // Asking first makes an undefined hook a quiet no-op, also when there is no game or scripter.
    if (scripter && scripter->isFunctionDefined(name))
        scripter->callHook(name, "", arguments, nullptr);
}

} // namespace

void callProjectileLaunchedHook(CUnitInstance* owner, CProjectile& projectile)
{
    callIfDefined("on_projectile_launched_", projectile,
                  {CScripter::hookArgument(owner), CScripter::hookArgument(&projectile)});
}

void callProjectileCollisionHook(CUnitInstance* owner, CProjectile& projectile)
{
    callIfDefined("on_projectile_collision_", projectile,
                  {CScripter::hookArgument(owner), CScripter::hookArgument(&projectile)});
}

void callProjectileMeshCollisionHook(CUnitInstance* owner, CAnimatedMeshInstance* animatedMesh, CMeshInstance* mesh,
                                     CProjectile& projectile)
{
    callIfDefined("on_projectile_collision_animated_mesh_", projectile,
                  {CScripter::hookArgument(owner), CScripter::hookArgument(animatedMesh),
                   CScripter::hookArgument(mesh), CScripter::hookArgument(&projectile)});
}
