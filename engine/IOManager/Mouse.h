#pragma once
#include <map>
#include <string>

#include "engine/IOManager/InputDevice.h"

// The mouse: buttons 1 (left), 2 (right) and 4 (middle), which are also their
// virtual-key codes, and the wheel, -2 turned up and -3 turned down. Movement
// comes from the cursor position, the wheel from the window procedure.
class Mouse : public InputDevice {
public:
    static constexpr int kWheelUpCode = -2;
    static constexpr int kWheelDownCode = -3;
    // Wheel states as the window procedure reports them.
    static constexpr int kWheelNone = 0;
    static constexpr int kWheelUp = 1;
    static constexpr int kWheelDown = 2;

    // Tracks double clicks of one button.
    struct TClickState {
        float time = 0.0f; // of the press that may start a double click
        bool doubleClick = false;
        bool wasDown = false;
    };

    Mouse();

    void init(HWND window) override;
    // The first button down, in name order, as its upper-case name.
    bool getPressed(std::string& name) override;
    // Measures the cursor's movement since the last poll, recentres a locked
    // cursor and tracks double clicks.
    void poll() override;
    // The cursor movement of the last poll, in pixels.
    void getLook(float& x, float& y) override;
    // "mouse" names a button; several actions may share one.
    void readBinding(int action, const CXMLAttributes& attributes) override;
    // The button's name in upper case ("LEFT"); empty when unbound.
    std::string getBindingName(int action) override;
    bool isDown(int code) override;
    // Starts the next poll's movement from where the cursor is now.
    void acquire() override;
    // The code of a button name, any case; -1 when there is none.
    virtual int getButtonCode(const std::string& name);

    // While locked, every poll puts the cursor back in the middle of the window.
    void setCursorLocked(bool on) { cursorLocked = on; }
    // Set by the window procedure on a wheel message and cleared by the frame
    // step, so every poll of the frame after the message sees the turn.
    void setWheel(int value) { wheel = value; }
    int getWheel() const { return wheel; }
    bool isLeftDoubleClick() const { return leftClick.doubleClick; }
    bool isRightDoubleClick() const { return rightClick.doubleClick; }
    void setDoubleClickTime(float seconds) { doubleClickTime = seconds; }
    float getDoubleClickTime() const { return doubleClickTime; }
    int getDeltaX() const { return deltaX; }
    int getDeltaY() const { return deltaY; }

private:
    void updateClick(TClickState& click, int code, float now);

    std::map<std::string, int> buttonCodes;
    std::map<int, std::string> buttonNames;
    HWND window = nullptr;
    bool cursorLocked = false;
    int deltaX = 0;
    int deltaY = 0;
    int lastX = 0;
    int lastY = 0;
    float doubleClickTime = 1.0f;
    TClickState leftClick;
    TClickState rightClick;
    int wheel = kWheelNone;
};
