#pragma once
#include <string>

#include "engine/support/ScriptObject.h"
#include "game/timed/TimedAction.h"

namespace UI {
class CControl;
}

// Fades a user-interface control in or out, or grows and shrinks it, over
// the action's time. A control deleted before the action ends is left
// alone from then on.
//
// Modes: "fade" comes in over the first fade time and goes out over the last
// one; "fade_in" and "fade_out" run over the whole duration ("fade_in" from
// the base opacity to nothing, "fade_out" from nothing to the base opacity);
// "size" scales the control along the curve of "fade".
class CTimedControlFade : public CTimedAction {
public:
    // "fade_out" shows the control at once, transparent.
    CTimedControlFade(UI::CControl* control, float fadeTime, const std::string& mode);

    // With no duration the fade stays until it is removed.
    bool isEndless() const override { return getDuration() == 0.0f; }
    bool update(float dt) override;
    // Back to the base opacity; hidden after "fade_in", or after any other
    // mode but "fade_out" whose fade time is not its duration.
    void onEnd() override;

private:
    // The curve of "fade" and "size": rises over the first fade time, falls
    // over the last one.
    float inOutFactor(bool skipWhenFadeIsDuration) const;

    TLiveRef<UI::CControl> control;
    float fadeTime;
    std::string mode;
};
