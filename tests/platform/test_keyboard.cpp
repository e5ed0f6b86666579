/*
 * Checks the keyboard tables and the key state behind Win32-style calls. The table tests go from
 * SDL scancodes to virtual keys, scan codes and Spanish key names, and back where a mapping has
 * two directions. The state test sets keys by hand and reads them through the asynchronous query,
 * with no real keyboard involved.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "platform/Keyboard.h"
#include "platform/WinTypes.h"

namespace {

TEST(KeyboardTable, NoTwoPhysicalKeysShareAVirtualKey)
{
    std::map<int, int> owner;
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const int code = platform::scancodeToVirtualKey(SDL_Scancode(scancode));
        // 0 means the scancode has no virtual key. Many may share it, so it is left out of the
        // uniqueness check.
        if (code == 0)
            continue;
        // emplace does not replace an existing entry, so on a clash `it` still names the first
        // scancode and the message can give both.
        auto [it, inserted] = owner.emplace(code, scancode);
        EXPECT_TRUE(inserted) << "scancodes " << it->second << " and " << scancode << " both give " << code;
    }
    // Without this, a table that returned 0 for everything would pass.
    EXPECT_GT(owner.size(), 100u);
}

struct KeyCase {
    SDL_Scancode scancode;
    int virtualKey;
    const char* name;
};

TEST(KeyboardTable, SpanishLayoutByPosition)
{
    // SDL scancodes name positions on a US keyboard, so SEMICOLON is the key that types Ñ here and
    // SLASH the one that types a dash. Names are single-byte text, not UTF-8.
    const KeyCase cases[] = {
        {SDL_SCANCODE_GRAVE, 220, "\xBA"}, // the console key, left of 1
        {SDL_SCANCODE_A, 'A', "A"},
        {SDL_SCANCODE_1, '1', "1"},
        {SDL_SCANCODE_SPACE, VK_SPACE, "ESPACIO"},
        {SDL_SCANCODE_RETURN, VK_RETURN, "ENTRAR"},
        {SDL_SCANCODE_SEMICOLON, 0xC0, "\xD1"},
        {SDL_SCANCODE_SLASH, 0xBD, "-"},
        {SDL_SCANCODE_UP, VK_UP, "FLECHA ARRIBA"},
        {SDL_SCANCODE_F12, 0x7B, "F12"},
    };
    for (const KeyCase& key : cases) {
        EXPECT_EQ(platform::scancodeToVirtualKey(key.scancode), key.virtualKey) << key.name;
        EXPECT_EQ(platform::getKeyNameText(platform::keyParameterOf(key.scancode)), key.name);
    }
}

TEST(KeyboardTable, ScanCodeMappingWorksBothWays)
{
    // A virtual key maps to its scan code and back.
    for (int code : {int('W'), VK_SPACE, VK_OEM_5, VK_ESCAPE}) {
        // Mode 0 turns a virtual key into a scan code and mode 1 turns it back. A scan code of 0
        // means no mapping.
        const unsigned scan = platform::mapVirtualKey(unsigned(code), 0);
        ASSERT_NE(scan, 0u) << code;
        EXPECT_EQ(platform::mapVirtualKey(scan, 1), unsigned(code));
    }
    // Either shift key reads as the generic shift.
    EXPECT_EQ(platform::mapVirtualKey(0x36, 1), unsigned(VK_SHIFT));
    // Arrow keys exist only with the extended flag: without it the scan code
    // names the numeric-pad key in the same place.
    EXPECT_EQ(platform::getKeyNameText(long(platform::mapVirtualKey(VK_UP, 0)) << 16), "8 (TECLADO)");
    // A scan code without a name gives an empty string.
    EXPECT_EQ(platform::getKeyNameText(0x7F << 16), "");
}

TEST(KeyboardState, ModifiersReadEitherSide)
{
    // The key states outlive a test, so they are cleared first.
    platform::clearKeyStates();
    EXPECT_EQ(platform::getAsyncKeyState(VK_SHIFT), 0);
    platform::setKeyDown(0xA1, true); // right shift
    // Bit 0x8000 says the key is down. The right shift sets the generic one too, but not the left.
    EXPECT_NE(platform::getAsyncKeyState(VK_SHIFT) & 0x8000, 0);
    EXPECT_NE(platform::getAsyncKeyState(0xA1) & 0x8000, 0);
    EXPECT_EQ(platform::getAsyncKeyState(0xA0), 0);
    platform::setKeyDown(0xA1, false);
    EXPECT_EQ(platform::getAsyncKeyState(VK_SHIFT), 0);
    // Codes outside 0 to 255 read as not pressed.
    EXPECT_EQ(platform::getAsyncKeyState(-1), 0);
    EXPECT_EQ(platform::getAsyncKeyState(300), 0);
}

} // namespace
