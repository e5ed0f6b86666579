#pragma once
#include <string>

#include "ui/Button.h"
#include "ui/Image.h"

namespace UI {

// A number between a minimum and a maximum, picked by dragging a knob along a
// line or by pressing the line. The number is shown in `value` as text and
// written into the script variable whenever it changes; every drawn frame it
// is read back from that variable, so scripts may move the knob too.
class CFloatSlider : public CControl {
public:
    // Which part the pointer was last found over.
    enum EDragPart { PART_KNOB = 0, PART_LINE = 1, PART_NONE = 2 };

    CFloatSlider();
    ~CFloatSlider() override;

    void onInput(int input, CScreen& screen) override;
    void setMouseOver(bool value) override;
    void setLayoutRect(const TUIRect& value) override;
    void render(CUIRenderer& renderer) override;
    void update(float elapsed) override;
    bool mouseMove(float x, float y, CScreen& screen) override;
    void loadResources() override;
    void unloadResources() override;
    void readAttributes(const CXMLAttributes& attributes) override;
    void send_msg(const std::string& message) override;
    bool capturesMouse() const override { return dragging; }
    void show() override;

    // Lua: get_current_value, set_current_value. The number is kept within
    // the range and the knob moved to its place.
    float get_current_value() const { return currentValue; }
    void setCurrentValue(float number);
    // The left button's state as input reads it each frame: a press on the
    // knob starts dragging, a press on the line moves the knob there.
    void followButton(bool leftDown, int input, CScreen& screen);

    int getDragPart() const { return dragPart; }
    bool isDragging() const { return dragging; }
    float getMinValue() const { return minValue; }
    float getMaxValue() const { return maxValue; }
    const CImage& getLine() const { return line; }
    const CButton& getKnob() const { return knob; }

    static constexpr const char* kLinePicture = "data/ui/default/line.tga";
    // The style naming the knob's pictures in data/ui/default.
    static constexpr const char* kKnobStyle = "slider";

private:
    int dragPart = PART_NONE;
    float currentValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 0.0f;
    CImage line;
    CButton knob;
    float pressX = 0.0f;
    bool dragging = false;

    // Where the knob's left edge may go: from x to this.
    float knobTravel() const;
    // The knob where the number puts it, also after the box moved.
    void placeKnob();
    void moveKnobTo(float px);
    // `value` from the number, and the number into the variable.
    void publish();
    void followVariable();
};

} // namespace UI
