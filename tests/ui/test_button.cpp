// Buttons: their pictures by style or by name, the caption, drawing by
// state, keys and messages.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "ui/Button.h"
#include "UIDeviceFixture.h"

namespace {

class UIButton : public UIDeviceFixture {
protected:
    // The attributes are pasted into the button's tag as XML text. The button is always named ok,
    // so its clicks are counted in ok_on_click, and each call puts a new screen in place of the
    // last.
    UI::CButton& showButton(const std::string& attributes)
    {
        showScreen("<ui><screen name=\"s\">" + countingHandlers("ok") + "<button name=\"ok\" " + attributes +
                   "/></screen></ui>");
        return control<UI::CButton>("ok");
    }

    // A missing texture becomes "none", so a comparison fails with readable text instead of
    // reading through null.
    static std::string fileOf(CTexture* texture) { return texture ? texture->getFileName() : "none"; }
};

TEST_F(UIButton, PicturesFollowTheNamingRules)
{
    const std::string st = "data/ui/default/ui_test_controls/st";
    writePicture("st.tga", kRed);
    writePicture("st_disable.tga", kBlue);
    writePicture("full.tga", kRed);
    writePicture("full_selected.tga", kGreen);
    writePicture("full_disable.tga", kBlue);
    // The style st has no selected picture on disk, and its disabled one is expected in that
    // place; full has all three. With an empty style and a single image, that image serves every
    // state and the disabled flag stays false. With neither, the file is named after the control,
    // ok.tga, while leaving the style out altogether gives the generic set.
    const struct {
        const char* attributes;
        std::string normal, selected, disabled;
        bool useDisabled;
    } cases[] = {
        {"style=\"ui_test_controls/st\"", st + ".tga", st + "_disable.tga", st + "_disable.tga", true},
        {"style=\"ui_test_controls/full\"", "data/ui/default/ui_test_controls/full.tga",
         "data/ui/default/ui_test_controls/full_selected.tga", "data/ui/default/ui_test_controls/full_disable.tga",
         true},
        {"style=\"\" image=\"ui_test_controls/st.tga\"", st + ".tga", st + ".tga", st + ".tga", false},
        {"style=\"\" image=\"ui_test_controls/st.tga\" image_selected=\"ui_test_controls/full.tga\" "
         "image_disable=\"ui_test_controls/st_disable.tga\"",
         st + ".tga", "data/ui/default/ui_test_controls/full.tga", st + "_disable.tga", true},
        {"style=\"\"", "data/ui/default/ok.tga", "data/ui/default/ok.tga", "data/ui/default/ok.tga", false},
        {"", "data/ui/default/button_generic.tga", "data/ui/default/button_generic_selected.tga",
         "data/ui/default/button_generic_disable.tga", true},
    };
    for (const auto& c : cases) {
        UI::CButton& button = showButton(c.attributes);
        EXPECT_EQ(fileOf(button.getNormalTexture()), c.normal) << c.attributes;
        EXPECT_EQ(fileOf(button.getSelectedTexture()), c.selected) << c.attributes;
        EXPECT_EQ(fileOf(button.getDisabledTexture()), c.disabled) << c.attributes;
        EXPECT_EQ(button.usesDisabledPicture(), c.useDisabled) << c.attributes;
    }
}

// A style without its own picture is refused by the screen reader (the
// screen-file tests show it); a style without the disabled picture it is
// asked for reports that one, and never the optional selected one.
TEST_F(UIButton, AMissingDisabledPictureIsReportedButTheSelectedOneSilently)
{
    writePicture("half.tga", kRed);
    // The recorder has to exist before the button is shown, because the report comes while the
    // screen is being made.
    CWarningRecorder warnings;
    showButton("style=\"ui_test_controls/half\" disable_texture=\"1\"");
    EXPECT_TRUE(
        warnings.any("Texture 'data/ui/default/ui_test_controls/half_disable.tga' not exist in 'ok' button control"));
    // Matching on part of the text catches a report about the selected picture whatever its
    // wording.
    EXPECT_FALSE(warnings.any("half_selected"));
}

TEST_F(UIButton, TheCaptionIsTheTitleOrTheTextIdOfTheName)
{
    // A missing title and an empty one differ: the first falls back to the text id made from the
    // name, ok giving @ID_OK, and the second leaves the caption empty.
    const struct {
        const char* attributes;
        const char* beforeShow;
    } cases[] = {
        {"style=\"ui_test_controls/st\"", "@ID_OK"},
        {"style=\"ui_test_controls/st\" title=\"Go\"", "Go"},
        {"style=\"ui_test_controls/st\" title=\"\"", ""},
    };
    writePicture("st.tga", kRed);
    for (const auto& c : cases) {
        // Read straight from the definition, without showScreen, so the caption still holds the
        // raw id and not the translated text.
        std::istringstream stream("<ui><screen name=\"t\"><button name=\"ok\" " + std::string(c.attributes) +
                                  "/></screen></ui>");
        manager->loadScreens(stream, "caption.xml");
        auto& button = dynamic_cast<UI::CButton&>(*manager->getScreenDefinition("t")->root->findControl("ok"));
        EXPECT_EQ(button.getCaption().get_value(), c.beforeShow) << c.attributes;
        EXPECT_TRUE(button.getCaption().getAutowidth());
        EXPECT_TRUE(button.isInteractive());
    }
    // Once the screen is shown, the id has been replaced by its message.
    UI::CButton& button = showButton("style=\"ui_test_controls/st\" title=\"@ID_LABEL_PRESS_ANY_KEY\"");
    EXPECT_EQ(button.getCaption().get_value(), text("ID_LABEL_PRESS_ANY_KEY"));
    // After the word text, the whole rest of the message is the caption, spaces included.
    button.send_msg("text Hello big world");
    EXPECT_EQ(button.getCaption().get_value(), "Hello big world");
    // A message that starts with an id uses the id alone; the words after it are dropped.
    button.send_msg("@ID_LABEL_PRESS_ANY_KEY and more");
    EXPECT_EQ(button.getCaption().get_value(), text("ID_LABEL_PRESS_ANY_KEY"));
}

TEST_F(UIButton, TheCaptionIsCentredOnTheButton)
{
    writePicture("st.tga", kRed);
    UI::CButton& button = showButton("style=\"ui_test_controls/st\" title=\"Go\" left=\"20\" top=\"40\" "
                                     "width=\"40\" height=\"20\"");
    const UI::TUIRect& text = button.getCaption().getRect();
    // An empty rectangle could pass the centre checks below without any text having been measured.
    EXPECT_GT(text.width, 0.0f);
    // Left 20 plus half of width 40 is 40 percent, and top 40 plus half of height 20 is 50
    // percent.
    EXPECT_NEAR(text.x + text.width / 2.0f, 0.4f, 1e-5);
    EXPECT_NEAR(text.y + text.height / 2.0f, 0.5f, 1e-5);
}

TEST_F(UIButton, KeysClickDefaultCancelAndShortcutButtonsEvenWhenDisabled)
{
    // 13 and 27 are the ASCII codes of Enter and Escape. A disabled default button still takes its
    // key, and the last row shows that a button without any shortcut does not answer to key 0.
    const struct {
        const char* attributes;
        int key;
        bool taken;
    } cases[] = {
        {"default=\"1\"", 13, true},        {"default=\"1\" enabled=\"0\"", 13, true},
        {"cancel=\"1\"", 27, true},         {"cancel=\"1\"", 13, false},
        {"default=\"1\"", 27, false},       {"shortcut=\"x\"", 'x', true},
        {"shortcut_ascii=\"13\"", 13, true}, {"", 0, false},
    };
    writePicture("st.tga", kRed);
    for (const auto& c : cases) {
        // The counter is a Lua global that survives the change of screen, so it is cleared to let
        // each row start from nil.
        game->runScript("ok_on_click = nil");
        UI::CButton& button = showButton(std::string("style=\"ui_test_controls/st\" ") + c.attributes);
        // The key goes to the button itself and not through the root, so the answer is the
        // button's own.
        EXPECT_EQ(button.onKey(c.key, *screen), c.taken) << c.attributes << " " << c.key;
        EXPECT_EQ(global("ok_on_click"), c.taken ? "1" : "nil") << c.attributes << " " << c.key;
    }
}

// The keyboard's focus shows as the pointer's highlight does.
TEST_F(UIButton, TheFocusedButtonIsHighlighted)
{
    writePicture("pic.tga", kRed);
    writePicture("pic_selected.tga", kGreen);
    // The empty title keeps the caption out of the draw count, leaving only the pictures.
    showButton("style=\"ui_test_controls/pic\" title=\"\" left=\"25\" top=\"25\" width=\"50\" height=\"50\"");
    EXPECT_EQ(draw(), 1);
    // Row 24, column 32 of a frame 64 pixels wide, which lies inside the button.
    EXPECT_EQ(frame()[24 * 64 + 32], kRed);
    screen->setFocus("ok");
    // The highlight is a second draw on top of the normal picture, not a replacement for it.
    EXPECT_EQ(draw(), 2);
    EXPECT_EQ(frame()[24 * 64 + 32], kGreen) << std::hex << frame()[24 * 64 + 32];
}

TEST_F(UIButton, TheDrawnPictureFollowsThePointerAndTheEnabledFlag)
{
    writePicture("pic.tga", kRed);
    writePicture("pic_selected.tga", kGreen);
    writePicture("pic_disable.tga", kBlue);
    UI::CButton& button = showButton("style=\"ui_test_controls/pic\" title=\"\" left=\"25\" top=\"25\" "
                                     "width=\"50\" height=\"50\"");
    // Being disabled wins over the pointer: the last row expects the disabled picture alone, with
    // no highlight draw.
    const struct {
        bool enabled;
        bool over;
        uint32_t colour;
        int draws;
    } cases[] = {
        {true, false, kRed, 1},
        {true, true, kGreen, 2}, // the highlight over the normal picture
        {false, false, kBlue, 1},
        {false, true, kBlue, 1},
    };
    for (const auto& c : cases) {
        button.set_enabled(c.enabled);
        // The flag is set directly, so no pointer position or update plays a part in what is
        // drawn.
        button.setMouseOver(c.over);
        EXPECT_EQ(draw(), c.draws) << c.enabled << c.over;
        const std::vector<uint32_t> pixels = frame();
        EXPECT_EQ(pixels[24 * 64 + 32], c.colour) << c.enabled << c.over << std::hex << pixels[24 * 64 + 32];
        // A pixel near the corner, outside the button, shows that the picture stays within its
        // rectangle.
        EXPECT_EQ(pixels[4 * 64 + 4], kBackground);
        // The caption of a disabled button is faded to an alpha of 0.35, and enabling it brings
        // back full strength.
        EXPECT_NEAR(button.getCaption().getColour().a, c.enabled ? 1.0f : 0.35f, 1e-6);
    }
}

} // namespace
