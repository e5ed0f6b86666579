// The visual timed actions' behaviour over time that draws nothing by
// itself: user-interface control fades.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/script/Sequencer.h"
#include "game/timed/TimedControlFade.h"
#include "ui/Control.h"

namespace {

// The mode names run against intuition: "fade_in" lowers the opacity and "fade_out" raises it,
// both over the whole duration. With a base of 0.8, one second of four gives 0.8 x 3/4 = 0.6 and
// 0.8 x 1/4 = 0.2. "fade" and "size" use the fade time instead: size 2/4 at 3.0 has one second
// left of its two, so 0.5.
TEST(ControlFade, ModesDriveOpacityAndSizeOverTheirCurves)
{
    const struct {
        const char* mode;
        float fadeTime;
        float duration;
        float at;
        float value; // opacity, or the scale factor for "size"
    } cases[] = {
        // In over the first second, out over the last, of five.
        {"fade", 1.0f, 5.0f, 0.5f, 0.4f},  {"fade", 1.0f, 5.0f, 1.0f, 0.8f}, {"fade", 1.0f, 5.0f, 4.0f, 0.8f},
        {"fade", 1.0f, 5.0f, 4.5f, 0.4f},
        // A fade time as long as the duration only fades in.
        {"fade", 2.0f, 2.0f, 1.0f, 0.4f},  {"fade", 2.0f, 2.0f, 2.0f, 0.8f},
        {"fade_in", 0.0f, 4.0f, 1.0f, 0.6f}, {"fade_out", 0.0f, 4.0f, 1.0f, 0.2f},
        {"size", 1.0f, 5.0f, 0.25f, 0.25f}, {"size", 1.0f, 5.0f, 2.0f, 1.0f}, {"size", 2.0f, 2.0f, 1.5f, 0.75f},
        {"size", 2.0f, 4.0f, 3.0f, 0.5f},
    };
    for (const auto& c : cases) {
        UI::CControl control;
        control.setBaseAlpha(0.8f);
        CSequencer sequencer;
        sequencer.addAction(new CTimedControlFade(&control, c.fadeTime, c.mode), c.duration, 0.0f);
        sequencer.update(c.at);
        // "size" is read from the effect scale, where 1 is full size; the other modes are read
        // from the opacity, already multiplied by the base alpha.
        const float value = std::string(c.mode) == "size" ? control.getEffectScale() : control.getAlpha();
        EXPECT_NEAR(value, c.value, 1e-5f) << c.mode << " " << c.fadeTime << "/" << c.duration << " at " << c.at;
    }
}

TEST(ControlFade, EndRestoresTheOpacityAndHidesWhatFadedAway)
{
    // A control is hidden at the end if its curve finished at nothing. A "fade" of 3 equals the
    // duration used below, has no closing half and so stays visible.
    const struct {
        const char* mode;
        float fadeTime;
        bool visibleAtStart;
        bool visibleAtEnd;
    } cases[] = {{"fade_in", 0.0f, true, false},  {"fade_out", 0.0f, true, true}, {"fade", 1.0f, true, false},
                 {"fade", 3.0f, true, true},      {"size", 1.0f, true, false}};
    for (const auto& c : cases) {
        UI::CControl control;
        control.setBaseAlpha(0.5f);
        control.setVisible(false);
        // For "fade_out" the control stays hidden, so that the visibility checked after addAction
        // can come only from the action itself.
        if (std::string(c.mode) != "fade_out")
            control.setVisible(true);
        CSequencer sequencer;
        sequencer.addAction(new CTimedControlFade(&control, c.fadeTime, c.mode), 3.0f, 0.0f);
        EXPECT_EQ(control.isVisible(), c.visibleAtStart) << c.mode;
        if (std::string(c.mode) == "fade_out") {
            EXPECT_EQ(control.getAlpha(), 0.0f) << "shown, transparent, at once";
        }
        sequencer.update(1.0f);
        // Brings the time to 3.5, past the duration of 3. The base opacity returns even on
        // controls that end hidden, ready for when they are shown again.
        sequencer.update(2.5f);
        EXPECT_EQ(sequencer.getActionCount(), 0u) << c.mode;
        EXPECT_EQ(control.getAlpha(), 0.5f) << c.mode;
        EXPECT_EQ(control.isVisible(), c.visibleAtEnd) << c.mode << " " << c.fadeTime;
    }

    // Without a duration it lasts until removed.
    UI::CControl control;
    CSequencer sequencer;
    sequencer.addAction(new CTimedControlFade(&control, 1.0f, "fade"), 0.0f, 0.0f);
    sequencer.update(10.0f);
    EXPECT_EQ(sequencer.getActionCount(), 1u);
}

// A screen may be deleted while its fades still run: they leave it alone.
TEST(ControlFade, AControlDeletedWhileFadingIsLeftAlone)
{
    // Counts the opacity writes in an integer owned by the test, because the count must still be
    // readable after the control is deleted.
    struct CCountingControl : UI::CControl {
        explicit CCountingControl(int& changes) : changes(changes) {}
        void setAlpha(float alpha) override
        {
            ++changes;
            UI::CControl::setAlpha(alpha);
        }
        int& changes;
    };
    for (const char* mode : {"fade", "fade_in", "fade_out"}) {
        int changes = 0;
        auto control = std::make_unique<CCountingControl>(changes);
        CSequencer sequencer;
        sequencer.addAction(new CTimedControlFade(control.get(), 1.0f, mode), 2.0f, 0.0f);
        sequencer.update(0.5f);
        control.reset();
        // Taken after the deletion, so the comparison covers only what the sequencer does without
        // the control.
        const int before = changes;
        sequencer.update(0.5f);
        // The previous update falls within the two seconds and this one passes the end, so both
        // the running curve and the final restoring of the opacity are shown to skip the deleted
        // control.
        sequencer.update(2.0f);
        EXPECT_EQ(changes, before) << mode;
        EXPECT_EQ(sequencer.getActionCount(), 0u) << mode;
    }
}

} // namespace
