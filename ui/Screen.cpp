/*
 * Runs one UI screen as a game state: it feeds pointer and keys to the tree of controls, updates
 * and draws it, and runs script chunks for its events. enter() only marks the first frame; the
 * first render() then fires the load events, and update() does nothing until that has happened.
 * fireEvent() and deliverKey() build or pick chunk names, and runHandler() finds them in the
 * screen's definition. The top container can change whenever a chunk opens or closes a message
 * box, so getRoot() is asked again after chunks instead of being kept.
 */
#include "ui/Screen.h"

#include <algorithm>
#include <ostream>

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/app/RenderContext.h"
#include "engine/cameras/OrthoCamera.h"
#include "engine/render/RenderHelpers.h"
#include "engine/support/Log.h"
#include "game/Game.h"
#include "game/script/Sequencer.h"
#include "game/states/PlayingState.h"
#include "media/SoundManager.h"
#include "ui/Container.h"
#include "ui/UICursor.h"
#include "ui/UILoadingState.h"
#include "ui/UIRenderer.h"

namespace UI {

namespace {

// fireEvent() uses the event kind as the index into this table, so the order here must match the
// UI_EVENT_ numbers.
const char* const kEventSuffixes[] = {"_on_preclick", "_on_click", "_on_double_click", "_on_mouse_over",
                                      "_on_press_char", "_on_load", "_on_preload", "_on_event"};
constexpr int kEventKinds = int(sizeof(kEventSuffixes) / sizeof(kEventSuffixes[0]));
constexpr int kEnterKey = 13;
constexpr int kEscapeKey = 27;
// The real elapsed time a screen with a pointer runs on is capped at this.
constexpr float kMaxRealElapsed = 1.0f;

// The sound a kind plays after its chunk: the control's own, else the one
// named after the control's kind.
std::string eventSound(const CControl& control, int kind)
{
    // The click sound belongs to the press: the click event itself falls through to the empty name
    // and plays nothing.
    if (kind == UI_EVENT_PRECLICK)
        return control.getSound().empty() ? control.getKindName() + "_on_click" : control.getSound();
    if (kind == UI_EVENT_MOUSE_OVER)
        return control.getSoundOver().empty() ? control.getKindName() + "_on_mouse_over" : control.getSoundOver();
    return "";
}

ScreenManager* screenManager()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getScreens() : nullptr;
}

IOManager* inputManager()
{
    CEngine* engine = CEngine::instance();
    return engine ? engine->getInput() : nullptr;
}

CSequencer* topSequencer()
{
    CGame* game = CGame::instance();
    return game ? game->getSequencer() : nullptr;
}

} // namespace

// The base class is initialised first, so it still reads the parameter before the member takes it
// over by the move.
CScreen::CScreen(std::shared_ptr<ScreenManager::TScreenDef> definition, CUICursor* pointer)
    : CGameState(definition->inheritsSequencer ? SHARED_SEQUENCER : OWN_SEQUENCER),
      definition(std::move(definition)), pointer(pointer), leftButtonState(INPUT_NONE)
{
}

CScreen::~CScreen() = default;

CContainer* CScreen::getRoot() const
{
    return definition->top;
}

int CScreen::getKind() const
{
    return definition->resourceKind;
}

bool CScreen::runsSequencer() const
{
    return definition->resourceKind == ScreenManager::RESOURCES_MENU || definition->mustRunSequencer;
}

void CScreen::writeStatus(std::ostream& stream)
{
    // Written ahead of the controls' own statements, so that it comes first when they are run in
    // order.
    stream << "initialize_level_ui();\n";
    if (CContainer* top = getRoot())
        top->writeStatus(stream);
}

void CScreen::enter(bool kindChanged)
{
    // The loading state goes on top of this screen. The load events wait for this screen's next
    // render().
    if (kindChanged)
        CGame::instance()->getStateStack().push(new CUILoadingState(getKind()));
    firstFrame = true;
}

void CScreen::leave(bool kindChanged)
{
    // A change of kind releases the resources of the whole kind; between screens of one kind they
    // stay, and the controls are only hidden.
    if (kindChanged) {
        if (ScreenManager* screens = screenManager())
            screens->releaseScreenResources(getKind());
    } else if (CContainer* top = getRoot()) {
        top->hide();
    }
}

// The preload chunk runs before the controls are shown, the load chunk after. firstFrame is
// cleared before show(), so a later render() does not fire the events again.
void CScreen::fireLoadEvents()
{
    fireEvent(getRoot(), UI_EVENT_PRELOAD);
    firstFrame = false;
    inputLock = false;
    if (CContainer* top = getRoot())
        top->show();
    fireEvent(getRoot(), UI_EVENT_LOAD);
}

