#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/math/Matrix.h"
#include "engine/render/TrailLines.h"
#include "engine/support/ScriptObject.h"
#include "game/army/UnitInstance.h"

class CMeshInstance;
class CProjectileTracker;
class CProp;
class CTimedParticles;
struct TRenderContext;

// One arrow or thrown weapon in flight: a static mesh that its path flies
// along a ballistic arc, a trail behind it and, perhaps, a particle system
// carried along. Each update it looks for the first unit near its way that
// the last move crossed (a magic shield, a held shield from the front, then
// the body's bone volumes); a unit or the world (ground, terrain edge, a
// mesh, a tree, an animated mesh) ends it. Where the projectile prop gives a
// time attached, the mesh then stays stuck in what it struck for that long,
// as a timed action of the sequencer. The projectile manager owns it; Lua
// only observes it.
class CProjectile : public CScriptObject {
public:
    // The mesh and the path become the projectile's; the owner must be set.
    CProjectile(CUnitInstance& owner, CProp& prop, std::unique_ptr<CMeshInstance> mesh,
                std::unique_ptr<CProjectileTracker> path, float damage);
    ~CProjectile() override;
    CProjectile(const CProjectile&) = delete;
    CProjectile& operator=(const CProjectile&) = delete;

    // The particle system rides on the mesh until the projectile ends, in the
    // game's current sequencer; left out of the sequencer's saved status, as
    // the projectile's own text brings it back.
    void attachParticles(const std::string& systemName);
    // One frame of flight; true once the projectile has ended.
    bool update(float elapsed);
    // Queues the mesh in its prop's batch of this frame.
    void render(TRenderContext& context) const;
    void renderTrail(TRenderContext& context);
    // The statements that make the projectile again (its mesh, placed, then
    // add_projectile); every name from the data is a quoted Lua literal.
    void writeLuaCode(std::ostream& out) const;

    // The projectile prop's name.
    const std::string& getDefinitionName() const;
    CMeshInstance* get_mesh() const { return mesh.get(); }
    float get_attack_factor() const;
    CUnitInstance* get_owner() const { return owner.get(); }
    // Who really shot: a vehicle's rider, else the owner.
    CUnitInstance* get_launcher() const { return launcher.get(); }
    const CProp& getProp() const { return prop; }
    float getDamage() const { return damage; }
    const CProjectileTracker& getPath() const { return *path; }
    CTimedParticles* getParticles() const { return particles.get(); }

private:
    // What the last move struck of a unit.
    struct TUnitStrike {
        CUnitInstance* unit = nullptr;
        THitRecord hit;
        // A shield stopped it, or a friend of a computer unit: no damage, and
        // it does not stick.
        bool harmless = false;
        bool sticks = true;
    };
    // The first unit near the way ahead whose shield or body the move from
    // `from` to `to` crossed.
    TUnitStrike findStrike(const TPoint& from, const TPoint& to);
    bool strikeUnit(CUnitInstance& unit, const TPoint& from, const TPoint& to, TUnitStrike& strike);
    bool crossesMagicShield(CUnitInstance& unit, const TPoint& from, const TPoint& to) const;
    bool crossesShield(CUnitInstance& unit, const TPoint& from, const TPoint& to, THitRecord& hit);
    void lightMesh();
    // The particles stop emitting and die away after the prop's time.
    void releaseParticles();
    void end(const TUnitStrike& strike);
    // The mesh stays where it struck; false when it has nothing to stay on.
    void stick(const TUnitStrike& strike, int worldCode);
    void destroyMesh();

    std::unique_ptr<CMeshInstance> mesh;
    std::unique_ptr<CProjectileTracker> path;
    TTrailDefinition trailDefinition;
    CTrailLines trail;
    // The mesh's world matrix at the last update; the trail follows it.
    TMatrix transform = TMatrix::identity();
    bool updated = false;
    // Its batch draws the mesh.
    CProp& prop;
    TLiveRef<CUnitInstance> owner;
    TLiveRef<CUnitInstance> launcher;
    float damage;
    // The sequencer owns the action; the projectile lets go of it at its end.
    TLiveRef<CTimedParticles> particles;
    bool ownerIsPlayer = false;
};
