#pragma once
#include <string>
#include <vector>

#include "ui/Listbox.h"

namespace UI {

// A longer text broken into rows, one label per row: paragraphs at "|",
// words kept whole. A text "@id" shows the text of that id and, with
// "text_play_sound", speaks it as the voice "@ID". Rows are not selectable
// unless "selected_items" says otherwise.
class CTextArea : public CListbox {
public:
    CTextArea();

    void readAttributes(const CXMLAttributes& attributes) override;
    // Lists of texts are not shown.
    void set_values(const std::vector<std::string>& values) override { (void)values; }
    // Shows the text, replacing the rows.
    void send_msg(const std::string& message) override;
    void show() override;

    bool getPlayVoice() const { return playVoice; }

protected:
    // How wide the text is drawn in the area's font, in screen units; 0
    // without fonts.
    virtual float measureText(const std::string& text) const;

    bool playVoice = false;

private:
    // The text itself, or the text of "@id", spoken when asked.
    std::string resolveText(const std::string& text) const;
};

// A text area whose rows roll up (positive "vel_scroll", in screen heights
// per second) or down through the box, starting again once every row has
// left when "repeat" is on. Rows outside the box are clipped.
class CScrollText : public CTextArea {
public:
    void onInput(int input, CScreen& screen) override;
    void render(CUIRenderer& renderer) override;
    void update(float elapsed) override;
    bool mouseMove(float x, float y, CScreen& screen) override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void send_msg(const std::string& message) override;
    void show() override;
    void hide() override;
    // Every row where the moving cell puts it; rows outside the box stay
    // visible and are hidden by the clip.
    void layout() override;
    // The cell as the table places it, moved by the rolled distance.
    TUIRect computeChildRect(size_t index, const CControl& child) const override;

    float getScrollOffset() const { return scrollOffset; }
    float getScrollSpeed() const { return scrollSpeed; }
    int getRowsOut() const { return rowsOut; }
    bool getRepeat() const { return repeat; }

private:
    float scrollOffset = 0.0f;
    float scrollSpeed = 0.1f;
    // Counted again by every layout.
    mutable int rowsOut = 0;
    bool repeat = false;

    // Rows below the box when rolling up, above it when rolling down.
    void restart();
};

// A text area that shows the last message for "max_time" seconds and then
// clears itself; each message replaces the one before and restarts the time.
class CMessageQueue : public CTextArea {
public:
    void update(float elapsed) override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void send_msg(const std::string& message) override;
    void show() override;

    float getTimer() const { return timer; }
    float getShowTime() const { return showTime; }

private:
    float timer = 0.0f;
    float showTime = 3.0f;
};

} // namespace UI
