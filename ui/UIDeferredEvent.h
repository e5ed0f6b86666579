#pragma once
#include "engine/support/ScriptObject.h"
#include "game/timed/TimedAction.h"

namespace UI {
class CControl;
class CScreen;
} // namespace UI

// A click raised when the control's delay has passed. Its screen takes no
// clicks meanwhile; when the time is up the click reaches the screen only if
// that screen is still the current one, and a screen or control gone by then is
// left alone.
class CUIDeferredEvent : public CTimedAction {
public:
    CUIDeferredEvent(UI::CScreen& screen, UI::CControl& control, int kind);

    void onStart() override;
    void onEnd() override;
    bool update(float) override { return false; }

private:
    TLiveRef<UI::CScreen> screen;
    TLiveRef<UI::CControl> control;
    int kind;
};
