#pragma once
#include <memory>
#include <sstream>
#include <string>

#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "game/GameFixture.h"
#include "game/states/GameStateStack.h"
#include "game/script/Sequencer.h"
#include "harness/SequencerTestState.h"
#include "platform/Keyboard.h"
#include "ui/Container.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"

// A game and an engine (without device) with a menu state that owns a
// sequencer, and screens made from small screen files, pushed over it, whose
// handler chunks count their events in Lua globals.
class UIFixture : public GameFixture {
protected:
    void SetUp() override
    {
        GameFixture::SetUp();
        CEngine::create();
        manager = CEngine::instance()->getScreens();
        game->getStateStack().push(new CSequencerTestState("ui_test", ScreenManager::RESOURCES_MENU));
        updateStack();
    }
    void TearDown() override
    {
        GameFixture::TearDown();
        CEngine::destroy();
    }

    void updateStack()
    {
        TRenderContext context;
        game->getStateStack().update(context);
    }

    // Reads the text as a screen file.
    void loadFile(const std::string& file)
    {
        std::istringstream stream(file);
        manager->loadScreens(stream, "test.xml");
    }

    // Reads the text as a screen file and pushes the named screen, shown as
    // its first frame shows it.
    UI::CScreen& showScreen(const std::string& file, const std::string& name)
    {
        loadFile(file);
        screen = manager->createScreen(name);
        game->getStateStack().push(screen);
        screen->fireLoadEvents();
        return *screen;
    }

    // The screen leaves the stack and is deleted.
    void closeScreen()
    {
        game->getStateStack().pop();
        updateStack();
        screen = nullptr;
    }

    UI::CControl& control(const std::string& name)
    {
        UI::CControl* found = screen->getRoot()->findControl(name);
        EXPECT_NE(found, nullptr) << name;
        return found ? *found : *screen->getRoot();
    }

    // The sequencer clock moves on; controls update as the screen does, and
    // the frame ends by settling the key states, as the game's frames do.
    void advance(float seconds)
    {
        game->getSequencer()->update(seconds);
        screen->getRoot()->update(seconds);
        platform::settleKeyStates();
    }

    // A Lua global as text; "nil" when unset.
    std::string global(const std::string& name)
    {
        game->runScript("ui_probe = tostring(" + name + ")");
        return game->getVariableAsText("ui_probe");
    }

    ScreenManager* manager = nullptr;
    UI::CScreen* screen = nullptr;
};

// Handler chunks that count each event of a control in a Lua global named
// after the control and the event.
inline std::string countingHandlers(const std::string& control)
{
    std::string text;
    for (const char* suffix : {"_on_preclick", "_on_click", "_on_double_click", "_on_mouse_over"}) {
        const std::string chunk = control + suffix;
        text += "<handler name=\"" + chunk + "\">" + chunk + " = (" + chunk + " or 0) + 1</handler>";
    }
    return text;
}
