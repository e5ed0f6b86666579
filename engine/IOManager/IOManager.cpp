/*
 * Turns the state of keyboard and mouse into actions once a frame, and moves bindings between the
 * devices, the profile map and the input file. After a successful init, update shifts the last
 * frame's buttons into their previous flags, clears the frame and lets each enabled device add its
 * share. The devices hold the working bindings: reading a file, switching profile and saving all
 * go through them. Bindings changed in the devices therefore belong to a profile only after
 * storeProfile, and the next setProfile overwrites them.
 */
#include "engine/IOManager/IOManager.h"

#include <algorithm>
#include <ostream>
#include <sstream>

#include "engine/IOManager/DirectInput.h"
#include "engine/IOManager/MouseState.h"
#include "engine/app/RenderContext.h"
#include "engine/math/FloatText.h"
#include "engine/support/AtomicFile.h"
#include "engine/support/FileUtils.h"
#include "engine/support/Log.h"
#include "engine/support/XMLText.h"
#include "platform/Cursor.h"
#include "platform/Window.h"

namespace {

constexpr float kDefaultDoubleClickSpeed = 0.5f;
constexpr const char* kDefaultProfileName = "default";

// Texts set into an attribute set are read back as UTF-8, as from a file;
// the game's single-byte text is Latin-1 there.
std::string latin1ToUtf8(const std::string& text)
{
    // A Latin-1 byte from 0x80 up becomes two bytes: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29
    // = 0xA9. The cast to unsigned matters because plain char may be signed, and a negative value
    // would pass the test for ASCII.
    std::string result;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            result += c;
        } else {
            result += static_cast<char>(0xC0 | byte >> 6);
            result += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return result;
}

// name="value" and one blank, as every attribute of the input file is written.
void writeAttribute(std::ostream& stream, const char* name, const std::string& value)
{
    stream << name << "=\"" << escapeXMLText(value) << "\" ";
}

// The poll comes first so that accumulate sees this frame's device state. A disabled device adds
// nothing, which leaves the other device's share intact.
void pollDevice(InputDevice& device, TInputActions& actions)
{
    if (!device.isEnabled())
        return;
    device.poll();
    device.accumulate(actions);
}

// A cursor outside the window is clamped to the nearest edge, and a size of zero or less gives 0
// instead of a division by zero.
float unitCoordinate(int pixels, int size)
{
    if (size <= 0)
        return 0.0f;
    return std::clamp(float(pixels) / float(size), 0.0f, 1.0f);
}

} // namespace

IOManager::TProfile::TProfile()
{
    // The arrays have no initial values of their own, and 0 would count as a bound code, so each
    // must be filled with kUnbound.
    keyboard.fill(InputDevice::kUnbound);
    joystick.fill(InputDevice::kUnbound);
    mouse.fill(InputDevice::kUnbound);
}

IOManager::IOManager()
{
    // Builds the lookup in both directions from the one action table. The map by name also fixes
    // the order in which writeProfile lists the actions.
    for (int action = 0; action < ACTION_COUNT; ++action)
        action_names[getInputActionName(action)] = action;
    for (const auto& [name, index] : action_names)
        actionNamesByIndex[index] = name;
}

IOManager::~IOManager()
{
    if (ownsDirectInput)
        releaseDirectInput();
    enabled = false;
}

int IOManager::init(HWND mainWindow, int)
{
    window = mainWindow;
    if (!createDirectInput()) {
        logWarning("Can't initialize DirectInput");
        return -1;
    }
    ownsDirectInput = true;
    keyboard.init(window);
    mouse.init(window);
    update();
    enabled = true;
    return 0;
}

bool IOManager::hasFocus() const
{
    return platform::hasKeyboardFocus(window);
}

void IOManager::update()
{
    // Returning before storePrevious freezes the whole record, so a button that was held when the
    // focus went still reads as held.
    if (!hasFocus() || !enabled)
        return;
    // Must precede clearFrame, which zeroes the down values. In the other order wasDown would be
    // false every frame, and a key held for two frames would read BUTTON_PRESSED twice instead of
    // BUTTON_PRESSED and then BUTTON_HELD.
    actions.storePrevious();
    actions.clearFrame();
    // A button is down when either device has it down; the axes add up.
    pollDevice(keyboard, actions);
    pollDevice(mouse, actions);
}

void IOManager::setEnabled(bool on)
{
    // While disabled, update returns before its own clearFrame, so without the clear here a
    // control that was down would stay down until input is enabled again.
    enabled = on;
    if (!on)
        actions.clearFrame();
}

