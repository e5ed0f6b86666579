/*
 * Locks a screen's input while a timed action runs, then unlocks it and fires the control's event,
 * provided the screen still exists and is the current one.
 */
#include "ui/UIDeferredEvent.h"

#include "ui/Control.h"
#include "ui/Screen.h"

CUIDeferredEvent::CUIDeferredEvent(UI::CScreen& screen, UI::CControl& control, int kind)
    : CTimedAction(SPACE_WORLD), screen(&screen), control(&control), kind(kind)
{
}

void CUIDeferredEvent::onStart()
{
    if (UI::CScreen* target = screen.get())
        target->inputLock = true;
}

void CUIDeferredEvent::onEnd()
{
    UI::CScreen* target = screen.get();
    if (!target || target != UI::getCurrentScreen())
        return;
    // Unlocked before firing, so handlers of the event find the input open.
    target->inputLock = false;
    if (UI::CControl* clicked = control.get())
        target->fireEvent(clicked, kind);
}
