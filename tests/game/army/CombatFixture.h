#pragma once
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Engine/Engine.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/CoreUnit.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "harness/AppHarness.h"
#include "harness/SequencerTestState.h"
#include "models/skinned/ModelManager.h"

// Real militia units in squadrons of two sides (blue 0, red 1) on the army
// manager's unit grid over a 100 x 100 field, listed in its unit table, in a
// game whose top state runs a sequencer. Soldiers weigh 1 on a target's
// slots and take 2 attackers and 1 observer.
class CombatFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        game = CGame::instance();
        ASSERT_TRUE(CEngine::instance()->getModels()->loadFile("data/geometry/characters/index.xml"));
        army().getUnitGrid().init(TPoint(0, 0, 0), TPoint(100, 0, 100), 10);
        game->getStateStack().push(new CSequencerTestState("combat_test"));
        red.side = 1;
        soldier = makeCore("soldier", 1);
        soldier.maxObserverSlots = 1;
        soldier.timeToSetInValhalla = 30.0f;
        CUnitStats stats = soldier.getDefaultStats();
        stats.maxAttackerSlots = 2;
        soldier.setStats(stats, nullptr);
    }
    void TearDown() override
    {
        for (const std::unique_ptr<CUnitInstance>& unit : units)
            army().setUnit(unit->get_net_id(), nullptr);
    }

    CArmyManager& army() { return *game->getArmyManager(); }
    CSequencer& sequencer() { return *game->getSequencer(); }
    CScripter& scripter() { return *game->getScripter(); }

    // A militia core with 100 life and no defence.
    static CCoreUnit makeCore(const std::string& name, int maxAttackerSlots)
    {
        CCoreUnit core;
        core.name = name;
        core.meshName = "militia";
        CUnitStats stats;
        stats.life = 100.0f;
        stats.mana = 50.0f;
        stats.maxAttackerSlots = maxAttackerSlots;
        core.setStats(stats, nullptr);
        return core;
    }
    // A soldier of the squadron at (x, z) facing the yaw; its attack weight
    // is 1.
    CUnitInstance& place(CSquadron& squadron, float x, float z, float yaw = 0.0f)
    {
        return place(squadron, soldier, x, z, yaw);
    }
    CUnitInstance& place(CSquadron& squadron, const CCoreUnit& core, float x, float z, float yaw = 0.0f)
    {
        units.push_back(std::make_unique<CUnitInstance>());
        CUnitInstance& unit = *units.back();
        EXPECT_TRUE(unit.setCore(core));
        unit.setNetId(int(units.size()) - 1);
        army().setUnit(unit.get_net_id(), &unit);
        unit.setSquadron(&squadron);
        unit.set_position(TPoint(x, 0.0f, z));
        unit.set_yaw(yaw);
        unit.set_enabled(true);
        unit.getStats()->maxAttackerSlots = 1;
        squadron.rebuildUnits();
        return unit;
    }
    // Runs the game's clock on by the seconds in frames of the step: the
    // units, then the sequencer.
    void run(float seconds, float step = 0.1f)
    {
        for (float t = 0.0f; t < seconds; t += step) {
            for (const std::unique_ptr<CUnitInstance>& unit : units)
                unit->update(step);
            sequencer().update(step);
        }
    }

    CAppHarness harness;
    CGame* game = nullptr;
    CCoreUnit soldier;
    CSquadron blue{"blue"}, red{"red"};
    std::vector<std::unique_ptr<CUnitInstance>> units;
};
