/*
 * Runs a level from its start to the return to the menus: it starts the load, moves and draws the
 * world each frame, and clears the level away at the end. An update reads input, sends it, handles
 * network messages, and then steps the sequencer, meshes, items, army and projectiles before the
 * camera, sound and screens, which depend on where those ended up. The render step draws the
 * world, and postRender puts names, messages and screens over it. An open options screen changes
 * all three: it takes the input, may stop time, and in a chapter replaces the world with a frozen
 * picture.
 */
#include "game/states/PlayingState.h"

#include <ostream>
#include <sstream>

#include "engine/Engine/FontManager.h"
#include "engine/IOManager/IOManager.h"
#include "engine/Profiler/Profiler.h"
#include "engine/Sky/Atmosphere.h"
#include "engine/StaticMeshes/StaticMeshManager.h"
#include "engine/Terrain/Terrain.h"
#include "engine/app/GameConfig.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/Camera.h"
#include "engine/cameras/CameraControllerFollowPlayer.h"
#include "engine/cameras/CameraControllerFree.h"
#include "engine/cameras/OrthoCamera.h"
#include "engine/math/Angles.h"
#include "engine/render/DebugDraw.h"
#include "engine/render/ImageSurface.h"
#include "engine/render/RenderHelpers.h"
#include "engine/render/ShaderManager.h"
#include "engine/render/TextureManager.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "game/Game.h"
#include "game/combat/ProjectileManager.h"
#include "game/items/ItemManager.h"
#include "game/army/ArmyManager.h"
#include "game/army/UnitInstance.h"
#include "game/behaviour/WeaponController.h"
#include "game/orders/UnitOrders.h"
#include "game/orders/VolumeManager.h"
#include "game/waypoints/WaypointManager.h"
#include "game/level/MissionManager.h"
#include "game/level/SavedGame.h"
#include "game/script/Scripter.h"
#include "game/script/Sequencer.h"
#include "game/states/BootState.h"
#include "game/states/LevelLoadingState.h"
#include "media/SoundManager.h"
#include "models/animated/AnimatedMeshManager.h"
#include "models/particles/ParticleManager.h"
#include "net/NetSession.h"
#include "ui/Screen.h"
#include "ui/ScreenManager.h"

namespace {

const char kLevelFontsFile[] = "data/ui/fonts/fonts.xml";
// The in-game screen a level starts with, when the screens define it.
const char kGameScreen[] = "game_ui";
// What the target indicators show.
const char kMarkerMesh[] = "cursor_1";
constexpr float kFogStart = 1500.0f;
constexpr float kFogEnd = 5000.0f;
// A player's name floats this far above his unit's head.
constexpr float kPlayerNameRise = 0.5f;
// The frozen picture behind a chapter's options screen is drawn through
// this shader, which takes it on this sampler.
const char kFrozenPictureShader[] = "BlackAndWhite";
const char kFrozenPictureSampler[] = "diffuse_texture";

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. The clamps keep the result within 8
// bits, so a bright colour cannot spill into the neighbouring channel when packed.
uint32_t colourByte(float component)
{
    if (component >= 1.0f)
        return 255;
    if (component <= 0.0f)
        return 0;
    return uint32_t(component * 255.0f + 0.5f);
}

D3DCOLOR packFogColour(const TColor& colour)
{
    return (colourByte(colour.a) << 24) | (colourByte(colour.r) << 16) | (colourByte(colour.g) << 8) |
           colourByte(colour.b);
}

// Brackets a stretch of the frame with a profiler section.
class CProfilerSection {
public:
    // The pointer is kept, not the text, so the name must outlive the section; string literals do.
    explicit CProfilerSection(const char* name) : name(name) { CProfiler::instance()->beginMark(name); }
    // Being a destructor, this closes the mark on the early returns of an update or a render too.
    ~CProfilerSection() { CProfiler::instance()->endMark(name); }
    // A copy would end the same mark twice.
    CProfilerSection(const CProfilerSection&) = delete;
    CProfilerSection& operator=(const CProfilerSection&) = delete;

private:
    const char* name;
};

// While the player turns a formation preview, the input is the preview's: the
// player's unit gets a frame of no movement and no buttons, the view kept.
TInputActions withoutPlayerControl(const TInputActions& actions)
{
    // Works on a copy, since the caller's input is still read later in the frame by the combat and
    // command steps.
    TInputActions held = actions;
    held.clearFrame();
    return held;
}

} // namespace

