#pragma once
#include "ui/Container.h"

namespace UI {

// Minimal table the text areas build on (replaced by the full control at
// merge): the grid settings read from the screen file, without the cell rule.
class CTable : public CContainer {
public:
    CTable() { kindName = "table"; }

    void readAttributes(const CXMLAttributes& attributes) override;

protected:
    int visibleCount = 0;
    int firstRow = 0;
    float space = 5.0f;
    // -1 divides the height among the rows.
    float rowHeight = -1.0f;
    float firstColumnWidth = 0.0f;
    int columns = 1;
};

} // namespace UI
