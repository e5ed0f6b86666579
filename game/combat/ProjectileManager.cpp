/*
 * Creates, flies, draws and saves the projectiles in flight. A launch finds the prop the bow
 * names, builds a mesh and a flight path for it and hands both to addProjectile, which owns them
 * from then on; the result is then sent to the clients as Lua code. The update works on a list set
 * aside from the member list, and two flags let clear, called from a script hook in the middle of
 * it, end the loop and drop that list too.
 */
#include "game/combat/ProjectileManager.h"

#include <ostream>
#include <sstream>

#include "engine/Engine/Engine.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/render/TrailLines.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/army/CoreUnit.h"
#include "game/army/UnitInstance.h"
#include "game/combat/Projectile.h"
#include "game/combat/ProjectileHooks.h"
#include "game/items/Prop.h"
#include "game/items/PropManager.h"
#include "game/trackers/ProjectileTracker.h"
#include "net/NetSession.h"

namespace {

constexpr const char* kProjectilesWho = "CProjectileManager";
// Without a bow hand to shoot from, projectiles leave at this part of the
// unit's height.
constexpr float kLaunchHeightFactor = 0.7f;

CPropManager* props()
{
    CGame* game = CGame::instance();
    return game ? game->getPropManager() : nullptr;
}

} // namespace

CProjectileManager::CProjectileManager() = default;

CProjectileManager::~CProjectileManager() = default;

// The mesh and the path arrive as unique pointers, so a refused projectile frees them on return.
// The warning names the first thing missing, in the order owner, mesh, path, prop.
CProjectile* CProjectileManager::addProjectile(CUnitInstance* owner, const std::string& propName,
                                               std::unique_ptr<CMeshInstance> mesh, const std::string& particles,
                                               float damage, std::unique_ptr<CProjectileTracker> path)
{
    CPropManager* manager = props();
    CProp* prop = manager ? manager->findProp(propName) : nullptr;
    if (!owner || !mesh || !path || !prop) {
        logWarning("%s: a projectile of '%s' has no %s; it is left out", kProjectilesWho, propName.c_str(),
                   !owner ? "owner" : !mesh ? "mesh" : !path ? "path" : "prop of that name");
        return nullptr;
    }
    // A thrown weapon leaves the hand.
    const CProp* held = owner->getStats()->getHeldProp(CCoreUnit::RHAND);
    // Only a held prop of kind PROJECTILE is taken from the hand; a prop of any other kind stays
    // there. This comes after the checks, so a refused projectile does not cost the unit its
    // weapon.
    if (held && held->kind == CProp::PROJECTILE)
        owner->getStats()->equipInSlot(CCoreUnit::RHAND, "", manager);
    projectiles.push_back(std::make_unique<CProjectile>(*owner, *prop, std::move(mesh), std::move(path), damage));
    CProjectile* projectile = projectiles.back().get();
    projectile->attachParticles(particles);
    return projectile;
}

CProjectile* CProjectileManager::launch(CUnitInstance& unit, const TPoint& start, const TPoint& target,
                                        const CProp& bow)
{
    CPropManager* manager = props();
    const CProp* shot = manager ? manager->findProp(bow.getLongDistanceData().projectile) : nullptr;
    CEngine* engine = CEngine::instance();
    StaticMeshManager* meshes = engine ? engine->getStaticMeshes() : nullptr;
    if (!shot || !meshes) {
        logWarning("%s: the bow '%s' names no projectile prop '%s'", kProjectilesWho, bow.name.c_str(),
                   bow.getLongDistanceData().projectile.c_str());
        return nullptr;
    }
    // Owned at once, so that the early return and a refusal by addProjectile both release the
    // instance.
    std::unique_ptr<CMeshInstance> mesh(meshes->createMeshInstance(shot->meshName));
    if (!mesh)
        return nullptr;
    mesh->set_position(start);
    const CUnitInstance* enemy = unit.getEnemy();
    // The loft depends on how far apart the two units stand, measured between their positions and
    // not from the launch point. Only without an enemy is it the distance from the start to the
    // target.
    const float distance = enemy ? unit.get_position().distance(enemy->get_position()) : start.distance(target);
    // The path starts where the mesh is, so the mesh must have been placed at the start before
    // this.
    auto path = std::make_unique<CProjectileTracker>(mesh->get_position(), target, bow.getLoft(distance),
                                                     bow.getLongDistanceData().speed);
    CProjectile* projectile = addProjectile(&unit, shot->name, std::move(mesh), shot->getProjectileData().particles,
                                            unit.getStats()->longDistanceAttack, std::move(path));
    if (!projectile)
        return nullptr;
    if (shot->getProjectileData().throw_lua_event)
        callProjectileLaunchedHook(&unit, *projectile);
    replicate(*projectile);
    return projectile;
}

