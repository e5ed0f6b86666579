// Text areas, scrolling texts and message queues built from small screen
// files: rows wrapped from the text, text ids spoken as voices, rows rolling
// through the box on the sequencer's clock, and messages that clear
// themselves.
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "common/TestSounds.h"
#include "engine/Engine/Engine.h"
#include "engine/app/RenderContext.h"
#include "media/SoundManager.h"
#include "ui/TextArea.h"
#include "ui/UIRenderer.h"
#include "UIFixture.h"

namespace {

// Text drawn one hundredth of the screen per character.
template <typename Area>
class MeasuredByCharacters : public Area {
protected:
    // With a fixed width per character the wrapping doesn't depend on a font, and an area 0.1 wide
    // holds ten characters.
    float measureText(const std::string& text) const override { return float(text.size()) * 0.01f; }
};

// One bracket per row, with a dot after an interactive one, so that a single string shows both the
// wrapping and where paragraphs end.
std::string describeRows(const UI::CContainer& area)
{
    std::string text;
    for (const UI::CControl* row : area.getChildren())
        text += "[" + row->get_value() + (row->isInteractive() ? "]." : "]");
    return text;
}

class UITextArea : public UIFixture {
protected:
    void SetUp() override
    {
        UIFixture::SetUp();
        // Registered after the base has set up the manager and before a screen is built, as the
        // factories are used when the file's elements are turned into controls.
        manager->registerControlFactory("textarea", [] { return new MeasuredByCharacters<UI::CTextArea>(); });
        manager->registerControlFactory("queue_message",
                                       [] { return new MeasuredByCharacters<UI::CMessageQueue>(); });
    }

