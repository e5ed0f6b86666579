// List and combo boxes built from small screen files, with the pointer and
// the wheel handed in by the test: selecting rows and the events that raises,
// the selection kept over a refill, scrolling by the wheel, the buttons, the
// track and the dragged thumb, and the combo box stepping through entries.
#include <gtest/gtest.h>

#include "ui/Combobox.h"
#include "ui/Listbox.h"
#include "UIPointerFixture.h"

namespace {

// Adds list controls to the pointer fixture. A test builds a screen holding one list, moves or
// clicks the pointer at screen fractions or turns the wheel, then reads the list's state or the
// Lua globals its handlers count in.
class UIListbox : public UIPointerFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the two list factories are registered on top of what it
        // prepares and before a test parses a screen naming them.
        UIPointerFixture::SetUp();
        registerTestMouseList<UI::CListbox>("listbox");
        registerTestMouseList<UI::CCombobox>("combobox");
    }

    // A list "l" with the attributes on the left half of the screen, filled
    // with the texts; its events count in Lua globals.
    UI::CListbox& showList(const std::string& attributes, const std::vector<std::string>& texts,
                           const std::string& tag = "listbox")
    {
        showScreen("<ui><screen name=\"s\">" + countingHandlers("l") + "<" + tag + " name=\"l\" width=\"50\" " +
                       attributes + "/></screen></ui>",
                   "s");
        // The cast is unchecked, so the tag has to name a control derived from CListbox. Both
        // registered tags do, which lets the combo box tests share this helper.
        auto& list = static_cast<UI::CListbox&>(control("l"));
        list.set_values(texts);
        return list;
    }

    // Feeds the same notch to the list several times through onInput, with no key or click. The
    // wheel is put back to none afterwards, so a later click or update does not go on scrolling.
    void turnWheel(UI::CListbox& list, int notch, int times)
    {
        mouse.wheel = notch;
        for (int i = 0; i < times; ++i)
            list.onInput(UI::INPUT_NONE, *screen);
        mouse.wheel = Mouse::kWheelNone;
    }

    static std::vector<std::string> rows(int count)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < count; ++i)
            texts.push_back("row" + std::to_string(i));
        return texts;
    }
};

// Rows 20 percent high with 5 percent between them: four rows fit, row r
// (from the first shown) spans r * 0.25 .. r * 0.25 + 0.2 of the screen.
const char kFourRows[] = "height_rows=\"20\"";

TEST_F(UIListbox, AClickOnARowSelectsItAndRaisesTheListsEvents)
{
    // The point 0.6 down the screen lies in row 2, which spans 0.5 to 0.7.
    UI::CListbox& list = showList(kFourRows, {"a", "b", "c"});
    click(0.25f, 0.6f);
    EXPECT_EQ(list.get_index_selected(), 2);
    EXPECT_EQ(list.get_string_selected(), "c");
    EXPECT_EQ(global("l_on_preclick"), "1");
    EXPECT_EQ(global("l_on_click"), "1");
}

TEST_F(UIListbox, WithoutSelectedItemsRowsNeitherSelectNorRaiseEvents)
{
    UI::CListbox& list = showList(std::string(kFourRows) + " selected_items=\"0\"", {"a", "b"});
    click(0.25f, 0.1f);
    EXPECT_EQ(list.get_index_selected(), -1);
    EXPECT_EQ(list.get_string_selected(), "");
    // A Lua global that was never assigned reads as "nil", so this proves the handler did not run
    // at all, not that it ran and counted zero.
    EXPECT_EQ(global("l_on_click"), "nil");
}

TEST_F(UIListbox, TheSelectedRowIsTheOnlyOneHighlightedAcrossColumns)
{
    // With two columns the texts fill the rows from left to right: cells 0 and 1 are the first
    // row, cells 2 and 3 the second. The row is represented by its first cell, so pointing at "2"
    // lights cell 2 and a click selects "b".
    showList(std::string(kFourRows) + " ncols=\"2\"", {"a", "1", "b", "2"});
    point(0.3f, 0.35f); // over "2", the second row's second cell
    const std::vector<UI::CControl*>& cells = static_cast<UI::CListbox&>(control("l")).getChildren();
    EXPECT_FALSE(cells[0]->isMouseOver());
    EXPECT_TRUE(cells[2]->isMouseOver()) << "the first cell of the row under the pointer";
    screen->getRoot()->onInput(UI::INPUT_CLICK, *screen);
    EXPECT_EQ(static_cast<UI::CListbox&>(control("l")).get_string_selected(), "b");
}