// A unit with bow and projectiles shoots from its right hand. For the others the height factor
// applies: a unit 2 high launches from 1.4 above its position.
TPoint CProjectileManager::getLaunchPoint(CUnitInstance& unit)
{
    const CUnitStats& stats = *unit.getStats();
    if (stats.weaponKind == CUnitStats::BOW_AND_PROJECTILES) {
        // The fourth row of the matrix holds its translation, which is the hand's place.
        const TMatrix& hand = unit.getHandMatrix(CCoreUnit::RHAND);
        return TPoint(hand.m[3][0], hand.m[3][1], hand.m[3][2]);
    }
    return unit.get_position() + TPoint(0.0f, unit.get_height() * kLaunchHeightFactor, 0.0f);
}

CProjectile* CProjectileManager::launchFromUnit(CUnitInstance& unit, const TPoint& target, const CProp& bow)
{
    return launch(unit, getLaunchPoint(unit), target, bow);
}

void CProjectileManager::replicate(const CProjectile& projectile)
{
    CGame* game = CGame::instance();
    CNetSession* session = game ? game->getSession() : nullptr;
    // Only a machine that is not a client sends; a client that rebuilds a projectile from received
    // code must not send it back.
    if (!session || game->isClient())
        return;
    std::ostringstream code;
    projectile.writeLuaCode(code);
    session->sendScript(code.str(), -1);
}

// The hooks a projectile calls may launch projectiles or clear them all (a
// script that loads a game): the ones in flight are kept aside meanwhile, so
// that none is deleted while it runs, and new ones join after them.
void CProjectileManager::update(float elapsed)
{
    std::list<std::unique_ptr<CProjectile>> flying;
    // From here the member list is empty, and a hook that launches something adds to it without
    // touching the list being walked.
    flying.swap(projectiles);
    clearedDuringUpdate = false;
    updating = true;
    // The flag is tested after each projectile, since its hook may have called clear; the
    // remaining ones are then not flown.
    for (auto it = flying.begin(); it != flying.end() && !clearedDuringUpdate;) {
        if ((*it)->update(elapsed))
            it = flying.erase(it);
        else
            ++it;
    }
    updating = false;
    // The set-aside projectiles are destroyed on return. Those launched after the clear are
    // already in the member list and stay.
    if (clearedDuringUpdate)
        return;
    // With A and C still flying and D launched by a hook, the list becomes A, C, D. D is first
    // updated in the next call.
    flying.splice(flying.end(), projectiles);
    projectiles.swap(flying);
}

void CProjectileManager::render(TRenderContext& context)
{
    if (projectiles.empty())
        return;
    for (const std::unique_ptr<CProjectile>& projectile : projectiles)
        projectile->render(context);
    // Comes after the loop, because the projectiles must have joined their props' batches before
    // those are drawn.
    if (CPropManager* manager = props())
        manager->render(context);
}

void CProjectileManager::renderTrails(TRenderContext& context)
{
    if (projectiles.empty())
        return;
    beginAdditiveBlending(context);
    for (const std::unique_ptr<CProjectile>& projectile : projectiles)
        projectile->renderTrail(context);
    endAdditiveBlending(context);
}

void CProjectileManager::clear()
{
    projectiles.clear();
    // During an update the member list holds only new launches, so the flag tells the loop to drop
    // the others. Outside one it stays false.
    clearedDuringUpdate = updating;
}

void CProjectileManager::writeStatus(std::ostream& stream) const
{
    // The code is the text of an XML element: a '<' or '&' in a name must
    // not end it or read back as something else.
    std::ostringstream code;
    for (const std::unique_ptr<CProjectile>& projectile : projectiles)
        projectile->writeLuaCode(code);
    stream << "<projectiles_status>\n<lua_code>\n" << escapeElementText(code.str()) << "</lua_code>\n</projectiles_status>\n";
}