CPlayingState* CPlayingState::create(const std::string& levelFolder, const std::string& savedGameFile)
{
    return new CPlayingState(levelFolder, savedGameFile);
}

CPlayingState::CPlayingState(std::string levelFolder, std::string savedGameFile)
    : CGameState(OWN_SEQUENCER), levelFolder(std::move(levelFolder)), savedGameFile(std::move(savedGameFile)),
      commandButtons{{SLOT_COMMAND1, "command1", false},
                     {SLOT_COMMAND2, "command2", false},
                     {SLOT_COMMAND3, "command3", false},
                     {SLOT_ATTACK3, "attack1", true},
                     {SLOT_ATTACK1, "attack2", true}}
{
    // The view starts on the local player; the game may be absent here, and then the member keeps
    // its default.
    if (CGame* game = CGame::instance())
        watchedPlayerId = game->getSession()->getOwnUserId();
    CEngine* engine = CEngine::instance();
    ScreenManager* screens = engine ? engine->getScreens() : nullptr;
    if (screens && screens->hasScreen(kGameScreen))
        showGameUI(kGameScreen);
}

CPlayingState::~CPlayingState()
{
    // A level left in the normal way has already closed its screens and cleared these pointers, so
    // the deletes matter for a state dropped without that.
    delete optionsScreen;
    delete gameScreen;
    delete statisticsScreen;
    // A state dropped without leaving its level must not leave the channels
    // writing into its log.
    if (logHandlersInstalled)
        removeLogHandlers();
}

void CPlayingState::installLogHandlers()
{
    // Network messages are shown only when the configuration asks for them; messages meant for the
    // player are shown in either case.
    const GameConfig* config = CEngine::instance()->getConfig();
    if (config && config->show_info_messages)
        setNetworkLogHandler(&CMessageLog::textCallback, &messageLog);
    setUserInfoHandler(&CMessageLog::textCallback, &messageLog);
    // Tells the destructor that the channels still point at this object's log.
    logHandlersInstalled = true;
}

void CPlayingState::removeLogHandlers()
{
    setNetworkLogHandler(nullptr, nullptr);
    setUserInfoHandler(nullptr, nullptr);
    logHandlersInstalled = false;
}

// No progress is drawn during play, so a step reported to this state goes to the log as a warning.
void CPlayingState::step(const std::string& text)
{
    logWarning("Warning! %s", text.c_str());
}

// With kindChanged the level begins, and the loading state is pushed on top to do the work.
// Otherwise the state is being resumed: the markers get their mesh again and the limit watch
// starts afresh, so a unit that is still outside the limits is reported to the scripts once more.
void CPlayingState::enter(bool kindChanged)
{
    CGame* game = CGame::instance();
    // The level is drawn straight into the back buffer: the engine's
    // off-screen scene target (r_post_process_backbuffer) does not yet bring
    // the world's picture back to the screen.
    if (kindChanged) {
        // Pairs with the restore_backup call made when the level is left.
        game->runScriptf("create_backup();");
        // Installed before the loading state is pushed, so that messages from the load reach the
        // log too.
        installLogHandlers();
        game->getStateStack().push(new CLevelLoadingState(levelFolder, savedGameFile));
    } else {
        game->getUnitOrders()->setMarkerMesh(kMarkerMesh);
        targetIndicator.setMarkerMesh(kMarkerMesh);
        limitLevel = 0;
        outsideLimits = false;
    }
    applyOptionsInput();
    updateCount = 0;
}

// Decides who owns the input. With an options screen open the cursor is free and the game gets a
// null input pointer, which runQuickKeys has to test for; without one the cursor is locked and the
// game reads the shared actions. It must be called after each change of optionsScreen.
void CPlayingState::applyOptionsInput()
{
    IOManager* input = CEngine::instance()->getInput();
    if (input)
        input->getMouse().setCursorLocked(!optionsScreen);
    CGame::instance()->setInputActions(input && !optionsScreen ? &input->actions : nullptr);
}

