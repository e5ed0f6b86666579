/*
 * Translates between SDL scan codes, Windows scan codes, virtual-key codes and key names, and
 * tracks which keys are down. The translations search one table of physical keys, from which the
 * names are also taken. Key state lives in two arrays indexed by virtual-key code: one for keys
 * held now, one for keys pressed since the last settling. setKeyDown feeds both, either from its
 * callers or from SDL's queue through readQueuedKeyStates. Within a frame, the reads of
 * wasKeyDownThisFrame must come before settleKeyStates, which forgets the taps.
 */
#include "platform/Keyboard.h"

#include <array>
#include <utility>

#include <SDL2/SDL.h>

#include "platform/WinTypes.h"

namespace platform {

namespace {

// One physical key: SDL's scan code, the Windows scan code with its extended
// flag, the virtual-key code of the Spanish layout and the key's name there.
struct KeyEntry {
    SDL_Scancode sdl;
    // Not unique alone: 0x1C is both the main Enter key and the one on the keypad, so lookups that
    // must tell them apart compare the extended flag too.
    unsigned scan;
    bool extended;
    // Modifiers are stored with their left or right code (0xA0 to 0xA5), not the generic one.
    // Letters and digits use their character code.
    int virtualKey;
    // Also the lookup key into englishNames, byte for byte, so a name changed here must be changed
    // there or its English form is no longer found.
    const char* name;
};

// Names are the Spanish layout's key names in single-byte text (Latin-1).
const KeyEntry keyTable[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, false, VK_ESCAPE, "ESC"},
    {SDL_SCANCODE_1, 0x02, false, '1', "1"},
    {SDL_SCANCODE_2, 0x03, false, '2', "2"},
    {SDL_SCANCODE_3, 0x04, false, '3', "3"},
    {SDL_SCANCODE_4, 0x05, false, '4', "4"},
    {SDL_SCANCODE_5, 0x06, false, '5', "5"},
    {SDL_SCANCODE_6, 0x07, false, '6', "6"},
    {SDL_SCANCODE_7, 0x08, false, '7', "7"},
    {SDL_SCANCODE_8, 0x09, false, '8', "8"},
    {SDL_SCANCODE_9, 0x0A, false, '9', "9"},
    {SDL_SCANCODE_0, 0x0B, false, '0', "0"},
    {SDL_SCANCODE_MINUS, 0x0C, false, 0xDB, "'"},
    {SDL_SCANCODE_EQUALS, 0x0D, false, 0xDD, "\xA1"},
    {SDL_SCANCODE_BACKSPACE, 0x0E, false, VK_BACK, "RETROCESO"},
    {SDL_SCANCODE_TAB, 0x0F, false, VK_TAB, "TAB"},
    {SDL_SCANCODE_Q, 0x10, false, 'Q', "Q"},
    {SDL_SCANCODE_W, 0x11, false, 'W', "W"},
    {SDL_SCANCODE_E, 0x12, false, 'E', "E"},
    {SDL_SCANCODE_R, 0x13, false, 'R', "R"},
    {SDL_SCANCODE_T, 0x14, false, 'T', "T"},
    {SDL_SCANCODE_Y, 0x15, false, 'Y', "Y"},
    {SDL_SCANCODE_U, 0x16, false, 'U', "U"},
    {SDL_SCANCODE_I, 0x17, false, 'I', "I"},
    {SDL_SCANCODE_O, 0x18, false, 'O', "O"},
    {SDL_SCANCODE_P, 0x19, false, 'P', "P"},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, false, 0xBA, "`"},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, false, 0xBB, "+"},
    {SDL_SCANCODE_RETURN, 0x1C, false, VK_RETURN, "ENTRAR"},
    {SDL_SCANCODE_LCTRL, 0x1D, false, 0xA2, "CTRL"},
    {SDL_SCANCODE_A, 0x1E, false, 'A', "A"},
    {SDL_SCANCODE_S, 0x1F, false, 'S', "S"},
    {SDL_SCANCODE_D, 0x20, false, 'D', "D"},
    {SDL_SCANCODE_F, 0x21, false, 'F', "F"},
    {SDL_SCANCODE_G, 0x22, false, 'G', "G"},
    {SDL_SCANCODE_H, 0x23, false, 'H', "H"},
    {SDL_SCANCODE_J, 0x24, false, 'J', "J"},
    {SDL_SCANCODE_K, 0x25, false, 'K', "K"},
    {SDL_SCANCODE_L, 0x26, false, 'L', "L"},
    {SDL_SCANCODE_SEMICOLON, 0x27, false, 0xC0, "\xD1"},
    {SDL_SCANCODE_APOSTROPHE, 0x28, false, 0xDE, "\xB4"},
    {SDL_SCANCODE_GRAVE, 0x29, false, VK_OEM_5, "\xBA"},
    {SDL_SCANCODE_LSHIFT, 0x2A, false, 0xA0, "MAY\xDAS"},
    {SDL_SCANCODE_BACKSLASH, 0x2B, false, 0xBF, "\xC7"},
    {SDL_SCANCODE_Z, 0x2C, false, 'Z', "Z"},
    {SDL_SCANCODE_X, 0x2D, false, 'X', "X"},
    {SDL_SCANCODE_C, 0x2E, false, 'C', "C"},
    {SDL_SCANCODE_V, 0x2F, false, 'V', "V"},
    {SDL_SCANCODE_B, 0x30, false, 'B', "B"},
    {SDL_SCANCODE_N, 0x31, false, 'N', "N"},
    {SDL_SCANCODE_M, 0x32, false, 'M', "M"},
    {SDL_SCANCODE_COMMA, 0x33, false, 0xBC, ","},
    {SDL_SCANCODE_PERIOD, 0x34, false, 0xBE, "."},
    {SDL_SCANCODE_SLASH, 0x35, false, 0xBD, "-"},
    {SDL_SCANCODE_RSHIFT, 0x36, false, 0xA1, "MAY\xDAS DERECHA"},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, false, 0x6A, "* (TECLADO)"},
    {SDL_SCANCODE_LALT, 0x38, false, 0xA4, "ALT"},
    {SDL_SCANCODE_SPACE, 0x39, false, VK_SPACE, "ESPACIO"},
    {SDL_SCANCODE_CAPSLOCK, 0x3A, false, 0x14, "BLOQ MAY\xDAS"},
    {SDL_SCANCODE_F1, 0x3B, false, 0x70, "F1"},
    {SDL_SCANCODE_F2, 0x3C, false, 0x71, "F2"},
    {SDL_SCANCODE_F3, 0x3D, false, 0x72, "F3"},
    {SDL_SCANCODE_F4, 0x3E, false, 0x73, "F4"},
    {SDL_SCANCODE_F5, 0x3F, false, 0x74, "F5"},
    {SDL_SCANCODE_F6, 0x40, false, 0x75, "F6"},
    {SDL_SCANCODE_F7, 0x41, false, 0x76, "F7"},
    {SDL_SCANCODE_F8, 0x42, false, 0x77, "F8"},
    {SDL_SCANCODE_F9, 0x43, false, 0x78, "F9"},
    {SDL_SCANCODE_F10, 0x44, false, 0x79, "F10"},
    {SDL_SCANCODE_PAUSE, 0x45, false, 0x13, "PAUSA"},
    {SDL_SCANCODE_SCROLLLOCK, 0x46, false, 0x91, "BLOQ DESPL"},
    {SDL_SCANCODE_KP_7, 0x47, false, 0x67, "7 (TECLADO)"},
    {SDL_SCANCODE_KP_8, 0x48, false, 0x68, "8 (TECLADO)"},
    {SDL_SCANCODE_KP_9, 0x49, false, 0x69, "9 (TECLADO)"},
    {SDL_SCANCODE_KP_MINUS, 0x4A, false, 0x6D, "- (TECLADO)"},
    {SDL_SCANCODE_KP_4, 0x4B, false, 0x64, "4 (TECLADO)"},
    {SDL_SCANCODE_KP_5, 0x4C, false, 0x65, "5 (TECLADO)"},
    {SDL_SCANCODE_KP_6, 0x4D, false, 0x66, "6 (TECLADO)"},
    {SDL_SCANCODE_KP_PLUS, 0x4E, false, 0x6B, "+ (TECLADO)"},
    {SDL_SCANCODE_KP_1, 0x4F, false, 0x61, "1 (TECLADO)"},
    {SDL_SCANCODE_KP_2, 0x50, false, 0x62, "2 (TECLADO)"},
    {SDL_SCANCODE_KP_3, 0x51, false, 0x63, "3 (TECLADO)"},
    {SDL_SCANCODE_KP_0, 0x52, false, 0x60, "0 (TECLADO)"},
    {SDL_SCANCODE_KP_PERIOD, 0x53, false, 0x6E, ". (TECLADO)"},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56, false, 0xE2, "<"},
    {SDL_SCANCODE_F11, 0x57, false, 0x7A, "F11"},
    {SDL_SCANCODE_F12, 0x58, false, 0x7B, "F12"},
    // Keys whose scan code carries the extended flag.
    {SDL_SCANCODE_KP_ENTER, 0x1C, true, 0x6C, "INTRO (TECLADO)"},
    {SDL_SCANCODE_RCTRL, 0x1D, true, 0xA3, "CTRL DERECHA"},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, true, 0x6F, "/ (TECLADO)"},
    {SDL_SCANCODE_PRINTSCREEN, 0x37, true, 0x2C, "IMPR PANT"},
    {SDL_SCANCODE_RALT, 0x38, true, 0xA5, "ALT GR"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45, true, 0x90, "BLOQ NUM"},
    {SDL_SCANCODE_HOME, 0x47, true, 0x24, "INICIO"},
    {SDL_SCANCODE_UP, 0x48, true, VK_UP, "FLECHA ARRIBA"},
    {SDL_SCANCODE_PAGEUP, 0x49, true, 0x21, "RE P\xC1G"},
    {SDL_SCANCODE_LEFT, 0x4B, true, VK_LEFT, "FLECHA IZQUIERDA"},
    {SDL_SCANCODE_RIGHT, 0x4D, true, VK_RIGHT, "FLECHA DERECHA"},
    {SDL_SCANCODE_END, 0x4F, true, 0x23, "FIN"},
    {SDL_SCANCODE_DOWN, 0x50, true, VK_DOWN, "FLECHA ABAJO"},
    {SDL_SCANCODE_PAGEDOWN, 0x51, true, 0x22, "AV P\xC1G"},
    {SDL_SCANCODE_INSERT, 0x52, true, 0x2D, "INSERT"},
    {SDL_SCANCODE_DELETE, 0x53, true, 0x2E, "SUPR"},
};

