/*
 * Adds selection and a scroll bar to a table whose cells are its child controls, counted row by
 * row. mouseMove() records in pointerPart what lies under the pointer, and onInput() acts on that
 * record, so a click depends on the move before it. Scrolling changes firstRow, after which
 * layout() moves the cells and placeThumb() the thumb. selectedIndex counts rows, while children
 * are indexed by cell, so the code multiplies or divides by columns between the two.
 */
#include "ui/Listbox.h"

#include <algorithm>
#include <utility>

#include "engine/Engine/Engine.h"
#include "engine/IOManager/IOManager.h"
#include "engine/IOManager/Mouse.h"
#include "engine/IOManager/MouseState.h"
#include "engine/support/XMLAttributes.h"

namespace UI {

CListbox::CListbox()
{
    kindName = "listbox";
    set_interactive(true);
    upButton.set_interactive(true);
    downButton.set_interactive(true);
    thumb.set_interactive(true);
}

// The thumb comes after the track so that it is drawn on top of it.
template <typename Action> void CListbox::forEachScrollPart(Action action)
{
    action(upButton);
    action(downButton);
    action(track);
    action(thumb);
}

void CListbox::readAttributes(const CXMLAttributes& attributes)
{
    CTable::readAttributes(attributes);
    // -1 marks a height the screen file did not give; show() then works one out from the font.
    rowHeight = attributes.getFloat("height_rows", -1.0f);
    hasScrollBar = attributes.getBool("vscroll", false);
    selectionEnabled = attributes.getBool("selected_items", selectionEnabled);
    if (hasScrollBar) {
        upButton.loadButtonTextures("scroll_up_button");
        downButton.loadButtonTextures("scroll_down_button");
        thumb.loadButtonTextures("scroll_displacement");
        track.setPicture(kTrackPicture, true);
        track.set_interactive(true);
    }
    selectionImage.setPicture(kSelectionPicture, true);
}

void CListbox::setLayoutRect(const TUIRect& value)
{
    CTable::setLayoutRect(value);
    if (!hasScrollBar)
        return;
    const TUIRect& own = getRect();
    // The bar stands just outside the list's right edge, with the track filling the height between
    // the two buttons.
    const float right = own.x + own.width;
    upButton.setLayoutRect(TUIRect{right, own.y, kScrollWidth, kScrollButtonHeight});
    downButton.setLayoutRect(
        TUIRect{right, own.y + own.height - kScrollButtonHeight, kScrollWidth, kScrollButtonHeight});
    track.setLayoutRect(TUIRect{right, own.y + kScrollButtonHeight, kScrollWidth,
                                own.height - 2.0f * kScrollButtonHeight});
    // This puts the thumb back at the top with its default height; sizeThumb() and placeThumb()
    // fit it to the rows again.
    thumb.setLayoutRect(TUIRect{right, own.y + kScrollButtonHeight, kScrollWidth, kThumbHeight});
}

void CListbox::setMouseOver(bool value)
{
    CTable::setMouseOver(value);
    upButton.setMouseOver(pointerPart == PART_UP && value);
    downButton.setMouseOver(pointerPart == PART_DOWN && value);
}

void CListbox::render(CUIRenderer& renderer)
{
    if (!isVisible())
        return;
    // Drawn before the cells so that the picture lies behind their text.
    drawSelection(renderer);
    CTable::render(renderer);
    if (hasScrollBar)
        forEachScrollPart([&](CControl& part) { part.render(renderer); });
}

// Behind the selected row, across the whole list, while the row lies wholly
// inside it.
void CListbox::drawSelection(CUIRenderer& renderer)
{
    const std::vector<CControl*>& children = getChildren();
    // Row 3 of a two-column list starts at cell 6; a negative selectedIndex gives a negative cell
    // and draws nothing.
    const long cellIndex = static_cast<long>(selectedIndex) * columns;
    if (!selectionEnabled || cellIndex < 0 || cellIndex >= static_cast<long>(children.size()))
        return;
    const TUIRect& own = getRect();
    const TUIRect& cell = children[static_cast<size_t>(cellIndex)]->getRect();
    if (cell.y < own.y || cell.y + cell.height > own.y + own.height)
        return;
    selectionImage.setLayoutRect(TUIRect{own.x, cell.y, own.width, cell.height});
    selectionImage.render(renderer);
}

void CListbox::update(float elapsed)
{
    CTable::update(elapsed);
    if (hasScrollBar)
        forEachScrollPart([&](CControl& part) { part.update(elapsed); });
}

void CListbox::loadResources()
{
    if (hasScrollBar)
        forEachScrollPart([](CControl& part) { part.loadResources(); });
    selectionImage.loadResources();
    CTable::loadResources();
}

void CListbox::unloadResources()
{
    if (hasScrollBar)
        forEachScrollPart([](CControl& part) { part.unloadResources(); });
    selectionImage.unloadResources();
    CTable::unloadResources();
}

// The number of rows the list can scroll: 20 cells with 12 visible in 2 columns give 4. It is zero
// or negative when everything fits, so callers must allow for that.
int CListbox::scrollRange() const
{
    return (static_cast<int>(getChildren().size()) - visibleCount) / columns;
}

// Spreads the scroll range over the track length the thumb leaves free. With a range of 4, a track
// 0.5 high and a thumb 0.1 high, row 1 lies 0.1 below the top. A list that fits keeps the thumb at
// the top.
void CListbox::placeThumb(int row)
{
    const int range = scrollRange();
    row = std::min(row, range);
    const TUIRect& trackRect = track.getRect();
    TUIRect place = thumb.getRect();
    place.y = trackRect.y;
    if (range > 0 && row > 0)
        place.y += static_cast<float>(row) * (trackRect.height - place.height) / static_cast<float>(range);
    thumb.setLayoutRect(place);
}

void CListbox::sizeThumb()
{
    if (!hasScrollBar)
        return;
    // 10 cells with 6 visible in one column give 5 steps, so the thumb takes a fifth of the track.
    // The minimum of 1 makes it fill the track when all rows fit, and prevents a division by zero.
    const int steps = std::max(1, (static_cast<int>(getChildren().size()) - visibleCount + 1) / columns);
    TUIRect size = thumb.getRect();
    size.height = track.getRect().height / static_cast<float>(steps);
    thumb.setLayoutRect(size);
}

void CListbox::scrollUp()
{
    firstRow = std::max(0, firstRow - 1);
}

// Only while the last row is not wholly shown.
void CListbox::scrollDown()
{
    const std::vector<CControl*>& children = getChildren();
    if (children.empty())
        return;
    const TUIRect& own = getRect();
    const TUIRect& last = children.back()->getRect();
    // The tolerance keeps a rounding remainder in the last cell's position from allowing one more
    // step.
    if (last.y + last.height - kBottomTolerance > own.y + own.height)
        firstRow = std::min(firstRow + 1, static_cast<int>(children.size()) - 1);
}

// The reverse of placeThumb(), for a p measured downwards like the rectangles, which is why
// callers pass 1 - y. With the track at 0.25, a free travel of 0.5 and a range of 4, p = 0.5 gives
// row 2.
void CListbox::scrollToPoint(float p)
{
    const int range = scrollRange();
    const TUIRect& trackRect = track.getRect();
    // A thumb as long as the track has nowhere to move.
    const float travel = trackRect.height - thumb.getRect().height;
    if (range < 1 || travel <= 0.0f)
        return;
    firstRow = static_cast<int>((p - trackRect.y) * static_cast<float>(range) / travel);
    // A drag may carry the pointer past either end of the track, so the row is limited to the
    // range.
    firstRow = std::clamp(firstRow, 0, range);
}

// Takes a cell index, not a row: cell 5 of two columns selects row 2. The value -2 means the cell
// under the pointer, and with none there the selection stays as it was.
void CListbox::selectRow(int index)
{
    if (!selectionEnabled)
        return;
    if (index != -2) {
        selectedIndex = index / columns;
        return;
    }
    const std::vector<CControl*>& children = getChildren();
    auto hot = std::find(children.begin(), children.end(), getHotChild());
    if (hot != children.end())
        selectedIndex = static_cast<int>(hot - children.begin()) / columns;
}

bool CListbox::mouseMove(float x, float y, CScreen& screen)
{
    // Set before any test, so a part the pointer has left cannot receive the next click.
    pointerPart = PART_ROWS;
    if (!isEnabled() || !isVisible())
        return false;
    // A drag is handled before the hit tests, so it continues when the pointer has slipped off the
    // thumb.
    if (draggingThumb) {
        scrollToPoint(1.0f - y);
        placeThumb(firstRow);
        layout();
        selectRow(-2);
    }
    // Tested before selectionEnabled, so a list without selection can still be scrolled.
    if (hasScrollBar && pointScrollParts(x, y, screen))
        return true;
    if (!selectionEnabled)
        return false;
    const bool hit = CTable::mouseMove(x, y, screen);
    if (hit)
        highlightHotRow();
    return hit;
}

bool CListbox::pointScrollParts(float x, float y, CScreen& screen)
{
    // The thumb lies over the track and must be tested first, or the track would claim its hits.
    const std::pair<CControl*, int> parts[] = {
        {&upButton, PART_UP}, {&downButton, PART_DOWN}, {&thumb, PART_THUMB}, {&track, PART_TRACK}};
    for (const auto& [part, code] : parts) {
        if (part->mouseMove(x, y, screen)) {
            pointerPart = code;
            // Without a hot child the click that follows on the bar selects no row.
            setHotChild(nullptr);
            return true;
        }
    }
    return false;
}

// Every cell of the hot child's row is under the pointer.
void CListbox::highlightHotRow()
{
    const std::vector<CControl*>& children = getChildren();
    auto hot = std::find(children.begin(), children.end(), getHotChild());
    if (hot == children.end())
        return;
    // With two columns, hot cell 5 is in row 2, so cells 4 and 5 both light up.
    const long row = (hot - children.begin()) / columns;
    for (size_t i = 0; i < children.size(); ++i)
        if (static_cast<long>(i) / columns == row)
            children[i]->setMouseOver(true);
}

void CListbox::readMouse(CMouseState& state, int& wheel) const
{
    wheel = Mouse::kWheelNone;
    CEngine* engine = CEngine::instance();
    // Without an engine, its input or a render context, the state stays as the caller made it and
    // the wheel reads as still.
    if (!engine || !engine->getInput() || !engine->getRenderContext())
        return;
    engine->getInput()->readMouse(state, *engine->getRenderContext());
    wheel = engine->getInput()->getMouse().getWheel();
}

void CListbox::onInput(int input, CScreen& screen)
{
    if (!isEnabled() || !isVisible() || getChildren().empty())
        return;
    CMouseState mouse;
    int wheel = Mouse::kWheelNone;
    readMouse(mouse, wheel);
    if (input == INPUT_CLICK) {
        if (pointerPart == PART_UP)
            scrollUp();
        else if (pointerPart == PART_DOWN)
            scrollDown();
        else if (pointerPart == PART_TRACK)
            scrollToPoint(1.0f - mouse.position.y);
        // Picks the row that was hot at the last mouse move, before layout() shifts the cells.
        selectRow(-2);
        layout();
        // The wheel branch below is reached only by input other than a click, and it leaves the
        // selection alone.
        placeThumb(firstRow);
    } else if (wheel == Mouse::kWheelUp || wheel == Mouse::kWheelDown) {
        if (wheel == Mouse::kWheelUp)
            scrollUp();
        else
            scrollDown();
        layout();
        placeThumb(firstRow);
    }
    // A drag lasts while the button is down, wherever the pointer goes.
    if (!mouse.leftDown)
        draggingThumb = false;
    else if (pointerPart == PART_THUMB)
        draggingThumb = true;
    // Rows never take input themselves: a click on them is the list's.
    if (pointerPart == PART_ROWS)
        CControl::onInput(input, screen);
}

void CListbox::send_msg(const std::string& message)
{
    addChild(makeRowLabel(message));
    layout();
    sizeThumb();
}

// Refills the list and scrolls it to the top, carrying the selected and hot cells over by their
// text. The texts are copied before the refill because the cells holding them are replaced. If
// several new cells have the same text, the last one wins; if none has it, the selection is what
// noSelection() gives.
void CListbox::set_values(const std::vector<std::string>& values)
{
    const std::vector<CControl*>& children = getChildren();
    const bool hadHot = std::find(children.begin(), children.end(), getHotChild()) != children.end();
    const std::string hotText = hadHot ? getHotChild()->get_value() : std::string();
    const long cellIndex = static_cast<long>(selectedIndex) * columns;
    const bool hadSelection = cellIndex >= 0 && cellIndex < static_cast<long>(children.size());
    const std::string selectedText = hadSelection ? children[static_cast<size_t>(cellIndex)]->get_value() : "";
    if (selectionEnabled)
        selectedIndex = noSelection();
    firstRow = 0;
    CTable::set_values(values);
    const std::vector<CControl*>& refilled = getChildren();
    for (size_t i = 0; i < refilled.size(); ++i) {
        if (hadSelection && refilled[i]->get_value() == selectedText)
            selectRow(static_cast<int>(i));
        if (hadHot && refilled[i]->get_value() == hotText)
            setHotChild(refilled[i]);
    }
    placeThumb(firstRow);
    sizeThumb();
}

std::string CListbox::get_string_selected() const
{
    const std::vector<CControl*>& children = getChildren();
    // The row's first cell stands for the whole row.
    const long cellIndex = static_cast<long>(selectedIndex) * columns;
    if (!selectionEnabled || selectedIndex < 0 || cellIndex >= static_cast<long>(children.size()))
        return "";
    return children[static_cast<size_t>(cellIndex)]->get_value();
}

void CListbox::selected_item(int index)
{
    const int count = static_cast<int>(getChildren().size());
    if (!selectionEnabled || count == 0)
        return;
    if (index >= count)
        index = count - 1;
    // Any index below the rows clears the selection.
    selectedIndex = std::max(-1, index);
    // The selected row becomes the first one shown, as far as the range allows: with 10 rows, 6
    // visible and one column, selecting 2 starts at 2, but selecting 7 starts at 4.
    firstRow = std::max(0, std::min(selectedIndex, scrollRange()));
    layout();
    placeThumb(firstRow);
}

// A row is one line of the list's font, unless the screen file gave a height.
void CListbox::show()
{
    CEngine* engine = CEngine::instance();
    CFontManager* fonts = engine ? engine->getFonts() : nullptr;
    // The height is a percentage of the list's own: a line of 0.03 in a list 0.6 high gives 5.
    // Once set it is no longer -1, so later shows keep it.
    if (rowHeight == -1.0f && fonts && getRect().height > 0.0f) {
        fonts->applyFont(getFont());
        const float lineHeight = fonts->getLineHeight();
        if (lineHeight > 0.0f)
            rowHeight = lineHeight * 100.0f / getRect().height;
    }
    CTable::show();
    placeThumb(firstRow);
    if (selectionEnabled)
        selectedIndex = noSelection();
    // A drag cut short by hiding the list must not resume when it reappears.
    draggingThumb = false;
    sizeThumb();
}

// The rows are dropped with the list, so whoever shows it again has to fill it again.
void CListbox::hide()
{
    clearChildren();
    CTable::hide();
}

} // namespace UI