    // The element lies at the left with 0.1 of width: ten characters.
    template <typename Area>
    Area& showArea(const std::string& tag, const std::string& attributes)
    {
        showScreen("<ui><screen name=\"s\"><" + tag + " name=\"area\" width=\"10\" " + attributes +
                       "/></screen></ui>",
                   "s");
        auto* area = dynamic_cast<Area*>(&control("area"));
        EXPECT_NE(area, nullptr);
        return *area;
    }
};

TEST_F(UITextArea, TextsAreWrappedIntoRowsThatEndParagraphsInteractive)
{
    // A word keeps a space behind it: "one two " has eight characters and "three " would make
    // fourteen, so it begins a new row. The bar ends a paragraph, whose last row is the
    // interactive one; empty paragraphs leave no row.
    const struct {
        const char* text;
        const char* rows;
    } cases[] = {
        {"one two three|four", "[one two ][three ].[four ]."},
        {"first||second", "[first ].[second ]."},
        {"", ""},
    };
    // The same area takes the texts in turn, so a message also has to remove the rows of the one
    // before.
    UI::CTextArea& area = showArea<UI::CTextArea>("textarea", "");
    EXPECT_EQ(area.getKindName(), "textarea");
    for (const auto& c : cases) {
        area.send_msg(c.text);
        EXPECT_EQ(describeRows(area), c.rows) << c.text;
        for (const UI::CControl* row : area.getChildren())
            EXPECT_EQ(row->getName(), "area");
    }
    area.set_values({"ignored", "list"});
    EXPECT_EQ(describeRows(area), "");
}

// Rows sit in the table's cells: one column as wide as the area, rows of
// "height_rows" percent with "space" between them, those passing the bottom
// hidden; a queue lays the last row out first.
TEST_F(UITextArea, RowsSitInTheTablesCells)
{
    // Percent are of the box, 0.5 high from 0.1: rows of 0.1 with 0.025 between them start 0.125
    // apart, and the fifth begins at the bottom, 0.6. With 0.15 and no space the fourth starts
    // inside at 0.55 but would end at 0.7, so it is hidden as well: a row has to fit whole.
    const struct {
        const char* tag;
        const char* attributes;
        std::vector<float> rowTops; // of the rows in order, in screen units downward
        std::vector<bool> shown;
    } cases[] = {
        {"textarea", "height_rows=\"20\" space=\"5\"", {0.1f, 0.225f, 0.35f, 0.475f, 0.6f},
         {true, true, true, true, false}},
        {"textarea", "height_rows=\"30\" space=\"0\"", {0.1f, 0.25f, 0.4f, 0.55f, 0.7f}, {true, true, true, false, false}},
        {"queue_message", "height_rows=\"20\" space=\"5\"", {0.6f, 0.475f, 0.35f, 0.225f, 0.1f},
         {false, true, true, true, true}},
    };
    for (const auto& c : cases) {
        const std::string attributes = std::string("top=\"10\" height=\"50\" ") + c.attributes;
        UI::CTextArea& area = showArea<UI::CTextArea>(c.tag, attributes);
        // Makes five rows, as "one two" fits into one.
        area.send_msg("one two|three|four|five|six");
        const std::vector<UI::CControl*>& rows = area.getChildren();
        ASSERT_EQ(rows.size(), c.rowTops.size()) << c.tag << " " << attributes;
        for (size_t i = 0; i < rows.size(); ++i) {
            const UI::TUIRect& cell = rows[i]->getRect();
            EXPECT_NEAR(cell.y, c.rowTops[i], 1e-5f) << c.tag << " " << attributes << " row " << i;
            EXPECT_FLOAT_EQ(cell.x, 0.0f) << c.tag << " row " << i;
            EXPECT_FLOAT_EQ(cell.width, 0.1f) << c.tag << " row " << i;
            EXPECT_EQ(rows[i]->isVisible(), c.shown[i]) << c.tag << " " << attributes << " row " << i;
        }
    }
}

TEST_F(UITextArea, HidingRemovesTheRowsAndShowingWrapsTheValueAnew)
{
    UI::CTextArea& area = showArea<UI::CTextArea>("textarea", "value=\"left|right\"");
    EXPECT_EQ(describeRows(area), "[left ].[right ].");
    // Hiding the root reaches the area inside it. The value outlives the rows, and show() wraps it
    // again.
    screen->getRoot()->hide();
    EXPECT_TRUE(area.getChildren().empty());
    screen->getRoot()->show();
    EXPECT_EQ(describeRows(area), "[left ].[right ].");
}

TEST_F(UITextArea, AMessageStaysItsTimeAndANewOneReplacesItAndRestartsTheTime)
{
    UI::CMessageQueue& queue = showArea<UI::CMessageQueue>("queue_message", "");
    EXPECT_FLOAT_EQ(queue.getShowTime(), 3.0f);
    EXPECT_FALSE(queue.isOrderAscending());

    queue.send_msg("first");
    advance(2.0f);
    EXPECT_EQ(describeRows(queue), "[first ].");
    queue.send_msg("second");
    EXPECT_EQ(describeRows(queue), "[second ].");
    // Now 4.9 seconds after the first message but 2.9 after the second: the row would be gone had
    // the time not started again. The next 0.2 pass the three seconds.
    advance(2.9f);
    EXPECT_EQ(describeRows(queue), "[second ].");
    advance(0.2f);
    EXPECT_EQ(describeRows(queue), "");
}

TEST_F(UITextArea, QueueSettingsFromTheScreenFile)
{
    UI::CMessageQueue& queue = showArea<UI::CMessageQueue>("queue_message", "max_time=\"1\" order_asc=\"1\" value=\"hi\"");
    EXPECT_TRUE(queue.isOrderAscending());
    EXPECT_EQ(describeRows(queue), "[hi ].");
    // The value from the file is timed like a message, with max_time giving it one second.
    advance(0.9f);
    EXPECT_EQ(describeRows(queue), "[hi ].");
    advance(0.2f);
    EXPECT_EQ(describeRows(queue), "");
}

// Records the clip rectangle it is drawn under.
class ClipProbe : public UI::CControl {
public:
    void render(UI::CUIRenderer& renderer) override
    {
        if (!renderer.getClipStack().empty())
            clip = renderer.getClipStack().back();
    }
    // Stays at -1 when the probe is drawn without a clip, which tells that case from a real
    // rectangle.
    RECT clip{-1, -1, -1, -1};
};

class UIScrollText : public UIFixture {
protected:
    // The box covers the top half of the screen; rows are a tenth of it high.
    UI::CScrollText& showScroll(const std::string& attributes)
    {
        // In screen units the box is 0 to 0.5, a row is 0.05 high and rows follow each other
        // without a gap; the numbers in the tests rest on this.
        showScreen("<ui><screen name=\"s\"><scroll name=\"roll\" top=\"0\" height=\"50\" height_rows=\"10\" "
                   "space=\"0\" " + attributes + "></scroll></screen></ui>",
                   "s");
        auto* scroll = dynamic_cast<UI::CScrollText*>(&control("roll"));
        EXPECT_NE(scroll, nullptr);
        return *scroll;
    }

