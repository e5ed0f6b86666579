/*
 * Flies a projectile frame by frame and settles what it hits. update() lets the path move the
 * mesh, refreshes the matrix, trail and light, then tests the segment just flown against nearby
 * units. When a unit is struck or the path is finished, end() lets the particles go, calls the
 * script hooks and either hands the mesh to a timed action or destroys it. An empty mesh marks a
 * projectile that is over: update() then answers true, and render() and writeLuaCode() do nothing.
 * The owner is held by a live reference and tested for null before it is used.
 */
#include "game/combat/Projectile.h"

#include <algorithm>
#include <cmath>
#include <ostream>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/math/Angles.h"
#include "engine/math/BoundingVol.h"
#include "engine/math/FloatText.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/GameQueries.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/UnitGrid.h"
#include "game/combat/ProjectileHooks.h"
#include "game/items/Prop.h"
#include "game/script/ObjectWatchRegistry.h"
#include "game/script/Sequencer.h"
#include "game/timed/TimedAttachedProjectile.h"
#include "game/timed/TimedParticles.h"
#include "game/trackers/ProjectileTracker.h"
#include "game/trackers/SpatialElemTracker.h"
#include "models/animated/AnimatedMeshManager.h"
#include "models/particles/ParticleInstance.h"
#include "models/skinned/ModelInstance.h"
#include "net/NetSession.h"

namespace {

// Limits which units findStrike() examines, not how close a shot must pass to hit. The fixed value
// serves when there is no game.
float checkRadius()
{
    return game() ? game()->getOptions().projectileCheckEnemiesRadius : 4.0f;
}

// The ribbon runs across the tail of the mesh, so that it widens behind the
// flight instead of lying on its line.
std::vector<std::vector<TPoint>> tailPath(const CMeshInstance& mesh)
{
    // Both points lie at the box's lowest z, which is taken as the tail. A box from x -0.1 to 0.1
    // with its lowest z at -0.5 gives (-0.1, 0, -0.5) and (0.1, 0, -0.5).
    const CVolAABBox& box = mesh.getLocalBox();
    return {{TPoint(box.min.x, 0.0f, box.min.z), TPoint(box.max.x, 0.0f, box.min.z)}};
}

TTrailDefinition trailOf(const CProp& prop)
{
    TTrailDefinition definition;
    definition.life = prop.trail.maxSampleLifeTime;
    definition.period = prop.trail.sampleTime;
    definition.samples = prop.trail.maxSamples;
    definition.colours.assign(std::begin(prop.trail.colours), std::end(prop.trail.colours));
    definition.texture = prop.trail.edge;
    return definition;
}

// Where the segment from `from` to `to` first comes within the radius of
// the centre.
bool segmentMeetsSphere(const TPoint& from, const TPoint& to, const TPoint& centre, float radius)
{
    const TPoint d = to - from;
    const float lengthSquared = d.squaredLength();
    // Projects the centre onto the segment as a fraction of its length; the clamp keeps the
    // closest point between the ends. From (0,0,0) to (10,0,0) with the centre at (4,3,0), t is
    // 40/100 = 0.4 and the closest point (4,0,0) lies 3 away, so a radius of 3 still meets. A
    // segment of no length tests its start point.
    float t = lengthSquared > 0.0f ? (centre - from) * d / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const TPoint closest = from + d * t;
    return closest.squaredDistance(centre) <= radius * radius;
}

} // namespace

// The launcher and ownerIsPlayer are settled at launch, so a later change of rider or of player
// unit does not alter them.
CProjectile::CProjectile(CUnitInstance& owner, CProp& prop, std::unique_ptr<CMeshInstance> mesh,
                         std::unique_ptr<CProjectileTracker> path, float damage)
    : mesh(std::move(mesh)), path(std::move(path)), trailDefinition(trailOf(prop)), prop(prop), owner(&owner),
      launcher(owner.isVehicle() && owner.getFirstRider() ? owner.getFirstRider() : &owner), damage(damage),
      ownerIsPlayer(game() && game()->isPlayerUnit(&owner))
{
    // The trail is given the addresses of two members, which is why a projectile must stay where
    // it was built and cannot be copied.
    trail.setDefinition(&trailDefinition);
    trail.setSource(&transform);
    // The parameter of the same name is empty after the move, so the member has to be named
    // through this.
    if (this->mesh)
        trail.build(tailPath(*this->mesh));
}