// The rows a refill takes out serve the handlers of the frame they go in, and
// are gone once the frame has ended; a list inside a frame of the screen is
// no different.
TEST_F(UIListbox, RowsTakenOutByARefillAreDeletedAtTheEndOfTheFrame)
{
    // The first round puts the list straight into the screen, the second wraps it in a frame
    // control, so the clean-up has to reach nested lists too.
    for (const char* around : {"", "frame"}) {
        const std::string open = *around ? std::string("<") + around + " name=\"around\">" : "";
        const std::string close = *around ? std::string("</") + around + ">" : "";
        showScreen("<ui><screen name=\"s\">" + open + "<listbox name=\"l\" " + kFourRows + "/>" + close +
                       "</screen></ui>",
                   "s");
        auto& list = static_cast<UI::CListbox&>(control("l"));
        list.set_values(rows(48));
        // The live references do not keep the rows alive. They read as null once the row is
        // deleted, which lets the test watch the moment of deletion.
        TLiveRef<UI::CControl> first(list.getChildren().front());
        TLiveRef<UI::CControl> last(list.getChildren().back());
        // Filling in the same texts still builds new rows. The old ones leave the list here but
        // are only deleted by updateStack, so a handler running on an old row can refill its own
        // list.
        list.set_values(rows(48));
        EXPECT_NE(first.get(), nullptr) << around << ": alive for the rest of the frame";
        updateStack();
        EXPECT_EQ(first.get(), nullptr) << around;
        EXPECT_EQ(last.get(), nullptr) << around;
        EXPECT_EQ(list.getChildren().size(), 48u) << around;
        closeScreen();
    }
}

// Selection follows the text, not the index: "b" sits at 1 when clicked, then is found at 2 or 0
// in the new rows. If no row carries the text, or there are no rows, the index becomes -1.
TEST_F(UIListbox, ARefillKeepsTheRowCarryingTheSelectedAndTheHotText)
{
    const struct {
        std::vector<std::string> refill;
        int selected;
    } cases[] = {
        {{"z", "a", "b"}, 2},
        {{"b"}, 0},
        {{"x", "y"}, -1},
        {{}, -1},
    };
    for (const auto& c : cases) {
        UI::CListbox& list = showList(kFourRows, {"a", "b", "c"});
        click(0.25f, 0.35f);
        ASSERT_EQ(list.get_string_selected(), "b");
        list.set_values(c.refill);
        EXPECT_EQ(list.get_index_selected(), c.selected) << c.refill.size();
        if (c.selected >= 0) {
            EXPECT_EQ(list.get_string_selected(), "b");
            // The hot row has to be looked up again like the selected one, since the control it
            // pointed to belongs to the rows taken out.
            ASSERT_NE(list.getHotChild(), nullptr);
            EXPECT_EQ(list.getHotChild()->get_value(), "b");
        }
    }
}

// The expected first row is the selected index, but no more than the row count less the four that
// fit, and no less than 0. With 10 rows the limit is 6, so index 8 gives 6 while index 1 gives 1;
// with 3 rows it stays 0.
TEST_F(UIListbox, SelectedItemPastTheEndSelectsTheLastRowAndScrollsItIntoView)
{
    const struct {
        int rows;
        int index;
        int selected;
        int firstRow;
    } cases[] = {
        {10, 99, 9, 6},
        {10, 1, 1, 1},
        {10, 8, 8, 6},
        {3, 3, 2, 0},
        {0, 3, -1, 0}, // an empty list is left alone
    };
    for (const auto& c : cases) {
        UI::CListbox& list = showList(kFourRows, rows(c.rows));
        list.selected_item(c.index);
        EXPECT_EQ(list.get_index_selected(), c.selected) << c.rows << " rows, index " << c.index;
        EXPECT_EQ(list.getFirstRow(), c.firstRow) << c.rows << " rows, index " << c.index;
        if (c.selected >= 0) {
            EXPECT_TRUE(list.getChildren()[size_t(c.selected)]->isVisible());
        }
    }
}