    float rowTop(const UI::CScrollText& scroll, size_t row) { return scroll.getChildren().at(row)->getRect().y; }
};

TEST_F(UIScrollText, AttributesAndDefaults)
{
    const struct {
        const char* attributes;
        float speed;
        bool repeat;
    } cases[] = {{"", 0.0f, true}, {"vel_scroll=\"-0.2\" repeat=\"0\"", -0.2f, false}};
    for (const auto& c : cases) {
        UI::CScrollText& scroll = showScroll(c.attributes);
        EXPECT_FLOAT_EQ(scroll.getScrollSpeed(), c.speed) << c.attributes;
        EXPECT_EQ(scroll.getRepeat(), c.repeat) << c.attributes;
        EXPECT_EQ(scroll.getKindName(), "textarea");
    }
}

TEST_F(UIScrollText, RowsRollUpFromBelowTheBoxAndStartAgainOnceAllHaveLeft)
{
    UI::CScrollText& scroll = showScroll("vel_scroll=\"0.05\" value=\"a|b\"");
    EXPECT_NEAR(rowTop(scroll, 0), 0.5f, 1e-5f) << "just below the box";
    EXPECT_TRUE(scroll.getChildren().at(0)->isVisible()) << "hidden by the clip alone";
    EXPECT_NEAR(rowTop(scroll, 1), 0.55f, 1e-5f);
    advance(1.0f);
    EXPECT_NEAR(rowTop(scroll, 0), 0.45f, 1e-5f);
    EXPECT_NEAR(rowTop(scroll, 1), 0.5f, 1e-5f);

    // The last row leaves the top once the rows have moved 0.6: after
    // eighteen steps of 0.03 they have moved 0.59.
    for (int step = 0; step < 18; ++step)
        advance(0.6f);
    // After 0.59 the first row's bottom is at 0.55 - 0.59 = -0.04, above the box, while the second
    // still ends at 0.6 - 0.59 = 0.01.
    EXPECT_EQ(scroll.getRowsOut(), 1);
    advance(0.6f);
    EXPECT_NEAR(rowTop(scroll, 1), -0.07f, 1e-5f);
    EXPECT_EQ(scroll.getRowsOut(), 2);
    // The restart comes one step after the last row has left, and the rows move in that same step:
    // 0.5 - 0.03 = 0.47.
    advance(0.6f);
    EXPECT_NEAR(rowTop(scroll, 0), 0.47f, 1e-5f) << "below the box again";
}

TEST_F(UIScrollText, WithoutRepeatRowsRollOnAndRollingDownStartsAboveTheBox)
{
    UI::CScrollText& once = showScroll("vel_scroll=\"0.05\" repeat=\"0\" value=\"a|b\"");
    // Fourteen seconds at 0.05 make 0.7, well past the 0.6 at which repeating rows would have come
    // back: 0.5 - 0.7 = -0.2.
    for (int step = 0; step < 14; ++step)
        advance(1.0f);
    EXPECT_NEAR(rowTop(once, 0), -0.2f, 1e-5f);

    // A negative speed rolls down, so the text begins one box height higher: the second row's
    // place in the box, 0.05, less 0.5.
    UI::CScrollText& down = showScroll("vel_scroll=\"-0.1\" value=\"a|b\"");
    EXPECT_NEAR(down.getScrollOffset(), 0.5f, 1e-6f);
    EXPECT_NEAR(rowTop(down, 1), -0.45f, 1e-5f);
    advance(1.0f);
    EXPECT_NEAR(rowTop(down, 1), -0.35f, 1e-5f);
}

TEST_F(UIScrollText, HidingKeepsTheRowsAndThePointerPassesUnlessRowsAreSelectable)
{
    UI::CScrollText& scroll = showScroll("vel_scroll=\"0\" value=\"a|b\" interactive=\"1\"");
    EXPECT_NEAR(rowTop(scroll, 0), 0.0f, 1e-6f) << "a still text starts at the top";
    // Heights here go upward, so 0.99 lies over the first row; the pointer still passes.
    EXPECT_FALSE(scroll.mouseMove(0.5f, 0.99f, *screen));
    screen->getRoot()->hide();
    // Unlike a text area, which drops its rows when hidden.
    EXPECT_EQ(describeRows(scroll), "[a ].[b ].");
}

// The automatic row height divides by the rows the columns make: a single
// row in two columns still gets the whole height.
TEST_F(UIScrollText, FewerRowsThanColumnsMakeOneRow)
{
    showScreen("<ui><screen name=\"s\"><scroll name=\"roll\" height=\"50\" ncols=\"2\" value=\"a\"/></screen></ui>",
               "s");
    auto& scroll = dynamic_cast<UI::CScrollText&>(control("roll"));
    const UI::TUIRect& cell = scroll.getChildren().at(0)->getRect();
    EXPECT_FLOAT_EQ(cell.y, 0.0f);
    // Half the screen less 5 percent of the box; the width gives nothing up.
    EXPECT_FLOAT_EQ(cell.height, 0.5f * 0.95f);
    EXPECT_FLOAT_EQ(cell.width, 0.5f);
}

TEST_F(UIScrollText, RowsAreClippedToTheBox)
{
    UI::CScrollText& scroll = showScroll("left=\"25\" width=\"80\"");
    auto* probe = new ClipProbe();
    scroll.addChild(probe);
    TRenderContext context;
    // Sides of different length tell x from y. The box runs from 0.25 to 1.05 across, so its left
    // is at pixel 50 and its right, 210, is cut to 200.
    context.backBufferWidth = 200;
    context.backBufferHeight = 100;
    UI::CUIRenderer renderer(context);
    scroll.render(renderer);
    EXPECT_EQ(probe->clip.left, 50);
    EXPECT_EQ(probe->clip.top, 0);
    EXPECT_EQ(probe->clip.right, 200) << "the box's right side, kept on screen";
    EXPECT_EQ(probe->clip.bottom, 50);
    // The clip pushed for the rows has to be taken off again, or later controls would be clipped
    // to this box.
    EXPECT_TRUE(renderer.getClipStack().empty());
}

// Text ids resolve to their texts and, when asked, speak as voices.
class UITextAreaVoices : public UITextArea {
protected:
    void SetUp() override
    {
        // The engine is created first and destroyed last, around the screen fixture. TearDown()
        // clears the voices while the game that leads to the sound manager still exists.
        CEngine::create();
        UITextArea::SetUp();
        folder.write("uk/messages.xml", "<messages><locale id=\"uk\"><text id=\"hello\">Hello there</text>"
                                        "<text id=\"bye\">Bye</text></locale></messages>");
        // The files have to be on disk before the two loads below. A voice belongs to a text by
        // its file name, hello.ogg to the id hello; the sound manager's key for it is @HELLO.
        std::filesystem::create_directories(folder.path + "voices");
        writeTestWave(folder.path + "voices/hello.ogg", 5.0);
        writeTestWave(folder.path + "voices/bye.ogg", 5.0);
        CEngine::instance()->loadMessages(folder.path);
        sounds().loadVoices(folder.path);
    }
    void TearDown() override
    {
        sounds().clearVoices();
        UITextArea::TearDown();
        CEngine::destroy();
    }

