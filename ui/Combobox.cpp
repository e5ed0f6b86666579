/*
 * Turns a scrolling list into a one-entry selector: the list's two buttons become arrows beside
 * the box, and update makes the first row in view the selected one. The arrows are laid out,
 * drawn, updated and loaded only while "vscroll" is on, which is its default.
 */
#include "ui/Combobox.h"

#include "engine/support/XMLAttributes.h"

namespace UI {

void CCombobox::readAttributes(const CXMLAttributes& attributes)
{
    CTable::readAttributes(attributes);
    hasScrollBar = attributes.getBool("vscroll", true);
    if (hasScrollBar) {
        downButton.loadButtonTextures("scroll_right_button");
        upButton.loadButtonTextures("scroll_left_button");
        for (CControl* part : {static_cast<CControl*>(&thumb), static_cast<CControl*>(&track)}) {
            part->set_enabled(false);
            part->setVisible(false);
        }
    }
    // One row takes the whole height of the box, so the first row is also the only one in view.
    rowHeight = 100.0f;
}

// Square arrows as wide as the box is high, outside it.
void CCombobox::setLayoutRect(const TUIRect& value)
{
    CTable::setLayoutRect(value);
    if (!hasScrollBar)
        return;
    const TUIRect& own = getRect();
    // A box at x 0.30, 0.20 wide and 0.04 high, gets its right arrow at 0.50 to 0.54 and its left
    // one at 0.26 to 0.30.
    downButton.setLayoutRect(TUIRect{own.x + own.width, own.y, own.height, own.height});
    upButton.setLayoutRect(TUIRect{own.x - own.height, own.y, own.height, own.height});
}

void CCombobox::render(CUIRenderer& renderer)
{
    CTable::render(renderer);
    if (!hasScrollBar || !isVisible())
        return;
    upButton.render(renderer);
    downButton.render(renderer);
}

void CCombobox::update(float elapsed)
{
    CTable::update(elapsed);
    if (hasScrollBar) {
        upButton.update(elapsed);
        downButton.update(elapsed);
    }
    // Taken after the list and the arrows have been updated, so that a step made there is selected
    // in the same frame. A selection set by other means is overwritten here.
    selectedIndex = firstRow;
}

// The entries are labels and need no pictures.
void CCombobox::loadResources()
{
    if (hasScrollBar) {
        upButton.loadResources();
        downButton.loadResources();
    }
    CControl::loadResources();
}

void CCombobox::unloadResources()
{
    if (hasScrollBar) {
        upButton.unloadResources();
        downButton.unloadResources();
    }
    CControl::unloadResources();
}

} // namespace UI
