#pragma once
#include "ui/Control.h"

namespace UI {

// A line of text: its value, in the control's font.
class CLabel : public CControl {
public:
    CLabel() { kindName = "label"; }
};

} // namespace UI