    CSoundManager& sounds() { return *game->getSoundManager(); }
    const std::shared_ptr<CSoundStream>& voice(const std::string& key) { return sounds().getVoices().at(key).stream; }

    DataScratchFolder folder{"ui_test_text_area"};
};

TEST_F(UITextAreaVoices, TextIdsShowTheirTextAndSpeakWhenAsked)
{
    UI::CTextArea& silent = showArea<UI::CTextArea>("textarea", "");
    silent.send_msg("@hello");
    // Ten characters don't hold both words with their spaces, 6 + 6.
    EXPECT_EQ(describeRows(silent), "[Hello ][there ].");
    EXPECT_EQ(sounds().getVoiceStream(), nullptr);

    UI::CTextArea& speaking = showArea<UI::CTextArea>("textarea", "text_play_sound=\"1\"");
    speaking.send_msg("@hello");
    EXPECT_EQ(sounds().getVoiceStream(), voice("@HELLO"));
    speaking.send_msg("@bye");
    EXPECT_EQ(sounds().getVoiceStream(), voice("@BYE"));
    EXPECT_EQ(sounds().getPreviousVoiceStream(), nullptr) << "cut, not faded";

    // The voice of the area before is still the current one, as both speak through the same sound
    // manager; this time it moves to the previous stream and isn't cut.
    UI::CTextArea& fading = showArea<UI::CTextArea>("textarea", "text_play_sound=\"1\" effect=\"fade_sound\"");
    fading.send_msg("@hello");
    EXPECT_EQ(sounds().getVoiceStream(), voice("@HELLO"));
    EXPECT_EQ(sounds().getPreviousVoiceStream(), voice("@BYE")) << "fading out";
}

} // namespace
