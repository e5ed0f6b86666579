// The demo's captain against three of the raiders' spearmen, with the demo's
// unit data, models and level script, left to the units' directors on a
// clock the test moves. Standing still as a player who has only just taken
// him, no single blow takes a third of his life and he outlasts twenty
// seconds; fighting back, he fells the three.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/FlatWorld.h"
#include "engine/Engine/Engine.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/math/Angles.h"
#include "engine/math/Random.h"
#include "game/Game.h"
#include "game/army/ArmyManager.h"
#include "game/army/DemoArmyFixture.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/UnitDirector.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "harness/AppHarness.h"
#include "harness/SequencerTestState.h"

namespace {

constexpr float kFrame = 1.0f / 30.0f;

class DemoCaptainFight : public DemoArmyFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DemoArmyFixture::SetUp());
        game->setTrackerWorld(&world);
        game->getStateStack().push(new CSequencerTestState("captain_fight"));
        CScripter& scripter = *game->getScripter();
        scripter.runString("reload_core_lib()", "test");
        scripter.runFile("data/Levels/demo/level.lua");
    }
    void TearDown() override
    {
        DemoArmyFixture::TearDown();
        game->setTrackerWorld(nullptr);
    }

    // The captain facing +z and three spearmen in a line 4 ahead, facing him.
    void stand()
    {
        seedRandom(7);
        army->createSquadron("tarnwick_hero", 0, false, false);
        captain = army->insertUnit(TPoint(50, 0, 50), "hero");
        ASSERT_NE(captain, nullptr);
        captain->set_yaw(0.0f);
        army->createSquadron("raider_spears", 1, false, false);
        for (const float x : {48.5f, 50.0f, 51.5f}) {
            CUnitInstance* spearman = army->insertUnit(TPoint(x, 0, 54), "spearman");
            ASSERT_NE(spearman, nullptr);
            spearman->set_yaw(PI_F);
            spearmen.push_back(spearman);
        }
        for (const char* name : {"tarnwick_hero", "raider_spears"})
            army->findSquadron(name)->rebuildUnits();
        army->launchUnits();
    }
    // Runs the fight for the seconds, or until the captain or all three
    // spearmen fall; answers the most life he lost within one second.
    float fight(float seconds)
    {
        TRenderContext& context = harness.app().getRenderContext();
        context.gameTime = 0.0f;
        std::vector<float> life{captain->getLife()};
        for (int frame = 1; frame * kFrame <= seconds && !captain->has_died() && fallen() < 3; ++frame) {
            context.gameTime += kFrame;
            army->update(kFrame);
            game->getSequencer()->update(kFrame);
            life.push_back(captain->getLife());
        }
        const size_t second = size_t(1.0f / kFrame);
        float worst = 0.0f;
        for (size_t i = second; i < life.size(); ++i)
            worst = std::max(worst, life[i - second] - life[i]);
        return worst;
    }
    int fallen() const
    {
        return int(std::count_if(spearmen.begin(), spearmen.end(), [](const CUnitInstance* s) { return s->has_died(); }));
    }

    CFlatWorld world;
    CUnitInstance* captain = nullptr;
    std::vector<CUnitInstance*> spearmen;
};

TEST_F(DemoCaptainFight, StandingStillNoBlowTakesAThirdOfHisLife)
{
    stand();
    captain->set_director(CUnitDirector::HUMAN_PLAYER);
    const float fullLife = captain->getLife();
    const float worst = fight(20.0f);
    EXPECT_FALSE(captain->has_died()) << "he outlasts twenty seconds of their blows";
    EXPECT_LT(worst, fullLife / 3.0f) << "the most he lost within a second";
    EXPECT_LT(captain->getLife(), fullLife) << "their blows do hurt";
}

TEST_F(DemoCaptainFight, FightingBackHeFellsTheThree)
{
    stand();
    // Each spearman outlasts dozens of blows: the fight takes minutes.
    fight(240.0f);
    EXPECT_EQ(fallen(), 3);
    EXPECT_FALSE(captain->has_died());
}

} // namespace
