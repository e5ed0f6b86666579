// Labels and text boxes: colour codes, text ids, prefixes, following a
// variable, clipping, and typing into a text box.
#include <gtest/gtest.h>

#include "common/WarningRecorder.h"
#include "ui/Label.h"
#include "ui/Textbox.h"
#include "UIDeviceFixture.h"

namespace {

// Shows labels and text boxes and reads back their value, colour, size and drawn pixels after
// messages, frames, clicks and keys. A screen is shown from markup first, except for the colour
// codes, which work on a bare label. Variables are script globals, so a test sets them before the
// screen reads them, and advance() lets the labels follow a later change.
class UILabel : public UIDeviceFixture {};

TEST_F(UILabel, ColourCodesSetTheColourOnlyWhenTheSecondMarkComesEarly)
{
    // The digits between the marks are alpha, red, green and blue, two each, so 80 at the front is
    // an alpha of 128/255. A second mark at 9 or 10 makes a code, where nine digits with a leading
    // zero give the same colour as eight. At 11 the text stays whole and the colour unchanged.
    const struct {
        const char* text;
        const char* value;
        TColor colour;
    } cases[] = {
        {"#ff00ff00#go", "go", TColor(0, 1, 0, 1)},
        {"#8000ff00#", "", TColor(0, 1, 0, 128.0f / 255.0f)},
        {"#ff0000ff#", "", TColor(0, 0, 1, 1)},
        {"#00ff00ff00#go", "#00ff00ff00#go", TColor(1, 1, 1, 0.25f)}, // the second mark at 11
        {"#0ff00ff00#go", "go", TColor(0, 1, 0, 1)},            // at 10
        {"plain", "plain", TColor(1, 1, 1, 0.25f)},
        {"#alone", "#alone", TColor(1, 1, 1, 0.25f)},
    };
    for (const auto& c : cases) {
        UI::CLabel label;
        // White at a quarter alpha differs from the colours the codes set, so a colour left alone
        // is recognised.
        label.set_color(TColor(1, 1, 1, 0.25f));
        label.send_msg(c.text);
        EXPECT_EQ(label.get_value(), c.value) << c.text;
        EXPECT_NEAR(label.getColour().r, c.colour.r, 1e-6) << c.text;
        EXPECT_NEAR(label.getColour().g, c.colour.g, 1e-6) << c.text;
        EXPECT_NEAR(label.getColour().b, c.colour.b, 1e-6) << c.text;
        EXPECT_NEAR(label.getColour().a, c.colour.a, 1e-6) << c.text;
    }
}

TEST_F(UILabel, TextIdsResolveInValuesMessagesAndPrefixes)
{
    // Makes sure the id has a text, because otherwise the comparisons below could pass with two
    // empty strings.
    ASSERT_NE(text("ID_LABEL_PRESS_ANY_KEY"), "");
    showScreen("<ui><screen name=\"s\"><label name=\"a\" value=\"@ID_LABEL_PRESS_ANY_KEY\"/>"
               "<label name=\"b\" prefix=\"@ID_LABEL_PRESS_ANY_KEY\" value=\"!\"/>"
               "<label name=\"c\" value=\"#ff00ff00#@ID_LABEL_PRESS_ANY_KEY\"/></screen></ui>");
    EXPECT_EQ(control("a").get_value(), text("ID_LABEL_PRESS_ANY_KEY"));
    EXPECT_EQ(control("c").get_value(), text("ID_LABEL_PRESS_ANY_KEY")) << "the id after a colour code";
    EXPECT_EQ(control<UI::CLabel>("b").getPrefix(), "@ID_LABEL_PRESS_ANY_KEY") << "looked up when first drawn";
    // Drawing is what turns the prefix from an id into its text. The value of a label is resolved
    // earlier, as the checks before this line show.
    draw();
    EXPECT_EQ(control<UI::CLabel>("b").getPrefix(), text("ID_LABEL_PRESS_ANY_KEY"));
    control<UI::CLabel>("b").send_msg("?");
    EXPECT_EQ(control<UI::CLabel>("b").get_value(), "?") << "the prefix is not part of the value";
    control("a").send_msg("@ID_LABEL_PRESS_ANY_KEY");
    EXPECT_EQ(control("a").get_value(), text("ID_LABEL_PRESS_ANY_KEY"));
}

TEST_F(UILabel, AutowidthSizesTheLabelToItsTextInPercentOfTheParent)
{
    showScreen("<ui><screen name=\"s\"><layer left=\"0\" width=\"50\"><label name=\"a\" value=\"wide text\" "
               "autowidth=\"1\"/><label name=\"b\" value=\"wide text\" width=\"30\"/></layer></screen></ui>");
    CFontManager& fonts = *CEngine::instance()->getFonts();
    // The width measured depends on the font and scale selected at that moment, so both are set
    // before measuring.
    fonts.selectFont("default");
    fonts.setScale(1.0f);
    const float width = fonts.getTextWidth("wide text");
    ASSERT_GT(width, 0.0f);
    EXPECT_NEAR(control("a").getRect().width, width, 1e-5);
    // The rectangle is a fraction of the screen and the design width a percentage of the parent,
    // here a layer half the screen wide. A text of width 0.1 would be 0.1 * 100 / 0.5 = 20
    // percent. In the other direction, 30 percent of the half is the 0.15 below.
    EXPECT_NEAR(control("a").getDesignRect().width, width * 100.0f / 0.5f, 1e-3);
    EXPECT_NEAR(control("b").getRect().width, 0.15f, 1e-6) << "without autowidth the width stays";
    EXPECT_NEAR(control("b").getRect().height, fonts.getLineHeight(), 1e-6) << "the height always follows the font";
    control("a").send_msg("w");
    EXPECT_NEAR(control("a").getRect().width, fonts.getTextWidth("w"), 1e-5);
}

TEST_F(UILabel, AVariableIsFollowedAtTheRefreshInterval)
{
    // The variable exists before the screen is shown, so both labels start from 1.
    game->runScript("score = 1");
    showScreen("<ui><screen name=\"s\"><label name=\"every\" var=\"score\"/>"
               "<label name=\"second\" var=\"score\" refresh_lua=\"1\"/></screen></ui>");
    game->runScript("score = 2");
    const struct {
        float step;
        const char* every;
        const char* second;
    } steps[] = {{0.1f, "2", "1"}, {0.5f, "2", "1"}, {0.5f, "2", "2"}};
    for (const auto& s : steps) {
        advance(s.step);
        EXPECT_EQ(control("every").get_value(), s.every);
        EXPECT_EQ(control("second").get_value(), s.second);
    }
    CWarningRecorder warnings;
    // A variable that does not exist leaves the last value standing, and the label warns.
    control("every").set_variable("missing");
    advance(0.1f);
    EXPECT_TRUE(warnings.any("Variable 'missing' of label 'every' doesn't exists"));
    EXPECT_EQ(control("every").get_value(), "2");
}

// The clip reaches two pixels past the right edge; at the screen's left edge
// it starts at the edge itself.
TEST_F(UILabel, TextIsClippedToTheLabel)
{
    showScreen("<ui><screen name=\"s\"><label name=\"a\" value=\"MMMMMMMM\" left=\"0\" top=\"0\" width=\"50\" "
               "height=\"40\"/></screen></ui>");
    draw();
    const std::vector<uint32_t> pixels = frame();
    // Half of the 64 columns is 32, and with the two extra pixels the text may reach column 33.
    // Nothing may be drawn from column 34 on.
    EXPECT_GT(countDrawn(pixels, 0, 0, 34, 48), 0) << "the text";
    EXPECT_EQ(countDrawn(pixels, 34, 0, 64, 48), 0) << "clipped to the label";
}

// Shows a text box bound to the global "player" and counts its press-char events in the global
// "chars", which is nil until the first one. Tests set player before calling showTextbox, since
// the box takes its first text from there.
class UITextbox : public UIDeviceFixture {
protected:
    UI::CTextbox& showTextbox(const std::string& attributes)
    {
        showScreen("<ui><screen name=\"s\"><handler name=\"name_on_press_char\">chars = (chars or 0) + 1</handler>"
                   "<textbox name=\"name\" var=\"player\" " + attributes + "/></screen></ui>");
        return control<UI::CTextbox>("name");
    }
};

TEST_F(UITextbox, TypingEditsUpToTheMaximumAndRaisesPressChar)
{
    game->runScript("player = ''");
    UI::CTextbox& box = showTextbox("maxlength=\"3\"");
    EXPECT_TRUE(box.getDrawFrame());
    // The result of key() tells whether the screen used the key. It is false here and true for
    // each key sent while editing, even one that changes nothing.
    EXPECT_FALSE(key('a')) << "not editing yet";
    pointAt(0.5f, 0.5f);
    click();
    ASSERT_TRUE(box.isEditing());
    EXPECT_EQ(screen->getRoot()->getFocusChild(), &box);
    // The count rises with changes of the text, not with keys: Backspace on an empty box, d beyond
    // the maximum of three, and key 1 are used up without an event. The Backspace that turns "abc"
    // into "ab" makes the count 4.
    const struct {
        int key;
        const char* text;
        const char* chars;
    } steps[] = {
        {8, "", "nil"}, {'a', "a", "1"}, {'b', "ab", "2"}, {'c', "abc", "3"}, {'d', "abc", "3"},
        {8, "ab", "4"}, {1, "ab", "4"},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(key(s.key)) << s.key;
        EXPECT_EQ(box.getEditText(), s.text) << s.key;
        EXPECT_EQ(global("chars"), s.chars) << s.key;
    }
    EXPECT_EQ(global("player"), "ab") << "each change written";
    EXPECT_TRUE(key(27));
    EXPECT_FALSE(box.isEditing());
    EXPECT_EQ(box.get_value(), "ab") << "Escape keeps the text";
}

TEST_F(UITextbox, AClickEndsEditingAndShowingCancelsIt)
{
    game->runScript("player = 'kim'");
    UI::CTextbox& box = showTextbox("border_frame=\"0\"");
    EXPECT_FALSE(box.getDrawFrame());
    EXPECT_EQ(box.getEditText(), "kim");
    screen->getRoot()->focusControl("name");
    EXPECT_TRUE(box.isEditing()) << "focused by name";
    // Focus has selected "kim", so the letter replaces it instead of making "kimo".
    key('o');
    pointAt(0.5f, 0.5f);
    click();
    EXPECT_FALSE(box.isEditing());
    EXPECT_EQ(global("player"), "o") << "the letter replaced the selected text";
    // The pointer has not moved, so the same click that ended the editing now starts it again.
    click();
    EXPECT_TRUE(box.isEditing());
    screen->getRoot()->show();
    EXPECT_FALSE(box.isEditing());
}

// A text left in the box from before is selected as editing starts, by a
// click or by focus: the first letter typed replaces it (typing an address
// again never doubles it), Backspace clears it, and once a key has edited it
// the letters are added again.
TEST_F(UITextbox, EditingStartsWithTheTextSelectedSoTypingReplacesIt)
{
    // Key 8 first clears the whole selected text, but after a letter it takes away just that
    // letter: a, 8, b leaves "b". Key 1 changes nothing and keeps the selection, so the z after it
    // still replaces everything.
    const struct {
        const char* how;
        std::vector<int> keys;
        const char* text;
    } cases[] = {
        {"click", {'1', '2', '7'}, "127"},
        {"focus", {'1', '2', '7'}, "127"},
        {"click", {8}, ""},
        {"click", {8, 'x'}, "x"},
        {"focus", {'a', 8, 'b'}, "b"},
        {"click", {1, 'z'}, "z"},
    };
    for (const auto& c : cases) {
        // Set again for each case, because typing writes the box's text back into the variable.
        game->runScript("player = '127.0.0.1'");
        // The old text has 9 characters and the longest input 3, so 12 leaves room for both. If
        // typing added to the text, the result would show it whole and not cut.
        UI::CTextbox& box = showTextbox("maxlength=\"12\"");
        ASSERT_EQ(box.getEditText(), "127.0.0.1");
        EXPECT_FALSE(box.isTextSelected()) << "nothing is selected before editing";
        if (std::string(c.how) == "click") {
            pointAt(0.5f, 0.5f);
            click();
        } else {
            screen->getRoot()->focusControl("name");
        }
        ASSERT_TRUE(box.isEditing()) << c.how;
        EXPECT_TRUE(box.isTextSelected()) << c.how;
        for (int k : c.keys)
            EXPECT_TRUE(key(k));
        EXPECT_EQ(box.getEditText(), c.text) << c.how << " " << c.keys.size();
        EXPECT_EQ(box.get_value(), c.text);
        // Enter ends the editing, and the selection must go with it.
        EXPECT_TRUE(key(13));
        EXPECT_FALSE(box.isTextSelected());
    }
    // The same again from an empty box: nothing to select.
    game->runScript("player = ''");
    UI::CTextbox& box = showTextbox("");
    screen->getRoot()->focusControl("name");
    EXPECT_FALSE(box.isTextSelected());
}

// A click beside the box (on the screen's Join button, say) ends the editing
// as Enter does: the keys no longer type, and the next click on the box
// starts it again with the text selected.
TEST_F(UITextbox, AClickElsewhereEndsEditingAndTheNextClickOnTheBoxSelectsAgain)
{
    game->runScript("player = ''");
    // The box covers the left half and the top tenth of the screen: (0.25, 0.05) is on it and
    // (0.25, 0.6) well below it.
    showScreen("<ui><screen name=\"s\"><textbox name=\"name\" var=\"player\" left=\"0\" top=\"0\" width=\"50\" "
               "height=\"10\"/></screen></ui>");
    auto& box = control<UI::CTextbox>("name");
    pointAt(0.25f, 0.05f);
    click();
    ASSERT_TRUE(box.isEditing());
    key('a');
    pointAt(0.25f, 0.6f);
    click();
    EXPECT_FALSE(box.isEditing());
    EXPECT_EQ(global("player"), "a");
    EXPECT_FALSE(key('b')) << "the keys no longer type";
    pointAt(0.25f, 0.05f);
    click();
    EXPECT_TRUE(box.isEditing());
    EXPECT_TRUE(box.isTextSelected());
    // The box still holds the "a" typed earlier. It is replaced and not extended to "ac", which
    // shows the selection at work.
    key('c');
    EXPECT_EQ(box.getEditText(), "c");
}

TEST_F(UITextbox, ATextPastTheMaximumIsCutWithOneWarning)
{
    // The text is too long twice, first from the variable and then from the message. It is cut
    // both times, to "abcd" and "1234", but the warning comes once.
    game->runScript("player = 'abcdef'");
    CWarningRecorder warnings;
    UI::CTextbox& box = showTextbox("maxlength=\"4\"");
    EXPECT_EQ(box.getEditText(), "abcd");
    EXPECT_EQ(box.get_value(), "abcd");
    box.send_msg("123456");
    EXPECT_EQ(box.get_value(), "1234");
    // Counts the text box's own warnings, so a message from elsewhere does not disturb the number.
    EXPECT_EQ(std::count_if(warnings.all().begin(), warnings.all().end(),
                            [](const std::string& text) { return text.find("CTextbox: ") != std::string::npos; }),
              1);
    EXPECT_TRUE(warnings.any("'name' is longer than its maxlength 4"));
}

} // namespace
