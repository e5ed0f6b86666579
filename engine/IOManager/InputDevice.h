#pragma once
#include <array>
#include <string>

#include "engine/IOManager/InputActions.h"
#include "platform/WinTypes.h"

class CXMLAttributes;

// A device's binding of each action to one of its codes, and its share of
// the per-frame action state. Codes are 32-bit signed; -1 means unbound.
class InputDevice {
public:
    using TCodes = std::array<int, ACTION_COUNT>;
    static constexpr int kUnbound = -1;
    // Each device's share of a look axis is limited to this, either way.
    static constexpr float kLookLimit = 5.0f;

    InputDevice();
    virtual ~InputDevice() = default;

    virtual void init(HWND window);
    virtual bool isInitialized() const;
    // The name of a control that is down now, for capturing a binding.
    virtual bool getPressed(std::string& name);
    virtual void poll();
    // Each axis -1, 0 or 1 from the movement actions' codes.
    virtual void getMovement(float& x, float& y);
    // From the look actions' codes; a positive y looks down.
    virtual void getLook(float& x, float& y);
    // Takes this device's binding for one action from an element of the input file.
    virtual void readBinding(int action, const CXMLAttributes& attributes) = 0;
    // The binding's text as the input file and the key-configuration screen show it.
    virtual std::string getBindingName(int action) = 0;
    virtual bool isDown(int code) = 0;
    // Called when a disabled device is enabled.
    virtual void acquire();

    void setBindings(const TCodes& bindings);
    void getBindings(TCodes& bindings) const;
    // All codes unbound; answers -1.
    int clearBindings();
    // Code of an action; kUnbound outside the table.
    int getCode(int action) const;
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }
    // Adds this device's movement, look and buttons to the state.
    void accumulate(TInputActions& state);

    float lookSensitivityX = 1.0f;
    float lookSensitivityY = 1.0f;

protected:
    // Whether the action's code is down: 1 or 0, for the axes.
    float actionValue(int action);

    TCodes codes;
    bool enabled = false;
};