void CScreen::loadIfEntered()
{
    if (firstFrame && getRoot())
        fireLoadEvents();
}

void CScreen::update(TRenderContext& context)
{
    if (firstFrame)
        return;
    // A screen with its own pointer runs on real time, and the cap keeps a long stall from being
    // made up at once: 5 seconds count as 1. A screen without one follows the game's step.
    const float elapsed = pointer ? std::min(context.frameTime, kMaxRealElapsed) : context.gameStep;
    const int input = readPointer(context, elapsed);
    IOManager* io = inputManager();
    if (definition->resourceKind == ScreenManager::RESOURCES_MENU && io)
        io->update();
    if (CContainer* top = getRoot()) {
        top->update(elapsed);
        // The position goes in ahead of the button, so a click is handled with the pointer's place
        // of this frame.
        if (CUICursor* used = getPointerInUse(); used && io && io->hasFocus())
            top->mouseMove(used->position.x, used->position.y, *this);
        top->onInput(input, *this);
        deliverKeys();
    }
    if (runsSequencer())
        if (CSequencer* sequencer = topSequencer())
            sequencer->update(elapsed);
    // Deletion waits until input, keys and sequencer are done, since the chunks they run may
    // remove a control that is still in use further up the call.
    if (CContainer* top = getRoot())
        top->deleteRemovedChildren();
}

void CScreen::lendPointer(CUICursor* lent)
{
    // A press still held when the pointer goes back is no click later.
    if (!lent)
        leftButtonState = INPUT_NONE;
    lentPointer = lent;
}

// A click is reported on release: the frames with the button down only note the press and return
// INPUT_NONE, and the first frame with it up returns INPUT_CLICK once. A double click is reported
// at once and leaves the noted press alone. Without a pointer, input or focus nothing is read.
int CScreen::readPointer(TRenderContext& context, float elapsed)
{
    IOManager* io = inputManager();
    CUICursor* used = getPointerInUse();
    if (!used || !io || !io->hasFocus())
        return INPUT_NONE;
    used->update(elapsed, context);
    io->readMouse(*used, context);
    if (used->leftDoubleClick)
        return INPUT_DOUBLE_CLICK;
    if (used->leftDown) {
        leftButtonState = INPUT_CLICK;
        return INPUT_NONE;
    }
    if (leftButtonState == INPUT_CLICK) {
        leftButtonState = INPUT_NONE;
        return INPUT_CLICK;
    }
    return INPUT_NONE;
}

void CScreen::deliverKeys()
{
    ScreenManager* screens = screenManager();
    while (screens && !screens->pendingChars.empty()) {
        const int key = screens->pendingChars.front();
        // Taken out before delivery, so the key that ends the loop is not delivered twice; the
        // keys behind it stay queued.
        screens->pendingChars.pop_front();
        // What Enter's or Escape's chunk did (a screen put in front, a text
        // box to focus by the next frame) decides who takes the rest.
        if (deliverKey(key))
            return;
    }
}

bool CScreen::deliverKey(int key)
{
    CContainer* top = getRoot();
    bool ranChunk = false;
    // While a message box covers another container, Enter and Escape run no chunk and go only to
    // the box's onKey().
    if (!top->getCoveredContainer()) {
        if (key == kEnterKey)
            ranChunk = runHandler("intro_event_press", top->getName());
        else if (key == kEscapeKey)
            ranChunk = runHandler("escape_event_press", top->getName());
    }
    // The chunk may have shown or removed a message box.
    if (CContainer* receiver = getRoot())
        receiver->onKey(key, *this);
    // True only if a chunk was found for the key, which makes deliverKeys() stop; ordinary
    // characters let it go on.
    return ranChunk;
}

void CScreen::render(TRenderContext& context)
{
    // Comes before any drawing, so the first picture already has the controls shown and the load
    // chunks' changes in it.
    loadIfEntered();
    CSequencer* sequencer = topSequencer();
    // With the sequencer running, the screen clears the target itself and lets the prerender
    // actions draw beneath the controls; the screen and post-effect actions come after them.
    // Otherwise the controls go over whatever the target holds.
    if (runsSequencer()) {
        clearTargetAndDepth(0);
        if (sequencer)
            sequencer->render(context, CTimedAction::SPACE_PRERENDER);
    }
    COrthoCamera camera;
    camera.begin(context);
    setRenderMode(context, 2);
    drawScreenSpace(context);
    if (runsSequencer()) {
        if (sequencer) {
            sequencer->render(context, CTimedAction::SPACE_SCREEN);
            sequencer->render(context, CTimedAction::SPACE_POSTFX);
        }
        if (CSoundManager* sounds = CGame::instance()->getSoundManager())
            sounds->update(camera.getPosition(), camera.getYaw());
    }
    setRenderMode(context, 0);
    camera.end(context);
}