TEST_F(UIListbox, TheWheelScrollsOneRowPerNotchWithinTheRows)
{
    // Six rows with four shown leave 0, 1 and 2 as first rows. The steps share one list, so each
    // starts where the one before stopped.
    UI::CListbox& list = showList(kFourRows, rows(6));
    const struct {
        int notch;
        int times;
        int firstRow;
    } steps[] = {
        {Mouse::kWheelDown, 1, 1},
        {Mouse::kWheelDown, 5, 2}, // stops once the last row is wholly shown
        {Mouse::kWheelUp, 1, 1},
        {Mouse::kWheelUp, 5, 0},
    };
    for (const auto& step : steps) {
        turnWheel(list, step.notch, step.times);
        EXPECT_EQ(list.getFirstRow(), step.firstRow);
    }
    // From first row 0 this stops at 2 again, showing rows 2 to 5, so row 5 is visible and row 1
    // is not.
    turnWheel(list, Mouse::kWheelDown, 5);
    EXPECT_TRUE(list.getChildren()[5]->isVisible());
    EXPECT_FALSE(list.getChildren()[1]->isVisible());
    EXPECT_EQ(list.getVisibleCount(), 4);
}

TEST_F(UIListbox, ALastRowEndingExactlyAtTheBottomStopsTheScrolling)
{
    // Four rows of 25 percent without a gap fill the height exactly, so five rows allow one step.
    // A row whose lower edge meets the list's bottom counts as wholly shown; otherwise the wheel
    // would go on to 2.
    UI::CListbox& list = showList("height_rows=\"25\" space=\"0\"", rows(5));
    turnWheel(list, Mouse::kWheelDown, 3);
    EXPECT_EQ(list.getFirstRow(), 1);
    EXPECT_EQ(list.getVisibleCount(), 4) << "no empty row at the bottom";
}

TEST_F(UIListbox, TheScrollButtonsStepAndStopAtTheEnds)
{
    UI::CListbox& list = showList(std::string(kFourRows) + " vscroll=\"1\"", rows(6));
    EXPECT_EQ(list.getTrack().getPrimaryFile(), UI::CListbox::kTrackPicture);
    // The list is 0.5 wide and the bar stands outside it, just to the right, so 0.51 hits the bar.
    // The buttons are at its two ends.
    const float column = 0.51f;
    const struct {
        float y;
        int part;
        int firstRow;
    } clicks[] = {
        {0.99f, UI::CListbox::PART_DOWN, 1},
        {0.99f, UI::CListbox::PART_DOWN, 2},
        {0.99f, UI::CListbox::PART_DOWN, 2},
        {0.01f, UI::CListbox::PART_UP, 1},
        {0.01f, UI::CListbox::PART_UP, 0},
        {0.01f, UI::CListbox::PART_UP, 0},
    };
    // The clicks build on each other: the first row goes 1, 2, stays 2, then 1, 0, stays 0.
    for (const auto& c : clicks) {
        click(column, c.y);
        EXPECT_EQ(list.getPointerPart(), c.part);
        EXPECT_EQ(list.getFirstRow(), c.firstRow);
    }
    EXPECT_EQ(global("l_on_click"), "nil") << "the scroll parts are not rows";
    EXPECT_EQ(list.get_index_selected(), -1);
}

TEST_F(UIListbox, DraggingTheThumbToTheTrackBottomShowsTheLastRows)
{
    // Ten rows with four shown give seven first rows, 0 to 6, and the thumb takes a seventh of the
    // track.
    UI::CListbox& list = showList(std::string(kFourRows) + " vscroll=\"1\"", rows(10));
    const UI::TUIRect track = list.getTrack().getRect();
    EXPECT_NEAR(list.getThumb().getRect().height, track.height / 7, 1e-5f) << "one step of seven";
    // The press lands just inside the thumb's top edge, so the thumb is grabbed rather than the
    // track beside it.
    point(0.51f, list.getThumb().getRect().y + 0.001f, true);
    EXPECT_TRUE(list.isDraggingThumb());
    EXPECT_TRUE(list.capturesMouse());
    // The thumb's top can only move over the track's height less its own. That travel covers six
    // steps, so 0.55 of it is about 3.3, which shows row 3 first.
    const float travel = track.height - list.getThumb().getRect().height;
    point(0.9f, track.y + 0.55f * travel, true); // off the list: it still follows
    EXPECT_EQ(list.getFirstRow(), 3);
    // The pointer is now below the track's end. The thumb stops with its lower edge on the
    // track's, and the first row at 6.
    point(0.9f, 1.0f, true);
    EXPECT_EQ(list.getFirstRow(), 6);
    EXPECT_TRUE(list.getChildren()[9]->isVisible());
    const UI::TUIRect thumb = list.getThumb().getRect();
    EXPECT_NEAR(thumb.y + thumb.height, track.y + track.height, 1e-5f);
    point(0.9f, 1.0f, false);
    EXPECT_FALSE(list.isDraggingThumb());
    // The thumb rests at the bottom by now, so this click meets bare track.
    click(0.51f, track.y + 0.001f); // the top of the track jumps back
    EXPECT_EQ(list.getFirstRow(), 0);
    EXPECT_NEAR(list.getThumb().getRect().y, track.y, 1e-5f);
}

