#pragma once
#include <cstddef>
#include <iosfwd>
#include <list>
#include <memory>
#include <string>

#include "engine/math/Point.h"

class CMeshInstance;
class CProjectile;
class CProjectileTracker;
class CProp;
class CUnitInstance;
struct TRenderContext;

// The projectiles in flight, newest last. The playing state updates and
// draws them once a frame ("Projectiles Update", "Projectiles Render"); they
// are cleared with the level and before a game status is read, and saved as
// the Lua code of "projectiles_status", which rebuilds each one through
// add_projectile. A launch on the server reaches the clients as the same
// code.
class CProjectileManager {
public:
    CProjectileManager();
    ~CProjectileManager();
    CProjectileManager(const CProjectileManager&) = delete;
    CProjectileManager& operator=(const CProjectileManager&) = delete;

    // A projectile of the named prop shown by the mesh (which it takes over)
    // and flown by the path, carrying the particle system when it is named.
    // Null, after a warning, without an owner, a mesh, a path or a prop of
    // that name (a saved game may name what is no longer there).
    CProjectile* addProjectile(CUnitInstance* owner, const std::string& propName, std::unique_ptr<CMeshInstance> mesh,
                               const std::string& particles, float damage, std::unique_ptr<CProjectileTracker> path);
    // The unit shoots the projectile the long-distance prop names from the
    // start toward the target, arched by the bow's loft over the distance to
    // the unit's enemy (to the target without one), at the bow's speed.
    CProjectile* launch(CUnitInstance& unit, const TPoint& start, const TPoint& target, const CProp& bow);
    // The same from where the unit holds its arrow.
    CProjectile* launchFromUnit(CUnitInstance& unit, const TPoint& target, const CProp& bow);
    static TPoint getLaunchPoint(CUnitInstance& unit);

    void update(float elapsed);
    // Each mesh joins its prop's batch, drawn with the props of the frame.
    void render(TRenderContext& context);
    void renderTrails(TRenderContext& context);
    void clear();
    // The "projectiles_status" section of the game-status document.
    void writeStatus(std::ostream& stream) const;

    size_t getCount() const { return projectiles.size(); }
    const std::list<std::unique_ptr<CProjectile>>& getProjectiles() const { return projectiles; }

private:
    // The launch's Lua code to every other machine.
    static void replicate(const CProjectile& projectile);

    std::list<std::unique_ptr<CProjectile>> projectiles;
    bool updating = false;
    // The projectiles in flight when it happened go at the end of the update.
    bool clearedDuringUpdate = false;
};