void CScreen::drawScreenSpace(TRenderContext& context)
{
    if (CContainer* top = getRoot()) {
        CUIRenderer renderer(context);
        renderer.begin();
        top->render(renderer);
        renderer.end();
    }
    // Drawn last so that it lies over all the controls.
    if (CUICursor* used = getPointerInUse())
        used->render(context);
}

CControl* CScreen::get_control(const std::string& name) const
{
    CContainer* top = getRoot();
    return top ? top->findControl(name) : nullptr;
}

std::string CScreen::getScreenName() const
{
    CContainer* top = getRoot();
    return top ? top->getName() : std::string();
}

void CScreen::setFocus(const std::string& name)
{
    if (CContainer* top = getRoot())
        top->focusControl(name);
}

// The box takes the place of the top container and remembers the one beneath, so boxes can be
// stacked and are popped in reverse order.
void CScreen::pushMsgBox(CContainer& box)
{
    box.setCoveredContainer(getRoot());
    definition->top = &box;
}

void CScreen::popMsgBox()
{
    CContainer* box = getRoot();
    // A container that covers nothing is the screen's own and must stay, so popping without a box
    // does nothing.
    if (!box || !box->getCoveredContainer())
        return;
    // The container beneath is on top again before the box is hidden. The box is not deleted here,
    // only its resources are let go.
    definition->top = box->getCoveredContainer();
    box->setCoveredContainer(nullptr);
    box->hide();
    box->unloadResources();
}

// A click reaches the listener first, even on a screen without handlers. The rest needs a handler
// name: its chunk runs, then the sound plays, whether or not a chunk was found. The control is
// read again after the chunk, so it must not be deleted while the chunk runs.
void CScreen::fireEvent(CControl* control, int kind)
{
    if (!control)
        return;
    if (kind == UI_EVENT_CLICK && control->getClickListener())
        control->getClickListener()->receiveMessage(control, "RUN");
    if (!definition->handlers || control->getHandler().empty())
        return;
    if (kind < 0 || kind >= kEventKinds) {
        logWarning("runScript UI: Event '%d' doesn't exists for control '%s'", kind, control->getHandler().c_str());
        return;
    }
    // A control with the handler "ok" looks for the chunk "ok_on_click" when its suffix is
    // "_on_click".
    runHandler(control->getHandler() + kEventSuffixes[kind], control->getName());
    const std::string sound = eventSound(*control, kind);
    CGame* game = CGame::instance();
    if (!sound.empty() && game)
        game->playSound(sound, -1);
}

bool CScreen::runHandler(const std::string& chunk, const std::string& controlName)
{
    if (!definition->handlers)
        return false;
    auto found = definition->handlers->find(chunk);
    if (found == definition->handlers->end())
        return false;
    // Set before the chunk runs, so that the chunk can ask which control it was started for.
    setEventControlName(controlName);
    if (CGame* game = CGame::instance())
        game->runScript(found->second);
    // Tells that the chunk exists; this is so even without a game to run it.
    return true;
}

// Finds the screen that scripts and controls should address. A state other than the two level
// states is the screen itself, or null if it is none. For "playing" the playing state is on top,
// for "loading_level" it is looked for just beneath.
CScreen* getCurrentScreen()
{
    CGame* game = CGame::instance();
    CGameStateStack* stack = game ? &game->getStateStack() : nullptr;
    CGameState* top = stack ? stack->top() : nullptr;
    if (!top)
        return nullptr;
    const std::string name = top->getName();
    if (top->getKind() != ScreenManager::RESOURCES_GAME || (name != "playing" && name != "loading_level"))
        return dynamic_cast<CScreen*>(top);
    CPlayingState* playing = dynamic_cast<CPlayingState*>(name == "playing" ? top : stack->beneathTop());
    if (!playing)
        return nullptr;
    // An open options screen goes before the game's own screen.
    return playing->getOptionsScreen() ? playing->getOptionsScreen() : playing->getGameScreen();
}

} // namespace UI