TEST_F(UIListbox, WithoutAScrollBarTheRightOfTheListIsNotTaken)
{
    UI::CListbox& list = showList(kFourRows, rows(6));
    // The same column belongs to the bar when there is one. Here the move has to be refused, so
    // that a control beside the list can have the pointer.
    EXPECT_FALSE(list.mouseMove(0.51f, 0.99f, *screen));
    EXPECT_EQ(list.getPointerPart(), UI::CListbox::PART_ROWS);
}

TEST_F(UIListbox, SendMsgAppendsARowAndHidingEmptiesTheList)
{
    // The appended row is laid out at once: row 1 starts at 0.25, one row height and one gap down.
    UI::CListbox& list = showList(kFourRows, {"a"});
    list.send_msg("b");
    ASSERT_EQ(list.getChildren().size(), 2u);
    EXPECT_EQ(list.getChildren()[1]->get_value(), "b");
    EXPECT_NEAR(list.getChildren()[1]->getRect().y, 0.25f, 1e-5f);
    list.selected_item(1);
    list.hide();
    EXPECT_TRUE(list.getChildren().empty());
    // The list is filled while hidden. Showing it must not bring back index 1, which was selected
    // before it was hidden.
    list.set_values({"c"});
    list.show();
    EXPECT_EQ(list.get_index_selected(), -1) << "shown again without a selection";
}

class UICombobox : public UIListbox {};

TEST_F(UICombobox, TheArrowsStepThroughTheEntriesAndStopAtTheEnds)
{
    // The box covers x 0.25 to 0.75 and y 0.4 to 0.5. An arrow 0.1 wide on its left starts at
    // 0.15, so 0.2 and 0.8 hit the middles of the arrows.
    UI::CListbox& box = showList("left=\"25\" top=\"40\" height=\"10\"", {"low", "mid", "high"}, "combobox");
    const auto& combo = static_cast<UI::CCombobox&>(box);
    EXPECT_NEAR(combo.getLeftArrow().getRect().x, 0.15f, 1e-5f) << "as wide as the box is high";
    advance(0.1f);
    EXPECT_EQ(box.get_index_selected(), 0) << "the first entry, once a frame has passed";
    const float left = 0.2f, right = 0.8f, middle = 0.45f;
    const struct {
        float x;
        int shown;
    } clicks[] = {{left, 0}, {right, 1}, {right, 2}, {right, 2}, {left, 1}};
    // Each click is followed by a frame before the check. The steps go 0 (already at the start),
    // 1, 2, 2 (already at the end), 1, with only the chosen entry visible each time.
    for (const auto& c : clicks) {
        click(c.x, middle);
        advance(0.1f);
        EXPECT_EQ(box.get_index_selected(), c.shown);
        EXPECT_TRUE(box.getChildren()[size_t(c.shown)]->isVisible());
        EXPECT_EQ(box.getVisibleCount(), 1);
    }
    // The second entry was chosen before the refill, and its text is not among the new ones, so
    // the box starts over at 0.
    box.set_values({"a", "b"});
    advance(0.1f);
    EXPECT_EQ(box.get_index_selected(), 0) << "a refill shows the first entry";
}

TEST_F(UICombobox, WithoutArrowsOnlyTheWheelSteps)
{
    UI::CListbox& box =
        showList("left=\"25\" top=\"40\" height=\"10\" vscroll=\"0\"", {"low", "mid", "high"}, "combobox");
    // With vscroll off, the place where the right arrow would be does nothing, and the entry stays
    // at 0 until the wheel turns.
    click(0.8f, 0.45f);
    advance(0.1f);
    EXPECT_EQ(box.get_index_selected(), 0);
    turnWheel(box, Mouse::kWheelDown, 1);
    advance(0.1f);
    EXPECT_EQ(box.get_index_selected(), 1);
}

} // namespace