// The previous flags survive, so a button that was already down in the last frame reads
// BUTTON_RELEASED after this. If its key is still down at the next update, it reads BUTTON_PRESSED
// again.
void IOManager::clearInput()
{
    actions.clearFrame();
}

void IOManager::clearInputKeepSwap()
{
    // Saved around the clear so that the next update copies it into wasDown. A swap key still held
    // then reads BUTTON_HELD, not a second BUTTON_PRESSED.
    const int32_t swapDown = actions.buttons[SLOT_SWAP_CHARACTER].down;
    actions.clearFrame();
    actions.buttons[SLOT_SWAP_CHARACTER].down = swapDown;
}

void IOManager::readMouse(CMouseState& state, const TRenderContext& context)
{
    POINT cursor;
    platform::getCursorScreenPos(window, cursor);
    cursor = platform::screenToClient(window, cursor);
    const float x = unitCoordinate(cursor.x, context.backBufferWidth);
    // Window pixels count downwards, so y is turned over: pixel 150 of a height of 600 gives 1 -
    // 0.25 = 0.75.
    const float y = 1.0f - unitCoordinate(cursor.y, context.backBufferHeight);
    state.setPosition(TPoint(x, y, 0.0f));
    state.leftDown = mouse.isDown(mouse.getButtonCode("LEFT"));
    state.rightDown = mouse.isDown(mouse.getButtonCode("RIGHT"));
    state.leftDoubleClick = mouse.isLeftDoubleClick();
    state.rightDoubleClick = mouse.isRightDoubleClick();
}

bool IOManager::getPressedInput(std::string& keyName, std::string&, std::string& mouseName)
{
    // Both devices are asked before the results are combined; calling them inside the || would
    // skip the mouse whenever a key is down.
    const bool key = keyboard.getPressed(keyName);
    const bool button = mouse.getPressed(mouseName);
    return key || button;
}

bool IOManager::existProfile(const std::string& name) const
{
    return profiles.count(name) != 0;
}

void IOManager::setProfile(const std::string& name)
{
    auto found = profiles.find(name);
    if (found == profiles.end()) {
        logWarning("IOManager: profile '%s' does not exist", name.c_str());
        return;
    }
    // Copies, not references: a later rebinding changes the devices and leaves the stored profile
    // as it was.
    keyboard.setBindings(found->second.keyboard);
    mouse.setBindings(found->second.mouse);
}

void IOManager::storeProfile(const std::string& name)
{
    // A new entry starts with all codes unbound, and its joystick codes stay that way because only
    // two devices are copied.
    TProfile& profile = profiles[name];
    keyboard.getBindings(profile.keyboard);
    mouse.getBindings(profile.mouse);
}

std::vector<std::string> IOManager::getProfileNames() const
{
    std::vector<std::string> names;
    for (const auto& entry : profiles)
        names.push_back(entry.first);
    return names;
}

std::string IOManager::getActionName(int index) const
{
    auto found = actionNamesByIndex.find(index);
    return found == actionNamesByIndex.end() ? std::string() : found->second;
}

// An unknown name is logged here, so callers only test for a negative index and return, leaving
// their outputs and the bindings untouched.
int IOManager::findAction(const std::string& name) const
{
    auto found = action_names.find(name);
    if (found == action_names.end()) {
        logWarning("IOManager: '%s' is not an action", name.c_str());
        return -1;
    }
    return found->second;
}

void IOManager::getBindingNames(const std::string& actionName, std::string& key, std::string&, std::string& mouseName)
{
    const int action = findAction(actionName);
    if (action < 0)
        return;
    key = keyboard.getBindingName(action);
    mouseName = mouse.getBindingName(action);
}

void IOManager::setBinding(const std::string& actionName, const std::string& key, const std::string& joystick,
                           const std::string& mouseName)
{
    const int action = findAction(actionName);
    if (action < 0)
        return;
    // The texts are packed as the attributes of an action element, so that a rebinding from a
    // screen and one from the file follow the same path through readBinding.
    CXMLAttributes binding;
    binding.setString("key", latin1ToUtf8(toUpper(key)));
    binding.setString("mouse", latin1ToUtf8(toUpper(mouseName)));
    binding.setString("joystick", latin1ToUtf8(toUpper(joystick)));
    keyboard.readBinding(action, binding);
    mouse.readBinding(action, binding);
}

