#include "editor/EditorApp.h"

#include <ctime>

#include <QSurfaceFormat>
#include <QTimer>

#include "editor/EditorMessageBox.h"
#include "editor/EditorWarnings.h"
#include "editor/EditorView.h"
#include "editor/MainWnd.h"
#include "editor/TerminationSignals.h"
#include "engine/Engine/Engine.h"
#include "engine/math/Random.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "platform/System.h"
#include "platform/Window.h"

namespace {

constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;

// The program's folder becomes the working folder, as for the game.
void enterProgramFolder()
{
    const std::string folder = getFolderPath(platform::getModuleFileName());
    if (!folder.empty())
        platform::setCurrentDirectory(folder);
}

// Qt needs the context format before the first window exists.
int prepareFormat(int& argc)
{
    QSurfaceFormat::setDefaultFormat(CEditorView::deviceFormat());
    return argc;
}

} // namespace

int showEditorWarning(const char* text, int)
{
    if (auto* app = qobject_cast<CEditorApp*>(QCoreApplication::instance()))
        app->getWarnings().report(text, isRepeatCount());
    return IDOK;
}

CEditorApp::CEditorApp(int& argc, char** argv) : QApplication((prepareFormat(argc), argc), argv)
{
    warnings = std::make_unique<CEditorWarnings>(editorBoxesShown());
    seedRandom(unsigned(std::time(nullptr)));
    setOrganizationName("Velmora");
    setApplicationName("Editor");
    enterProgramFolder();
    // The device layer probes the driver and keeps its key table through SDL.
    platform::initializeVideo();
    // The game's handlers turn the signals into a close request of its own
    // message queue, which the editor's Qt loop never reads.
    terminationSignals = std::make_unique<CTerminationSignals>();
    if (!CEngine::instance())
        CEngine::create();
    CGame::createInstance();
    mainWindow = std::make_unique<CMainWnd>();
    setWarningHandler(showEditorWarning, 0);
}

CEditorApp::~CEditorApp()
{
    setWarningHandler(nullptr, 0);
    mainWindow->prepareShutdown();
    CGame::destroyInstance();
    CEngine::destroy();
    mainWindow.reset();
}

void CEditorApp::start(const std::string& levelFolder)
{
    // The size it takes without a window manager to maximise it.
    mainWindow->resize(kDefaultWidth, kDefaultHeight);
    mainWindow->showMaximized();
    if (levelFolder.empty())
        return;
    CMainWnd* window = mainWindow.get();
    // Once the window is up and the engine runs on its view.
    auto opener = new QTimer(window);
    opener->setInterval(10);
    connect(opener, &QTimer::timeout, window, [window, opener, levelFolder] {
        if (!window->isCreated())
            return;
        opener->deleteLater();
        window->getLevelFiles().loadLevel(levelFolder);
    });
    opener->start();
}

int CEditorApp::run()
{
    return terminationSignals->runEventLoop();
}