// The English names of the keys whose Spanish name is a word or a symbol of
// the Spanish layout; the other names (letters, digits, the comma, the full
// stop, "<", function keys) are the same in both. A layout's symbol keys are named
// by a word: the symbols of one layout are other keys' names in the other,
// and a stored name must find its own key in either language.
const std::pair<const char*, const char*> englishNames[] = {
    {"'", "MINUS"},
    {"\xA1", "EQUALS"},
    {"`", "LEFT BRACKET"},
    {"+", "RIGHT BRACKET"},
    {"\xD1", "SEMICOLON"},
    {"\xB4", "APOSTROPHE"},
    {"\xBA", "GRAVE"},
    {"\xC7", "BACKSLASH"},
    {"-", "SLASH"},
    {"RETROCESO", "BACKSPACE"},
    {"ENTRAR", "ENTER"},
    {"MAY\xDAS", "SHIFT"},
    {"MAY\xDAS DERECHA", "RIGHT SHIFT"},
    {"ESPACIO", "SPACE"},
    {"BLOQ MAY\xDAS", "CAPS LOCK"},
    {"PAUSA", "PAUSE"},
    {"BLOQ DESPL", "SCROLL LOCK"},
    {"* (TECLADO)", "NUM *"},
    {"7 (TECLADO)", "NUM 7"},
    {"8 (TECLADO)", "NUM 8"},
    {"9 (TECLADO)", "NUM 9"},
    {"- (TECLADO)", "NUM -"},
    {"4 (TECLADO)", "NUM 4"},
    {"5 (TECLADO)", "NUM 5"},
    {"6 (TECLADO)", "NUM 6"},
    {"+ (TECLADO)", "NUM +"},
    {"1 (TECLADO)", "NUM 1"},
    {"2 (TECLADO)", "NUM 2"},
    {"3 (TECLADO)", "NUM 3"},
    {"0 (TECLADO)", "NUM 0"},
    {". (TECLADO)", "NUM ."},
    {"INTRO (TECLADO)", "NUM ENTER"},
    {"CTRL DERECHA", "RIGHT CTRL"},
    {"/ (TECLADO)", "NUM /"},
    {"IMPR PANT", "PRINT SCREEN"},
    {"ALT GR", "RIGHT ALT"},
    {"BLOQ NUM", "NUM LOCK"},
    {"INICIO", "HOME"},
    {"FLECHA ARRIBA", "UP ARROW"},
    {"RE P\xC1G", "PAGE UP"},
    {"FLECHA IZQUIERDA", "LEFT ARROW"},
    {"FLECHA DERECHA", "RIGHT ARROW"},
    {"FIN", "END"},
    {"FLECHA ABAJO", "DOWN ARROW"},
    {"AV P\xC1G", "PAGE DOWN"},
    {"SUPR", "DELETE"},
};

