#include "ui/Table.h"

#include <algorithm>

#include "engine/support/XMLAttributes.h"
#include "ui/Label.h"

namespace UI {

void CTable::readAttributes(const CXMLAttributes& attributes)
{
    CContainer::readAttributes(attributes);
    firstColumnWidth = attributes.getFloat("separator", 0.0f);
    // Screen files with fewer are refused as they are read.
    columns = std::max(1, attributes.getInt("ncols", 1));
    rowHeight = attributes.getFloat("height_rows", -1.0f);
    space = attributes.getFloat("space", 5.0f);
    if (columns > 1 && firstColumnWidth == 0.0f)
        firstColumnWidth = 100.0f / static_cast<float>(columns);
}

// Where the cell's column starts and how wide it is, in percent; answers
// the cell's row.
int CTable::placeColumn(int index, float& x, float& width) const
{
    if (firstColumnWidth <= 0.0f) {
        x = 0.0f;
        width = 100.0f / static_cast<float>(columns);
        return index;
    }
    const int column = index % columns;
    x = static_cast<float>(column) * firstColumnWidth;
    width = column == 0 ? firstColumnWidth - space
                        : (100.0f - firstColumnWidth) / static_cast<float>(columns - 1) - space;
    return index / columns;
}

// Where the row (counted from the first shown) starts and how high it is,
// in percent.
void CTable::placeRow(int row, float& y, float& height) const
{
    if (rowHeight != -1.0f) {
        height = rowHeight;
        y = (space + rowHeight) * static_cast<float>(row);
        return;
    }
    // Fewer children than columns still make one row.
    const size_t rows = std::max<size_t>(1, getChildren().size() / static_cast<size_t>(columns));
    const float share = 100.0f / static_cast<float>(rows);
    height = share - space;
    y = share * static_cast<float>(row);
}

TUIRect CTable::cellRect(size_t index, const CControl& child, bool& inside) const
{
    float x = 0.0f, width = 0.0f, y = 0.0f, height = 0.0f;
    const int row = placeColumn(static_cast<int>(index), x, width) - firstRow;
    if (row < 0) {
        inside = false;
        return TUIRect{0.0f, 0.0f, 1.0f, 1.0f};
    }
    placeRow(row, y, height);
    const TUIRect& design = child.getDesignRect();
    if (design.height != 100.0f)
        height = design.height;
    if (design.width != 100.0f) {
        const float room = width - design.width;
        if (room > 0.0f && getAlign() == 1)
            x += room * 0.5f;
        else if (room > 0.0f && getAlign() == 2)
            x += room;
        width = design.width;
    }
    const TUIRect& own = getRect();
    TUIRect cell{own.x + x * 0.01f * own.width, own.y + y * 0.01f * own.height, width * 0.01f * own.width,
                 height * 0.01f * own.height};
    if (cell.x + cell.width > own.x + own.width)
        cell.width = own.x + own.width - cell.x;
    inside = cell.y >= own.y && cell.y + cell.height - kBottomTolerance <= own.y + own.height;
    return cell;
}

TUIRect CTable::computeChildRect(size_t index, const CControl& child) const
{
    bool inside = false;
    return cellRect(index, child, inside);
}

// The container's order, with each child's visibility following its cell.
void CTable::layout()
{
    const std::vector<CControl*>& children = getChildren();
    const size_t count = children.size();
    visibleCount = 0;
    for (size_t i = 0; i < count; ++i) {
        CControl* child = children[isOrderAscending() ? i : count - 1 - i];
        bool inside = false;
        child->setLayoutRect(cellRect(i, *child, inside));
        child->setVisible(inside);
        visibleCount += inside ? 1 : 0;
    }
}

CControl* CTable::makeRowLabel(const std::string& text) const
{
    CLabel* label = new CLabel();
    label->set_font(getFont());
    label->send_msg(text);
    label->setName(getName());
    label->set_interactive(true);
    return label;
}

void CTable::set_values(const std::vector<std::string>& values)
{
    clearChildren();
    for (const std::string& text : values)
        addChild(makeRowLabel(text));
    layout();
}

void CTable::show()
{
    firstRow = 0;
    CContainer::show();
}

void CTable::addItem(CControl* control, bool interactive)
{
    control->setName(getName());
    control->set_interactive(interactive);
    addChild(control);
    layout();
}

} // namespace UI
