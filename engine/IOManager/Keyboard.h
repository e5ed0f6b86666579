#pragma once
#include <string>

#include "engine/IOManager/InputDevice.h"

// The keyboard: codes are Windows virtual-key codes, read from the
// asynchronous key state and named as the keyboard layout names them.
class Keyboard : public InputDevice {
public:
    Keyboard();

    // The first key down (codes 0 to 255 in order) that has a name.
    bool getPressed(std::string& name) override;
    // "key" names the key; "key_code" gives its code when the name matches no
    // key. Binding a key that another action holds swaps the two actions'
    // keys, so one key drives at most one action.
    void readBinding(int action, const CXMLAttributes& attributes) override;
    // Empty when unbound or when the key has no name.
    std::string getBindingName(int action) override;
    bool isDown(int code) override;
    // The key's name in the layout, in the language of the interface; empty
    // when it has none.
    virtual std::string getKeyName(int code);
    // Key names in English (else in Spanish, the layout's own language).
    void setEnglishNames(bool on) { englishNames = on; }
    bool hasEnglishNames() const { return englishNames; }

    // The code of the key with this name in either language (compared
    // without regard to case), so that profiles stored under either still
    // load; -1 when no key has it.
    int getKeyCode(const std::string& name) const;

private:
    void bind(int action, int code);
    std::string keyNameOf(long keyParameter) const;

    bool englishNames = false;
};
