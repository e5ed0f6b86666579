#pragma once
#include "ui/Table.h"

namespace UI {

// Minimal list the text areas build on (replaced by the full control at
// merge): rows without selection or scroll column; a hidden list is empty.
class CListbox : public CTable {
public:
    void hide() override
    {
        CTable::hide();
        clearChildren();
    }

protected:
    void sizeThumb() {}

    bool selectionEnabled = true;
    CControl thumb;
    bool hasScrollBar = false;
};

} // namespace UI