// While the game status button is held, the game screen borrows the pointer and the rest of the
// game sees no input, so clicking on a panel does not also attack. It runs each frame, so letting
// the button go takes the pointer back and locks the cursor again.
void CPlayingState::holdPointerFree(IOManager& input)
{
    ScreenManager* screens = CEngine::instance()->getScreens();
    const bool free = !optionsScreen && gameScreen && screens && input.actions.buttons[SLOT_GAME_STATUS].down;
    input.getMouse().setCursorLocked(!optionsScreen && !free);
    if (gameScreen)
        gameScreen->lendPointer(free ? &screens->getPointer() : nullptr);
    // Comes last, because clearing the input also drops the button tested above.
    if (free)
        input.clearInput();
}

// Closes the current screen and opens the named one. Naming the screen that is already shown only
// closes it, so the same call works as a toggle: "game_ui" while game_ui is open leaves no screen,
// and a second call opens it again. An empty name just closes.
void CPlayingState::replaceScreen(UI::CScreen*& screen, const std::string& name)
{
    // Decided before the old screen goes, since it needs that screen's name.
    const bool show = !name.empty() && (!screen || screen->getScreenName() != name);
    CGame* game = CGame::instance();
    if (screen) {
        screen->leave(false);
        // Deletion is left to the state stack, so that a call which came from the screen itself
        // does not return into a freed object.
        game->getStateStack().deleteLater(screen);
        screen = nullptr;
    }
    CEngine* engine = CEngine::instance();
    ScreenManager* screens = engine ? engine->getScreens() : nullptr;
    if (show && screens) {
        screen = screens->createScreen(name);
        // Creation can give null; the pointer then stays null, which the rest of the state reads
        // as no screen.
        if (screen)
            screen->enter(false);
    }
}

void CPlayingState::showGameUI(const std::string& name)
{
    replaceScreen(gameScreen, name);
}

// The frame the player saw when the options opened is what a save from them
// shows: going from one options screen to another (to the Save screen) keeps
// it, as the frame drawn by then shows the options.
void CPlayingState::showGameOptions(const std::string& name)
{
    // From no screen to A takes the snapshot, A to B keeps it, and A to an empty name or to A
    // again releases it. The two flags must repeat the test in replaceScreen, or the snapshot and
    // the screen would get out of step.
    const bool wasShown = optionsScreen != nullptr;
    const bool shows = !name.empty() && (!optionsScreen || optionsScreen->getScreenName() != name);
    if (shows && !wasShown)
        CSavedGame::captureSaveSnapshot();
    else if (!shows && wasShown)
        CSavedGame::releaseSaveSnapshot();
    replaceScreen(optionsScreen, name);
    // Follows the replacement, because it looks at whether an options screen is open now.
    applyOptionsInput();
    tellPeersOfPause();
}

// With kindChanged the level is over and everything it set up is undone; otherwise another state
// only covers this one, and just the cursor and the target indicator are let go. The order of the
// teardown matters: the screens close while the level still exists, and the peers are told while
// the session to them is still in place.
void CPlayingState::leave(bool kindChanged)
{
    CEngine* engine = CEngine::instance();
    TRenderContext* context = engine->getRenderContext();
    CGame* game = CGame::instance();
    if (kindChanged) {
        // The engine must not go on reporting progress to a state that is on its way out.
        engine->dropProgressObserver();
        showGameUI("");
        // Also releases the save snapshot when an options screen was open.
        showGameOptions("");
        replaceScreen(statisticsScreen, "");
        if (ScreenManager* screens = engine->getScreens())
            screens->releaseScreenResources(getKind());
        if (CSequencer* sequencer = getSequencer())
            sequencer->removeActionsMatching(CTimedAction::REMOVE_LEVEL_LOGIC, -1);
        game->resetLevelData();
        // Needs the level's session, which the next line replaces with a local one.
        tellPeersOfLeaving();
        game->setSession(new CLocalSession());
        removeLogHandlers();
        // The fonts' textures and the menus' particle systems, pointer and
        // all, are made anew after every texture is let go.
        if (CTextureManager* textures = engine->getTextures())
            textures->releaseAll();
        if (CFontManager* fonts = engine->getFonts()) {
            fonts->forgetReleasedTextures();
            fonts->loadFonts(kLevelFontsFile);
        }
        loadMenuParticleSystems();
        if (context && context->camera)
            context->camera->clearControllers();
        CScripter* scripter = game->getScripter();
        if (scripter->isFunctionDefined("restore_backup"))
            game->runScriptf("restore_backup();");
        // Calls the level queued but never ran are dropped, so they do not run in the menus.
        scripter->clearQueue();
        // The settings a level's scripts may have changed go back to neutral values here and
        // below, or a slowed or blurred level would carry over into the menus.
        game->runScriptf("g_set( \"r_time_scale\", 1.0 );");
        if (context && context->camera) {
            context->camera->setLetterbox(0.0f);
            context->camera->apply(*context, true);
        }
        game->runScriptf("g_set( \"r_blur\", 0.0 );");
        game->runScriptf("g_set( \"r_wireframe\", 0 );");
        game->setInputActions(nullptr);
        if (CSoundManager* sounds = game->getSoundManager())
            sounds->stopVoices(true);
    }
    // Done on every leave, covered or ended; enter locks the cursor again through
    // applyOptionsInput.
    if (IOManager* input = engine->getInput())
        input->getMouse().setCursorLocked(false);
    targetIndicator.reset();
}

