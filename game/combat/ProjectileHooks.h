#pragma once

class CAnimatedMeshInstance;
class CMeshInstance;
class CProjectile;
class CUnitInstance;

// The level script's hooks on projectiles, named by a prefix joined to the
// projectile prop's name ("on_projectile_launched_arrow"): called at once,
// only when the level defines them. A hook that fails is reported under its
// name and the projectile goes on.
void callProjectileLaunchedHook(CUnitInstance* owner, CProjectile& projectile);
void callProjectileCollisionHook(CUnitInstance* owner, CProjectile& projectile);
// The projectile ended on an animated mesh, which shows the mesh instance.
void callProjectileMeshCollisionHook(CUnitInstance* owner, CAnimatedMeshInstance* animatedMesh, CMeshInstance* mesh,
                                     CProjectile& projectile);