// Windows reports a modifier by its generic code when a scan code is mapped.
int genericModifier(int virtualKey)
{
    // Left and right codes fold in pairs, 0xA0 and 0xA1 both becoming VK_SHIFT; other codes pass
    // through unchanged.
    switch (virtualKey) {
    case 0xA0:
    case 0xA1:
        return VK_SHIFT;
    case 0xA2:
    case 0xA3:
        return VK_CONTROL;
    case 0xA4:
    case 0xA5:
        return VK_MENU;
    default:
        return virtualKey;
    }
}

const KeyEntry* findBySdl(SDL_Scancode scancode)
{
    // Null for a key outside the table, which callers must check for.
    for (const KeyEntry& entry : keyTable)
        if (entry.sdl == scancode)
            return &entry;
    return nullptr;
}

using TKeyStates = std::array<bool, 256>;
// Indexed by virtual-key code. Modifiers coming from the key table set their left or right entry,
// so the generic entries say nothing about them.
TKeyStates keyDown{};
// Keys that went down since the frame last settled the states: a tap pressed
// and released between two frames still counts for the next one.
TKeyStates keyTapped{};

// VK_SHIFT, VK_CONTROL and VK_MENU stand for either side's key.
bool eitherSideIn(const TKeyStates& states, int virtualKey)
{
    // Codes outside 0 to 255 read as not pressed instead of reaching past the array.
    auto in = [&states](int code) { return code >= 0 && code < 256 && states[size_t(code)]; };
    // Looks at the two sides and not at the entry for VK_SHIFT itself, so a state set under the
    // generic code would go unseen here.
    if (virtualKey == VK_SHIFT)
        return in(0xA0) || in(0xA1);
    if (virtualKey == VK_CONTROL)
        return in(0xA2) || in(0xA3);
    if (virtualKey == VK_MENU)
        return in(0xA4) || in(0xA5);
    return in(virtualKey);
}
// The queued key events looked at in one read: more than a player presses
// during a load.
constexpr size_t kQueuedKeyEventsRead = 64;

} // namespace