// The title is the state the start-up pushed over the boot state; a level
// the start-up started itself has the boot state alone below it.
void CPlayingState::leaveToTitle()
{
    CGameStateStack& stack = CGame::instance()->getStateStack();
    // When the level was started directly, this position holds the playing state itself, and a
    // plain pop uncovers the boot state. The same pop serves when the position is empty.
    CGameState* title = stack.at(1);
    if (title && title != this)
        stack.popTo(title);
    else
        stack.pop();
}

// The game screen writes its status into a buffer first, so the whole text can be escaped: a
// less-than sign in the Lua code would otherwise break the XML. Without a game screen the element
// is still written, with no code in it.
void CPlayingState::writeState(std::ostream& stream) const
{
    std::ostringstream code;
    if (gameScreen)
        gameScreen->writeStatus(code);
    stream << "<game_state><lua_code>\n" << escapeElementText(code.str()) << "</lua_code></game_state>\n";
}

void CPlayingState::update(TRenderContext& context)
{
    updatePlay(context);
    // The level's screens entered meanwhile load (their scripts run) as the
    // world moves, not when first drawn: a battle goes the same whether it
    // is drawn.
    if (CGame::instance()->getStateStack().top() != this)
        return;
    // Reached only while this state is still on top, as updatePlay may have popped it or pushed
    // another over it.
    for (UI::CScreen* screen : {optionsScreen, gameScreen})
        if (screen)
            screen->loadIfEntered();
}

