#pragma once
#include <cstdint>

struct TNetInput;

// The actions game code asks for instead of keys. An action's index is the
// position of its code in a device's and in a profile's 24 codes; its name is
// the element name in the input file.
enum EInputAction {
    ACTION_ATTACK1,
    ACTION_ATTACK3,
    ACTION_ACTION,
    ACTION_DEFENSE,
    ACTION_FACING,
    ACTION_COMMAND1,
    ACTION_COMMAND2,
    ACTION_COMMAND3,
    ACTION_FORWARD,
    ACTION_BACKWARD,
    ACTION_LEFT,
    ACTION_RIGHT,
    ACTION_LOOK_UP,
    ACTION_LOOK_DOWN,
    ACTION_LOOK_RIGHT,
    ACTION_LOOK_LEFT,
    ACTION_ZOOM_IN,
    ACTION_ZOOM_OUT,
    ACTION_STORE,
    ACTION_GAME_STATUS,
    ACTION_TOGGLE,
    ACTION_QUICK_LOAD,
    ACTION_QUICK_SAVE,
    ACTION_SWAP_CHARACTER,
    ACTION_COUNT
};

// The button slots of the per-frame action state. Their order is the network
// order of the flag bits, which differs from the action order.
enum EButtonSlot {
    SLOT_ATTACK1,
    SLOT_ATTACK3,
    SLOT_DEFENSE,
    SLOT_ACTION,
    SLOT_FACING,
    SLOT_ZOOM_IN,
    SLOT_ZOOM_OUT,
    SLOT_COMMAND1,
    SLOT_COMMAND2,
    SLOT_COMMAND3,
    SLOT_STORE,
    SLOT_GAME_STATUS,
    SLOT_QUICK_SAVE,
    SLOT_QUICK_LOAD,
    SLOT_TOGGLE,
    SLOT_SWAP_CHARACTER,
    SLOT_COUNT
};

// The action's name in the input file; null outside the table.
const char* getInputActionName(int action);
// The button slot an action feeds; -1 for the eight movement and look actions
// and outside the table.
int getInputActionSlot(int action);

// What game code reads of a button slot (getState).
enum EButtonState { BUTTON_UP, BUTTON_HELD, BUTTON_PRESSED, BUTTON_RELEASED };

struct TButtonState {
    int32_t down = 0; // non-zero while the bound control is down this frame
    bool wasDown = false;

    void clear();
    void storePrevious() { wasDown = down != 0; }
    bool operator==(const TButtonState& other) const;
    bool operator!=(const TButtonState& other) const { return !(*this == other); }
};

// One frame of the player's input: what cameras, game states, the user
// interface and the network read. A plain record, copied by value; a default
// constructed one is blank (every field zero).
struct TInputActions {
    float moveX = 0.0f; // right minus left, summed over the devices
    float moveY = 0.0f; // forward minus backward
    float lookX = 0.0f; // look right minus look left, or the mouse's movement
    float lookY = 0.0f; // positive looks down
    TButtonState buttons[SLOT_COUNT];
    // Set each frame by the playing state from the player unit's weapon; the
    // devices never set it and it has no previous-frame copy.
    bool weaponFlag = false;
    // The current camera's viewing direction in radians, stored by the playing
    // state; the input manager never changes them.
    float yaw = 0.0f;
    float pitch = 0.0f;

    // Zeroes the axes, the down values and weaponFlag; keeps wasDown, yaw and pitch.
    void clearFrame();
    void clearButtons();
    void clearAxes();
    void storePrevious();
    // BUTTON_UP, BUTTON_HELD, BUTTON_PRESSED or BUTTON_RELEASED; BUTTON_UP
    // for a slot outside the table.
    int getState(int slot) const;
    // Takes a received record; the wasDown flags come from this record's own
    // down values, so the receiver sees presses and releases as the sender did.
    void unpack(const TNetInput& net);

    bool operator==(const TInputActions& other) const;
    bool operator!=(const TInputActions& other) const { return !(*this == other); }
};
