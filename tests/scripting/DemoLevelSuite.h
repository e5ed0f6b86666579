#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "game/states/GameStateStack.h"
#include "harness/AppHarness.h"

// The real program, headless, playing the demo level once for the whole
// suite; scripts run through the game's own scripter.
class DemoLevelSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        startProgram();
        playDemoLevel();
    }
    // The program started, its core library read again, one frame played.
    static void startProgram()
    {
        harness = new CAppHarness();
        ASSERT_TRUE(harness->start());
        CGame::instance()->getScripter()->execute("reload_core_lib()", "test");
        harness->runFrames(1);
    }
    static void TearDownTestSuite()
    {
        harness->close();
        delete harness;
        harness = nullptr;
    }

    static std::string topName()
    {
        const CGameState* top = CGame::instance()->getStateStack().top();
        return top ? top->getName() : "";
    }
    // Runs frames until the named state is on top; false after `limit` frames.
    static bool runUntilTop(const std::string& name, int limit)
    {
        for (int frame = 0; frame < limit && topName() != name; ++frame)
            harness->runFrames(1);
        return topName() == name;
    }
    // Starts the demo level as the start-up script would, and plays two frames.
    static void playDemoLevel()
    {
        CGame::instance()->getScripter()->execute("net_start_server('data/Levels/demo/', 1, 'skirmish')", "test");
        ASSERT_TRUE(runUntilTop("playing", 20)) << topName();
        harness->runFrames(2);
    }

    // Runs the code, which must report nothing.
    void run(const std::string& code)
    {
        const size_t before = warnings.all().size();
        EXPECT_TRUE(CGame::instance()->getScripter()->execute(code, "test")) << code;
        EXPECT_EQ(warnings.all().size(), before) << (warnings.all().empty() ? "" : warnings.all().back());
    }
    std::string eval(const std::string& expression)
    {
        return CGame::instance()->getScripter()->evaluate("return " + expression, "test");
    }

    // One call of a table of cases: its result as text, and the one warning it
    // logs (empty: none).
    struct TCall {
        std::string expression;
        std::string result;
        std::string warning;
    };
    void expectCalls(const std::vector<TCall>& calls)
    {
        for (const TCall& call : calls) {
            warnings.clear();
            EXPECT_EQ(eval(call.expression), call.result) << call.expression;
            if (!call.warning.empty()) {
                ASSERT_EQ(warnings.all().size(), 1u) << call.expression;
                EXPECT_EQ(warnings.all()[0], call.warning) << call.expression;
            } else {
                EXPECT_TRUE(warnings.all().empty()) << call.expression << ": " << warnings.all()[0];
            }
        }
    }

    inline static CAppHarness* harness = nullptr;
    CWarningRecorder warnings;
};
