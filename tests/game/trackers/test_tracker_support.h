#pragma once
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <luabind/luabind.hpp>
#include "scripting/ScriptHolder.h"

#include "common/WarningRecorder.h"
#include "engine/math/SpatialElem.h"
#include "game/Game.h"
#include "game/SkinnedTestCore.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/UnitInstance.h"
#include "game/waypoints/WaypointManager.h"
#include "game/script/Scripter.h"
#include "game/trackers/Tracker.h"
#include "game/trackers/TrackerWorld.h"
#include "models/skinned/ModelInstance.h"
#include "scripting/LuaBindings.h"

// A level the trackers can be run in: flat ground at `groundHeight`, a square
// terrain 200 units wide around the origin, one object in the collision grid
// (a wall across x = `wallX` answering `wallId`), named mesh points, a camera
// and waypoints of its own.
// A waypoint laid out as the level designer does: one flag per point.
inline void addPath(CWaypointManager& waypoints, const std::string& name, const std::vector<TPoint>& points, bool closed)
{
    waypoints.createWaypoint(name, "", 0xFFFFFFFFu, closed, false, false, false);
    for (const TPoint& point : points)
        waypoints.createFlag(point, name);
}

class CFakeTrackerWorld : public CTrackerWorld {
public:
    bool updateElemPosition(CSpatialElem& element) override
    {
        TPoint p = element.get_position();
        p.y = groundHeight;
        element.setClippedPosition(p);
        return false;
    }
    int testMoveCollision(CSpatialElem& element) override
    {
        const TPoint& from = element.getPreviousPosition();
        const TPoint& to = element.get_position();
        const int hit = (from.x < wallX) != (to.x < wallX) ? wallId : -1;
        if (to.y > groundHeight)
            return hit;
        element.setClippedPosition(TPoint(to.x, groundHeight, to.z));
        return -3;
    }
    bool isInsideTerrain(const TPoint& p) const override
    {
        return p.x > -100.0f && p.x < 100.0f && p.z > -100.0f && p.z < 100.0f;
    }
    bool findMeshNamedPoint(const std::string& mesh, const std::string& point, TPoint& position,
                            TPoint& direction) const override
    {
        const auto it = namedPoints.find(mesh + "/" + point);
        if (it == namedPoints.end())
            return false;
        position = it->second.first;
        direction = it->second.second;
        return true;
    }
    const CCamera* getCurrentCamera() const override { return camera; }
    const CWaypoint* getWaypoint(const std::string& name) const override { return waypoints.getWaypoint(name); }

    float groundHeight = 0.0f;
    float wallX = 1e9f;
    int wallId = 7;
    std::map<std::string, std::pair<TPoint, TPoint>> namedPoints;
    const CCamera* camera = nullptr;
    // Paths are gathered from the flags when first asked for.
    mutable CWaypointManager waypoints;
};

// A skeleton whose bones lie along x: bone i lies i units out, and "hand" is
// bone 2.
class CFakeModel : public CModelInstance {
public:
    CFakeModel() : CModelInstance(skeleton()) {}

private:
    static CTestSkinnedCore& skeleton()
    {
        static CTestSkinnedCore core("tracked", 4, "hand", 2);
        return core;
    }
};

class CTrackedUnit : public CUnitInstance {
public:
    void setDied(bool) override {}
    explicit CTrackedUnit(int id) { setNetId(id); }
    bool has_died() const override { return false; }
    void installDirector(int) override {}
    const CModelInstance* getModel() const override { return withModel ? &model : nullptr; }
    const TUnitHandSlot* getHandSlot(int jointType) const override
    {
        return jointType == CCoreUnit::RHAND ? &rightHand : nullptr;
    }

    bool withModel = true;
    CFakeModel model;
    TUnitHandSlot rightHand;
};

// A game with its scripter and the Lua bindings, a unit (id 3) standing at
// (10, 0, 5) and facing +x, and the fake world installed.
class TrackerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGame::createInstance();
        game = CGame::instance();
        game->init(nullptr);
        game->setTrackerWorld(&world);
        register_lua_bindings(game->getScripter()->getState());
        unit.set_position(TPoint(10.0f, 0.0f, 5.0f));
        unit.set_yaw(1.5707963f);
        CArmyManager::current()->setUnit(unit.get_net_id(), &unit);
    }
    void TearDown() override { CGame::destroyInstance(); }

    void run(const std::string& code) { ASSERT_TRUE(game->getScripter()->runString(code, "test")) << code; }
    // The tracker a Lua expression makes; Lua hands it over to the test.
    std::unique_ptr<CTracker> make(const std::string& expression)
    {
        run("made_tracker = " + expression);
        lua_State* L = game->getScripter()->getState();
        const luabind::object made = luabind::globals(L)["made_tracker"];
        std::unique_ptr<CTracker> tracker = luabind::object_cast<TGiven<CTracker>>(made).take();
        run("made_tracker = nil");
        return tracker;
    }

    CFakeTrackerWorld world;
    CGame* game = nullptr;
    CTrackedUnit unit{3};
    CWarningRecorder warnings;
};