// One frame of play. Input and network come first, since either can end the level or the frame;
// the world is stepped only after those exits. A new step that can pop this state belongs before
// the world moves and must return at once.
void CPlayingState::updatePlay(TRenderContext& context)
{
    CGame* game = CGame::instance();
    // A request made during the last frame is carried out here, before anything of the level is
    // touched.
    if (exitRequested) {
        leaveToTitle();
        return;
    }
    ++updateCount;
    CEngine* engine = CEngine::instance();
    if (IOManager* input = engine->getInput()) {
        input->update();
        holdPointerFree(*input);
    }
    CProfilerSection section("Update");
    CNetSession* session = game->getSession();
    session->selectChannel(CNetSession::kDatagramChannel);
    // A quick load or a character swap ends the frame here, because its script may have changed
    // the world the rest would work on.
    if (!optionsScreen && runQuickKeys())
        return;
    readPlayerControl(context);
    // While the player turns a formation, the peers get a frame without movement or buttons, but
    // the local actions stay whole for the command step below.
    if (IOManager* input = engine->getInput())
        sendLocalInput(game->getPlayerInput() ? input->actions : withoutPlayerControl(input->actions));
    processNetworkMessages(0);
    if (lostConnection) {
        // The host ended the level before his link closed: the battle is
        // over for his players too, and they leave it as he does.
        if (exitRequested) {
            leaveToTitle();
            return;
        }
        // A link lost without an announced ending pops this state alone, whereas leaveToTitle goes
        // down to the title whatever lies between.
        reportLostServer();
        game->getStateStack().pop();
        return;
    }
    // Skips one step of the world; the input and the messages of this frame have already been
    // handled.
    if (skipNextUpdate) {
        skipNextUpdate = false;
        return;
    }
    if (CSequencer* sequencer = getSequencer()) {
        CProfilerSection sequencerSection("Sequencer");
        sequencer->update(context.gameStep);
        if (CParticleManager* particles = engine->getParticles())
            particles->getSimpleParticles().update(context.gameTime);
    }
    {
        CProfilerSection animatedMeshes("Animated Meshes");
        game->getAnimatedMeshManager()->update(context.gameStep);
    }
    {
        CProfilerSection items("Items Update");
        game->getItemManager()->update(context.gameStep);
    }
    {
        CProfilerSection army("AI Update");
        game->getArmyManager()->update(context.gameStep);
    }
    // Runs after the army has moved, so a unit that fell in this very step is reported in the same
    // frame.
    tellOfFallenUnit();
    {
        CProfilerSection projectiles("Projectiles Update");
        game->getProjectileManager()->update(context.gameStep);
    }
    if (IOManager* input = engine->getInput(); input && !optionsScreen) {
        CProfilerSection commands("Commands");
        updateCombatInput(input->actions, context.camera);
        updateCommands(input->actions, context.gameStep);
    }
    {
        CProfilerSection preRender("PreRender");
        // The camera moves after the units, so it follows where they stand now and not a frame
        // behind.
        chooseCameraController(context);
        if (context.camera)
            context.camera->update(context.elapsed);
        // Camera effects add their offsets to the view the render step applies.
        if (CSequencer* sequencer = getSequencer())
            sequencer->render(context, CTimedAction::SPACE_PRERENDER);
    }
    {
        CProfilerSection send("Net Send");
        keepAliveWhilePaused();
        session->update();
    }
    // The listener is placed with the camera's new position, hence after the camera's update.
    CSoundManager* sounds = game->getSoundManager();
    if (context.s_enable_sounds && sounds && context.camera)
        sounds->update(context.camera->getPosition(), context.camera->getYaw());
    {
        CProfilerSection screens("UI Update");
        if (optionsScreen)
            optionsScreen->update(context);
        if (gameScreen)
            gameScreen->update(context);
    }
    messageLog.update(context.gameStep);
    // The options that stepped in front of the server's pause have closed.
    if (serverPaused && !optionsScreen && !exitRequested && game->getStateStack().top() == this)
        coverServerPause();
}

// The input state carries the view with it; without control of the player
// the frame's input is dropped, all but the swap to another character.
void CPlayingState::readPlayerControl(const TRenderContext& context)
{
    CGame* game = CGame::instance();
    IOManager* input = CEngine::instance()->getInput();
    if (!game->getCanControlPlayer()) {
        if (input) {
            TInputActions& actions = input->actions;
            // clearFrame drops the buttons, so the swap button is saved before it and put back
            // after.
            const int32_t swapDown = actions.buttons[SLOT_SWAP_CHARACTER].down;
            actions.clearFrame();
            actions.buttons[SLOT_SWAP_CHARACTER].down = swapDown;
        }
        return;
    }
    // The camera moves later in the frame, so these angles are the view as the previous frame left
    // it.
    if (input && context.camera)
        axis2angles(context.camera->getFront(), input->actions.yaw, input->actions.pitch);
    if (input)
        readWeaponAim(input->actions);
    // Not reached without control of the player, so a unit moved by a scripted scene does not set
    // off the limit warnings.
    checkGameLimits();
}

void CPlayingState::readWeaponAim(TInputActions& actions)
{
    CGame* game = CGame::instance();
    CUnitInstance* unit = game->getPlayerUnit();
    const CWeaponController* weapon = unit ? unit->getActingBody()->getWeaponController() : nullptr;
    // The aim button depends on the weapon: SLOT_ATTACK3 for those with the default aim button,
    // SLOT_ATTACK1 for the others. Without a unit or a weapon the flag is cleared, so it cannot
    // stick from an earlier frame.
    actions.weaponFlag =
        weapon && actions.buttons[weapon->usesDefaultAimButton() ? SLOT_ATTACK3 : SLOT_ATTACK1].down != 0;
    // Without a unit this falls back to SCAN_BOW.
    game->getSettings().scanKind = unit && unit->is_wizard() ? SCAN_MAGIC : SCAN_BOW;
}