void IOManager::clearDeviceBindings()
{
    keyboard.clearBindings();
    mouse.clearBindings();
}

void IOManager::startElement(const std::string& name, const CXMLAttributes& attributes)
{
    readInputElement(name, attributes);
}

void IOManager::endElement(const std::string& name)
{
    endInputElement(name);
}

void IOManager::readInputElement(const std::string& name, const CXMLAttributes& attributes)
{
    if (name == "input") {
        // Start from blank devices, or actions that the first profile leaves out would keep the
        // codes of the profile in use before the load.
        clearDeviceBindings();
        mouse.setDoubleClickTime(attributes.getFloat("double_click_speed", kDefaultDoubleClickSpeed));
    } else if (name == "profile") {
        // An empty name marks the profile as skipped. Its action elements still bind into the
        // devices, but endInputElement clears them without storing.
        current_profile_name = attributes.getString("name", std::string());
        if (current_profile_name.empty())
            logWarning("IOManager: profile without a name skipped, %s", describePosition().c_str());
    } else if (auto found = action_names.find(name); found != action_names.end()) {
        keyboard.readBinding(found->second, attributes);
        mouse.readBinding(found->second, attributes);
    }
}

void IOManager::endInputElement(const std::string& name)
{
    if (name == "profile") {
        // Storing has to come before the clear, since the devices hold the only copy of what was
        // read. Reading never empties the map: a profile of the same name is overwritten and the
        // others stay.
        if (!current_profile_name.empty())
            storeProfile(current_profile_name);
        current_profile_name.clear();
        clearDeviceBindings();
    } else if (name == "input") {
        // A file without profiles still leaves one to select, so begin() below is never the end of
        // an empty map.
        if (profiles.empty())
            profiles[kDefaultProfileName] = TProfile();
        setProfile(profiles.begin()->first);
    }
}

bool IOManager::saveInput(const std::string& path)
{
    std::ostringstream text;
    // The text is composed in memory before the file is touched. The devices are switched through
    // the profiles by then, so even a failed save leaves them with the last profile's codes.
    writeInput(text);
    std::string error;
    if (!replaceFileContents(resolvePath(path), text.str(), error)) {
        logWarning("IOManager: the input file '%s' was not saved (%s)", path.c_str(), error.c_str());
        return false;
    }
    return true;
}

void IOManager::writeInput(std::ostream& stream)
{
    stream << getXMLHeader() << "<input ";
    writeAttribute(stream, "double_click_speed", floatToText(mouse.getDoubleClickTime()));
    stream << ">\n";
    for (const std::string& name : getProfileNames())
        writeProfile(stream, name);
    stream << "</input>\n";
}

void IOManager::writeProfile(std::ostream& stream, const std::string& name)
{
    stream << "\t<profile ";
    writeAttribute(stream, "name", name);
    stream << ">\n";
    // The names below are asked of the devices, so the profile's codes have to be in them first.
    setProfile(name);
    // Actions in name order; the joystick is written empty.
    for (const auto& [actionName, action] : action_names) {
        const std::string key = keyboard.getBindingName(action);
        stream << "\t\t<" << actionName << ' ';
        writeAttribute(stream, "key", key);
        // The code is looked up from the name just written. An unbound action gets an empty key
        // and -1, which readBinding takes as no binding.
        writeAttribute(stream, "key_code", std::to_string(keyboard.getKeyCode(key)));
        writeAttribute(stream, "joystick", std::string());
        writeAttribute(stream, "mouse", mouse.getBindingName(action));
        stream << "/>\n";
    }
    stream << "\t</profile>\n";
}

bool IOManager::saveInputConfiguration(const std::string& path)
{
    if (!prepareFileForWriting(path, false)) {
        logWarning("Can't write the input configuration in '%s'", path.c_str());
        return false;
    }
    return saveInput(path);
}

bool IOManager::loadInput(const std::string& path)
{
    // The path is checked before anything is opened, so a refused one leaves bindings and profiles
    // as they were.
    if (!isSafeRelativePath(path) || !isPathInsideFolder(path, ".")) {
        logWarning("IOManager: input file '%s' is outside the game folder, not read", path.c_str());
        return false;
    }
    return parseFile(resolvePath(path));
}

bool IOManager::bindProfile(const std::string& name)
{
    // Tested first so that an unknown name is answered with false and without the warning
    // setProfile would log.
    if (!existProfile(name))
        return false;
    setProfile(name);
    return true;
}
