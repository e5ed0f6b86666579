#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/GameApplication.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/states/PlayingState.h"
#include "harness/AppHarness.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"

// The demo hosted in the real program with the game's own warning handler and
// message boxes on, for the cases where another machine sends what it likes:
// every box the game asks for is witnessed instead of shown. The test
// "test_game_windowed_host" runs such cases in a real window under Xvfb and
// sets kWindowedVariable, so a case must then have a window.
class CWitnessedDemo {
public:
    static constexpr char kWindowedVariable[] = "VELMORA_WINDOWED_HOST";
    static constexpr int kMaxLoadFrames = 600;

    static std::vector<std::string>& boxesAsked()
    {
        static std::vector<std::string> boxes;
        return boxes;
    }

    static CPlayingState* playing()
    {
        CGame* game = CGame::instance();
        return game ? dynamic_cast<CPlayingState*>(game->getStateStack().top()) : nullptr;
    }

    // Starts the program, to its title.
    static void start(CAppHarness& harness)
    {
        ASSERT_TRUE(harness.start());
        if (std::getenv(kWindowedVariable)) {
            ASSERT_FALSE(platform::isHeadless()) << "the windowed run has no window";
        }
        harness.runFrames(1);
    }

    // Starts the program and hosts the level (the demo unless told) for two
    // players, to the game screen.
    static void host(CAppHarness& harness, const std::string& level = "data/Levels/demo/")
    {
        ASSERT_NO_FATAL_FAILURE(start(harness));
        CGame::instance()->runScript("reload_core_lib() net_start_server( \"" + level + "\", 2, \"skirmish\" )");
        for (int frame = 0; frame < kMaxLoadFrames && !(playing() && playing()->getGameScreen()); ++frame) {
            // A campaign chapter waits for a key once loaded.
            if (waitsForKey()) {
                harness.pushKey(SDL_SCANCODE_SPACE, true);
                harness.runFrames(1);
                harness.pushKey(SDL_SCANCODE_SPACE, false);
            }
            harness.runFrames(1);
        }
        ASSERT_NE(playing(), nullptr);
    }

    static bool waitsForKey()
    {
        const CGameState* top = CGame::instance()->getStateStack().top();
        return top && std::string(top->getName()) == "WaitEventState";
    }

    // The game's own handler, whatever a case before put in its place, and
    // the boxes witnessed from now on.
    static void witnessBoxes()
    {
        setWarningHandler(showWarningBox, 0);
        boxesAsked().clear();
        platform::setMessageBoxWitness([](const std::string& text, const std::string&) { boxesAsked().push_back(text); });
    }
    static void stopWitnessing() { platform::setMessageBoxWitness(nullptr); }

    static void expectNoBoxAsked()
    {
        for (const std::string& box : boxesAsked())
            ADD_FAILURE() << "a box was asked for: " << box;
    }
};
