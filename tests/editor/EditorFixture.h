#pragma once
#include <cstdlib>
#include <memory>


#include "editor/EditorQtApp.h"
#include "editor/MainWnd.h"
#include "engine/Engine/Engine.h"
#include "game/Game.h"

// The engine and game singletons around each test, and a main window that
// came up as the editor brings it up (without an OpenGL context on the
// offscreen platform: no device, everything else).
class EditorFixture {
public:
    EditorFixture()
    {
        editorQtApp();
        CEngine::create();
        CGame::createInstance();
    }
    // As the editor ends: the game and the engine release what they hold on
    // the device while the window's context is still there.
    ~EditorFixture()
    {
        if (window)
            window->prepareShutdown();
        CGame::destroyInstance();
        CEngine::destroy();
        window.reset();
    }

    CMainWnd& createWindow()
    {
        window = std::make_unique<CMainWnd>();
        window->create();
        return *window;
    }

    std::unique_ptr<CMainWnd> window;
};
