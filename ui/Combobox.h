#pragma once
#include "ui/Listbox.h"

namespace UI {

// A list that shows one entry at a time, as high as the box, with a left and
// a right arrow outside it that step to the previous and the next entry. The
// list's up button is the left arrow, its down button the right arrow; the
// track and the thumb are off. The entry shown is the one selected.
class CCombobox : public CListbox {
public:
    CCombobox() { kindName = "combobox"; }

    void setLayoutRect(const TUIRect& value) override;
    void render(CUIRenderer& renderer) override;
    void update(float elapsed) override;
    void loadResources() override;
    void unloadResources() override;
    void readAttributes(const CXMLAttributes& attributes) override;

    const CButton& getLeftArrow() const { return upButton; }
    const CButton& getRightArrow() const { return downButton; }
};

} // namespace UI
