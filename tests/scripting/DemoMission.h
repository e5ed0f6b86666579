#pragma once
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/app/GameApplication.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "game/Game.h"
#include "game/GameFixture.h"
#include "game/army/ArmyManager.h"
#include "game/army/Squadron.h"
#include "game/army/UnitInstance.h"
#include "game/items/ItemInstance.h"
#include "game/items/ItemManager.h"
#include "game/script/Scripter.h"
#include "game/states/PlayingState.h"
#include "harness/AppHarness.h"

// The real program, headless, playing the demo level afresh for each case
// as the start-up script starts it; the game's clock steps a tenth of a
// second a frame.
class DemoMission : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.start());
        game().getScripter()->execute("reload_core_lib()", "test");
        harness.runFrames(1);
        game().setSavedGamesFolder(saves.path);
        game().getScripter()->execute("net_start_server( 'data/Levels/demo/', 1, 'skirmish' )", "test");
        for (int frame = 0; frame < 20 && !playing(); ++frame)
            harness.runFrames(1);
        ASSERT_NE(playing(), nullptr);
        harness.setFrameStep(0.1);
    }
    // The level's script ran every hook without a Lua error.
    void TearDown() override { EXPECT_FALSE(warnings.any("LUA")) << warnings.all().back(); }

    static CGame& game() { return *CGame::instance(); }
    static CPlayingState* playing()
    {
        CGameState* top = game().getStateStack().top();
        return top && std::string(top->getName()) == "playing" ? dynamic_cast<CPlayingState*>(top) : nullptr;
    }
    std::string eval(const std::string& expression)
    {
        return game().getScripter()->evaluate("return " + expression, "test");
    }
    int seconds() { return std::stoi(eval("demo.seconds")); }
    bool inScene() { return eval("tostring( is_inside_cinematic() )") == "true"; }
    // Runs frames until the condition holds or the game's clock reached the
    // second; false in the second case.
    template <class Condition>
    bool runUntil(Condition condition, int latestSecond)
    {
        while (!condition() && seconds() < latestSecond && playing())
            harness.runFrames(1);
        return condition();
    }
    void runUntilSecond(int second)
    {
        runUntil([] { return false; }, second);
    }
    bool logged(const std::string& line)
    {
        const std::deque<std::string>& lines = playing()->getMessageLog().getLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    CSquadron& squadron(const char* name) { return *game().getArmyManager()->findSquadron(name); }
    TPoint banner() { return game().getItemManager()->findDominationPoint("field_banner")->get_position(); }
    const CCameraController* cameraController()
    {
        return harness.app().getRenderContext().camera->getCurrentController();
    }
    // The units of the squadron, living, standing within the radius of the banner.
    int livingNearBanner(const char* name, float radius)
    {
        const TPoint pole = banner();
        const std::vector<CUnitInstance*>& units = squadron(name).getUnits();
        return int(std::count_if(units.begin(), units.end(), [&](const CUnitInstance* unit) {
            return !unit->has_died() && unit->get_position().distancexz(pole) < radius;
        }));
    }

    CAppHarness harness;
    CWarningRecorder warnings;
    // Made once the harness entered the program's folder.
    DataScratchFolder saves{"test_demo_mission_" + std::to_string(::getpid())};
};
