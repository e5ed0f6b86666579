#pragma once
// The running game on the harness with a screen of the test's file shown and
// current, drawn as the screen state draws it.
#include <sstream>

#include "common/WarningRecorder.h"
#include "engine/cameras/OrthoCamera.h"
#include "engine/test_fonts_screen.h"
#include "game/script/Scripter.h"
#include "models/skinned/ModelManager.h"
#include "scripting/ScriptHolder.h"
#include "ui/CurrentScreenStandIn.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"
#include "ui/UIRenderer.h"

class ScreenOnHarnessTest : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        game = CGame::instance();
    }

    void TearDown() override
    {
        screen.reset();
        ScreenTest::TearDown();
    }

    UI::CScreen& showScreen(const std::string& file)
    {
        std::istringstream stream(file);
        manager.loadScreens(stream, "viewport.xml");
        screen = std::make_unique<UI::CScreen>(manager.getScreenDefinition("s"));
        UI::setCurrentScreenStandIn(screen.get());
        screen->show();
        return *screen;
    }

    template <typename T>
    T& control(const std::string& name)
    {
        T* found = dynamic_cast<T*>(screen->getRoot()->findControl(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }

    std::string global(const std::string& name)
    {
        game->runScript("ui_probe = tostring(" + name + ")");
        return game->getVariableAsText("ui_probe");
    }

    // The screen drawn as the screen state draws it: the screen-space camera
    // and 2D mode around the top container.
    TPicture drawScreen()
    {
        return show([this](TRenderContext& renderContext) {
            COrthoCamera ui;
            ui.begin(renderContext);
            setRenderMode(renderContext, 2);
            clearTargetAndDepth(0xFF000000u);
            UI::CUIRenderer renderer(renderContext);
            renderer.begin();
            screen->getRoot()->render(renderer);
            renderer.end();
            drawCount = renderer.getDrawCount();
            setRenderMode(renderContext, 0);
            ui.end(renderContext);
        });
    }

    // The demo's militia man, known to the model manager by name.
    void registerCharacter()
    {
        ASSERT_TRUE(CEngine::instance()->getModels()->indexFile("data/geometry/characters/militia/index.xml"));
    }

    CGame* game = nullptr;
    ScreenManager manager;
    std::unique_ptr<UI::CScreen> screen;
    int drawCount = 0;
};

