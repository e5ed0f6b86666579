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
#include "game/states/GameStateStack.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"
#include "ui/UIRenderer.h"

// A screen state that draws what the test asks instead of itself, and leaves
// updating to the test: the current screen, as scripts and controls find it.
class CDrawingScreen : public UI::CScreen {
public:
    CDrawingScreen(std::shared_ptr<ScreenManager::TScreenDef> definition, const TDrawing& drawing)
        : CScreen(std::move(definition), nullptr), drawing(drawing)
    {
    }
    void update(TRenderContext&) override {}
    void render(TRenderContext& context) override
    {
        if (drawing)
            drawing(context);
    }
    void enter(bool) override {}
    void leave(bool) override {}

private:
    const TDrawing& drawing;
};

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
        if (screen)
            CGame::instance()->getStateStack().pop();
        screen = nullptr;
        ScreenTest::TearDown();
    }

    UI::CScreen& showScreen(const std::string& file)
    {
        std::istringstream stream(file);
        manager.loadScreens(stream, "viewport.xml");
        CGameStateStack& stack = CGame::instance()->getStateStack();
        if (screen)
            stack.pop();
        screen = new CDrawingScreen(manager.getScreenDefinition("s"), drawing);
        stack.push(screen);
        screen->getRoot()->show();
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
    // Owned by the state stack.
    UI::CScreen* screen = nullptr;
    int drawCount = 0;
};

