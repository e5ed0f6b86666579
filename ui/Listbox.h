#pragma once
#include <string>
#include <vector>

#include "ui/Button.h"
#include "ui/Image.h"
#include "ui/Table.h"

class CMouseState;

namespace UI {

// A table whose rows the pointer selects, with a highlight behind the
// selected row and an optional scroll column right of the list: an up
// button, a down button, a track and a thumb that can be dragged (the list
// captures the pointer meanwhile). A selection is a row; a refill keeps the
// row that carries the selected text. A hidden list is empty.
class CListbox : public CTable {
public:
    // Parts of the list the pointer can be over.
    enum EPointerPart { PART_UP = 0, PART_DOWN = 1, PART_THUMB = 2, PART_TRACK = 3, PART_ROWS = 4 };

    // Width of the scroll column; a button is square on a 4:3 screen.
    static constexpr float kScrollWidth = 0.023f;
    static constexpr float kScrollButtonHeight = kScrollWidth * 4.0f / 3.0f;
    static constexpr float kThumbHeight = 0.046f;
    static constexpr const char* kTrackPicture = "data/ui/default/scroll_bar.tga";
    static constexpr const char* kSelectionPicture = "data/ui/default/selected.tga";

    CListbox();

    void onInput(int input, CScreen& screen) override;
    void setMouseOver(bool value) override;
    void setLayoutRect(const TUIRect& value) override;
    void render(CUIRenderer& renderer) override;
    void update(float elapsed) override;
    bool mouseMove(float x, float y, CScreen& screen) override;
    void loadResources() override;
    void unloadResources() override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void set_values(const std::vector<std::string>& values) override;
    // Appends one row.
    void send_msg(const std::string& message) override;
    bool capturesMouse() const override { return draggingThumb; }
    void show() override;
    void hide() override;

    // Lua: get_index_selected, get_string_selected, selected_item.
    int get_index_selected() const { return selectedIndex; }
    std::string get_string_selected() const;
    // An index past the end selects the last row, one below 0 clears the
    // selection; the row is scrolled into view. An empty list is left alone.
    void selected_item(int index);

    bool hasScrollBarShown() const { return hasScrollBar; }
    bool isSelectionEnabled() const { return selectionEnabled; }
    bool isDraggingThumb() const { return draggingThumb; }
    int getPointerPart() const { return pointerPart; }
    const CButton& getUpButton() const { return upButton; }
    const CButton& getDownButton() const { return downButton; }
    const CButton& getThumb() const { return thumb; }
    const CImage& getTrack() const { return track; }

protected:
    // The pointer and the wheel as the input manager sees them this frame.
    virtual void readMouse(CMouseState& state, int& wheel) const;

    void scrollUp();
    void scrollDown();
    // Rows the list can scroll by.
    int scrollRange() const;
    void placeThumb(int row);
    void sizeThumb();
    // p: a height on screen, y downward.
    void scrollToPoint(float p);
    // -2 selects the row of the hot child.
    void selectRow(int index);
    // -1 with one column, 0 with more.
    int noSelection() const { return -1 / columns; }

    bool draggingThumb = false;
    int selectedIndex = -1;
    bool selectionEnabled = true;
    CButton upButton;
    CButton downButton;
    CButton thumb;
    CImage track;
    CImage selectionImage;
    bool hasScrollBar = false;
    int pointerPart = PART_UP;

private:
    void drawSelection(CUIRenderer& renderer);
    // The scroll parts in turn; true, with the part noted, for the first hit.
    bool pointScrollParts(float x, float y, CScreen& screen);
    void highlightHotRow();
    // Each part of the scroll column in turn.
    template <typename Action> void forEachScrollPart(Action action);
};

} // namespace UI
