// Tables built from small screen files: columns and the separator, automatic
// and fixed row heights, alignment in the cell, rows hidden beyond the
// bottom, and filling from a list of texts.
#include <gtest/gtest.h>

#include "ui/Table.h"
#include "UIFixture.h"

namespace {

class UITable : public UIFixture {
protected:
    // A screen whose only control is a table "t" over the whole screen,
    // so that percent of the table are hundredths of the screen.
    UI::CTable& showTable(const std::string& attributes, const std::string& children)
    {
        showScreen("<ui><screen name=\"s\"><table name=\"t\" " + attributes + ">" + children +
                       "</table></screen></ui>",
                   "s");
        // The cast isn't checked at run time; it holds because the markup above makes "t" a table.
        return static_cast<UI::CTable&>(control("t"));
    }

    static std::string spacers(int count, const std::string& attributes = "")
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "<br " + attributes + "/>";
        return text;
    }
};

TEST_F(UITable, CellsFollowColumnsSeparatorRowHeightAndAlignment)
{
    // Without a separator the columns share the width evenly and a cell gives up 5 percent: two
    // columns make 45 at 0 and at 50. Rows of 20 lie 25 apart, so the fifth starts at 100, beyond
    // the bottom, and is hidden. Six children in two columns make three rows, the last at 66.7.
    const struct {
        const char* attributes;
        std::string children;
        size_t child;
        // The child's rectangle, which may be smaller than its cell: a width of 25 in the 45 wide
        // cell at 50 starts at 50 + (45 - 25) / 2 = 60 when centred and at 50 + 45 - 25 = 70 at
        // the right.
        UI::TUIRect cell; // in percent of the table
        bool visible;
    } cases[] = {
        {"ncols=\"2\"", spacers(2), 0, {0, 0, 45, 95}, true},
        {"ncols=\"2\"", spacers(2), 1, {50, 0, 45, 95}, true},
        {"ncols=\"3\" separator=\"30\"", spacers(3), 0, {0, 0, 25, 95}, true},
        {"ncols=\"3\" separator=\"30\"", spacers(3), 1, {30, 0, 30, 95}, true},
        {"ncols=\"3\" separator=\"30\"", spacers(3), 2, {60, 0, 30, 95}, true},
        {"height_rows=\"20\"", spacers(5), 1, {0, 25, 100, 20}, true},
        {"height_rows=\"20\"", spacers(5), 3, {0, 75, 100, 20}, true},
        {"height_rows=\"20\"", spacers(5), 4, {0, 100, 100, 20}, false},
        {"ncols=\"2\"", spacers(6), 5, {50, 200.0f / 3, 45, 100.0f / 3 - 5}, true},
        {"ncols=\"2\" align=\"1\"", spacers(2, "width=\"25\""), 1, {60, 0, 25, 95}, true},
        {"ncols=\"2\" align=\"2\"", spacers(2, "width=\"25\""), 1, {70, 0, 25, 95}, true},
        {"ncols=\"2\"", spacers(2, "width=\"25\" height=\"10\""), 1, {50, 0, 25, 10}, true},
        // Fewer children than columns make one row of the whole height.
        {"ncols=\"3\"", spacers(2), 1, {100.0f / 3, 0, 100.0f / 3 - 5, 95}, true},
    };
    for (const auto& c : cases) {
        UI::CTable& table = showTable(c.attributes, c.children);
        ASSERT_LT(c.child, table.getChildren().size());
        const UI::CControl& child = *table.getChildren()[c.child];
        const UI::TUIRect& rect = child.getRect();
        const std::string label = std::string(c.attributes) + " child " + std::to_string(c.child);
        EXPECT_NEAR(rect.x, c.cell.x / 100, 1e-5f) << label;
        EXPECT_NEAR(rect.y, c.cell.y / 100, 1e-5f) << label;
        EXPECT_NEAR(rect.width, c.cell.width / 100, 1e-5f) << label;
        EXPECT_NEAR(rect.height, c.cell.height / 100, 1e-5f) << label;
        EXPECT_EQ(child.isVisible(), c.visible) << label;
    }
}

TEST_F(UITable, VisibleCountCountsTheRowsInsideAndLayoutOverridesAScriptsVisibility)
{
    UI::CTable& table = showTable("height_rows=\"20\"", spacers(5));
    // Rows start at 0, 25, 50, 75 and 100 percent; the last has no room.
    EXPECT_EQ(table.getVisibleCount(), 4);
    // Layout decides visibility from the row's place, so a script's hiding lasts until the next
    // layout.
    table.getChildren()[0]->setVisible(false);
    table.layout();
    EXPECT_TRUE(table.getChildren()[0]->isVisible());
}

TEST_F(UITable, SetValuesFillsLabelsAndKeepsTheRemovedOnesUntilTheFrameEnds)
{
    UI::CTable& table = showTable("ncols=\"2\" font=\"title\" size=\"0.03\"", "");
    // Makes one label per text, in reading order, with the table's name and font, and lays them
    // out in the same call.
    table.set_values({"a", "b", "c"});
    ASSERT_EQ(table.getChildren().size(), 3u);
    const UI::CControl& second = *table.getChildren()[1];
    EXPECT_EQ(second.getKindName(), "label");
    EXPECT_EQ(second.get_value(), "b");
    EXPECT_EQ(second.getName(), "t");
    EXPECT_TRUE(second.isInteractive());
    EXPECT_EQ(second.getFontName(), "title");
    EXPECT_FLOAT_EQ(second.getFontSize(), 0.03f);
    EXPECT_NEAR(second.getRect().x, 0.5f, 1e-5f) << "laid out in the second column";
    // Kept to look at the label after it has left the table. The pointer is good until
    // deleteRemovedChildren(), which frees the label, so the check has to come before that call.
    UI::CControl* removed = table.getChildren()[0];
    table.set_values({});
    EXPECT_TRUE(table.getChildren().empty());
    EXPECT_EQ(removed->get_value(), "a") << "still alive in this frame";
    table.deleteRemovedChildren();
}

TEST_F(UITable, AddItemNamesTheControlAndShowStartsAtTheTop)
{
    UI::CTable& table = showTable("", "");
    auto* item = new UI::CControl();
    // A single row gets the whole height less 5 percent, and no layout() call is needed after
    // adding.
    table.addItem(item, true);
    EXPECT_EQ(item->getName(), "t");
    EXPECT_TRUE(item->isInteractive());
    EXPECT_NEAR(item->getRect().height, 0.95f, 1e-5f) << "laid out at once";
}

} // namespace