int scancodeToVirtualKey(SDL_Scancode scancode)
{
    const KeyEntry* entry = findBySdl(scancode);
    // The 0 for an unknown key is ignored by setKeyDown, so such keys can be passed along without
    // a check.
    return entry ? entry->virtualKey : 0;
}

// Kind 0 turns a virtual key into a scan code and kind 1 does the reverse; other kinds and unknown
// codes give 0. The table order decides between equals: VK_SHIFT gives 0x2A, the left key, because
// it is listed before the right one.
unsigned mapVirtualKey(unsigned code, unsigned kind)
{
    for (const KeyEntry& entry : keyTable) {
        // Plain keys get the first chance because scan codes are shared: in kind 1, 0x47 must give
        // the keypad 7 and not Home. Home itself (0x24) is found in the second pass of kind 0 and
        // also returns 0x47, without its extended flag.
        if (entry.extended)
            continue;
        if (kind == 0 && (unsigned(entry.virtualKey) == code || unsigned(genericModifier(entry.virtualKey)) == code))
            return entry.scan;
        if (kind == 1 && entry.scan == code)
            return unsigned(genericModifier(entry.virtualKey));
    }
    // Keys that exist only with the extended flag map like their plain twins.
    if (kind == 0)
        for (const KeyEntry& entry : keyTable)
            if (unsigned(entry.virtualKey) == code)
                return entry.scan;
    return 0;
}

