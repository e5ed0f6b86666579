#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/states/GameStateStack.h"
#include "harness/SharedAppTest.h"

// A file's bytes; empty when it cannot be read.
inline std::string readText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A suite over the real engine and game that saves levels below a scratch
// folder of its own (outside data/Levels, so that no level list sees them),
// emptied before the suite and removed after it. The game's core library,
// which the levels' scripts call, is loaded.
template <const char* Scratch>
class ScratchLevelSuite : public SharedAppTest {
protected:
    static void SetUpTestSuite()
    {
        std::filesystem::remove_all(Scratch);
        SharedAppTest::SetUpTestSuite();
        CGame::instance()->getScripter()->execute("reload_core_lib()", "test");
    }
    static void TearDownTestSuite()
    {
        SharedAppTest::TearDownTestSuite();
        std::filesystem::remove_all(Scratch);
    }
    // The name of the game's top state; empty without one.
    static std::string topName()
    {
        const CGameState* top = CGame::instance()->getStateStack().top();
        return top ? top->getName() : "";
    }
    // The game starts a single-player skirmish on the level; true once it plays.
    static bool playLevel(const std::string& folder)
    {
        CGame::instance()->getScripter()->execute("net_start_server('" + folder + "', 1, 'skirmish')", "test");
        for (int frame = 0; frame < 20 && topName() != "playing"; ++frame)
            harness->runFrames(1);
        return topName() == "playing";
    }
};
