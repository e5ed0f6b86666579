// The main window's creation on the view's context: the editor's start-up order.
#include "editor/MainWnd.h"

#include <QTimer>

#include <luabind/luabind.hpp>

#include "editor/DlgProgress.h"
#include "editor/EditorDlg.h"
#include "editor/EditorView.h"
#include "editor/FirstPersonController.h"
#include "editor/ManagersDlg.h"
#include "editor/SquadronsDlg.h"
#include "editor/WorldPropertiesDlg.h"
#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/app/GameConfig.h"
#include "engine/render/ProcessorFeatures.h"
#include "engine/render/QualityLevels.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/TextureManager.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/script/Scripter.h"
#include "platform/Direct3DDevice9.h"
#include "platform/System.h"
#include "scripting/LuaBindings.h"

namespace {

constexpr float kFirstPersonSpeed = 200.0f;
const TPoint kStartPosition(0.0f, 400.0f, 0.0f);
// A 45-degree lens, 4:3.
constexpr float kFieldOfView = 0.7853982f;
constexpr float kAspect = 1.33333f;
constexpr float kNearPlane = 4.0f;
constexpr float kFarPlane = 25000.0f;
constexpr int kTimerPeriodMs = 1000;

} // namespace

platform::Direct3D9* CMainWnd::createDirect3D()
{
    // The base call comes first because the probe inside it changes the current context; a view
    // without a context has nothing to restore.
    platform::Direct3D9* direct3D = CBasicRenderer::createDirect3D();
    if (view->context())
        view->makeCurrent();
    return direct3D;
}

// Runs to the end with or without a device: when there is none, the log gets a warning and the
// engine's device setup is skipped, while the game, the bindings and the dialogs are still made.
void CMainWnd::create()
{
    created = true;
    showMaximized();
    const bool hasDevice = view->getWindow() && createDevice(view->getWindow());
    // The render context: the client size, the device, the camera, and the
    // switch that lets the unit renderer draw its editor extras.
    view->drawableSize(renderContext.backBufferWidth, renderContext.backBufferHeight);
    // The context keeps the camera's address, not a copy; both are members of this window. The
    // back buffer size filled in above is what resizeView compares new sizes against.
    renderContext.device = getDevice();
    renderContext.camera = &camera;
    // The editor plays no sounds: the units' footsteps and blows are the
    // game's, whose level scripts load them.
    renderContext.s_enable_sounds = false;

    // This pass takes the snap, sensibility and camera tag elements. The engine's own
    // configuration object parses the same file further down, before texture_quality is read from
    // it.
    parseFile(kConfigFile);
    CEngine* engine = CEngine::instance();
    if (hasDevice) {
        getDevice()->setMessageHandler([](const std::string& text) { logWarning("%s", text.c_str()); });
        clearRenderHelpers();
        engine->getConfig()->parseFile(kConfigFile);
        engine->initDeviceObjects(renderContext, view->getWindow());
        engine->getTextures()->selectQualityLevel(engine->getConfig()->texture_quality, engine->getAvailableTextureMemory());
    } else {
        logWarning("CMainWnd: no OpenGL 3.3 context for the 3D view; the editor runs without it");
    }
    CGame* game = CGame::instance();
    game->init(view->getWindow());
    engine->inEditor = true;

    lua_State* L = game->getScripter()->getState();
    // luabind has to be opened on a state before classes are registered on it, and the bindings
    // must stand before the start-up script runs.
    luabind::open(L);
    register_camera_bindings(L);
    register_base_type_bindings(L);
    register_squadron_bindings(L);
    register_unit_bindings(L);

    camera.pushController(new CFirstPersonController(cameraWorld, kFirstPersonSpeed));
    camera.setPosition(kStartPosition);
    camera.setProjection(kFieldOfView, kAspect, kNearPlane, kFarPlane);

    secondTimer = new QTimer(this);
    connect(secondTimer, &QTimer::timeout, this, &CMainWnd::onTimer);
    secondTimer->start(kTimerPeriodMs);
    // Qt's logical size, the unit of its mouse positions; with display scaling it can differ from
    // the back buffer's pixels.
    tools.setClientSize(view->width(), view->height());

    console = new CDlgProgress(this);
    worldDialog = new CWorldPropertiesDlg(*this, this);
    missionEditor = new CEditorDlg(*this, this);
    managersDialog = new CManagersDlg(*this, &tools, this);
    squadronsDialog = new CSquadronsDlg(*this, this);

    view->setFocus();
    if (IOManager* input = engine->getInput())
        input->getMouse().setEnabled(false);
    // Runs once the bindings, the camera and the dialogs exist, so the script finds them ready.
    game->getScripter()->runFile(kStartupScript);
    programFolder = escapeLuaString(toUpper(getFolderPath(platform::getModuleFileName())));
    // The animation library we link has no SSE switch: the feature mask is only read.
    getCpuFeatures(nullptr);
    updateCommands();
}

// Device objects are released before the back buffer changes and restored whether or not the
// resize succeeded. The size is recorded on success alone, so after a failure the next call with
// that same size tries again. With 1280 by 720 recorded, a call with 1280 by 720 returns at once.
void CMainWnd::resizeView(int width, int height)
{
    CEngine* engine = CEngine::instance();
    if (!created || !getDevice() || (width == renderContext.backBufferWidth && height == renderContext.backBufferHeight))
        return;
    engine->invalidateDeviceObjects();
    tools.setClientSize(view->width(), view->height());
    if (resizeDevice(width, height)) {
        renderContext.backBufferWidth = width;
        renderContext.backBufferHeight = height;
    }
    engine->restoreDeviceObjects();
    engine->setDefaultRenderStates();
}
