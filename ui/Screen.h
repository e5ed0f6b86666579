#pragma once
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/support/ScriptObject.h"
#include "game/states/GameState.h"
#include "ui/ScreenManager.h"

class CUICursor;

namespace UI {

class CControl;
class CContainer;

// What happens to a control that its screen's Lua chunks may answer; the
// chunk run is the control's handler followed by the kind's suffix.
enum TUIEventKind {
    UI_EVENT_PRECLICK = 0,
    UI_EVENT_CLICK = 1,
    UI_EVENT_DOUBLE_CLICK = 2,
    UI_EVENT_MOUSE_OVER = 3,
    UI_EVENT_PRESS_CHAR = 4,
    UI_EVENT_LOAD = 5,
    UI_EVENT_PRELOAD = 6,
    UI_EVENT_CONTROL = 7,
};

// A screen the player sees, as a game state: menus are pushed on the state
// stack, in-game screens are held by the playing state. Each frame it hands
// the pointer, the mouse buttons and the characters typed to its top
// container, runs its own chunks for Enter and Escape, and draws the top
// container and the pointer in screen space; menu screens (and screens that
// ask for it) also run and draw the sequencer and move the sound listener.
// The first render after every enter raises the preload and load events.
//
// A message box shown over the screen becomes its top container until it is
// popped; input, lookups and events then concern the box, while the covered
// container is still updated and drawn beneath it.
//
// The screen keeps its definition alive, whatever the manager does with the
// name meanwhile; the definition's controls are shared by every screen made
// from it.
class CScreen : public CGameState, public CScriptObject {
public:
    // Without a pointer the screen ignores the mouse and runs on game time.
    CScreen(std::shared_ptr<ScreenManager::TScreenDef> definition, CUICursor* pointer);
    ~CScreen() override;

    // "initialize_level_ui();" and the statements of the top container's
    // controls, which bring them back when a saved game is loaded.
    void writeStatus(std::ostream& stream);
    void update(TRenderContext& context) override;
    void render(TRenderContext& context) override;
    // A screen entered over a state of another kind first has its kind's
    // resources loaded by a loading state pushed over it.
    void enter(bool kindChanged) override;
    void leave(bool kindChanged) override;
    int getKind() const override;
    const char* getName() const override { return "ui"; }

    // Preload event, the top container shown, load event. Showing the screen
    // again also frees its clicks: a delayed click that ended while another
    // screen was current never released them.
    void fireLoadEvents();
    // Fires them if the screen was entered and has not loaded since: at the
    // end of the update it was entered in, or when it is first drawn.
    void loadIfEntered();
    void fireEvent(CControl* control, int kind);
    // False when the screen has no such chunk.
    bool runHandler(const std::string& chunk, const std::string& controlName);
    void setEventControlName(const std::string& name) { eventControlName = name; }
    // Lua: get_control_event_name.
    std::string get_control_event_name() const { return eventControlName; }
    const std::string& getEventControlName() const { return eventControlName; }

    // Lua: get_control. Null when no control of the top container bears the name.
    CControl* get_control(const std::string& name) const;
    // The top container's name: the message box's while one is shown.
    std::string getScreenName() const;
    void setFocus(const std::string& name);
    void pushMsgBox(CContainer& box);
    // The covered container comes back; the box is hidden and let go of its
    // resources. Nothing while no box is shown.
    void popMsgBox();

    // The top container: the screen's own, or the message box shown over it.
    CContainer* getRoot() const;
    const std::shared_ptr<ScreenManager::TScreenDef>& getDefinition() const { return definition; }
    // The running screen takes the other's definition, and the other this one's.
    void swapDefinition(CScreen& other) { definition.swap(other.definition); }
    CUICursor* getPointer() const { return pointer; }
    // A screen without a pointer of its own reads and draws this one while
    // it is lent (null takes it back); it still runs on game time.
    void lendPointer(CUICursor* lent);
    CUICursor* getPointerInUse() const { return pointer ? pointer : lentPointer; }
    bool isFirstFrame() const { return firstFrame; }
    int getLeftButtonState() const { return leftButtonState; }

    // True while a delayed click is pending: controls ignore clicks.
    bool inputLock = false;

private:
    // Menus, and screens that ask for it, run the sequencer themselves.
    bool runsSequencer() const;
    // 4 on the frame the left button is released, 6 on a double click, else 7.
    int readPointer(TRenderContext& context, float elapsed);
    // The characters typed since the last frame, in order; Enter and Escape
    // run the screen's own chunks unless a message box is shown, and the
    // characters after such a chunk wait for the next frame.
    void deliverKeys();
    // True when a chunk ran.
    bool deliverKey(int key);
    void drawScreenSpace(TRenderContext& context);

    bool firstFrame = true;
    std::shared_ptr<ScreenManager::TScreenDef> definition;
    CUICursor* pointer;
    CUICursor* lentPointer = nullptr;
    int leftButtonState;
    std::string eventControlName;
};

// The screen the player sees now: the top state when it is a screen, else
// the options screen or the game screen of the playing state on top (or
// being loaded); none otherwise.
CScreen* getCurrentScreen();

} // namespace UI
