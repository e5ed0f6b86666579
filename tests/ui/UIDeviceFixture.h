/*
 * Runs interface controls on a real render device, so a test can check drawn pixels as well as
 * control state. SetUp builds the engine, the fonts, the messages and a game with a sequencer
 * state; showScreen then turns screen text into the one screen the fixture holds. The helpers that
 * find, draw, update, point at or click controls all work on that screen, so showScreen has to
 * come first. The screen is not pushed on the game's state stack, and tests move it on through
 * these helpers. Lua globals live in the game and outlast a replaced screen.
 */
#pragma once
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Engine/FontManager.h"
#include "engine/cameras/OrthoCamera.h"
#include "engine/render/TGAImage.h"
#include "engine/render/Texture.h"
#include "game/GameFixture.h"
#include "game/script/Sequencer.h"
#include "harness/SequencerTestState.h"
#include "render/test_debug_draw_fixture.h"
#include "ui/Container.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"
#include "ui/UIRenderer.h"
#include "UIFixture.h"

// Controls on a real device: the engine with its textures, the interface's
// fonts and texts, a game whose state owns a sequencer, and screens made from
// small screen files, with pictures written into data/ui/default.
class UIDeviceFixture : public RenderDeviceTest {
protected:
    // Alpha is in the top byte, the same layout as the pixels of frame(), which tests compare with
    // these directly.
    static constexpr uint32_t kRed = 0xFFFF0000u;
    static constexpr uint32_t kGreen = 0xFF00FF00u;
    static constexpr uint32_t kBlue = 0xFF0000FFu;

    void SetUp() override
    {
        RenderDeviceTest::SetUp();
        useEngine();
        CEngine::instance()->getFonts()->loadFonts("data/ui/fonts/fonts.xml");
        CEngine::instance()->loadMessages("data/ui");
        CGame::createInstance();
        game = CGame::instance();
        game->init(nullptr);
        game->getStateStack().push(new CSequencerTestState("ui_test"));
        TRenderContext idle;
        game->getStateStack().update(idle);
    }

    void TearDown() override
    {
        // The screen goes first, then its manager, while the game and the device still exist. Left
        // to the member destructors, both would be released only after this method had destroyed
        // the game.
        screen.reset();
        manager.reset();
        CGame::destroyInstance();
        RenderDeviceTest::TearDown();
    }

    // A 4 x 4 picture of one colour in the scratch folder; its path from
    // data/ui/default.
    std::string writePicture(const std::string& name, uint32_t colour)
    {
        const std::vector<uint32_t> pixels(16, colour);
        writeTGA(folder.path + name, 4, 4, pixels.data(), 32, 16);
        return "ui_test_controls/" + name;
    }

    // Replaces the screen of an earlier call, so the reference that call returned must not be used
    // any more. Tests load the same name again and again and expect the newest definition.
    UI::CScreen& showScreen(const std::string& file, const std::string& name = "s")
    {
        std::istringstream stream(file);
        manager->loadScreens(stream, "controls.xml");
        screen = std::make_unique<UI::CScreen>(manager->getScreenDefinition(name), nullptr);
        // The default rectangle acts as the whole screen: a control with left 20 and width 40 gets
        // its middle at 0.4.
        screen->getRoot()->setLayoutRect(UI::TUIRect{});
        screen->getRoot()->loadResources();
        screen->getRoot()->show();
        return *screen;
    }

    template <class T = UI::CControl>
    T& control(const std::string& name)
    {
        UI::CControl* found = screen->getRoot()->findControl(name);
        EXPECT_NE(dynamic_cast<T*>(found), nullptr) << name;
        return *dynamic_cast<T*>(found);
    }

    // The screen drawn once in the interface's camera; answers the draws it
    // took.
    int draw()
    {
        // Clearing first keeps an earlier draw out of the pixels a test reads next.
        clearTargetAndDepth(kBackground);
        COrthoCamera camera;
        camera.begin(context);
        UI::CUIRenderer renderer(context);
        renderer.begin();
        screen->getRoot()->render(renderer);
        renderer.end();
        camera.end(context);
        return renderer.getDrawCount();
    }

    std::string text(const std::string& id) const { return CEngine::instance()->getText(id); }

    void advance(float seconds)
    {
        // The clock moves before the controls, so they update against the new time. Zero seconds
        // still runs a full update, enough for a control to read its variable again.
        game->getSequencer()->update(seconds);
        screen->getRoot()->update(seconds);
    }

    void pointAt(float x, float down)
    {
        // Callers measure down from the top, as layout rectangles do, while controls take the
        // pointer's height from the bottom: 0.45 down is passed on as 0.55.
        screen->getRoot()->mouseMove(x, 1.0f - down, *screen);
        screen->getRoot()->update(0.0f);
    }

    // Carries no position: the click lands wherever the last pointAt left the pointer.
    void click() { screen->getRoot()->onInput(UI::INPUT_CLICK, *screen); }
    bool key(int code) { return screen->getRoot()->onKey(code, *screen); }

    std::string global(const std::string& name)
    {
        game->runScript("ui_probe = tostring(" + name + ")");
        return game->getVariableAsText("ui_probe");
    }

    // The last part of this folder has to match the prefix writePicture returns, or screens would
    // look for their pictures elsewhere.
    DataScratchFolder folder{"ui/default/ui_test_controls"};
    CGame* game = nullptr;
    std::unique_ptr<ScreenManager> manager = std::make_unique<ScreenManager>();
    std::unique_ptr<UI::CScreen> screen;
};
