/*
 * Each poll turns the cursor's position into a movement since the last poll and runs the left and
 * right buttons through a double-click tracker; getLook then adds that movement to the caller's
 * axes. Buttons and wheel turns share one table of names and codes, which the bindings, the search
 * for a pressed button and the tracker all consult. isDown decides whether a code is active, from
 * the wheel state for the wheel's codes and from the platform's key state for the buttons.
 */
#include "engine/IOManager/Mouse.h"

#include "engine/support/Log.h"
#include "engine/support/Timer.h"
#include "engine/support/XMLAttributes.h"
#include "platform/Cursor.h"
#include "platform/Keyboard.h"
#include "platform/Window.h"

Mouse::Mouse()
    : buttonCodes{{"left", VK_LBUTTON},
                  {"middle", VK_MBUTTON},
                  {"right", VK_RBUTTON},
                  {"wheel_up", kWheelUpCode},
                  {"wheel_down", kWheelDownCode}}
{
    // Built from the first table, so a button added there gets its binding name too; codes must
    // stay distinct.
    for (const auto& [name, code] : buttonCodes)
        buttonNames[code] = name;
    lookSensitivityX = 0.05f;
    lookSensitivityY = 0.01f;
    enabled = true;
}

void Mouse::init(HWND mainWindow)
{
    // Must be set before acquire, whose poll passes it to the platform calls.
    window = mainWindow;
    // The first movement is measured from where the cursor is now, not from
    // the corner of the screen (which would jerk the view at start).
    acquire();
}

bool Mouse::isDown(int code)
{
    switch (code) {
    case kUnbound:
        return false;
    case kWheelDownCode:
        return wheel == kWheelDown;
    case kWheelUpCode:
        return wheel == kWheelUp;
    default:
        return platform::wasKeyDownThisFrame(code);
    }
}

void Mouse::poll()
{
    POINT position;
    platform::getCursorScreenPos(window, position);
    deltaX = position.x - lastX;
    deltaY = position.y - lastY;
    RECT bounds;
    if (cursorLocked && platform::getWindowRect(window, bounds)) {
        position.x = (bounds.left + bounds.right) / 2;
        position.y = (bounds.top + bounds.bottom) / 2;
        platform::setCursorScreenPos(window, position.x, position.y);
    }
    // Stored after any recentring, so the jump back is not counted as movement: with the middle at
    // 400 and the cursor at 410, this poll gives 10 and the next measures from 400.
    lastX = position.x;
    lastY = position.y;
    // A mouse that moved between two presses makes no double click.
    if (deltaX != 0 || deltaY != 0) {
        // Ages the first press out of reach: with a 1 s limit, 5.0 becomes 4.0, so a press at 5.4
        // is 1.4 s away.
        leftClick.time -= doubleClickTime;
        rightClick.time -= doubleClickTime;
    }
    const float now = float(getTimeSeconds());
    updateClick(leftClick, getButtonCode("left"), now);
    updateClick(rightClick, getButtonCode("right"), now);
}

// A double click shows for exactly one poll; a third press starts a new pair.
void Mouse::updateClick(TClickState& click, int code, float now)
{
    if (!isDown(code) || click.doubleClick) {
        click.doubleClick = false;
        click.wasDown = false;
        return;
    }
    // A button still held is the same press, not a second one.
    if (click.wasDown)
        return;
    click.wasDown = true;
    if (now - click.time < doubleClickTime) {
        click.doubleClick = true;
        click.time -= doubleClickTime;
    } else {
        click.time = now;
    }
}

void Mouse::acquire()
{
    poll();
}

void Mouse::getLook(float& x, float& y)
{
    x += float(deltaX);
    y += float(deltaY);
}

int Mouse::getButtonCode(const std::string& name)
{
    auto found = buttonCodes.find(toLower(name));
    return found == buttonCodes.end() ? kUnbound : found->second;
}

void Mouse::readBinding(int action, const CXMLAttributes& attributes)
{
    const std::string name = attributes.getString("mouse", std::string());
    // A missing name leaves the current binding alone, and the range check protects the index into
    // codes.
    if (name.empty() || action < 0 || action >= ACTION_COUNT)
        return;
    const int code = getButtonCode(name);
    if (code == kUnbound) {
        logWarning("Button '%s' is not recognized", name.c_str());
        return;
    }
    codes[size_t(action)] = code;
}

std::string Mouse::getBindingName(int action)
{
    auto found = buttonNames.find(getCode(action));
    return found == buttonNames.end() ? std::string() : toUpper(found->second);
}

bool Mouse::getPressed(std::string& name)
{
    for (const auto& [buttonName, code] : buttonCodes) {
        if (isDown(code)) {
            name = toUpper(buttonName);
            return true;
        }
    }
    return false;
}
