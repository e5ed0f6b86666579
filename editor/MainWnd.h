#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QMainWindow>

#include "editor/BasicRenderer.h"
#include "editor/EditorCameraWorld.h"
#include "editor/EditorCommands.h"
#include "editor/EditTools.h"
#include "editor/EditorDocument.h"
#include "editor/LevelFiles.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/math/Point.h"
#include "engine/support/Timer.h"
#include "engine/support/XMLParser.h"

class QAction;
class QMenu;
class QTimer;
class CEditableManager;
class CSpatialElem;
class CEditorView;
class CDlgProgress;
class CEditorDlg;
class CManagersDlg;
class CSquadronsDlg;
class QDialog;
class CWorldPropertiesDlg;

// A saved camera view: where the camera stood and the point it looked at.
struct TCameraTag {
    TPoint position;
    TPoint lookAt;
};

// The editor's frame window: the menus and accelerators, the 3D view (the
// renderer base over the view's context), the reader of the editor's
// configuration and camera tags, and the editor's document (the level, its
// selection, current manager and command stack), whose hooks it answers with
// its dialogs. It owns the render context, the camera and the modeless
// dialogs.
//
// The window is built without a device; the view calls create() once its
// OpenGL context exists, which brings the engine and the game up on it (the
// start-up order is create()'s). Until then, and without a level, the level
// commands stay disabled and nothing is drawn.
//
// Every command has an id (EEditorCommand): runCommand carries it out when
// isCommandEnabled allows, isCommandChecked gives its check mark. The menu
// items and the accelerator table both go through them.
class CMainWnd : public QMainWindow, public CBasicRenderer, public CXMLParser, public CEditorDocument {
    Q_OBJECT
public:
    static constexpr const char* kConfigFile = "data/editor/config.xml";
    static constexpr const char* kStartupScript = "data/editor/editor.lua";
    static constexpr const char* kCameraTagsFile = "camera_tags.xml";
    static constexpr const char* kTitle = "Velmora Editor";
    // The camera tag the level save stores and the level load selects.
    static constexpr int kSavedViewTag = 0;
    static constexpr int kFirstTagKey = 113; // F2
    static constexpr int kLastTagKey = 122;  // F11
    static constexpr uint32_t kSelectionColor = 0x7F0000FF;
    static constexpr int kRecentFileCount = 8;

    // Asks the user; answers IDYES, IDNO, IDCANCEL or IDOK. Tests answer
    // for the user.
    using Question = std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;

    CMainWnd();
    ~CMainWnd() override;

    // Window creation on the view's context (device, render context,
    // configuration, engine and game, Lua bindings, camera, timer, dialogs,
    // start-up script, editor mode, program folder).
    void create();

    // Commands.
    void runCommand(int id);
    bool isCommandEnabled(int id) const;
    bool isCommandChecked(int id) const;
    QAction* findCommand(int id) const;
    // Brings every menu item's enabled and checked state up to date.
    void updateCommands();
    // The accelerator table's command for a key (virtual-key code and
    // modifiers); 0 when none. The first entry of a key wins.
    static int acceleratorCommand(int virtualKey, bool ctrl, bool shift, bool alt);

    // Keys and typed text, as the window receives them.
    void onKeyDown(int virtualKey);
    void onChar(const std::string& text);
    void onRButtonDown();
    void onRButtonUp();
    // The left button and the mouse's moves, in the view's client pixels.
    void onLButtonDown(int x, int y, unsigned modifiers);
    void onLButtonUp(int x, int y);
    void onMouseMove(int x, int y);
    void onTimer();

    // The manager the editor works on (may be null), with its editor page.
    void setCurrentManager(CEditableManager* manager) override;
    // Without a device the engine has no level whose collisions could change.
    void refreshCollisions() override
    {
        if (getDevice())
            CEditorDocument::refreshCollisions();
    }
    void focusSelection();
    void toggleTopView();

