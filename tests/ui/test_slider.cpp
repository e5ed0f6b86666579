// Sliders built from small screen files: the number kept within its range
// with the knob at its place, pressing and dragging, the script variable
// followed both ways, and an empty range.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "engine/app/RenderContext.h"
#include "engine/render/Texture.h"
#include "ui/FloatSlider.h"
#include "ui/UIRenderer.h"
#include "UIDeviceFixture.h"

namespace {

// The slider lies at x 0.1 with 0.5 of width, y 0.4 (downward) with 0.1 of
// height; the knob is 0.02 wide, so its left edge travels from 0.1 to 0.58.
constexpr float kLeft = 0.1f;
constexpr float kRightEnd = 0.58f;
// Pointer heights (upward) over the knob and over the line.
constexpr float kOverKnob = 0.58f;
// The line fills heights 0.54 to 0.55 upward, but the knob is as tall as the box, 0.5 to 0.6, so
// this height crosses the knob too. Which of the two is hit then depends on x.
constexpr float kOverLine = 0.545f;

class UISlider : public UIFixture {
protected:
    UI::CFloatSlider& showSlider(const std::string& attributes)
    {
        showScreen("<ui><screen name=\"s\"><slider name=\"vol\" left=\"10\" top=\"40\" width=\"50\" height=\"10\" " +
                       attributes + "/></screen></ui>",
                   "s");
        auto* slider = dynamic_cast<UI::CFloatSlider*>(&control("vol"));
        EXPECT_NE(slider, nullptr);
        return *slider;
    }

    // One drawn frame: the slider reads its variable first.
    void draw(UI::CFloatSlider& slider)
    {
        TRenderContext context;
        UI::CUIRenderer renderer(context);
        slider.render(renderer);
    }