std::string getKeyNameText(long keyParameter)
{
    // The parameter is laid out like that of a Windows key message: scan code in bits 16 to 23,
    // extended flag in bit 24. So 0x01480000 names the up arrow, while 0x00480000 names the keypad
    // 8.
    const unsigned scan = unsigned(keyParameter >> 16) & 0xFF;
    const bool extended = (keyParameter >> 24) & 1;
    for (const KeyEntry& entry : keyTable)
        if (entry.scan == scan && entry.extended == extended)
            return entry.name;
    // An unknown key gives an empty name, not an error.
    return std::string();
}

std::string getEnglishKeyNameText(long keyParameter)
{
    // Goes through the Spanish name and replaces it if the list has a translation: 0x001C0000
    // gives "ENTRAR" and then "ENTER". A name without an entry, the empty one included, is
    // returned as it is.
    const std::string name = getKeyNameText(keyParameter);
    for (const auto& [spanish, english] : englishNames)
        if (name == spanish)
            return english;
    return name;
}

// The inverse of what getKeyNameText unpacks: the up arrow gives 0x01480000. An unknown key gives
// 0, for which getKeyNameText finds no name, as no entry has scan code 0.
long keyParameterOf(SDL_Scancode scancode)
{
    const KeyEntry* entry = findBySdl(scancode);
    if (!entry)
        return 0;
    return long(entry->scan) << 16 | long(entry->extended) << 24;
}

short getAsyncKeyState(int virtualKey)
{
    // Reports in the top bit, as Windows does, so a pressed key is a negative short. The low bit
    // is never set; use wasKeyDownThisFrame to catch short taps.
    return eitherSideIn(keyDown, virtualKey) ? short(0x8000) : short(0);
}

bool wasKeyDownThisFrame(int virtualKey)
{
    // The second test catches a key whose press and release both arrived before this read, when
    // keyDown is already false again.
    return eitherSideIn(keyDown, virtualKey) || eitherSideIn(keyTapped, virtualKey);
}

void settleKeyStates()
{
    // Held keys keep counting as down because keyDown isn't touched. Calling this before the frame
    // has read its keys would lose the short taps.
    keyTapped.fill(false);
}

void setKeyDown(int virtualKey, bool down)
{
    // Also drops 0, the answer for keys that have no table entry.
    if (virtualKey <= 0 || virtualKey >= 256)
        return;
    keyDown[size_t(virtualKey)] = down;
    // A release leaves the tap mark standing, so that a quick press survives until
    // settleKeyStates.
    if (down)
        keyTapped[size_t(virtualKey)] = true;
}

void clearKeyStates()
{
    // Forgets held keys too: one that is still physically down reads as up until another key-down
    // event arrives for it.
    keyDown.fill(false);
    keyTapped.fill(false);
}

void readQueuedKeyStates()
{
    // Without SDL's event system there is no queue to read, and the states stay as they were.
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    // Moves the system's pending input into SDL's queue first; otherwise the peek below would miss
    // keys pressed since the last pump.
    SDL_PumpEvents();
    std::array<SDL_Event, kQueuedKeyEventsRead> events;
    // Peeking leaves the events queued, so the normal event handling still receives them. The two
    // types are neighbours in SDL's numbering, so the range covers just presses and releases. An
    // error returns -1 and the loop then does nothing.
    const int count = SDL_PeepEvents(events.data(), int(events.size()), SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYUP);
    // Applied in queue order, so a key's latest event decides whether it is down, while a press
    // followed by a release still leaves its tap mark.
    for (int i = 0; i < count; ++i)
        setKeyDown(scancodeToVirtualKey(events[size_t(i)].key.keysym.scancode), events[size_t(i)].type == SDL_KEYDOWN);
}

void discardQueuedKeys()
{
    if (!SDL_WasInit(SDL_INIT_EVENTS))
        return;
    // The states must be taken before the flush. If a release were thrown away unread, its key
    // would go on counting as held.
    readQueuedKeyStates();
    // The range runs over key presses, releases, text editing and text input, so typed characters
    // waiting in the queue are dropped along with their keys.
    SDL_FlushEvents(SDL_KEYDOWN, SDL_TEXTINPUT);
}

} // namespace platform
