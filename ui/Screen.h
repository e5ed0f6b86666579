#pragma once
#include <memory>
#include <string>

#include "engine/support/ScriptObject.h"
#include "ui/ScreenManager.h"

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

// A screen made from a screen definition: the controls of the definition,
// the handler chunks their events run, and the lock that keeps clicks out
// while a delayed click is pending. The screen keeps its definition alive,
// whatever the manager does with the name meanwhile.
class CScreen : public CScriptObject {
public:
    explicit CScreen(std::shared_ptr<ScreenManager::TScreenDef> definition);
    ~CScreen() override;
    CScreen(const CScreen&) = delete;
    CScreen& operator=(const CScreen&) = delete;

    // Showing the screen again also frees its clicks: a delayed click that
    // ended while another screen was current never released them.
    void show();
    void hide();
    bool isShown() const { return shown; }

    void fireEvent(CControl* control, int kind);
    void runHandler(const std::string& chunk, const std::string& controlName);
    void setEventControlName(const std::string& name) { eventControlName = name; }
    const std::string& getEventControlName() const { return eventControlName; }

    CContainer* getRoot() const;
    const std::shared_ptr<ScreenManager::TScreenDef>& getDefinition() const { return definition; }

    // True while a delayed click is pending: controls ignore clicks.
    bool inputLock = false;

private:
    std::shared_ptr<ScreenManager::TScreenDef> definition;
    std::string eventControlName;
    bool shown = false;
};

// The screen the player sees now: the top game state when it is a screen;
// none otherwise.
CScreen* getCurrentScreen();

} // namespace UI