// Returns true when the frame must end. Saving leaves the world as it is, so play goes on after
// it; loading and swapping return true even if the script does not define the hook. If several
// keys go down in one frame, the first tested wins: save, then load, then swap.
bool CPlayingState::runQuickKeys()
{
    CGame* game = CGame::instance();
    const TInputActions* actions = game->getInputActions();
    // The pointer is null while the options are open or there is no input.
    if (!actions)
        return false;
    CScripter* scripter = game->getScripter();
    const auto runHook = [&](const char* hook) {
        if (scripter->isFunctionDefined(hook))
            game->runScriptf("%s()", hook);
    };
    if (actions->getState(SLOT_QUICK_SAVE) == BUTTON_PRESSED) {
        // The hook's save stores the frame the player saw.
        CSavedGame::captureSaveSnapshot();
        runHook("on_quick_save_pressed");
        CSavedGame::releaseSaveSnapshot();
        return false;
    }
    if (actions->getState(SLOT_QUICK_LOAD) == BUTTON_PRESSED) {
        runHook("on_quick_load_pressed");
        return true;
    }
    if (actions->getState(SLOT_SWAP_CHARACTER) == BUTTON_PRESSED) {
        runHook("on_swap_character_pressed");
        return true;
    }
    return false;
}

void CPlayingState::checkGameLimits()
{
    CUnitInstance* unit = CGame::instance()->getPlayerUnit();
    const CTerrain* terrain = CEngine::instance()->getTerrain();
    if (!unit || !terrain)
        return;
    CScripter* scripter = CGame::instance()->getScripter();
    // outsideLimits remembers which side was reported last, so the scripts get one call for each
    // crossing and not one for each frame spent outside.
    if (!outsideLimits) {
        if (terrain->hasCrossedAlarmLevel(unit->get_position(), limitLevel)) {
            scripter->queueCall("on_unit_starts_leaving_game_limits", unit);
            outsideLimits = true;
        }
    } else if (terrain->hasReturnedInside(unit->get_position(), limitLevel)) {
        scripter->queueCall("on_unit_reenters_game_limits", unit);
        outsideLimits = false;
    }
}

// Compares with the unit led in the previous frame, kept by id because the player may have lost it
// or been given another by now. If unit 7 was led and has died, the message is shown and the id
// becomes -1 or that of the new unit, so the death is told once.
void CPlayingState::tellOfFallenUnit()
{
    CGame* game = CGame::instance();
    if (!game->isClient())
        return;
    const CArmyManager* army = game->getArmyManager();
    const CUnitInstance* led = ledUnitId != -1 && army ? army->getUnit(ledUnitId) : nullptr;
    if (led && led->has_died())
        logUserInfo("%s", CEngine::instance()->getText(kUnitFallenText).c_str());
    const CUnitInstance* unit = game->getPlayerUnit();
    ledUnitId = unit && !unit->has_died() ? unit->get_net_id() : -1;
}

// A player without a unit flies the free camera; one with a unit follows it.
// Controllers of other kinds (a camera path) are left alone.
void CPlayingState::chooseCameraController(TRenderContext& context)
{
    CCamera* camera = context.camera;
    if (!camera)
        return;
    CGame* game = CGame::instance();
    const CCameraController* current = camera->getCurrentController();
    // No controller is treated as TYPE_OTHER, a type other controllers can have too, which is why
    // the test below asks for null separately.
    const int type = current ? current->getType() : CCameraController::TYPE_OTHER;
    const bool hasUnit = game->getPlayerUnit() != nullptr;
    if (!hasUnit && (type == CCameraController::TYPE_FOLLOW_PLAYER || !current))
        camera->setController(new CCameraControllerFree(*game));
    else if (hasUnit && type == CCameraController::TYPE_FREE)
        camera->setController(new CCameraControllerFollowPlayer(*game));
}

// Changes the frame's time before it is used. The pause is tested last and so wins: with a fast
// step of 0.1 and the server paused, elapsed is 0.
void CPlayingState::preUpdate(float& elapsed)
{
    if (fastUpdates)
        elapsed = fastUpdateStep;
    if ((optionsScreen && CGame::instance()->stopGameOnUiOptions) || serverPaused)
        elapsed = 0.0f;
}

// While on, each frame advances by this step however long it really took, and the world is not
// drawn.
void CPlayingState::setFastUpdates(bool on, float step)
{
    fastUpdates = on;
    fastUpdateStep = step;
}

