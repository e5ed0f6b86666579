#pragma once
#include <memory>
#include <sstream>
#include <string>

#include "game/army/CombatFixture.h"
#include "engine/StaticMeshes/MeshInstance.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "game/combat/Projectile.h"
#include "game/combat/ProjectileManager.h"
#include "game/items/PropManager.h"
#include "game/trackers/ProjectileTracker.h"
#include "game/trackers/TrackerWorld.h"

// Flat ground at height 0 over (0, 0) .. (100, 100), with a wall standing
// across x = wallX that answers the collision code of a tree.
class CRangeWorld : public CTrackerWorld {
public:
    static constexpr int kTreeCode = -2;

    int testMoveCollision(CSpatialElem& element) override
    {
        const TPoint& from = element.getPreviousPosition();
        const TPoint& to = element.get_position();
        if ((from.x < wallX) != (to.x < wallX))
            return kTreeCode;
        if (to.y > 0.0f)
            return -1;
        element.setClippedPosition(TPoint(to.x, 0.0f, to.z));
        return -3;
    }
    bool isInsideTerrain(const TPoint& p) const override
    {
        return p.x > 0.0f && p.x < 100.0f && p.z > 0.0f && p.z < 100.0f;
    }

    float wallX = 1e9f;
};

// The combat field with the armies' props (sword, shield, spear, arrow and
// bow) and the range world; projectiles fly in frames of 0.01 seconds, so
// that a move of the arrow (0.45 at the bow's speed of 45) is shorter than a
// body.
class ProjectileFixture : public CombatFixture {
protected:
    static constexpr float kFrame = 0.01f;

    void SetUp() override
    {
        CombatFixture::SetUp();
        ASSERT_TRUE(props().loadFile("data/geometry/items/props.xml"));
        game->setTrackerWorld(&world);
    }
    void TearDown() override
    {
        projectiles().clear();
        game->setTrackerWorld(nullptr);
        CombatFixture::TearDown();
    }

    CPropManager& props() { return *game->getPropManager(); }
    CProjectileManager& projectiles() { return *game->getProjectileManager(); }
    CProp& bow() { return *props().findProp("bow"); }
    CProp& arrow() { return *props().findProp("arrow"); }

    // A blue archer at (x, z) that shoots for the damage.
    CUnitInstance& archer(float x, float z, float damage = 20.0f)
    {
        CUnitInstance& unit = place(blue, x, z);
        unit.getStats()->longDistanceAttack = damage;
        return unit;
    }
    // An arrow of the unit from one point to the other, as the bow shoots it.
    CProjectile* shoot(CUnitInstance& unit, const TPoint& from, const TPoint& to)
    {
        return projectiles().launch(unit, from, to, bow());
    }
    // An arrow along the straight line between the points, at the bow's speed.
    CProjectile* shootStraight(CUnitInstance& unit, const TPoint& from, const TPoint& to)
    {
        std::unique_ptr<CMeshInstance> mesh(CEngine::instance()->getStaticMeshes()->createMeshInstance("arrow"));
        mesh->set_position(from);
        return projectiles().addProjectile(&unit, "arrow", std::move(mesh), arrow().getProjectileData().particles,
                                           unit.getStats()->longDistanceAttack,
                                           std::make_unique<CProjectileTracker>(from, to, 0.0f, 45.0f));
    }
    // Frames until no projectile flies (at most `seconds`); the sequencer
    // runs along.
    void fly(float seconds = 3.0f)
    {
        for (float t = 0.0f; t < seconds && projectiles().getCount() > 0; t += kFrame) {
            projectiles().update(kFrame);
            sequencer().update(kFrame);
        }
    }
    // What stays stuck where projectiles struck: the world space's saved code.
    std::string stuck()
    {
        std::ostringstream out;
        sequencer().writeSpace(out, CTimedAction::SPACE_WORLD);
        return out.str();
    }
    std::string status() const
    {
        std::ostringstream out;
        CGame::instance()->getProjectileManager()->writeStatus(out);
        return out.str();
    }

    CRangeWorld world;
};