CProjectile::~CProjectile()
{
    // Matters for a projectile destroyed in flight; after end() the reference is already empty.
    if (CTimedParticles* action = particles.get())
        if (CParticleInstance* instance = action->get_particle_instance())
            instance->kill();
    destroyMesh();
}

void CProjectile::destroyMesh()
{
    if (!mesh)
        return;
    // Watchers are told while the mesh still exists, so the address they get is still that of a
    // live object.
    if (CObjectWatchRegistry* watches = game() ? game()->getObjectWatchRegistry() : nullptr)
        watches->notifyDestroyed(mesh.get());
    mesh.reset();
}

const std::string& CProjectile::getDefinitionName() const
{
    return prop.name;
}

float CProjectile::get_attack_factor() const
{
    return prop.attack;
}

void CProjectile::attachParticles(const std::string& systemName)
{
    CSequencer* sequencer = game() ? game()->getSequencer() : nullptr;
    if (systemName.empty() || !sequencer || !mesh)
        return;
    auto action = std::make_unique<CTimedParticles>(systemName, new CSpatialElemTracker(mesh.get()));
    action->disable_sequencer_save();
    // The reference is taken before the action moves into the sequencer, as the local pointer is
    // empty afterwards.
    particles = TLiveRef<CTimedParticles>(action.get());
    sequencer->addAction(std::move(action), 0.0f, 0.0f);
}

bool CProjectile::update(float elapsed)
{
    if (!mesh || !path)
        return true;
    const bool finished = path->track(*mesh, elapsed);
    // The trail reads this matrix through the pointer it was given, so it must be refreshed after
    // the path moves the mesh and before the trail is updated.
    transform = mesh->getWorldMatrix();
    trail.update(elapsed, 0);
    updated = true;
    lightMesh();
    const TPoint from = mesh->getPreviousPosition();
    const TPoint to = mesh->get_position();
    const TUnitStrike strike = findStrike(from, to);
    // When the path finishes in the same frame as a unit is struck, the strike goes along to
    // end(), and stick() prefers the unit to the world.
    if (!finished && !strike.unit)
        return false;
    end(strike);
    return true;
}

void CProjectile::lightMesh()
{
    CEngine* engine = CEngine::instance();
    // The light is sampled at the position just reached and held to the colour range, so 300
    // becomes 255. Without an engine the mesh is drawn at full brightness.
    const int light = engine ? std::clamp(engine->getTerrainLight(mesh->get_position()), 0, 255) : 255;
    mesh->setColour(light, light, light, 255);
}

CProjectile::TUnitStrike CProjectile::findStrike(const TPoint& from, const TPoint& to)
{
    TUnitStrike strike;
    CUnitInstance* shooter = owner.get();
    CArmyManager* army = game() ? game()->getArmyManager() : nullptr;
    TPoint motion = to - from;
    const float length = motion.length();
    // Written as a negation so that a NaN length is refused too; the division below needs a
    // positive length.
    if (!army || !shooter || !(length > 0.0f))
        return strike;
    motion = motion * (1.0f / length);
    std::vector<CUnitInstance*> near;
    // The circle is centred one unit of length ahead of the new position. Flying along x to
    // (10,0,0) with a radius of 4, it is centred at (11,0,0) and spans x from 7 to 15. The shooter
    // is left out, so its own body does not stop the shot.
    army->getUnitGrid().collectInCircle(to + motion, checkRadius(), TExcludeUnitFilter{shooter}, false, near);
    // The first unit struck in the order collected wins, which need not be the nearest. Each miss
    // sets strike.unit back to null, so the result after the loop means no hit.
    for (CUnitInstance* unit : near)
        if (strikeUnit(*unit, from, to, strike))
            return strike;
    return strike;
}

bool CProjectile::strikeUnit(CUnitInstance& unit, const TPoint& from, const TPoint& to, TUnitStrike& strike)
{
    strike.unit = &unit;
    // Clears what a test on the previous candidate may have left in the record.
    strike.hit = THitRecord();
    if (crossesMagicShield(unit, from, to)) {
        strike.harmless = true;
        strike.sticks = false;
        return true;
    }
    // Unlike the magic shield, a held shield leaves sticks set, so the mesh can lodge in it.
    // Neither shield leads to receiveHit().
    if (crossesShield(unit, from, to, strike.hit)) {
        strike.harmless = true;
        return true;
    }
    const CModelInstance* model = unit.getModel();
    if (!model || !model->hitTestSegment(from, to, unit.getWorldMatrix(), strike.hit)) {
        strike.unit = nullptr;
        return false;
    }
    strike.hit.yaw = vector2angle(to - from);
    const CUnitInstance* shooter = owner.get();
    // A shot by the player's unit skips this test and hurts friends as well. For other owners a
    // friend still stops the shot and receives the hit, but with no damage.
    if (!ownerIsPlayer && shooter && !shooter->is_my_enemy(unit)) {
        strike.harmless = true;
        strike.sticks = false;
    }
    // The launcher is passed, so a shot from a ridden vehicle counts as the rider's.
    unit.receiveHit(launcher.get(), strike.hit, strike.harmless ? 0.0f : damage);
    return true;
}