void CPlayingState::render(TRenderContext& context)
{
    // postRender draws the picture instead, so the world's passes would be wasted.
    if (showsFrozenPicture())
        return;
    CProfilerSection section("Render");
    CEngine* engine = CEngine::instance();
    // The target is still cleared to opaque black and presented, so no old picture stays on
    // screen.
    if (fastUpdates) {
        clearTargetAndDepth(0xFF000000u);
        engine->presentSceneTarget();
        return;
    }
    if (context.camera)
        context.camera->apply(context, true);
    const CAtmosphere* atmosphere = engine->getAtmosphere();
    // Without an atmosphere this is 0, and the clear below turns it into opaque black.
    const D3DCOLOR fogColour = atmosphere ? packFogColour(atmosphere->getFogColor()) : 0;
    const bool fog = context.r_fog && atmosphere;
    if (fog) {
        enableFog(fogColour, kFogStart, kFogEnd, atmosphere->getFogDensity());
        engine->getShaders()->setFogDensity(atmosphere->getFogDensity());
    }
    // Forces full alpha whatever the fog's own alpha is. Clearing to the fog colour lets distant
    // ground fade into the background without an edge.
    clearTargetAndDepth(fogColour | 0xFF000000u);
    // The sky after the ground: it fills only what the ground left open.
    engine->renderTerrain();
    // Fog is taken off for the sky alone and put back with the same values for everything drawn
    // after it.
    if (fog && !context.r_sky_fog)
        disableFog();
    engine->renderSky();
    if (fog && !context.r_sky_fog)
        enableFog(fogColour, kFogStart, kFogEnd, atmosphere->getFogDensity());
    CSequencer* sequencer = getSequencer();
    if (sequencer)
        sequencer->render(context, 0);
    engine->renderStaticMeshes();
    CAnimatedMeshManager* animatedMeshes = CGame::instance()->getAnimatedMeshManager();
    animatedMeshes->render(context);
    {
        CProfilerSection itemsSection("Items Render");
        CGame::instance()->getItemManager()->render(context);
    }
    CArmyManager* army = CGame::instance()->getArmyManager();
    {
        CProfilerSection armySection("AI Render");
        army->render(context);
    }
    CProjectileManager* projectiles = CGame::instance()->getProjectileManager();
    {
        CProfilerSection projectilesSection("Projectiles Render");
        projectiles->render(context);
    }
    if (context.r_collisions)
        if (const CUnitInstance* unit = CGame::instance()->getPlayerUnit()) {
            CGame::instance()->drawCollisionDebug(context, *unit);
            drawUnitSteeringDebug(context, *unit);
        }
    if (context.r_waypoints)
        CGame::instance()->getWaypointManager()->render(context);
    if (context.r_volumes)
        CGame::instance()->getVolumeManager()->render(context);
    engine->updateGlare();
    // Markers do not write depth, so they cannot hide the effects drawn after them.
    disableZWrite();
    CGame::instance()->getUnitOrders()->render(context);
    targetIndicator.render(context);
    enableZWrite();
    StaticMeshManager* meshes = engine->getStaticMeshes();
    setRenderMode(context, 1);
    army->renderUnitEffects(context);
    projectiles->renderTrails(context);
    animatedMeshes->renderBlended(context);
    if (meshes)
        meshes->renderGroup(context, 1);
    if (sequencer)
        sequencer->render(context, 1);
    CParticleManager* particles = engine->getParticles();
    if (particles) {
        CProfilerSection particlesSection("Particles");
        particles->renderRegistered(context);
    }
    engine->presentSceneTarget();
    // What is drawn from here on goes over the presented scene and must not be fogged.
    disableFog();
    if (sequencer)
        sequencer->render(context, 4);
    if (meshes)
        meshes->renderGroup(context, 2);
    // The distortion groups bend the presented scene.
    if (particles)
        particles->renderRegisteredDistorted(context);
    setRenderMode(context, 2);
    if (sequencer) {
        COrthoCamera screen;
        screen.begin(context);
        sequencer->render(context, 2);
        screen.end(context);
    }
    // The render step sets no mode for its first draws, so it has to be put back here for the next
    // frame.
    setRenderMode(context, 0);
}

