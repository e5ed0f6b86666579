#pragma once
#include <string>
#include <vector>

#include "ui/Container.h"

namespace UI {

// A container that places its children in a grid of rows and columns,
// in percent of its own rectangle, and scrolls by whole rows. Rows scrolled
// out or beyond the bottom are hidden, so they neither draw nor take the
// pointer. Lists, combo boxes and text areas derive from it.
class CTable : public CContainer {
public:
    CTable() { kindName = "table"; }

    void layout() override;
    void readAttributes(const CXMLAttributes& attributes) override;
    // One label per text, in the table's font and name.
    void set_values(const std::vector<std::string>& values) override;
    void show() override;
    TUIRect computeChildRect(size_t index, const CControl& child) const override;

    // Takes the control, gives it the table's name and the flag, and lays out.
    void addItem(CControl* control, bool interactive);

    int getVisibleCount() const { return visibleCount; }
    int getFirstRow() const { return firstRow; }
    int getColumns() const { return columns; }
    float getRowHeight() const { return rowHeight; }
    float getSpace() const { return space; }
    float getFirstColumnWidth() const { return firstColumnWidth; }

protected:
    // A row counts as inside when it passes the bottom edge by no more than
    // this rounding.
    static constexpr float kBottomTolerance = 0.001f;

    int placeColumn(int index, float& x, float& width) const;
    void placeRow(int row, float& y, float& height) const;
    // The child's cell on screen and whether it lies wholly inside the table.
    TUIRect cellRect(size_t index, const CControl& child, bool& inside) const;
    // A new interactive label in the table's font and name.
    CControl* makeRowLabel(const std::string& text) const;

    int visibleCount = 0;
    int firstRow = 0;
    float space = 5.0f;
    // -1 divides the height among the rows.
    float rowHeight = -1.0f;
    float firstColumnWidth = 0.0f;
    int columns = 1;
};

} // namespace UI
