/*
 * Sets a control's opacity or effect scale from the action's clock, as a fraction of the control's
 * base opacity or as a plain scale. The mode string picks the curve in update, and onEnd then
 * settles opacity and visibility. Both look the control up again through the live reference, which
 * may have become null.
 */
#include "game/timed/TimedControlFade.h"

#include "ui/Control.h"

CTimedControlFade::CTimedControlFade(UI::CControl* control, float fadeTime, const std::string& mode)
    : CTimedAction(SPACE_POSTFX), control(control), fadeTime(fadeTime), mode(mode)
{
    if (control && mode == "fade_out") {
        control->setVisible(true);
        control->setAlpha(0.0f);
    }
}

float CTimedControlFade::inOutFactor(bool skipWhenFadeIsDuration) const
{
    const float f = fadeTime, d = getDuration(), e = getElapsed();
    // With a fade time of 2 and 0.5 elapsed the factor is 1 - 1.5 / 2 = 0.25. A fade time of 0
    // skips this division once elapsed is 0 or more.
    if (e < f)
        return 1.0f - (f - e) / f;
    // With duration 10, fade time 2 and 9 elapsed, the factor is (10 - 9) / 2 = 0.5. When the fade
    // time equals the duration, "fade" skips the fall and only rises, which is why onEnd leaves
    // such a control visible.
    if (d > 0.0f && f > d - e && !(skipWhenFadeIsDuration && d == f))
        return (d - e) / f;
    return 1.0f;
}

bool CTimedControlFade::update(float)
{
    UI::CControl* target = control.get();
    if (!target)
        return false;
    const float base = target->getBaseAlpha();
    if (mode == "fade")
        target->setAlpha(inOutFactor(true) * base);
    else if (mode == "fade_in")
        target->setAlpha((1.0f - getProgress()) * base);
    else if (mode == "fade_out")
        target->setAlpha(getProgress() * base);
    else if (mode == "size")
        target->setEffectScale(inOutFactor(false));
    return false;
}

void CTimedControlFade::onEnd()
{
    UI::CControl* target = control.get();
    if (!target)
        return;
    target->setAlpha(target->getBaseAlpha());
    if (mode == "fade_in" || (mode != "fade_out" && fadeTime != getDuration()))
        target->setVisible(false);
}