bool CProjectile::crossesMagicShield(CUnitInstance& unit, const TPoint& from, const TPoint& to) const
{
    const CUnitStats& stats = *unit.getStats();
    return stats.hasMagicShield() && segmentMeetsSphere(from, to, unit.getMidHeightPoint(), stats.magicShieldRadius);
}

// The shield is a disc facing along the first axis of its bone; only a move
// that crosses the disc's plane (from either side) within its radius stops
// on it, which a shot from the front does and one from behind the bearer
// does not reach before the body.
bool CProjectile::crossesShield(CUnitInstance& unit, const TPoint& from, const TPoint& to, THitRecord& hit)
{
    CUnitStats& stats = *unit.getStats();
    const CProp* shield = stats.getHeldProp(CCoreUnit::SHIELD);
    const int shieldBone = stats.handSlots[CCoreUnit::SHIELD].jointIndex;
    const CModelInstance* model = unit.getModel();
    if (stats.weaponKind != CUnitStats::SMALL_WEAPON_AND_SHIELD || !shield || shieldBone < 0 || !model)
        return false;
    // Bone space to model space to world space. In the result row 0 is the bone's first axis, used
    // as the disc's normal, and row 3 is its position.
    const TMatrix bone = model->getBoneMatrix(shieldBone) * unit.getWorldMatrix();
    TPoint normal(bone.m[0][0], bone.m[0][1], bone.m[0][2]);
    const float normalLength = normal.length();
    if (!(normalLength > 0.0f))
        return false;
    normal = normal * (1.0f / normalLength);
    const TShieldData& data = shield->getShieldData();
    const TPoint centre = TPoint(bone.m[3][0], bone.m[3][1], bone.m[3][2]) + normal * data.offset;
    // Signed distances of both ends from the disc's plane. Equal signs mean that the move stayed
    // on one side, and equal values would make the division below one by zero.
    const float before = (from - centre) * normal;
    const float after = (to - centre) * normal;
    if ((before > 0.0f) == (after > 0.0f) || before == after)
        return false;
    // The fraction of the move at which the plane is met: with before 0.3 and after -0.1, t is 0.3
    // / 0.4 = 0.75, three quarters of the way.
    const float t = before / (before - after);
    if (t < 0.0f)
        return false;
    const TPoint crossing = from + (to - from) * t;
    // protection_radius2 is compared with a squared distance, so it holds the radius squared.
    if (crossing.squaredDistance(centre) >= data.protection_radius2)
        return false;
    // Pulls the mesh back from the end of its move to the shield, so that it sticks there and not
    // behind it; the matrix is refreshed to match.
    mesh->set_position(crossing);
    transform = mesh->getWorldMatrix();
    // stick() passes this index on, which ties the mesh to the shield's bone.
    hit.volumeIndex = shieldBone;
    hit.distance = t;
    hit.point = crossing;
    hit.yaw = vector2angle(to - from);
    hit.matrix = bone;
    if (!bone.getInverse(hit.inverse))
        hit.inverse = TMatrix::identity();
    return true;
}

void CProjectile::releaseParticles()
{
    CTimedParticles* action = particles.get();
    // Dropped first, so that the destructor does not touch an action already told to end.
    particles = TLiveRef<CTimedParticles>();
    if (!action)
        return;
    if (CParticleInstance* instance = action->get_particle_instance())
        instance->kill();
    action->endAfter(prop.getProjectileData().life_time_particles_after_hit);
}

