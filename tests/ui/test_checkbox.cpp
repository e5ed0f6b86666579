// Checkboxes: messages, following and writing their variable, clicks on the
// box and its caption, and the picture for each state.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "ui/Checkbox.h"
#include "UIDeviceFixture.h"

namespace {

class UICheckbox : public UIDeviceFixture {
protected:
    // The box spans 0.1 to 0.2 across and 0.4 to 0.5 down, so tests point at its middle with
    // (0.15, 0.45). Extra attributes follow the fixed ones in the tag.
    UI::CCheckbox& showCheckbox(const std::string& attributes)
    {
        showScreen("<ui><screen name=\"s\">" + countingHandlers("box") + "<checkbox name=\"box\" left=\"10\" "
                   "top=\"40\" width=\"10\" height=\"10\" " + attributes + "/></screen></ui>");
        return control<UI::CCheckbox>("box");
    }
};

TEST_F(UICheckbox, MessagesTickOnlyOnTrueOrOne)
{
    const struct {
        const char* text;
        bool ticked;
    } cases[] = {{"true", true}, {"1", true}, {"0", false}, {"yes", false}, {"TRUE", false}, {"", false}};
    UI::CCheckbox& box = showCheckbox("");
    for (const auto& c : cases) {
        // Ticking the box first makes the false rows prove that the message clears it, rather than
        // finding it already clear. The match is exact: "TRUE" and "yes" count as false.
        box.send_msg("1");
        box.send_msg(c.text);
        EXPECT_EQ(box.isTicked(), c.ticked) << c.text;
        EXPECT_EQ(box.get_value(), c.ticked ? "1" : "0") << c.text;
    }
}

TEST_F(UICheckbox, TheFirstStateComesFromTheVariableOrSelected)
{
    game->runScript("sound_on = 'true'");
    // The variable wins over the selected attribute: with sound_on set to 'true', selected="0"
    // still gives a ticked box.
    const struct {
        const char* attributes;
        bool ticked;
    } cases[] = {
        {"selected=\"1\"", true}, {"", false}, {"var=\"sound_on\"", true}, {"var=\"sound_on\" selected=\"0\"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(showCheckbox(c.attributes).isTicked(), c.ticked) << c.attributes;
        EXPECT_EQ(control("box").get_value(), c.ticked ? "1" : "0") << c.attributes;
    }
}

TEST_F(UICheckbox, FollowsItsVariableAndWritesItWhenClicked)
{
    game->runScript("shadows = 0");
    UI::CCheckbox& box = showCheckbox("var=\"shadows\"");
    EXPECT_FALSE(box.isTicked());
    game->runScript("shadows = 1");
    // The box reads its variable during an update, so the script's change shows only after this
    // one.
    advance(0.0f);
    EXPECT_TRUE(box.isTicked()) << "on the next frame";
    pointAt(0.15f, 0.45f);
    // The click turns 1 into 0 and writes it back to the variable; the second click, with the
    // pointer unmoved, turns it to 1 again.
    click();
    EXPECT_FALSE(box.isTicked());
    EXPECT_EQ(global("shadows"), "0");
    EXPECT_EQ(global("box_on_click"), "1");
    click();
    EXPECT_EQ(global("shadows"), "1");
    CWarningRecorder warnings;
    auto reports = [&warnings] {
        // Only the exact text counts, so other warnings cannot change the number. The recorder is
        // captured by reference and counted afresh on each call.
        return std::count_if(warnings.all().begin(), warnings.all().end(), [](const std::string& text) {
            return text == "Variable 'nothing' of checkbox 'box' doesn't exists";
        });
    };
    box.set_variable("nothing");
    advance(0.0f);
    EXPECT_EQ(reports(), 1);
    // The same text each frame is reported once a second: again once the
    // channel starts afresh.
    warnings.clear();
    advance(0.0f);
    EXPECT_EQ(reports(), 1) << "every frame";
    // A variable that does not exist leaves the tick as the last click set it.
    EXPECT_TRUE(box.isTicked());
}

TEST_F(UICheckbox, ClickingTheCaptionTogglesAsTheBoxDoes)
{
    UI::CCheckbox& box = showCheckbox("text=\"Music\"");
    ASSERT_NE(box.getCaption(), nullptr);
    const UI::TUIRect& text = box.getCaption()->getRect();
    // The box ends at left 10 plus width 10, or 0.2, and its middle lies at 40 plus half of 10, or
    // 0.45.
    EXPECT_FLOAT_EQ(text.x, 0.2f) << "right of the box";
    EXPECT_NEAR(text.y + text.height / 2.0f, 0.45f, 1e-5) << "centred on the box";
    EXPECT_NEAR(text.x + text.width, 1.0f, 1e-5) << "to the parent's right edge";
    // Well to the right of the box but within its caption. The hot child is still the checkbox,
    // which is why the click toggles it.
    pointAt(0.5f, 0.45f);
    EXPECT_EQ(screen->getRoot()->getHotChild(), &box);
    EXPECT_TRUE(box.getCaption()->isMouseOver());
    click();
    EXPECT_TRUE(box.isTicked());
    // Below both the box and the caption, so the tick from the click before has to stay.
    pointAt(0.5f, 0.9f);
    click();
    EXPECT_TRUE(box.isTicked()) << "a click beside both";
}

TEST_F(UICheckbox, WithoutTextThereIsNoCaptionAndItStillWorks)
{
    UI::CCheckbox& box = showCheckbox("");
    // Without the text attribute the caption is null, so code that uses it has to check first.
    EXPECT_EQ(box.getCaption(), nullptr);
    pointAt(0.15f, 0.45f);
    click();
    EXPECT_TRUE(box.isTicked());
}

TEST_F(UICheckbox, ThePictureFollowsTickPointerAndEnabledFlag)
{
    const struct {
        bool enabled, over, ticked;
        const char* suffix;
    } cases[] = {
        {true, false, true, "_enable_true.tga"},     {true, false, false, "_enable_false.tga"},
        {true, true, true, "_selected_true.tga"},    {true, true, false, "_selected_false.tga"},
        {false, false, true, "_disabled_true.tga"},  {false, true, false, "_disabled_false.tga"},
    };
    // One box runs through all the rows, so each row sets all three flags and takes nothing from
    // the row before.
    UI::CCheckbox& box = showCheckbox("");
    for (const auto& c : cases) {
        box.set_enabled(c.enabled);
        box.send_msg(c.ticked ? "1" : "0");
        box.setMouseOver(c.over);
        // The flags are followed by an update before the shown picture is read.
        box.update(0.0f);
        ASSERT_NE(box.getShownTexture(), nullptr);
        EXPECT_EQ(box.getShownTexture()->getFileName(), std::string("data/ui/default/check") + c.suffix) << c.suffix;
    }
    // The last row left the box disabled and unticked, so a click on its middle would show up as a
    // tick.
    pointAt(0.15f, 0.45f);
    click();
    EXPECT_TRUE(!box.isTicked()) << "a disabled box does not toggle";
}

} // namespace
