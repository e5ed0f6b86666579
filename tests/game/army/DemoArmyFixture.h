#pragma once
#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/VehicleManager.h"
#include "game/items/PropManager.h"
#include "harness/AppHarness.h"
#include "models/skinned/ModelManager.h"

// The program started headless with the demo's characters, the props they
// carry, the vehicle definitions and the unit templates, a unit grid over a
// 100-metre-wide field and the demo's two sides, Tarnwick (0) and the
// Raiders (1); no unit yet.
class DemoArmyFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        game = CGame::instance();
        army = game->getArmyManager();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
        ASSERT_TRUE(game->getPropManager()->loadFile("data/geometry/items/props.xml"));
        ASSERT_TRUE(army->getVehicleManager().load());
        ASSERT_TRUE(army->parseFile("data/units/templates.xml"));
        army->getUnitGrid().init(TPoint(0, 0, 0), TPoint(100, 0, 200), 10);
        army->createSide("Tarnwick", *army->findSideDef("tarnwick"));
        army->createSide("Raiders", *army->findSideDef("raiders"));
    }
    void TearDown() override { army->unload(); }

    CAppHarness harness;
    CGame* game = nullptr;
    CArmyManager* army = nullptr;
};