void CPlayingState::postRender(TRenderContext& context)
{
    // Asked once, so that both blocks below agree on whether the world or the picture is showing.
    const bool frozen = showsFrozenPicture();
    {
        CProfilerSection section("RenderPostFX");
        if (frozen) {
            drawFrozenPicture(context);
        } else {
            CEngine::instance()->renderGlare();
            CGame::instance()->getUnitOrders()->renderActionIcon(context);
            if (context.r_player_names)
                drawPlayerNames(context);
        }
    }
    {
        CProfilerSection section("UI Render");
        // An options screen takes the whole screen: the game screen's
        // panels would show over its dialogs.
        if (!frozen && !optionsScreen) {
            messageLog.render(getMessageLogArea(context.backBufferWidth, context.backBufferHeight));
            if (gameScreen)
                gameScreen->render(context);
        }
        if (optionsScreen)
            optionsScreen->render(context);
    }
    drawDebugOverlay(context);
}

// The fractions are truncated to pixels: at 1920 by 1080 the area runs from 384, 172 to 1516, 918.
RECT CPlayingState::getMessageLogArea(int width, int height)
{
    // Screen fractions, as the game screen's controls are placed.
    constexpr float kLeft = 0.20f, kTop = 0.16f, kRight = 0.79f, kBottom = 0.85f;
    RECT area;
    area.left = int(kLeft * float(width));
    area.top = int(kTop * float(height));
    area.right = int(kRight * float(width));
    area.bottom = int(kBottom * float(height));
    return area;
}

// Outside a chapter, where the level's chapter is -1, the options open over the world, which goes
// on being drawn.
bool CPlayingState::showsFrozenPicture() const
{
    return optionsScreen && CGame::instance()->getLevelChapter() != -1;
}

// The texture is made again every frame from the save snapshot, which the
// options screen holds while it is open.
void CPlayingState::drawFrozenPicture(TRenderContext& context)
{
    CImageSurface& snapshot = CImageSurface::instance();
    CShader* shader = CEngine::instance()->getShaders()->getShader(kFrozenPictureShader);
    // If any part is missing, nothing has been changed on the device yet, so returning is enough.
    if (!shader || !snapshot.hasPicture() || !snapshot.createTexture(context))
        return;
    const int sampler = shader->getSamplerIndex(kFrozenPictureSampler);
    if (sampler == -1)
        return;
    disableZBuffer();
    disableZWrite();
    disableCulling();
    setClampAddressing(DWORD(sampler));
    shader->set(context.device);
    context.device->SetTexture(DWORD(sampler), snapshot.getTexture());
    drawScreenQuad(1.0f, 1.0f, 0);
    // Direct3D holds a reference to a bound texture; unbinding it lets the texture be made anew
    // next frame.
    context.device->SetTexture(DWORD(sampler), nullptr);
    CShaderManager::unsetShaders();
    // From here each state set above is undone, since the screens drawn next expect the usual
    // ones.
    setWrapAddressing(DWORD(sampler));
    enableZBuffer();
    enableZWrite();
    restoreFaceCulling();
}

// Over every other player's visible unit, his name in his side's colour.
void CPlayingState::drawPlayerNames(TRenderContext& context)
{
    CGame* game = CGame::instance();
    const CNetSession* session = game->getSession();
    const CArmyManager* army = game->getArmyManager();
    for (const TNetPlayer& player : session->getPlayers()) {
        // The local player is left out, as is one who has no unit, marked by the id -1.
        if (player.userId == session->getOwnUserId() || player.unitId == -1)
            continue;
        const CUnitInstance* unit = army->getUnit(player.unitId);
        if (!unit || !unit->isVisible())
            continue;
        TPoint above = unit->get_position();
        // A unit standing at height 10 and 1.8 tall has its name at 10 + 1.8 + 0.5 = 12.3.
        above.y += unit->get_height() + kPlayerNameRise;
        drawText3Df(above, context, army->getSideColor(unit->getSide()), "%s", player.name.c_str());
    }
}

void CPlayingState::onSecondElapsed(float gameTime)
{
    CGameState::onSecondElapsed(gameTime);
    CGame::instance()->getArmyManager()->tickSecond();
    CScripter* scripter = CGame::instance()->getScripter();
    // The scripts are queued, not run here, in the order they are listed.
    scripter->queueScript("on_second_elapsed");
    scripter->queueScript("update_hint_message");
    // Queued again each second for as long as the count of new goals stays above 0.
    if (CGame::instance()->getMissionManager()->getNewGoalsCount() > 0)
        scripter->queueScript("on_new_goals_added");
}
