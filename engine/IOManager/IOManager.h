#pragma once
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "engine/IOManager/InputActions.h"
#include "engine/IOManager/Keyboard.h"
#include "engine/IOManager/Mouse.h"
#include "engine/support/XMLParser.h"

class CMouseState;
struct TRenderContext;

// Game code never asks for keys, it asks for actions. The input manager binds
// each action to a key and a mouse button through the current profile, polls
// both devices once a frame (update) and leaves the result in `actions`.
//
// It is also the reader and writer of the input file: named profiles, each
// binding every action to a key and a button. Reading uses the devices as the
// scratch area: an action element binds into them, the end of a profile
// element stores their codes under the profile's name and clears them, and
// the end of the file makes the profile whose name sorts first current. A
// profile is current when its codes are in the devices; no field names it.
class IOManager : public CXMLParser {
public:
    // A profile's codes by device, each indexed by action; the joystick's are
    // kept for the file's sake and always unbound.
    struct TProfile {
        InputDevice::TCodes keyboard;
        InputDevice::TCodes joystick;
        InputDevice::TCodes mouse;
        TProfile();
    };

    IOManager();
    ~IOManager() override;
    IOManager(const IOManager&) = delete;
    IOManager& operator=(const IOManager&) = delete;

    // Starts input on the window: -1 (input off, devices without the window)
    // when the DirectInput object cannot be made.
    int init(HWND window, int unused);
    // The per-frame poll. Without the keyboard focus, or while disabled, the
    // action state keeps its values from the last poll.
    void update();
    bool hasFocus() const;
    // Switching off also clears this frame's actions. The window procedure
    // disables input while the console is open.
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }
    void clearInput();
    // As clearInput, but "swap_character" keeps its down value.
    void clearInputKeepSwap();
    // Cursor position in 0..1 of the back buffer (y upwards) and the button
    // and double-click flags, whether or not input is enabled.
    void readMouse(CMouseState& state, const TRenderContext& context);
    // The names of a key and a mouse button down now (both devices are asked);
    // joystickName is left alone. False when neither has one.
    bool getPressedInput(std::string& keyName, std::string& joystickName, std::string& mouseName);

    bool existProfile(const std::string& name) const;
    // Copies the profile's codes into the devices; an unknown name is
    // reported and changes nothing.
    void setProfile(const std::string& name);
    // Copies the devices' codes into the profile, creating it when new.
    void storeProfile(const std::string& name);
    // In byte-wise order of name.
    std::vector<std::string> getProfileNames() const;
    // Empty outside the action table.
    std::string getActionName(int index) const;
    // The current bindings' texts of an action; joystick is left alone.
    void getBindingNames(const std::string& actionName, std::string& key, std::string& joystick,
                         std::string& mouse);
    // Rebinds an action as an element of the input file would: a key that
    // another action holds is swapped, an empty text leaves that device's
    // binding as it was.
    void setBinding(const std::string& actionName, const std::string& key, const std::string& joystick,
                    const std::string& mouse);

    // Writes every profile, replacing the file only once the new one is
    // complete; a failure is reported and answers false. Each profile becomes
    // current in turn, so the devices end with the last one's codes.
    bool saveInput(const std::string& path);
    void writeInput(std::ostream& stream);

    // The scripts' save_input: only an existing input file that can be made
    // writable is saved ("Can't write the input configuration in '%s'").
    bool saveInputConfiguration(const std::string& path);
    // The scripts' load_input: reads an input file inside the game folder.
    bool loadInput(const std::string& path);
    // The scripts' bind_profile_input: makes an existing profile current.
    bool bindProfile(const std::string& name);

    void startElement(const std::string& name, const CXMLAttributes& attributes) override;
    void endElement(const std::string& name) override;
    void readInputElement(const std::string& name, const CXMLAttributes& attributes);
    void endInputElement(const std::string& name);

    Keyboard& getKeyboard() { return keyboard; }
    Mouse& getMouse() { return mouse; }

    // This frame's actions, read directly by game code.
    TInputActions actions;

private:
    int findAction(const std::string& name) const;
    void clearDeviceBindings();
    void writeProfile(std::ostream& stream, const std::string& name);

    std::map<std::string, int> action_names;
    std::map<int, std::string> actionNamesByIndex;
    std::map<std::string, TProfile> profiles;
    std::string current_profile_name;
    HWND window = nullptr;
    Keyboard keyboard;
    Mouse mouse;
    bool enabled = false;
    // Only the manager that made the DirectInput object releases it.
    bool ownsDirectInput = false;
};
