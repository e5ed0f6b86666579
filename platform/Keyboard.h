#pragma once
#include <string>

#include <SDL2/SDL_scancode.h>

// Keyboard vocabulary of the game: Windows virtual-key codes and key names,
// assigned by physical key position as the Spanish layout does (the game's
// locale), plus the asynchronous key-state table that the event pump feeds.
namespace platform {

// Virtual-key code of a physical key; 0 for keys the game does not know.
int scancodeToVirtualKey(SDL_Scancode scancode);

// Windows-style scan-code mapping: kind 0 maps a virtual key to its scan code,
// kind 1 a scan code to its virtual key; 0 when there is none.
unsigned mapVirtualKey(unsigned code, unsigned kind);

// The key name of a key-message parameter (bits 16-23 scan code, bit 24
// extended key); empty when the key has no name. Names are single-byte text.
std::string getKeyNameText(long keyParameter);
// The same key's name on an English keyboard.
std::string getEnglishKeyNameText(long keyParameter);

// The key message parameter (scan code and extended flag) of a physical key.
long keyParameterOf(SDL_Scancode scancode);

// Asynchronous key state: bit 15 set while the key or mouse button is down.
// VK_SHIFT, VK_CONTROL and VK_MENU read either side's key.
short getAsyncKeyState(int virtualKey);
void setKeyDown(int virtualKey, bool down);
void clearKeyStates();
// Applies the key presses and releases that the window system has queued but
// the message loop has not taken yet, leaving them queued: while a long
// operation blocks the loop (a level load), the key states still follow the
// keyboard as the asynchronous state does on Windows.
void readQueuedKeyStates();

} // namespace platform