    // The pointer moves to (x, y upward) and the frame's input follows with
    // the left button as given.
    void point(UI::CFloatSlider& slider, float x, float y, bool leftDown)
    {
        // The move has to come first: it settles which part is under the pointer, and the button
        // then acts on that part. Swapped, a press would be judged by the pointer's former place.
        slider.mouseMove(x, y, *screen);
        slider.followButton(leftDown, UI::INPUT_NONE, *screen);
    }
};

TEST_F(UISlider, NumbersAreKeptInRangeWithTheKnobAtTheirPlace)
{
    const struct {
        float given;
        float kept;
        // Left edge of the knob, 0.1 + (number - min) / (max - min) * 0.48; 2.5 in 0 to 10 gives
        // 0.1 + 0.25 * 0.48 = 0.22.
        float knobX;
        const char* text;
    } cases[] = {
        {12.0f, 10.0f, kRightEnd, "10.000000"},
        {-3.0f, 0.0f, kLeft, "0.000000"},
        {5.0f, 5.0f, (kLeft + kRightEnd) / 2.0f, "5.000000"},
        {2.5f, 2.5f, kLeft + (kRightEnd - kLeft) / 4.0f, "2.500000"},
    };
    UI::CFloatSlider& slider = showSlider("min_value=\"0\" max_value=\"10\"");
    for (const auto& c : cases) {
        slider.setCurrentValue(c.given);
        EXPECT_FLOAT_EQ(slider.get_current_value(), c.kept) << c.given;
        EXPECT_NEAR(slider.getKnob().getRect().x, c.knobX, 1e-6f) << c.given;
        EXPECT_EQ(slider.get_value(), c.text) << c.given;
    }
}

TEST_F(UISlider, PartsLieOnTheBoxAndTheKnobStaysAtItsNumberWhenTheBoxMoves)
{
    UI::CFloatSlider& slider = showSlider("min_value=\"0\" max_value=\"10\" value=\"10\"");
    const UI::TUIRect& line = slider.getLine().getRect();
    EXPECT_FLOAT_EQ(line.x, 0.1f);
    // Half the box's height below its top, 0.4 + 0.1 / 2, is where the line's upper edge lies, not
    // its middle.
    EXPECT_FLOAT_EQ(line.y, 0.45f);
    EXPECT_FLOAT_EQ(line.width, 0.5f);
    EXPECT_FLOAT_EQ(line.height, 0.01f);
    EXPECT_FLOAT_EQ(slider.getKnob().getRect().width, 0.02f);
    EXPECT_FLOAT_EQ(slider.getKnob().getRect().height, 0.1f);

    // Same size, moved to the corner. The number is still 10, so the knob has to come to the new
    // right end, 0 + 0.5 - 0.02 = 0.48.
    slider.setLayoutRect(UI::TUIRect{0.0f, 0.0f, 0.5f, 0.1f});
    EXPECT_FLOAT_EQ(slider.getKnob().getRect().x, 0.48f);
}

TEST_F(UISlider, StartingNumbers)
{
    // Without a value the slider starts in the middle of its range, (2 + 4) / 2 = 3; a value
    // beyond the range is cut to the nearer end, 9 to 4.
    const struct {
        const char* attributes;
        float number;
    } cases[] = {
        {"min_value=\"2\" max_value=\"4\"", 3.0f},
        {"min_value=\"2\" max_value=\"4\" value=\"3.5\"", 3.5f},
        {"min_value=\"2\" max_value=\"4\" value=\"9\"", 4.0f},
        {"", 0.0f},
    };
    for (const auto& c : cases) {
        UI::CFloatSlider& slider = showSlider(c.attributes);
        EXPECT_FLOAT_EQ(slider.get_current_value(), c.number) << c.attributes;
        EXPECT_FALSE(slider.isDragging()) << c.attributes;
    }
}

// Both the number from a knob place and the knob place from a number divided
// by the range's width.
TEST_F(UISlider, AnEmptyRangeKeepsItsOnlyNumberWithTheKnobAtTheLeft)
{
    UI::CFloatSlider& slider = showSlider("min_value=\"5\" max_value=\"5\"");
    // One number in the range, one above and one below. Clamping to equal ends leaves 5, while
    // zero divided by zero would give NaN, which fails the checks.
    for (float given : {5.0f, 7.0f, 1.0f}) {
        slider.setCurrentValue(given);
        EXPECT_EQ(slider.get_current_value(), 5.0f) << given;
        EXPECT_FLOAT_EQ(slider.getKnob().getRect().x, kLeft) << given;
        EXPECT_EQ(slider.get_value(), "5.000000") << given;
    }
    // The opposite way, from a place to a number: the knob stands at 0.1 to 0.12, so a press at
    // 0.4 is on the line and makes the slider work out a number from the knob's place.
    point(slider, 0.4f, kOverLine, true);
    EXPECT_EQ(slider.get_current_value(), 5.0f);
    EXPECT_EQ(slider.get_value(), "5.000000");
}

TEST_F(UISlider, PressingTheLineCentresTheKnobOnThePress)
{
    // A range of 48 over a travel of 0.48 makes one hundredth of the screen one unit, so the
    // expected numbers can be read off the knob's place.
    UI::CFloatSlider& slider = showSlider("min_value=\"0\" max_value=\"48\"");
    point(slider, 0.2f, kOverLine, false);
    EXPECT_EQ(slider.getDragPart(), UI::CFloatSlider::PART_LINE);
    EXPECT_FLOAT_EQ(slider.get_current_value(), 24.0f); // the middle, before the press

    // The knob's left edge goes to the press less half its width: 0.2 - 0.01 = 0.19, which is 9
    // units from 0.1. The press at 0.105 would give 0.095 and is held at 0.1. The presses lie off
    // the knob's last place, as a press on the knob would begin a drag.
    const struct {
        float pressX;
        float knobX;
        float number;
    } presses[] = {{0.2f, 0.19f, 9.0f}, {0.5f, 0.49f, 39.0f}, {0.105f, kLeft, 0.0f}};
    for (const auto& press : presses) {
        point(slider, press.pressX, kOverLine, true);
        EXPECT_NEAR(slider.getKnob().getRect().x, press.knobX, 1e-6f) << press.pressX;
        EXPECT_NEAR(slider.get_current_value(), press.number, 1e-4f) << press.pressX;
        EXPECT_FALSE(slider.isDragging()) << press.pressX;
    }
}

TEST_F(UISlider, DraggingTheKnobStaysInsideTheTrackUntilTheButtonIsUp)
{
    UI::CFloatSlider& slider = showSlider("min_value=\"0\" max_value=\"10\"");
    const float knobX = (kLeft + kRightEnd) / 2.0f;
    point(slider, knobX + 0.01f, kOverKnob, true);
    EXPECT_TRUE(slider.isDragging());
    EXPECT_TRUE(slider.capturesMouse());

    // In a drag the knob's left edge goes to the pointer itself, without the half width taken off
    // for a press on the line: 0.22 gives 0.22, and 0.12 / 0.48 of the range is 2.5. Pointers
    // beyond the track leave the knob at its end.
    const struct {
        float pointerX;
        float knobX;
        float number;
    } moves[] = {
        {0.9f, kRightEnd, 10.0f},
        {0.0f, kLeft, 0.0f},
        {kLeft + 0.12f, kLeft + 0.12f, 2.5f},
    };
    for (const auto& move : moves) {
        slider.mouseMove(move.pointerX, 0.9f, *screen); // the pointer may leave the slider while dragging
        EXPECT_NEAR(slider.getKnob().getRect().x, move.knobX, 1e-6f) << move.pointerX;
        EXPECT_NEAR(slider.get_current_value(), move.number, 1e-4f) << move.pointerX;
    }
    // Let go at the place of the last move, so the release itself can't change the number. The
    // move to 0.0 below would give 0 if the drag still ran.
    point(slider, kLeft + 0.12f, 0.9f, false);
    EXPECT_FALSE(slider.isDragging());
    slider.mouseMove(0.0f, 0.9f, *screen);
    EXPECT_NEAR(slider.get_current_value(), 2.5f, 1e-4f);
}

TEST_F(UISlider, TheKnobIsHighlightedOnlyWhileThePointerIsOnIt)
{
    UI::CFloatSlider& slider = showSlider("min_value=\"0\" max_value=\"10\"");
    const float knobX = (kLeft + kRightEnd) / 2.0f;
    const struct {
        float x, y;
        bool knobLit;
    } cases[] = {{knobX + 0.01f, kOverKnob, true}, {0.2f, kOverLine, false}, {0.9f, 0.1f, false}};
    for (const auto& c : cases) {
        slider.mouseMove(c.x, c.y, *screen);
        // The slider as a whole is told that the pointer is on it, even for the point outside, so
        // the knob's own highlight has to come from the last move and not from this flag.
        slider.setMouseOver(true);
        EXPECT_EQ(slider.getKnob().isMouseOver(), c.knobLit) << c.x;
    }
}

TEST_F(UISlider, DisabledOrHiddenSlidersIgnoreThePointer)
{
    for (const char* attributes : {"enabled=\"0\"", "visible=\"0\""}) {
        UI::CFloatSlider& slider = showSlider(std::string("min_value=\"0\" max_value=\"10\" ") + attributes);
        // The middle number 5 has to stay; an enabled slider would go to 0.09 / 0.48 * 10 = 1.875
        // for this press.
        point(slider, 0.2f, kOverLine, true);
        EXPECT_EQ(slider.getDragPart(), UI::CFloatSlider::PART_NONE) << attributes;
        EXPECT_FLOAT_EQ(slider.get_current_value(), 5.0f) << attributes;
    }
}

TEST_F(UISlider, FollowsItsVariableBothWays)
{
    // Set before the slider is built: its start is then the variable's number and not the middle,
    // 0.5.
    game->runScript("volume = 0.25");
    UI::CFloatSlider& slider = showSlider("min_value=\"0\" max_value=\"1\" var=\"volume\"");
    EXPECT_FLOAT_EQ(slider.get_current_value(), 0.25f);

    game->runScript("volume = 0.75");
    draw(slider);
    EXPECT_FLOAT_EQ(slider.get_current_value(), 0.75f);
    // Out of range for the slider: it takes 1, and the draw also writes that back to the variable,
    // so both agree again.
    game->runScript("volume = 3");
    draw(slider);
    EXPECT_FLOAT_EQ(slider.get_current_value(), 1.0f);
    EXPECT_EQ(global("volume"), "1.000000");

    // Changes made on the slider's side reach the script at once, with no draw in between. The
    // press at 0.11 puts the knob's left edge at 0.1, hence zero.
    slider.setCurrentValue(0.5f);
    EXPECT_EQ(global("volume"), "0.500000");
    point(slider, kLeft + 0.01f, kOverLine, true);
    EXPECT_EQ(global("volume"), "0.000000");

    game->runScript("volume = 0.125");
    // An empty message makes the slider read its variable again; a message with a number sets both
    // the slider and the variable.
    slider.send_msg("");
    EXPECT_FLOAT_EQ(slider.get_current_value(), 0.125f);
    slider.send_msg("0.625");
    EXPECT_FLOAT_EQ(slider.get_current_value(), 0.625f);
    EXPECT_EQ(global("volume"), "0.625000");
}

TEST_F(UISlider, AMissingVariableIsReportedEachFrameAndTheNumberStays)
{
    game->runScript("gone = 0.5");
    UI::CFloatSlider& slider = showSlider("min_value=\"0\" max_value=\"1\" var=\"gone\"");
    // Assigning nil removes a global in Lua, so the slider was built with the variable and draws
    // without it.
    game->runScript("gone = nil");
    // The channel starts afresh for each frame: the same text within a
    // second is reported once.
    CWarningRecorder warnings;
    for (int frame = 0; frame < 2; ++frame) {
        warnings.clear();
        draw(slider);
        EXPECT_EQ(warnings.texts(), std::vector<std::string>{"Variable 'gone' of floatslider 'vol' doesn't exists"})
            << "frame " << frame;
    }
    EXPECT_FLOAT_EQ(slider.get_current_value(), 0.5f);
}

class UISliderDrawing : public UIDeviceFixture {};

// The line is an image of the line picture and the knob a button of the
// slider style, which draws its highlight over itself while the pointer is
// on it.
TEST_F(UISliderDrawing, TheLineIsAnImageAndTheKnobAButtonOfTheSliderStyle)
{
    showScreen("<ui><screen name=\"s\"><slider name=\"vol\" left=\"10\" top=\"40\" width=\"50\" height=\"10\" "
               "min_value=\"0\" max_value=\"10\"/></screen></ui>");
    const auto& slider = control<UI::CFloatSlider>("vol");
    const UI::CImage& line = slider.getLine();
    const UI::CButton& knob = slider.getKnob();
    const struct {
        const CTexture* picture;
        const char* file;
    } pictures[] = {
        {line.getTexture(), "data/ui/default/line.tga"},
        {knob.getNormalTexture(), "data/ui/default/slider.tga"},
        {knob.getDisabledTexture(), "data/ui/default/slider_disable.tga"},
        {knob.getSelectedTexture(), "data/ui/default/slider_selected.tga"},
    };
    for (const auto& c : pictures) {
        ASSERT_NE(c.picture, nullptr) << c.file;
        EXPECT_EQ(c.picture->getFileName(), c.file);
    }
    for (const UI::CControl* part : {static_cast<const UI::CControl*>(&line), static_cast<const UI::CControl*>(&knob)}) {
        EXPECT_EQ(part->getName(), "vol");
        EXPECT_TRUE(part->isInteractive());
    }

    // Heights go downward here, unlike those of point(). The knob lies at 0.34 to 0.36 for the
    // starting number 5: the first place is on it, the second on the line, the third off the
    // slider.
    const struct {
        float x, down;
        int draws; // the line, the knob and its highlight
    } points[] = {{0.35f, 0.45f, 3}, {0.2f, 0.455f, 2}, {0.9f, 0.9f, 2}};
    for (const auto& p : points) {
        pointAt(p.x, p.down);
        EXPECT_EQ(draw(), p.draws) << p.x;
    }
}

} // namespace
