#pragma once
#include <cstdlib>
#include <memory>

#include <QApplication>

#include "editor/MainWnd.h"
#include "engine/Engine/Engine.h"
#include "game/Game.h"

// The process's one Qt application, on the offscreen platform unless the
// environment chose another (the view tests run under Xvfb).
inline QApplication& editorQtApplication()
{
    static int argc = 1;
    static char name[] = "test_editor";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> application = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *application;
}

// The engine and game singletons around each test, and a main window that
// came up as the editor brings it up (without an OpenGL context on the
// offscreen platform: no device, everything else).
class EditorFixture {
public:
    EditorFixture()
    {
        editorQtApplication();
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
