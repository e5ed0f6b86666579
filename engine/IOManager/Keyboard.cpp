/*
 * Translates between virtual-key codes and key names, and binds actions to those codes. Both
 * directions pass through the scan code, which a Windows key parameter carries from bit 16 up.
 * Names serve the input file and the screens, while polling uses the codes alone.
 */
#include "engine/IOManager/Keyboard.h"

#include "engine/support/FileUtils.h"
#include "engine/support/XMLAttributes.h"
#include "platform/Keyboard.h"

namespace {

// Key names are read into a 64-byte buffer by the window system.
constexpr size_t kKeyNameLimit = 63;
constexpr int kKeyCodeCount = 256;
// A key parameter's name depends on bits 16-25 only (scan code, extended
// flag, left/right flag), so scanning their 1024 values meets every name
// in the same order as scanning all 16-bit values.
constexpr unsigned kKeyParameterVariants = 0x400;
constexpr unsigned kScanToVirtualKey = 1;
constexpr unsigned kVirtualKeyToScan = 0;

} // namespace

std::string Keyboard::keyNameOf(long keyParameter) const
{
    const std::string name =
        englishNames ? platform::getEnglishKeyNameText(keyParameter) : platform::getKeyNameText(keyParameter);
    return name.substr(0, kKeyNameLimit);
}

Keyboard::Keyboard()
{
    enabled = true;
}

bool Keyboard::isDown(int code)
{
    if (code == kUnbound)
        return false;
    return platform::wasKeyDownThisFrame(code);
}

std::string Keyboard::getKeyName(int code)
{
    // On a US layout, virtual key 0x41 gives scan code 0x1E and so parameter 0x1E0000. A code
    // without a scan code has no name.
    const unsigned scan = platform::mapVirtualKey(unsigned(code), kVirtualKeyToScan);
    if ((scan << 16) == 0)
        return std::string();
    return keyNameOf(long(scan) << 16);
}

int Keyboard::getKeyCode(const std::string& name) const
{
    if (name.empty())
        return kUnbound;
    for (unsigned i = 0; i < kKeyParameterVariants; ++i) {
        const long parameter = long(i) << 16;
        // Both languages are tried whatever englishNames says, so a file is understood with either
        // set of names. The names are cut as in keyNameOf, or a long one would not match itself.
        if (compareNoCase(platform::getKeyNameText(parameter).substr(0, kKeyNameLimit), name) == 0 ||
            compareNoCase(platform::getEnglishKeyNameText(parameter).substr(0, kKeyNameLimit), name) == 0)
            return int(platform::mapVirtualKey(i & 0xFF, kScanToVirtualKey));
    }
    return kUnbound;
}

void Keyboard::readBinding(int action, const CXMLAttributes& attributes)
{
    // The name wins; key_code serves only when the name is empty or unknown. With neither, the old
    // binding stays.
    int code = getKeyCode(attributes.getString("key", std::string()));
    if (code == kUnbound)
        code = attributes.getInt("key_code", kUnbound);
    if (code != kUnbound)
        bind(action, code);
}

void Keyboard::bind(int action, int code)
{
    if (action < 0 || action >= ACTION_COUNT)
        return;
    // Read before the loop, which gives this old code to the action that held the new one. With
    // forward on 87 and left on 65, binding forward to 65 leaves left on 87. If forward was
    // unbound, left becomes unbound.
    const int previous = codes[size_t(action)];
    for (int& other : codes)
        if (other == code)
            other = previous;
    codes[size_t(action)] = code;
}

std::string Keyboard::getBindingName(int action)
{
    const int code = getCode(action);
    return code == kUnbound ? std::string() : getKeyName(code);
}

bool Keyboard::getPressed(std::string& name)
{
    // The lowest code that is down and has a name wins; nameless ones are passed over, and without
    // a match `name` keeps its value.
    for (int code = 0; code < kKeyCodeCount; ++code) {
        if (!isDown(code))
            continue;
        std::string keyName = getKeyName(code);
        if (!keyName.empty()) {
            name = keyName;
            return true;
        }
    }
    return false;
}