void CProjectile::end(const TUnitStrike& strike)
{
    releaseParticles();
    CUnitInstance* shooter = owner.get();
    const bool hooks = prop.getProjectileData().throw_lua_event;
    // Runs while the mesh is still held, so the hook can reach it through the projectile. The mesh
    // hook at the end runs after the mesh was handed over or destroyed, when get_mesh() is null.
    if (hooks)
        callProjectileCollisionHook(shooter, *this);
    const int worldCode = path->getResult();
    CAnimatedMeshManager* animated = game() ? game()->getAnimatedMeshManager() : nullptr;
    // Only a result of zero or more is looked up as an animated mesh; a negative one leaves both
    // struck pointers null.
    const TAnimatedMeshEntry* entry = animated && worldCode >= 0 ? animated->getEntry(worldCode) : nullptr;
    CMeshInstance* struckMesh = entry ? entry->meshInstance : nullptr;
    CAnimatedMeshInstance* struckAnimated = entry ? entry->animatedMesh : nullptr;
    // A network client destroys its mesh here, since stick() sends the attached projectile to the
    // session as a script. A world code whose entry has no mesh gives nothing to stick to, while a
    // negative code leaves the mesh fixed in the world.
    if (!isNetworkClient() && prop.getProjectileData().time_attached > 0.0f && strike.sticks &&
        (strike.unit || worldCode < 0 || struckMesh))
        stick(strike, worldCode);
    else
        destroyMesh();
    if (hooks && struckAnimated)
        callProjectileMeshCollisionHook(shooter, struckAnimated, struckMesh, *this);
}

void CProjectile::stick(const TUnitStrike& strike, int worldCode)
{
    CSequencer* sequencer = game() ? game()->getSequencer() : nullptr;
    if (!sequencer) {
        destroyMesh();
        return;
    }
    // From here the projectile has no mesh; the pointer goes to whichever action is built below.
    CMeshInstance* projectileMesh = mesh.release();
    std::unique_ptr<CTimedAttachedProjectile> action;
    if (strike.unit) {
        action = std::make_unique<CTimedAttachedProjectile>(projectileMesh, strike.unit->getWorldMatrix(), strike.unit,
                                                            strike.hit.volumeIndex);
        // The sound's name is built from the core unit's: "knight" plays "knight_RECEIVE_IMPACT".
        // game() is not null here, as the sequencer came from it.
        if (const CCoreUnit* core = strike.unit->getCore())
            game()->playSound(core->getName() + "_RECEIVE_IMPACT", -1);
    } else if (worldCode >= 0) {
        const TAnimatedMeshEntry* entry = game()->getAnimatedMeshManager()->getEntry(worldCode);
        action = std::make_unique<CTimedAttachedProjectile>(projectileMesh, entry ? entry->meshInstance : nullptr);
    } else {
        action = std::make_unique<CTimedAttachedProjectile>(projectileMesh);
    }
    CTimedAction* added = sequencer->addAction(std::move(action), prop.getProjectileData().time_attached, 0.0f);
    CNetSession* session = game()->getSession();
    std::ostringstream code;
    // The action is written only after the sequencer has taken it, and the text is sent only when
    // writing succeeds.
    if (session && added && sequencer->writeAction(code, *added))
        session->sendScript(code.str(), -1);
}

void CProjectile::render(TRenderContext& context) const
{
    if (!mesh || !mesh->isVisible())
        return;
    const CMeshInstance* batch = prop.getMeshInstance();
    // The batch can draw only its own core mesh; a projectile flying with a different one is
    // rendered by itself.
    if (batch && batch->getCore() == mesh->getCore())
        prop.addInstance(context, 255, mesh->getWorldMatrix(), mesh->getColour());
    else
        mesh->render(context);
}

void CProjectile::renderTrail(TRenderContext& context)
{
    // Before the first update the transform is still the identity, so a trail drawn then would not
    // be at the projectile.
    if (updated)
        trail.render(context);
}

void CProjectile::writeLuaCode(std::ostream& out) const
{
    // Without a mesh, a path or a living owner no statement is written, so the output never holds
    // half a projectile.
    if (!mesh || !path || !owner.get())
        return;
    float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;
    mesh->getRotation(pitch, yaw, roll);
    out << "projectile_mesh = new_mesh_instance( " << luaStringLiteral(mesh->getName()) << " );\n";
    out << "projectile_mesh:set_position( " << mesh->get_position().to_net_code() << " );\n";
    out << "projectile_mesh:set_rotation( " << floatToText(pitch) << ", " << floatToText(yaw) << ", "
        << floatToText(roll) << " );\n";
    // Refers to the projectile_mesh set by the statements above, so the order matters. The owner
    // is written as its net id, and the list stays open after the damage for the path to add its
    // own arguments.
    out << "add_projectile( get_unit_by_id( " << owner.get()->get_net_id() << " ), " << luaStringLiteral(prop.name)
        << ", projectile_mesh, " << luaStringLiteral(prop.getProjectileData().particles) << ", "
        << floatToText(damage) << ", ";
    path->writeLua(out);
    out << " );\n";
}
