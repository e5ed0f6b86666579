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
// True while the key is down, and also when it went down since the states
// were last settled: a press and its release that both arrive between two
// frames still reach that frame's polls.
bool wasKeyDownThisFrame(int virtualKey);
// Forgets the taps of the frame; the game settles once a frame, after every
// poll of the frame has seen them.
void settleKeyStates();
// Applies the key presses and releases that the window system has queued but
// the message loop has not taken yet, leaving them queued: while a long
// operation blocks the loop (a level load), the key states still follow the
// keyboard as the asynchronous state does on Windows.
void readQueuedKeyStates();
// Applies the queued key presses and releases to the key states and takes
// them and the queued typing out of the queue: keys pressed for something
// that has ended (Escape cancelling a load) reach nothing after it.
void discardQueuedKeys();

} // namespace platform