    // Configuration and camera tags.
    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void readConfigElement(const std::string& name, const CXMLAttributes& attributes);
    void insertCameraTag(int key);
    void selectCameraTag(int key);
    bool writeCameraTagsFile(const std::string& path) const;
    // Level opening: the previous level's tags are dropped, then the folder's
    // camera_tags.xml read when it has one, and the camera jumps to tag 0.
    void readCameraTags(const std::string& folder) override;
    // Level saving: the camera's view becomes tag 0 and the folder's
    // camera_tags.xml is written.
    bool writeCameraTags(const std::string& folder) override;
    // The camera looks down at the terrain's centre.
    void lookDownAtTerrain();
    void showLoadProgress(bool shown) override;
    void showMessage(const std::string& text) override;
    void addRecentFolder(const std::string& folder) override;
    // A Recent entry chosen: its level opens as File > Open opens it; a
    // folder that is gone is said once and leaves the list, the open level
    // staying as it is.
    void openRecentFolder(const std::string& folder);
    void levelContentsChanged() override;
    // The managers dialog's chosen core.
    std::string getSelectedCoreName() const override;
    // The instance dialogs of animated meshes and items.
    bool editAnimatedMeshInstance(std::string& name, const std::vector<std::string>& states,
                                  std::string& state) override;
    bool editItemSide(std::string& sideName) override;
    CLevelFiles& getLevelFiles() { return levelFiles; }

    // Before the window closes (File > Exit, the close box, the window
    // manager): asks to save unsaved changes; false when the user cancelled
    // or the save failed, and the editor stays.
    bool exitEditor();
    // Before the game and the engine go: the timers stop, and the view's
    // context is made current so that they can release what they hold on
    // the device.
    void prepareShutdown();


    // Rendering (the renderer base's scene and overlay).
    void render() override;
    void renderOverlay() override;
    void renderScene();
    void updateFrameTime();
    // The view was resized: the device's back buffer and the engine's
    // device objects follow it.
    void resizeView(int width, int height);

    CEditorView* getView() const { return view; }
    CDlgProgress* getConsole() const { return console; }
    CWorldPropertiesDlg* getWorldDialog() const { return worldDialog; }
    CEditorDlg* getMissionEditor() const { return missionEditor; }
    CManagersDlg* getManagersDialog() const { return managersDialog; }
    CSquadronsDlg* getSquadronsDialog() const { return squadronsDialog; }
    TRenderContext& getRenderContext() { return renderContext; }
    CCamera& getCamera() { return camera; }
    CCameraWorld& getCameraWorld() { return cameraWorld; }
    void setQuestion(Question ask) { question = std::move(ask); }
    bool isCreated() const { return created; }

    CEditTools& getTools() { return tools; }

    // The working state other parts of the editor read and change.
    std::map<int, TCameraTag> cameraTags;
    std::string programFolder;
    bool showFlags[SHOW_FLAG_COUNT] = {true, true, true, true, true, true, true, true, false};
    bool topView = false;

protected:
    // The driver probe makes a context of its own current: the view's is
    // made current again before the device is made on it.
    platform::Direct3D9* createDirect3D() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TCommandItem;
    void buildMenus();
    QMenu* addMenu(const char* title, const std::vector<TCommandItem>& items);
    bool handleKeyPress(class QKeyEvent* event);
    void onMouseButton(class QMouseEvent* event);
    // Shows the editor page of a kind (1 to 7) and its view toggle (-1: none).
    void showManagerPage(int kind, int showFlag);
    // Shows the dialog (may be null), hiding the other modeless dialogs.
    void showOnly(QDialog* shown);
    void toggleShowFlag(int index);
    void runPvsCommand(int id);
    void showAbout();
    // A menu or dialog closed: the view takes the keys again, so that the
    // accelerators work without a click in it.
    void restoreViewFocus();
    // The recent-file entries of the File menu, from the settings.
    void refreshRecentMenu();
    void removeRecentFolder(const std::string& folder);
    bool levelCommandEnabled() const { return isLevelLoaded(); }
    bool managerCommandEnabled() const { return getCurrentManager() != nullptr; }
    void drawOverlayLines();
    void drawSquadronNames();
    void drawCollisionShapes();
    void drawHoverText();

    CTimer frameStopwatch;
    TRenderContext renderContext;
    CCamera camera;
    CEditorCameraWorld cameraWorld;
    // The view the top view replaced, which switching it off brings back.
    TCameraTag viewBeforeTopView;
    CEditorView* view = nullptr;
    CDlgProgress* console = nullptr;
    CWorldPropertiesDlg* worldDialog = nullptr;
    CEditorDlg* missionEditor = nullptr;
    CManagersDlg* managersDialog = nullptr;
    CSquadronsDlg* squadronsDialog = nullptr;
    QTimer* secondTimer = nullptr;
    QTimer* idleTimer = nullptr;
    std::map<int, QAction*> commands;
    CEditTools tools;
    std::vector<QAction*> recentEntries;
    QMenu* fileMenu = nullptr;
    CLevelFiles levelFiles;
    Question question;
    bool created = false;
    // Guards renderScene against a nested call.
    bool renderingScene = false;
    // The first frame polls the input even without the focus.
    bool firstFrame = true;
};
